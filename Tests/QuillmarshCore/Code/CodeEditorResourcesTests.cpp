/*
 * Checks the parts the embedded code editor page relies on: how a request path maps to a file
 * under the page folder, which MIME type each file is served with, where the page folder is found,
 * and how the editor theme is built from a colour palette. Two of these are also compared with
 * outside references, Python's URL decoding and the system's /etc/mime.types, so the expectations
 * cannot drift away from what those tools do.
 */
#include "QuillmarshCore/Code/CodeEditorResources.h"
#include "QuillmarshCore/Code/CodeEditorTheme.h"

#include "Platform/Json.h"
#include "PythonEach.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folder every request in the first test is resolved against; each expected result is this
// folder joined with the decoded relative name.
const fs::path page = "/app/Resources/PennoakMac_Quillmarsh.bundle/Monaco";

TEST(CodeEditorResourcesFile, ServesOnlyFilesInsideThePageFolder) {
    struct Accepted {
        const char* request;
        const char* file;  // relative to the page folder
    };
    // Each accepted request has one leading slash, and its percent escapes are decoded before the
    // pieces are checked; escaped dots next to ".js" make the name "...js", which is not a dot
    // piece, and "/..." passes for the same reason.
    const Accepted accepted[] = {
        {"/host.html", "host.html"},
        {"/vs/editor/editor.main.js", "vs/editor/editor.main.js"},
        {"/a%20b.css", "a b.css"},
        {"/%C3%A9t%C3%A9.js", "\xC3\xA9t\xC3\xA9.js"},
        {"/vs/%2e%2e.js", "vs/...js"},
        {"/100%25.txt", "100%.txt"},
        {"/a%2Fb.js", "a/b.js"},  // an escaped "/" separates pieces like any other
        {"/...", "..."},
    };
    std::vector<std::string> requests;
    for (const auto& row : accepted) {
        SCOPED_TRACE(row.request);
        EXPECT_EQ(CodeEditorResources::file(row.request, page), page / row.file);
        requests.push_back(row.request);
    }
    // Python decodes each path as the web's own tools do; ours must read the same file name.
    auto python = TestSupport::pythonEach("urllib.parse.unquote(t)[1:]", requests);
    for (std::size_t i = 0; i < requests.size(); ++i) EXPECT_EQ(python[i], accepted[i].file) << requests[i];

    // The refused requests fall into these groups: no leading slash or empty input; empty pieces
    // from doubled or trailing slashes; "." and ".." pieces, written plainly or escaped; malformed
    // escapes; a NUL byte anywhere; a decoded name that is not valid UTF-8; and escaped slashes
    // that decode into ".." pieces.
    const char* refused[] = {
        "host.html", "/", "/vs/", "/vs//x.js", "/./host.html", "/vs/../host.html", "/%2e%2e/host.html",
        "/vs/%2E/x.js", "/..", "/%zz.js", "/a%2", "/%00", "/host.html%00.png", "/%FF.js", "", "//host.html",
        "/vs%2F..%2F..%2Fetc/passwd",
    };
    for (const char* request : refused) EXPECT_EQ(CodeEditorResources::file(request, page), std::nullopt) << request;
    // A folder given with dot pieces of its own still contains what it serves.
    EXPECT_EQ(CodeEditorResources::file("/x.js", "/app/./Monaco/../Monaco/"), fs::path("/app/Monaco/x.js"));
}

TEST(CodeEditorResourcesMime, TypesByExtensionInAnyCase) {
    struct Row {
        const char* path;
        const char* type;
    };
    // Matching ignores case and uses only the last extension of the last path component.
    // "dir.js/file" therefore has no extension, and ".html" on its own counts as having none.
    // Unlisted extensions such as htm and wasm fall back to application/octet-stream.
    const Row rows[] = {
        {"x.MJS", "text/javascript"},    {"vs/loader.js", "text/javascript"}, {"x.map", "application/json"},
        {"x.js.map", "application/json"}, {"x.woff2", "font/woff2"},           {"x.svg", "image/svg+xml"},
        {"host.HTML", "text/html"},       {"a.css", "text/css"},               {"x.wasm", "application/octet-stream"},
        {"x.bin", "application/octet-stream"}, {"x.htm", "application/octet-stream"},
        {"LICENSE", "application/octet-stream"}, {"dir.js/file", "application/octet-stream"},
        {".html", "application/octet-stream"},
    };
    for (const auto& row : rows) EXPECT_EQ(CodeEditorResources::mimeType(row.path), row.type) << row.path;

    // Every extension of the table agrees with the system's MIME table where it has one (and
    // JavaScript is text/javascript, as RFC 9239 settled).
    auto table = TestSupport::readFile("/etc/mime.types");
    std::istringstream lines(table);
    std::string line;
    int checked = 0;
    // The eleven extensions the table maps; system lines for any other extension are skipped.
    const std::set<std::string> ours = {"html", "js", "mjs", "css", "json", "ttf", "woff", "woff2", "svg", "png", "txt"};
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string type, extension;
        // Each mime.types line is a type followed by zero or more whitespace-separated extensions.
        words >> type;
        while (words >> extension) {
            if (!ours.contains(extension)) continue;
            EXPECT_EQ(CodeEditorResources::mimeType("x." + extension), type) << extension;
            ++checked;
        }
    }
    // checked must equal the size of ours, so a system table lacking these extensions fails
    // instead of passing by comparing nothing.
    EXPECT_EQ(checked, int(ours.size()));
}

TEST(CodeEditorResourcesLocate, ResourceFolderFirstThenTheExecutables) {
    const fs::path resources = "/app/Resources";
    const fs::path executable = "/app/MacOS";
    const auto inResources = resources / "PennoakMac_Quillmarsh.bundle" / "Monaco";
    const auto beside = executable / "PennoakMac_Quillmarsh.bundle" / "Monaco";
    // holding turns a set of paths into the existence predicate that locate() takes, so no files
    // are needed on disk.
    auto holding = [](std::set<fs::path> files) {
        return [files = std::move(files)](const fs::path& path) { return files.contains(path); };
    };
    const auto both = holding({inResources / "host.html", beside / "host.html"});
    // When both folders hold host.html, the resources folder wins. Without a resources folder, or
    // when only the executable's side holds the page, the bundle beside the executable is
    // returned.
    EXPECT_EQ(CodeEditorResources::locate(resources, executable, both), inResources);
    EXPECT_EQ(CodeEditorResources::locate(std::nullopt, executable, both), beside);
    EXPECT_EQ(CodeEditorResources::locate(resources, executable, holding({beside / "host.html"})), beside);
    // A folder without the page itself does not count.
    EXPECT_EQ(CodeEditorResources::locate(resources, executable, holding({inResources / "vs" / "loader.js"})),
              std::nullopt);
    // With neither folder given, locate() has nothing to try.
    EXPECT_EQ(CodeEditorResources::locate(std::nullopt, std::nullopt, both), std::nullopt);
}

TEST(CodeEditorTheme, SamplePaletteMakesTheGoldenTheme) {
    const auto palette = CodeEditorTheme::Palette::sample();
    const auto light = CodeEditorTheme::make(false, palette);
    EXPECT_EQ(light.base, "vs");
    // The sample palette yields 87 colour keys in all.
    EXPECT_EQ(light.colors.size(), 87u);
    EXPECT_EQ(light.colors.at("editor.selectionBackground"), "#3b82f640");
    EXPECT_EQ(light.colors.at("focusBorder"), "#3b82f600");
    EXPECT_EQ(light.colors.at("scrollbarSlider.background"), "#9a9a9a33");
    EXPECT_EQ(light.colors.at("symbolIcon.classForeground"), "#6b6b6b");
    EXPECT_EQ(light.colors.at("widget.shadow"), "#0000002e");

    const auto dark = CodeEditorTheme::make(true, palette);
    EXPECT_EQ(dark.base, "vs-dark");
    // The light and dark themes differ only in base; their colour maps are identical.
    EXPECT_EQ(dark.colors, light.colors);

    // The encoded colour map must match the sample-theme.json fixture, read through
    // TestSupport::golden.
    Json::Value colors = Json::encode(light.colors);
    EXPECT_EQ(Json::pretty(colors),
              TestSupport::golden(fs::path(QM_FIXTURES) / "Code" / "sample-theme.json", Json::pretty(colors)));
}

TEST(CodeEditorTheme, MalformedColoursLoseTheirKeysNotTheTheme) {
    auto palette = CodeEditorTheme::Palette::sample();
    const auto full = CodeEditorTheme::make(false, palette);
    const std::vector<std::string> accentPlain = {"list.highlightForeground", "list.focusHighlightForeground"};

    palette.accent = "#3b82f6cc";  // already eight digits: plain keys keep it, translucent ones go
    auto eight = CodeEditorTheme::make(false, palette);
    // Ten keys use the accent. Eight take an alpha suffix, and the two in accentPlain take the
    // colour as given. A suffix on an eight-digit colour breaks the format, so those eight drop:
    // 87 − 8 = 79.
    EXPECT_EQ(eight.colors.size(), 87u - 8);
    for (const auto& key : accentPlain) EXPECT_EQ(eight.colors.at(key), "#3b82f6cc");
    EXPECT_FALSE(eight.colors.contains("focusBorder"));

    palette.accent = "blue";  // a name: every accent key goes
    EXPECT_EQ(CodeEditorTheme::make(false, palette).colors.size(), 87u - 10);

    palette = CodeEditorTheme::Palette::sample();
    palette.inkMuted = "#abc";  // three digits: no suffix, and not a colour the editor takes
    auto shortInk = CodeEditorTheme::make(false, palette);
    // Every key fed by inkMuted drops because "#abc" fails isHex, leaving 87 − 3 − 27 = 57.
    EXPECT_EQ(shortInk.colors.size(), 87u - 3 - 27);
    EXPECT_FALSE(shortInk.colors.contains("symbolIcon.classForeground"));
    palette = CodeEditorTheme::Palette::sample();
    palette.inserted = "#abc";
    auto shortInserted = CodeEditorTheme::make(false, palette);
    EXPECT_EQ(shortInserted.colors.size(), 87u - 3);
    // No key may keep a value built from the short colour, such as "#abc" with a suffix appended.
    for (const auto& [key, value] : shortInserted.colors) EXPECT_NE(value.substr(0, 4), "#abc") << key;

    // Every value produced from the full sample passes isHex, so the sample palette itself loses
    // no keys.
    for (const auto& [key, value] : full.colors) EXPECT_TRUE(CodeEditorTheme::isHex(value)) << key;
}

TEST(CodeEditorTheme, HexColoursHaveSixOrEightDigits) {
    // isHex accepts '#' followed by exactly six or eight hexadecimal digits in either case. Three
    // digits, a missing '#', a non-hex digit, and seven or nine digits all fail.
    for (const char* yes : {"#A1b2C3", "#a1b2c3d4", "#000000"}) EXPECT_TRUE(CodeEditorTheme::isHex(yes)) << yes;
    for (const char* no : {"#abc", "a1b2c3", "#12345g", "", "#", "#a1b2c3d", "#a1b2c3d4e", "a1b2c3d4e"})
        EXPECT_FALSE(CodeEditorTheme::isHex(no)) << no;
}

}
