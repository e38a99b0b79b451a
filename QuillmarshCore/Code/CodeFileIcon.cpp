/*
 * Finds a file's icon from its name alone. There are two lookup tables, one keyed by the whole
 * lower-cased file name and one by the extension. Each is built once, on first use, from groups of
 * (key, mark) pairs under a family. of tries exact names first, then a few name prefixes, then the
 * text after the last dot, and falls back to plain. drawing turns the family and mark into what to
 * draw: media, plain and mark-less data icons get pictures instead of a mark.
 */
#include "QuillmarshCore/Code/CodeFileIcon.h"

#include "Platform/Text.h"

#include <initializer_list>
#include <map>

// Default-constructed, so its family is plain and its mark is empty; of returns it when nothing
// matches.
const CodeFileIcon CodeFileIcon::plain{};

namespace {

using Family = CodeFileIcon::Family;
using Table = std::map<std::string, CodeFileIcon, std::less<>>;

// One family's group of keys. A family may head several groups, as data does in names.
struct Entries {
    Family family;
    std::initializer_list<std::pair<const char*, const char*>> keys;  // (key, mark)
};

// The first entry of a key wins, within a list and across families.
Table tableOf(std::initializer_list<Entries> lists) {
    Table table;
    for (const auto& list : lists)
        for (auto [key, mark] : list.keys) table.try_emplace(key, CodeFileIcon{list.family, mark});
    return table;
}

// The shared mark for dotfiles and env files.
constexpr const char* bullet = "\u2022";

const Table& names() {
    // A function-local static, so it is built once on the first call; C++ makes that
    // initialisation thread-safe. Keys are lower-case because of compares lower-cased names. Lock
    // files get data with an empty mark, which drawing shows as a padlock.
    static const Table table = tableOf({
        {Family::data,
         {{"package-lock.json", ""}, {"yarn.lock", ""}, {"pnpm-lock.yaml", ""}, {"bun.lockb", ""}, {"cargo.lock", ""},
          {"gemfile.lock", ""}, {"poetry.lock", ""}, {"composer.lock", ""}, {"package.resolved", ""},
          {"podfile.lock", ""}, {"go.sum", ""}, {"flake.lock", ""}}},
        {Family::data,
         {{".gitignore", bullet}, {".gitattributes", bullet}, {".gitmodules", bullet}, {".dockerignore", bullet},
          {".npmrc", bullet}, {".nvmrc", bullet}, {".editorconfig", bullet}, {".prettierrc", bullet},
          {".eslintrc", bullet}, {".swiftlint.yml", bullet}, {".swift-version", bullet}, {".tool-versions", bullet}}},
        {Family::shell, {{"makefile", "mk"}, {"gnumakefile", "mk"}, {"justfile", "mk"}, {"procfile", "$"}, {"brewfile", "rb"}}},
        {Family::code, {{"gemfile", "rb"}, {"rakefile", "rb"}, {"podfile", "rb"}}},
        {Family::swift, {{"package.swift", "sw"}}},
        {Family::data, {{"go.mod", "{}"}}},
        {Family::docs, {{"changelog", "tx"}}},
    });
    return table;
}

const Table& extensions() {
    // Keys have no leading dot. "lock" maps to data with "{}", so "foo.lock" shows "{}" while
    // "yarn.lock", found first in names, shows a padlock. Media entries have empty marks, but
    // drawing checks media before it looks at the mark.
    static const Table table = tableOf({
        {Family::swift, {{"swift", "sw"}}},
        {Family::script,
         {{"ts", "ts"}, {"tsx", "ts"}, {"mts", "ts"}, {"cts", "ts"}, {"js", "js"}, {"jsx", "js"}, {"mjs", "js"}, {"cjs", "js"}}},
        {Family::code,
         {{"py", "py"},     {"go", "go"},     {"rs", "rs"},   {"rb", "rb"},     {"c", "c"},       {"h", "h"},
          {"cc", "c+"},     {"cpp", "c+"},    {"cxx", "c+"},  {"hpp", "h+"},    {"m", "m"},       {"mm", "m+"},
          {"java", "jv"},   {"kt", "kt"},     {"kts", "kt"},  {"php", "ph"},    {"cs", "c#"},     {"scala", "sc"},
          {"lua", "lu"},    {"ex", "ex"},     {"exs", "ex"},  {"erl", "er"},    {"hs", "hs"},     {"dart", "dt"},
          {"zig", "zg"},    {"sql", "sq"},    {"graphql", "gq"}, {"gql", "gq"}, {"proto", "pb"},  {"r", "r"},
          {"jl", "jl"},     {"clj", "cl"},    {"elm", "el"},  {"ml", "ml"},     {"fs", "f#"},     {"vb", "vb"},
          {"pl", "pl"}}},
        {Family::markup,
         {{"html", "<>"}, {"htm", "<>"}, {"xml", "<>"}, {"xib", "<>"}, {"storyboard", "<>"}, {"vue", "<>"},
          {"svelte", "<>"}, {"astro", "<>"}, {"hbs", "<>"}, {"erb", "<>"}, {"jinja", "<>"}, {"njk", "<>"}}},
        {Family::style, {{"css", "#"}, {"scss", "#"}, {"sass", "#"}, {"less", "#"}, {"styl", "#"}, {"pcss", "#"}}},
        {Family::data,
         {{"json", "{}"}, {"jsonc", "{}"}, {"json5", "{}"}, {"yaml", "{}"}, {"yml", "{}"}, {"toml", "{}"},
          {"plist", "{}"}, {"ini", "{}"}, {"cfg", "{}"}, {"conf", "{}"}, {"csv", "{}"}, {"tsv", "{}"},
          {"lock", "{}"}, {"resolved", "{}"}, {"entitlements", "{}"}, {"xcconfig", "{}"}, {"env", bullet}}},
        {Family::docs,
         {{"md", "md"}, {"mdx", "md"}, {"markdown", "md"}, {"txt", "tx"}, {"rst", "tx"}, {"adoc", "tx"},
          {"org", "tx"}, {"rtf", "tx"}, {"tex", "tx"}}},
        {Family::shell,
         {{"sh", "$"}, {"bash", "$"}, {"zsh", "$"}, {"fish", "$"}, {"ps1", "$"}, {"bat", "$"}, {"cmd", "$"},
          {"mk", "mk"}, {"dockerfile", "dk"}, {"nix", "nx"}}},
        {Family::media,
         {{"png", ""}, {"jpg", ""}, {"jpeg", ""}, {"gif", ""}, {"webp", ""}, {"svg", ""}, {"ico", ""},
          {"icns", ""}, {"heic", ""}, {"bmp", ""}, {"tiff", ""}, {"pdf", ""}, {"mp4", ""}, {"mov", ""},
          {"mp3", ""}, {"wav", ""}, {"ttf", ""}, {"otf", ""}, {"woff", ""}, {"woff2", ""}}},
    });
    return table;
}

}

// Example: "App/Sources/Main.SWIFT" becomes "main.swift", which is in neither the names table nor
// the prefixes, so the extension "swift" gives swift with "sw".
CodeFileIcon CodeFileIcon::of(std::string_view path) {
    auto slash = path.rfind('/');
    // A path with no slash is the name itself. A trailing slash gives an empty name, which matches
    // nothing and returns plain.
    auto name = Text::lowercased(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (auto found = names().find(name); found != names().end()) return found->second;
    // Prefix checks come after the exact names, so ".env.local" gets the bullet, and
    // "dockerfile.dev" below gets shell with "dk".
    if (name.starts_with(".env")) return {Family::data, bullet};
    if (name.starts_with("dockerfile")) return {Family::shell, "dk"};
    // Matched on the lowered name, so "LICENSE.txt" and "COPYING" both get the licence mark rather
    // than the "tx" of their extension.
    for (std::string_view prefix : {"license", "licence", "copying"})
        if (name.starts_with(prefix)) return {Family::docs, "\u00A9"};
    if (name.starts_with("readme")) return {Family::docs, "md"};
    auto dot = name.rfind('.');
    // dot + 1 < size skips a trailing dot such as "notes.". A leading dot still counts, so ".zsh"
    // looks up "zsh" while ".bashrc" finds nothing. Only the last extension is used, so "a.tar.gz"
    // looks up "gz".
    if (dot != std::string::npos && dot + 1 < name.size())
        if (auto found = extensions().find(std::string_view(name).substr(dot + 1)); found != extensions().end())
            return found->second;
    return plain;
}

CodeFileIcon::Drawing CodeFileIcon::drawing() const {
    // Order matters: media is tested before the empty-mark data test, so media's empty marks give
    // a picture, not a padlock.
    if (family == Family::media) return {Drawing::Kind::picture, {}};
    if (family == Family::plain) return {Drawing::Kind::page, {}};
    if (family == Family::data && mark.empty()) return {Drawing::Kind::padlock, {}};
    // Data with a mark such as "{}" lands here too. Every other family in the tables above has a
    // non-empty mark.
    return {Drawing::Kind::mark, mark};
}
