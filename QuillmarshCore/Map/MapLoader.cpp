/*
 * Loads a repository's map files from one of three places: a plain map folder on disk, a git
 * working tree listed with ls-files, or a committed ref read with ls-tree and cat-file. Each path
 * fills a MapCheck::Input with the manifest text, the node and flow files and the full file list,
 * all as repaired UTF-8, and builds a LoadedMap from it. Git is reached only through a
 * MapGitRunning runner, and its errors become MapLoader::Failure values that carry a kind. A map
 * file that is oversized, or that is not a regular file, enters the input as empty text so it can
 * still be reported. loadWorkingTreeOrBase reads the working tree first and turns to a base ref
 * only when the tree holds no map.
 */
#include "QuillmarshCore/Map/MapLoader.h"

#include "Platform/Files.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Git/Git.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <set>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The limit handed to every live git call made through LiveMapGit.
constexpr double gitTimeLimit = 60;

// The git kind passes its text through unchanged; the other kinds prefix it with what went wrong.
std::string description(MapLoader::Failure::Kind kind, const std::string& text) {
    switch (kind) {
    case MapLoader::Failure::Kind::notARepository: return "Not a git repository: " + text;
    case MapLoader::Failure::Kind::unknownRef: return "Unknown ref: " + text;
    case MapLoader::Failure::Kind::git: break;
    }
    return text;
}

// Git through the runner, its failure turned into the loader's.
std::string run(const MapGitRunning& git, const std::vector<std::string>& arguments, const fs::path& in,
                const std::optional<std::string>& input = std::nullopt) {
    try {
        // Only Git::Failure is translated here; any other exception propagates unchanged.
        return git.run(arguments, in, input);
    } catch (const Git::Failure& failure) { throw MapLoader::Failure::git(failure.errorDescription()); }
}

// Dropping empty pieces removes the one left by the trailing NUL, so "a\0b\0" gives {"a", "b"}.
std::vector<std::string> splitZ(std::string_view bytes) {
    std::vector<std::string> pieces;
    for (auto piece : Text::allPieces(bytes, '\0'))
        if (!piece.empty()) pieces.emplace_back(piece);
    return pieces;
}

// A map file's bytes: only a regular file, not through a link, of at most 1 MiB. What cannot be
// read so is a failure, which each caller turns into empty text or a skipped file.
std::expected<std::string, Files::ReadFailure> readMapFile(const fs::path& path) {
    return Files::read(path, MapLoader::largestFile, Files::Links::refuse);
}

bool isLink(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::symlink;
}

// Whether a folder between `root` and the file at `relative` is a link. git lists no file through
// a link, but its index may still name files below a folder that has since become one.
bool throughLink(const fs::path& root, const std::string& relative) {
    // Tests each prefix that ends at a slash: for "a/b/c.json" it checks "a" and "a/b", never the
    // file itself, which readMapFile already refuses when it is a link.
    for (auto slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1))
        if (isLink(root / relative.substr(0, slash))) return true;
    return false;
}

std::string afterLastSlash(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The input from a list of repository paths (bytes as git gave them) and a reader of their bytes.
MapCheck::Input gather(const std::vector<std::string>& files, const std::function<std::string(const std::string&)>& read) {
    auto selection = MapCheck::selectMapFiles(files);
    MapCheck::Input input;
    // The manifest stays absent when no path was selected as one, and becomes empty text when its
    // read gives nothing.
    if (selection.manifest) input.manifest = Text::repairedUtf8(read(*selection.manifest));
    auto filesOf = [&](const std::vector<std::string>& paths) {
        std::vector<MapCheck::File> chosen;
        for (const auto& path : paths)
            chosen.push_back({Text::repairedUtf8(afterLastSlash(path)), Text::repairedUtf8(read(path))});
        return chosen;
    };
    input.nodes = filesOf(selection.nodes);
    input.flows = filesOf(selection.flows);
    // The whole listing goes on, not only the map files.
    for (const auto& path : files) input.files.push_back(Text::repairedUtf8(path));
    return input;
}

std::vector<std::string> selectedFiles(const std::vector<std::string>& files) {
    auto selection = MapCheck::selectMapFiles(files);
    std::vector<std::string> selected;
    if (selection.manifest) selected.push_back(*selection.manifest);
    selected.insert(selected.end(), selection.nodes.begin(), selection.nodes.end());
    selected.insert(selected.end(), selection.flows.begin(), selection.flows.end());
    return selected;
}

// Flow files alone do not count as a map.
bool hasMap(const MapCheck::Input& input) { return input.manifest || !input.nodes.empty(); }

std::optional<std::uint64_t> wholeNumber(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects empty text, trailing characters and values that overflow 64 bits, so "12x" and "-1"
    // both give nothing.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

}

std::string LiveMapGit::run(const std::vector<std::string>& arguments, const std::filesystem::path& in,
                            const std::optional<std::string>& input) const {
    return Git::runData(arguments, in, input, gitTimeLimit);
}

MapCheck::OtherMap MapLoad::asOther() const { return {root.string(), input.manifest, input.nodes}; }

namespace MapLoader {

Failure::Failure(Kind kind, std::string text)
    : std::runtime_error(description(kind, text)), kind(kind), text(std::move(text)) {}

LoadedMap load(const fs::path& mapFolder) {
    MapCheck::Input input;
    // A missing manifest leaves it unset, while a non-regular or too-large one becomes empty text;
    // any other read failure also leaves it unset.
    auto manifest = readMapFile(mapFolder / "map.json");
    if (manifest) input.manifest = Text::repairedUtf8(*manifest);
    else if (manifest.error() == Files::ReadFailure::notRegularFile || manifest.error() == Files::ReadFailure::tooLarge)
        input.manifest = "";
    for (auto [folder, files] : {std::pair{"nodes", &input.nodes}, std::pair{"flows", &input.flows}}) {
        // A map folder that is a link is not followed out of the map, as git never lists files through one.
        if (isLink(mapFolder / folder)) continue;
        std::vector<std::string> names;
        std::error_code error;
        // The error-code form never throws: an absent folder lists nothing, and an error partway
        // through stops the walk.
        for (fs::directory_iterator entry(mapFolder / folder, error), end; !error && entry != end; entry.increment(error)) {
            auto name = entry->path().filename().string();
            if (name.ends_with(".json")) names.push_back(name);
        }
        // The sort keeps file order independent of the order in which the directory yields
        // entries.
        jsSort(names);
        for (const auto& name : names) {
            auto bytes = readMapFile(mapFolder / folder / name);
            if (bytes) {
                files->push_back({Text::repairedUtf8(name), Text::repairedUtf8(*bytes)});
            } else if (bytes.error() == Files::ReadFailure::notRegularFile || bytes.error() == Files::ReadFailure::tooLarge) {
                // A link, a FIFO, a device or a huge file stands where a map file should: reported, not read.
                files->push_back({Text::repairedUtf8(name), ""});
            }
        }
    }
    return LoadedMap(input);
}

fs::path toplevel(const fs::path& folder, const MapGitRunning& git) {
    std::string output;
    try {
        // Any exception, not only a git failure, is reported as the folder not being a repository.
        output = git.run({"rev-parse", "--show-toplevel"}, folder, std::nullopt);
    } catch (const std::exception&) { throw Failure::notARepository(folder.string()); }
    // Only the single newline git ends its output with is stripped.
    if (output.ends_with('\n')) output.pop_back();
    if (output.empty()) throw Failure::notARepository(folder.string());
    return fs::path(output);
}

MapLoad loadWorkingTree(const fs::path& workingTree, const MapGitRunning& git) {
    auto root = toplevel(workingTree, git);
    // Tracked files and untracked files that are not ignored; the set below keeps the first of any
    // repeated path.
    auto listed = splitZ(run(git, {"ls-files", "-z", "--cached", "--others", "--exclude-standard"}, root));
    std::set<std::string> seen;
    std::vector<std::string> files;
    for (auto& path : listed) {
        if (!seen.insert(path).second) continue;
        std::error_code error;
        auto status = fs::symlink_status(root / path, error);
        if (error || !fs::exists(status)) continue;  // tracked, but deleted on disk
        files.push_back(std::move(path));
    }
    auto input = gather(files, [&](const std::string& path) {
        // A file under a linked folder, or one that cannot be read, enters as empty text.
        return throughLink(root, path) ? std::string() : readMapFile(root / path).value_or("");
    });
    // No ref: the data came from the working tree.
    return {LoadedMap(input), std::move(input), std::move(root), std::nullopt};
}

MapLoad loadAt(const fs::path& repository, const std::string& ref, const MapGitRunning& git) {
    // An unsafe ref is rejected as unknown before git ever runs.
    if (Git::isUnsafeRevision(ref)) throw Failure::unknownRef(ref);
    auto root = toplevel(repository, git);
    std::string listing;
    try {
        // Any failure to list the tree, including a ref that does not resolve, is reported as an
        // unknown ref.
        listing = git.run({"ls-tree", "-r", "-z", "--full-tree", ref}, root, std::nullopt);
    } catch (const std::exception&) { throw Failure::unknownRef(ref); }
    std::vector<std::string> files;
    std::map<std::string, std::string> blobs;  // path to object id
    for (const auto& entry : splitZ(listing)) {
        // Each entry reads "<mode> <type> <id>\t<path>"; the path after the tab is kept byte for
        // byte, and entries without a tab are skipped.
        auto tab = entry.find('\t');
        if (tab == std::string::npos) continue;
        auto path = entry.substr(tab + 1);
        files.push_back(path);
        auto pieces = Text::nonEmptyPieces(entry.substr(0, tab), " ");
        // Entries of other types stay in the file list but have no id, so they are never fetched
        // and read as empty.
        if (pieces.size() == 3 && pieces[1] == "blob") blobs[path] = pieces[2];
    }
    std::vector<std::string> wanted;
    for (const auto& path : selectedFiles(files))
        if (blobs.contains(path)) wanted.push_back(path);
    std::map<std::string, std::string> contents;
    if (!wanted.empty()) {
        std::string ids;
        for (const auto& path : wanted) ids += blobs[path] + "\n";
        // The sizes first: a map file larger than a working-tree read would take reads as empty
        // here too, and its blob is never fetched, however well it compresses in git.
        auto sizes = parseBatchCheck(run(git, {"cat-file", "--batch-check"}, root, ids), wanted.size());
        std::vector<std::string> small;
        std::string smallIds;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            // Missing or oversized blobs are left out of `contents`, so gather reads them as
            // empty.
            if (!sizes[i] || *sizes[i] > largestFile) continue;
            small.push_back(wanted[i]);
            smallIds += blobs[wanted[i]] + "\n";
        }
        if (!small.empty()) {
            auto objects = parseBatch(run(git, {"cat-file", "--batch"}, root, smallIds), small.size());
            // parseBatch returns the objects in the order their ids were sent, which lines them up
            // with `small`.
            for (std::size_t i = 0; i < small.size(); ++i) contents[small[i]] = std::move(objects[i]);
        }
    }
    auto input = gather(files, [&](const std::string& path) {
        auto found = contents.find(path);
        return found == contents.end() ? std::string() : found->second;
    });
    return {LoadedMap(input), std::move(input), std::move(root), ref};
}

std::pair<MapLoad, std::optional<std::string>> loadWorkingTreeOrBase(const fs::path& workingTreeOrBase,
                                                                     const std::optional<std::string>& base,
                                                                     const MapGitRunning& git) {
    auto tree = loadWorkingTree(workingTreeOrBase, git);
    // The working tree wins whenever it has a map; the second value names the base only when the
    // base was used.
    if (hasMap(tree.input) || !base) return {std::move(tree), std::nullopt};
    try {
        auto atBase = loadAt(workingTreeOrBase, *base, git);
        // A base that also has no map falls through to the working tree.
        if (hasMap(atBase.input)) return {std::move(atBase), base};
    } catch (const std::exception&) {
        // The base is only a fallback: when it cannot be read, the working tree's map is shown.
    }
    return {std::move(tree), std::nullopt};
}

std::vector<std::string> parseBatch(std::string_view output, std::size_t count) {
    std::vector<std::string> objects;
    // A count of zero returns without looking at the output.
    if (count < 1) return objects;
    const auto endedEarly = Failure::git("cat-file --batch: output ended early");
    const auto unexpected = Failure::git("cat-file --batch: unexpected header");
    if (output.empty()) throw endedEarly;
    std::size_t at = 0;
    for (;;) {
        auto lineEnd = output.find('\n', at);
        if (lineEnd == std::string_view::npos) throw endedEarly;
        auto pieces = Text::nonEmptyPieces(Text::repairedUtf8(output.substr(at, lineEnd - at)), " ");
        at = lineEnd + 1;
        // A found object has the header "<id> <type> <size>", then that many bytes and a newline;
        // a missing one is "<id> missing" with no body.
        if (pieces.size() == 3) {
            auto size = wholeNumber(pieces[2]);
            // A size larger than the bytes left is treated as a bad header rather than a short
            // read.
            if (!size || *size > output.size() - at) throw unexpected;
            objects.emplace_back(output.substr(at, *size));
            // Steps over the newline after the body; the min keeps `at` inside the output when the
            // body ends it. For example, "x blob 3\nabc\n" with a count of 1 gives {"abc"}.
            at = std::min(output.size(), at + *size + 1);
        } else if (pieces.size() == 2 && pieces[1] == "missing") {
            objects.emplace_back();
        } else {
            throw unexpected;
        }
        // Stops exactly at `count`; any output beyond that is ignored.
        if (objects.size() == count) return objects;
        // More objects are expected, but the output is used up.
        if (at >= output.size()) throw endedEarly;
    }
}

std::vector<std::optional<std::uint64_t>> parseBatchCheck(std::string_view output, std::size_t count) {
    std::vector<std::optional<std::uint64_t>> sizes;
    std::size_t at = 0;
    // Header lines only, with no bodies: "<id> <type> <size>" or "<id> missing".
    while (sizes.size() < count) {
        auto lineEnd = output.find('\n', at);
        if (lineEnd == std::string_view::npos) throw Failure::git("cat-file --batch-check: output ended early");
        auto pieces = Text::nonEmptyPieces(Text::repairedUtf8(output.substr(at, lineEnd - at)), " ");
        at = lineEnd + 1;
        // A size that is not a whole number counts as an unexpected header.
        if (pieces.size() == 3 && wholeNumber(pieces[2])) sizes.push_back(wholeNumber(pieces[2]));
        else if (pieces.size() == 2 && pieces[1] == "missing") sizes.push_back(std::nullopt);
        else throw Failure::git("cat-file --batch-check: unexpected header");
    }
    return sizes;
}

}
