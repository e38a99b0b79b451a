#pragma once
// Inline-level text operations of the Markdown reader, all pure:
// - `clean`: the HTML that appears inside Markdown text, as Markdown (emphasis, code, strike-through,
//   line breaks, links and images; other tags dropped; a "<" that starts no tag escaped);
// - `plain`: inline Markdown as plain text;
// - `linked`: log keys ("KEP-" and a number) as log links and "#" numbers as pull-request links,
//   leaving code spans, links and web addresses alone;
// - `logNumber`: the number of a log link.
#include "Platform/Url.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace MarkdownInline {

// The scheme of log links: "quillmarsh-log:" followed by the log's number in decimal.
inline constexpr std::string_view logScheme = "quillmarsh-log";

// The expression `linked` runs: code spans, links, bracketed tags and web addresses (groups 1 to
// 4, consumed so that nothing inside them is linked), log keys (group 5) and "#" numbers (group 6).
inline constexpr std::string_view references =
    "(`+[^`]*`+)|(\\[[^\\]]*\\]\\([^)]*\\))|(<[^>\\s]+>)|(https?://[^\\s)>\\]]+)|"
    "(?<![\\w/-])KEP-(\\d{1,7})\\b|(?<![\\w&/#])#(\\d{1,7})\\b";

// The two expressions `plain` reads by: links and images (their text is group 1; read by a pass of
// its own, linear where the expression is not), and a single star that opens or closes emphasis
// (one between spaces or between two word characters stays).
inline constexpr std::string_view linkText = "!?\\[([^\\]]*)\\]\\([^)]*\\)";
inline constexpr std::string_view emphasisStar = "(?<![\\w*])\\*(?=\\S)|(?<=\\S)\\*(?![\\w*])";

std::string clean(std::string_view text);

std::string plain(std::string_view text);

// Keys whose number `log` accepts become log links; "#" numbers become links under `pulls`
// ("<pulls>/<n>") when it is given.
std::string linked(std::string_view text, const std::function<bool(std::int64_t)>& log,
                   const std::optional<std::string>& pulls);

std::optional<std::int64_t> logNumber(const Url& url);

}
