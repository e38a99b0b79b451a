/*
 * Picks the editor's syntax-colouring language id for a path. A few whole file names are tested
 * first, then the lower-cased extension is looked up in a fixed table, and everything else falls
 * back to "plaintext". Case never matters, because the last path component is lower-cased before
 * any test.
 */
#include "QuillmarshCore/Code/CodeFileRead.h"

#include "Platform/Text.h"

#include <map>

namespace CodeLanguage {
namespace {

// Objective-C ("m", "mm") has no id of its own in the editor; C++ colours it well enough.
const std::map<std::string_view, std::string_view>& byExtension() {
    // A function-local static, built once on first use; the string_view keys and values point at
    // literals, so they stay valid for the program's life.
    static const std::map<std::string_view, std::string_view> table = {
        {"swift", "swift"}, {"ts", "typescript"}, {"mts", "typescript"}, {"cts", "typescript"}, {"tsx", "typescript"}, {"js", "javascript"},
        {"mjs", "javascript"}, {"cjs", "javascript"}, {"jsx", "javascript"}, {"json", "json"}, {"jsonc", "json"}, {"json5", "json"},
        {"md", "markdown"}, {"markdown", "markdown"}, {"mdx", "mdx"}, {"py", "python"}, {"pyi", "python"}, {"rb", "ruby"},
        {"go", "go"}, {"rs", "rust"}, {"java", "java"}, {"kt", "kotlin"}, {"kts", "kotlin"}, {"c", "c"},
        {"h", "c"}, {"cc", "cpp"}, {"cpp", "cpp"}, {"cxx", "cpp"}, {"hpp", "cpp"}, {"hh", "cpp"},
        {"hxx", "cpp"}, {"m", "cpp"}, {"mm", "cpp"}, {"cs", "csharp"}, {"css", "css"}, {"scss", "scss"},
        {"less", "less"}, {"html", "html"}, {"htm", "html"}, {"xml", "xml"}, {"plist", "xml"}, {"svg", "xml"},
        {"xib", "xml"}, {"storyboard", "xml"}, {"yaml", "yaml"}, {"yml", "yaml"}, {"sh", "shell"}, {"bash", "shell"},
        {"zsh", "shell"}, {"fish", "shell"}, {"sql", "sql"}, {"php", "php"}, {"graphql", "graphql"}, {"gql", "graphql"},
        {"ini", "ini"}, {"toml", "ini"}, {"cfg", "ini"}, {"conf", "ini"}, {"dart", "dart"}, {"lua", "lua"},
        {"r", "r"}, {"scala", "scala"}, {"ex", "elixir"}, {"exs", "elixir"}, {"proto", "proto"}, {"tf", "hcl"},
        {"hcl", "hcl"},
    };
    return table;
}

}

std::string id(std::string_view path) {
    auto slash = path.rfind('/');
    // Only the last component is looked at: "src/Makefile" gives "makefile". A path with no slash
    // is used whole.
    std::string name = Text::lowercased(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (name == "dockerfile" || name == "containerfile") return "dockerfile";
    if (name == "makefile" || name == "gnumakefile") return "plaintext";
    if (name == "package.resolved" || name == ".eslintrc" || name == ".babelrc") return "json";
    // Runs after the exact names, so "Dockerfile.dev" becomes "dockerfile.dev" and is caught here.
    // Without this step its extension "dev" would be looked up and come back as "plaintext".
    if (name.starts_with("dockerfile.")) return "dockerfile";
    auto dot = name.rfind('.');
    // A name such as ".md" is a hidden file without an extension.
    if (dot == std::string::npos || dot == 0) return "plaintext";
    // The extension is the text after the last dot: "a.d.ts" looks up "ts" and gives "typescript",
    // while "x.tar.gz" looks up "gz" and gives "plaintext". A trailing dot looks up the empty
    // text, which is never found.
    auto found = byExtension().find(std::string_view(name).substr(dot + 1));
    return found == byExtension().end() ? "plaintext" : std::string(found->second);
}

}
