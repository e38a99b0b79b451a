#pragma once
// The code editor page's colours: the editor's own theme to start from and the colours that
// override it, keyed as the editor names them.
#include <map>
#include <string>

struct CodeEditorTheme {
    std::string base;                          // "vs" or "vs-dark"
    std::map<std::string, std::string> colors;  // colour key to colour text

    bool operator==(const CodeEditorTheme&) const = default;
};
