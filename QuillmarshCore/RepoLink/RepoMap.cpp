/*
 * Keeps board folders and worktree roots as bare paths and returns them as folder URLs. `load`
 * falls back to empty settings on any failure, and `save` moves aside an existing file that does
 * not decode before writing atomically.
 */
#include "QuillmarshCore/RepoLink/RepoMap.h"

#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/JSONEncoder.h"

namespace {

// A stored "/src/app" comes back as the file URL of "/src/app/", marked as a folder.
Url folderURL(const std::string& path) { return Url::file(path.ends_with("/") ? path : path + "/"); }

// A folder URL's path as it is stored: without the "/" that marks it as a folder.
std::string storedPath(const Url& folder) {
    // Trailing "/"s are stripped below, but a lone "/" stays so the root folder keeps a path.
    std::string path = folder.filePath();
    while (path.size() > 1 && path.ends_with("/")) path.pop_back();
    return path;
}

std::optional<RepoMap> decode(const std::string& bytes) {
    try {
        return RepoMap::fromJson(Json::parse(bytes));
    } catch (const Json::DecodeError&) { return std::nullopt; }
}

}

std::optional<Url> RepoMap::directory(const std::string& key) const {
    auto found = paths.find(key);
    if (found == paths.end()) return std::nullopt;
    return folderURL(found->second);
}

void RepoMap::set(const std::optional<Url>& folder, const std::string& key) {
    if (folder)
        paths[key] = storedPath(*folder);
    else
        paths.erase(key);
}

// A board's own root wins; the shared root is only the fallback.
std::optional<Url> RepoMap::worktreeRootFor(const std::string& key) const {
    auto own = worktreeRoots.find(key);
    if (own != worktreeRoots.end()) return folderURL(own->second);
    if (worktreeRoot) return folderURL(*worktreeRoot);
    return std::nullopt;
}

void RepoMap::setWorktreeRoot(const std::optional<Url>& folder, const std::optional<std::string>& key) {
    std::optional<std::string> path;
    if (folder) path = storedPath(*folder);
    // Without a key the shared root is set, or cleared when the folder is none; with a key, a none
    // folder erases that board's entry.
    if (!key)
        worktreeRoot = path;
    else if (path)
        worktreeRoots[*key] = *path;
    else
        worktreeRoots.erase(*key);
}

Json::Value RepoMap::toJson() const {
    Json::Value out = Json::Value::object();
    Json::put(out, "paths", paths);
    Json::put(out, "worktreeRoots", worktreeRoots);
    Json::put(out, "worktreeRoot", worktreeRoot);
    return out;
}

RepoMap RepoMap::fromJson(const Json::Value& value) {
    if (!value.is_object()) Json::typeMismatch(value, "an object");
    using Folders = std::map<std::string, std::string>;
    // Missing members give empty maps and no shared root.
    return RepoMap{Json::valueOr<Folders>(value, "paths", {}), Json::optional<std::string>(value, "worktreeRoot"),
                   Json::valueOr<Folders>(value, "worktreeRoots", {})};
}

namespace {

constexpr std::uint64_t largestFile = Files::MiB;

}

RepoMap RepoMap::load(const std::filesystem::path& file) {
    auto bytes = Files::read(file, largestFile);
    if (!bytes) return {};
    return decode(*bytes).value_or(RepoMap{});
}

void RepoMap::save(const std::filesystem::path& file, Date now) const {
    if (!file.parent_path().empty()) std::filesystem::create_directories(file.parent_path());
    std::error_code error;
    // symlink_status looks at the path itself, so a link counts as an existing file even when its
    // target is gone.
    if (std::filesystem::symlink_status(file, error).type() != std::filesystem::file_type::not_found) {
        auto bytes = Files::read(file, largestFile);
        // Contents that can't be read within the size limit or don't decode are moved aside,
        // passing `now`, before the new write.
        if (!bytes || !decode(*bytes)) Files::moveAside(file, now);
    }
    Files::writeAtomically(file, JSONEncoder::tarn(toJson()));
}
