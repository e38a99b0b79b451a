/*
 * Checks `CodeTint::pieces`, which cuts a code text into pieces that each carry an optional kind
 * for tinting. Fixed cases pin down plain languages, the length limit, diff marks and the tokens
 * of several languages. A random test then checks two rules on every output: the pieces rejoin to
 * the input, and no two neighbouring pieces share a kind. `joined` is the helper that rebuilds the
 * text for that check.
 */
#include "QuillmarshCore/Markdown/CodeTint.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using CodeTint::Kind;
using CodeTint::Piece;
using Pieces = std::vector<Piece>;

// Concatenates the piece texts in order, so a split that drops, repeats or reorders bytes no
// longer equals its input.
std::string joined(const Pieces& pieces) {
    std::string out;
    for (const auto& piece : pieces) out += piece.text;
    return out;
}

// An absent language, "text", "CSV" and the empty string all give one untinted piece, even for an
// empty text. A tinted language such as "js" gives no pieces at all for an empty text.
TEST(CodeTint, PlainLanguagesAndLongTextsAreOnePiece) {
    for (std::optional<std::string> language : {std::optional<std::string>(), std::optional<std::string>("text"),
                                                std::optional<std::string>("CSV"), std::optional<std::string>("")}) {
        EXPECT_EQ(CodeTint::pieces("let x = 1", language), (Pieces{{"let x = 1", std::nullopt}}));
        EXPECT_EQ(CodeTint::pieces("", language), (Pieces{{"", std::nullopt}}));
    }
    EXPECT_EQ(CodeTint::pieces("", "js"), Pieces{});
    // 39,999 bytes are still tokenised, since the leading "1" comes back as a number. The byte
    // added below makes 40,000, and the whole text then comes back as one untinted piece. The
    // cut-off therefore lies between those two lengths.
    std::string long_(39'999, 'x');
    long_[0] = '1';
    long_[1] = ' ';
    EXPECT_EQ(CodeTint::pieces(long_, "js").front(), (Piece{"1", Kind::number}));
    long_ += "y";
    EXPECT_EQ(CodeTint::pieces(long_, "js"), (Pieces{{long_, std::nullopt}}));
}

// Diff language names match in any case, and "patch" counts as well. Each line is tinted by its
// mark and the line feeds between lines are separate untinted pieces. Lines that open with a space
// merge with their line feeds into a single untinted piece.
TEST(CodeTint, DiffLinesByTheirMark) {
    EXPECT_EQ(CodeTint::pieces("+++ b/f\n+x\n-y", "Diff"),
              (Pieces{{"+++ b/f", Kind::meta}, {"\n", {}}, {"+x", Kind::added}, {"\n", {}}, {"-y", Kind::removed}}));
    EXPECT_EQ(
        CodeTint::pieces("--- a/f\n@@ -1 +1 @@\nindex 1", "patch"),
        (Pieces{
            {"--- a/f", Kind::meta}, {"\n", {}}, {"@@ -1 +1 @@", Kind::meta}, {"\n", {}}, {"index 1", Kind::meta}}));
    EXPECT_EQ(CodeTint::pieces("+x\n+y", "diff"), (Pieces{{"+x", Kind::added}, {"\n", {}}, {"+y", Kind::added}}));
    EXPECT_EQ(CodeTint::pieces(" a\n b\n", "diff"), (Pieces{{" a\n b\n", {}}}));
}

TEST(CodeTint, TokensOfCode) {
    struct Case {
        std::string_view text, language;
        Pieces pieces;
    };
    const Case cases[] = {
        {"a#b", "sh", {{"a#b", {}}}},
        {"a\t# b", "sh", {{"a\t# b", {}}}},
        {"x = 1 # note", "sh", {{"x = ", {}}, {"1", Kind::number}, {" ", {}}, {"# note", Kind::comment}}},
        {"#!x\ny", "bash", {{"#!x", Kind::comment}, {"\ny", {}}}},
        {"SELECT a -- note", "sql", {{"SELECT", Kind::keyword}, {" a ", {}}, {"-- note", Kind::comment}}},
        {"SELECT a -- note", "lua", {{"SELECT", Kind::keyword}, {" a ", {}}, {"-- note", Kind::comment}}},
        {"/* a */ b", "js", {{"/* a */", Kind::comment}, {" b", {}}}},
        {"/*/ x", "js", {{"/*/ x", Kind::comment}}},
        {"a // c\nb", "swift", {{"a ", {}}, {"// c", Kind::comment}, {"\nb", {}}}},
        {"'it", "js", {{"'it", {}}}},
        {"\"a\\\"b\" c", "js", {{"\"a\\\"b\"", Kind::string}, {" c", {}}}},
        {"\"a\nb\"", "js", {{"\"a\nb\"", {}}}},
        {"\"a\\\nb\"", "js", {{"\"a\\\nb\"", Kind::string}}},
        {"`a\nb`", "js", {{"`a\nb`", Kind::string}}},
        {"value1 1value None none",
         "py",
         {{"value1 ", {}}, {"1value", Kind::number}, {" ", {}}, {"None", Kind::keyword}, {" none", {}}}},
        {"0x1F 1.5e3 10_000",
         "c",
         {{"0x1F", Kind::number}, {" ", {}}, {"1.5e3", Kind::number}, {" ", {}}, {"10_000", Kind::number}}},
        {"a + b", "js", {{"a + b", {}}}},
        {"select Null", "SQL", {{"select", Kind::keyword}, {" ", {}}, {"Null", Kind::keyword}}},
        {"ifé if_x if", "go", {{"ifé if_x ", {}}, {"if", Kind::keyword}}},
        {"\"x\r\n\"", "js", {{"\"x\r\n\"", {}}}},
    };
    // `c.language` is a string view, so it is copied into a `std::string` for the language
    // argument.
    for (const auto& c : cases) EXPECT_EQ(CodeTint::pieces(c.text, std::string(c.language)), c.pieces) << c.text;
}

// The fixed seed 7 makes every run build the same 400 texts of up to 39 atoms each. The atoms
// include an invalid byte, a combining mark and a joined emoji, so the cuts are tried at awkward
// byte positions.
TEST(CodeTint, PiecesRejoinToTheInput) {
    const std::vector<std::string> atoms = {
        "#",      "--", "//", "/*", "*/", "\"", "'", "`",       "\\",   "\n",          "\r\n", " ", "\t", "if",
        "SELECT", "x",  "_",  "1",  "0x", ".",  "é", "e\u0301", "日本", "👩‍💻", "+",    "-", "@@", "\xff"};
    const std::vector<std::string> languages = {"js", "sh", "sql", "diff", "text", "python", "lua", "rust"};
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        int count = static_cast<int>(random() % 40);
        for (int k = 0; k < count; ++k) text += atoms[random() % atoms.size()];
        for (const auto& language : languages) {
            auto pieces = CodeTint::pieces(text, language);
            EXPECT_EQ(joined(pieces), text) << language;
            // Neighbouring pieces must differ in kind, so runs of one kind, untinted ones
            // included, always come back merged into a single piece.
            for (std::size_t at = 1; at < pieces.size(); ++at) EXPECT_NE(pieces[at].kind, pieces[at - 1].kind);
        }
    }
}

}
