#pragma once
// The code editor page's own files: a host page on the Monaco editor, shipped in the application's
// resource bundle and served to the web view under a private URL scheme. The application's scheme
// handler asks here where the page folder is, which file a requested path means and what type to
// answer with; a refused path is answered as not found. Pure, apart from the caller's `exists`.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace CodeEditorResources {

inline constexpr std::string_view scheme = "qmcode";
inline constexpr std::string_view host = "editor";
inline constexpr std::string_view pageURL = "qmcode://editor/host.html";
inline constexpr std::string_view monacoVersion = "0.57.0";
inline constexpr std::string_view bundleName = "PennoakMac_Quillmarsh.bundle";
inline constexpr std::string_view folder = "Monaco";  // inside the bundle; holds "host.html"

// The first of "<base>/PennoakMac_Quillmarsh.bundle/Monaco" for the resource folder, then the
// executable's folder, whose "host.html" `exists`; nothing when neither has one.
std::optional<std::filesystem::path> locate(const std::optional<std::filesystem::path>& resourceFolder,
                                            const std::optional<std::filesystem::path>& executableFolder,
                                            const std::function<bool(const std::filesystem::path&)>& exists);

// The file under `pageFolder` that a request's path ("/vs/editor/editor.main.js", percent-encoded
// as in the page's URL) names. Nothing for a path that does not decode, holds a NUL, lacks the
// leading "/", ends in "/", or has an empty, "." or ".." piece: nothing outside the folder is served.
std::optional<std::filesystem::path> file(std::string_view requestPath, const std::filesystem::path& pageFolder);

// The MIME type of a path by its extension, in any letter case; "application/octet-stream" for
// an extension not in the page's table, or none.
std::string_view mimeType(std::string_view path);

}
