/*
 * Checks how a file path maps to an icon family and a short mark, and which kind of drawing each
 * icon uses. Whole file names take precedence over name prefixes, and prefixes over extensions.
 * Matching ignores case and looks only at the last path component.
 */
#include "QuillmarshCore/Code/CodeFileIcon.h"

#include <gtest/gtest.h>

using Family = CodeFileIcon::Family;
using DrawingKind = CodeFileIcon::Drawing::Kind;

TEST(CodeFileIcon, NamesThenPrefixesThenExtensions) {
    struct Case {
        const char* path;
        CodeFileIcon icon;
    };
    // Package.resolved is recognised by its full name ahead of the .resolved extension. .env
    // matches as a prefix, but env.txt does not. Unknown extensions, a trailing dot and no
    // extension all give plain.
    const Case cases[] = {
        {"Makefile", {Family::shell, "mk"}},
        {"sub/MAKEFILE", {Family::shell, "mk"}},
        {"GNUmakefile", {Family::shell, "mk"}},
        {"ios/Package.resolved", {Family::data, ""}},
        {"other.resolved", {Family::data, "{}"}},
        {".env", {Family::data, "\u2022"}},
        {".env.local", {Family::data, "\u2022"}},
        {".envrc", {Family::data, "\u2022"}},
        {"env.txt", {Family::docs, "tx"}},
        {"Dockerfile", {Family::shell, "dk"}},
        {"Dockerfile.dev", {Family::shell, "dk"}},
        {"app.dockerfile", {Family::shell, "dk"}},
        {"LICENSE", {Family::docs, "\u00A9"}},
        {"LICENCE.txt", {Family::docs, "\u00A9"}},
        {"COPYING", {Family::docs, "\u00A9"}},
        {"README.md", {Family::docs, "md"}},
        {"CHANGELOG.md", {Family::docs, "md"}},
        {"changelog", {Family::docs, "tx"}},
        {"src/main.TSX", {Family::script, "ts"}},
        {"lib/x.hpp", {Family::code, "h+"}},
        {"photo.PNG", {Family::media, ""}},
        {"notes", CodeFileIcon::plain},
        {"archive.tgz", CodeFileIcon::plain},
        {"file.", CodeFileIcon::plain},
        {"\u00C9COLE.MD", {Family::docs, "md"}},
    };
    for (const auto& c : cases) EXPECT_EQ(CodeFileIcon::of(c.path), c.icon) << c.path;
}

TEST(CodeFileIcon, DrawsPicturesPagesPadlocksAndMarks) {
    EXPECT_EQ(CodeFileIcon::of("photo.PNG").drawing().kind, DrawingKind::picture);
    EXPECT_EQ(CodeFileIcon::of("notes").drawing().kind, DrawingKind::page);
    // yarn.lock is not among the cases above, yet it is drawn as a padlock.
    EXPECT_EQ(CodeFileIcon::of("yarn.lock").drawing().kind, DrawingKind::padlock);
    EXPECT_EQ(CodeFileIcon::of("a.json").drawing(), (CodeFileIcon::Drawing{DrawingKind::mark, "{}"}));
}
