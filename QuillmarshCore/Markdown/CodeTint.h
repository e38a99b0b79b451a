#pragma once
// Code split into coloured pieces, without state or fonts: diff and patch lines by their leading
// mark, other code by a small tokenizer that knows comments, strings, keywords and numbers and no
// particular language beyond its comment mark and keyword set.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CodeTint {

enum class Kind { comment, string, keyword, number, added, removed, meta };

struct Piece {
    std::string text;
    std::optional<Kind> kind;  // absent: untinted
    bool operator==(const Piece&) const = default;
};

// The pieces of `text` in order; joined, their texts give back `text`. A language without
// colouring (or none, or a text past 39,999 characters) gives the whole text as one untinted piece.
std::vector<Piece> pieces(std::string_view text, const std::optional<std::string>& language);

}
