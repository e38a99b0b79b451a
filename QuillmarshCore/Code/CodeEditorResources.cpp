/*
 * Answers the web view's scheme handler for the editor page's bundled files. `locate` finds the
 * page folder by probing two base folders through the caller's `exists`. `file` maps a
 * percent-encoded request path to a file inside that folder, refusing any path piece that could
 * escape it. `mimeType` names the response type from the file's extension.
 */
#include "QuillmarshCore/Code/CodeEditorResources.h"

#include "Platform/Url.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace fs = std::filesystem;

std::optional<fs::path> CodeEditorResources::locate(const std::optional<fs::path>& resourceFolder,
                                                    const std::optional<fs::path>& executableFolder,
                                                    const std::function<bool(const fs::path&)>& exists) {
    // The resource folder is tried before the executable's folder, and an absent base is skipped.
    for (const auto* base : {&resourceFolder, &executableFolder}) {
        if (!*base) continue;
        auto candidate = **base / bundleName / folder;
        if (exists(candidate / "host.html")) return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> CodeEditorResources::file(std::string_view requestPath, const fs::path& pageFolder) {
    // A path that fails strict percent-decoding, or that decodes to a NUL, is refused before it is
    // split.
    auto decoded = Percent::decodeStrictly(requestPath);
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
    // "/a/b" splits into "", "a" and "b": the leading empty piece is the root, every other must name something.
    if (!decoded->starts_with('/') || decoded->ends_with('/') || decoded->size() < 2) return std::nullopt;
    auto result = pageFolder;
    std::string_view rest = std::string_view(*decoded).substr(1);
    // For "/vs/a.js" the rest is "vs/a.js": the first pass takes "vs" and sets start to 3, and the
    // second finds no '/', takes "a.js" and sets start to 8, which ends the loop.
    for (std::size_t start = 0; start <= rest.size();) {
        auto end = std::min(rest.find('/', start), rest.size());
        auto piece = rest.substr(start, end - start);
        if (piece.empty() || piece == "." || piece == "..") return std::nullopt;
        result /= piece;
        start = end + 1;
    }
    // The pieces cannot leave the folder; the check stays as the last word on what is served.
    auto folderText = pageFolder.lexically_normal().string();
    // The trailing '/' keeps a sibling such as "/a/bc" from passing as inside "/a/b".
    if (!folderText.ends_with('/')) folderText += '/';
    result = result.lexically_normal();
    if (!result.string().starts_with(folderText)) return std::nullopt;
    return result;
}

std::string_view CodeEditorResources::mimeType(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {"html", "text/html"},         {"js", "text/javascript"},     {"mjs", "text/javascript"},
        {"css", "text/css"},           {"json", "application/json"}, {"map", "application/json"},
        {"ttf", "font/ttf"},           {"woff", "font/woff"},         {"woff2", "font/woff2"},
        {"svg", "image/svg+xml"},      {"png", "image/png"},          {"txt", "text/plain"},
    };
    // For "x.JS" the extension ".JS" becomes "js". A name with no extension gives an empty text,
    // which matches nothing in the table.
    auto extension = fs::path(path).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const auto& [known, type] : types)
        if (known == extension) return type;
    return "application/octet-stream";
}
