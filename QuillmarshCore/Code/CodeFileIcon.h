#pragma once
// What the small icon beside a file says, decided from the file's name alone (the file is never
// opened): a family by kind of file and a mark of one or two characters, or one of three pictures.
#include "Platform/EnumWords.h"

#include <string>
#include <string_view>
#include <utility>

struct CodeFileIcon {
    enum class Family { swift, script, code, markup, style, data, docs, shell, media, plain };

    // What to draw: the mark, or a picture, a blank page or a padlock (for lock files).
    struct Drawing {
        enum class Kind { mark, picture, page, padlock };
        Kind kind = Kind::page;
        std::string mark;  // only for `mark`
        bool operator==(const Drawing&) const = default;
    };

    Family family = Family::plain;
    std::string mark;  // may be empty

    static const CodeFileIcon plain;

    // The icon of the path's last component, compared lower-cased: exact names first, then the
    // ".env", "dockerfile", licence and "readme" prefixes, then the extension.
    static CodeFileIcon of(std::string_view path);

    Drawing drawing() const;
    bool operator==(const CodeFileIcon&) const = default;
};

template <>
struct EnumWords<CodeFileIcon::Family> {
    using F = CodeFileIcon::Family;
    static constexpr std::pair<F, std::string_view> cases[] = {
        {F::swift, "swift"}, {F::script, "script"}, {F::code, "code"}, {F::markup, "markup"}, {F::style, "style"},
        {F::data, "data"},   {F::docs, "docs"},     {F::shell, "shell"}, {F::media, "media"},  {F::plain, "plain"},
    };
};
