#pragma once
// The code editor page's own files: a host page on the Monaco editor, shipped in the application's
// resource bundle and served to the web view under a private URL scheme.
#include <string_view>

namespace CodeEditorResources {

inline constexpr std::string_view scheme = "qmcode";
inline constexpr std::string_view host = "editor";
inline constexpr std::string_view pageURL = "qmcode://editor/host.html";
inline constexpr std::string_view monacoVersion = "0.57.0";
inline constexpr std::string_view bundleName = "PennoakMac_Quillmarsh.bundle";
inline constexpr std::string_view folder = "Monaco";  // inside the bundle; holds "host.html"

}
