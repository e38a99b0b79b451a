#pragma once
// Which board to work on when nobody said: a board given explicitly, then "PENNOAK_BOARD" from
// the environment, then the repository's link file, then the connection's default. A source that
// is there but can't be used is passed over with a note, so a caller can say why a later one won.
// Pure: it is handed everything, the link file's reading included.
#include "Platform/EnumWords.h"
#include "Platform/Url.h"
#include "QuillmarshCore/RepoLink/PennoakRepoFile.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace BoardResolution {

inline constexpr std::string_view environmentVariable = "PENNOAK_BOARD";

// In order of precedence.
enum class Source { explicitBoard, environment, repoFile, connection };

}

template <>
struct EnumWords<BoardResolution::Source> {
    using Source = BoardResolution::Source;
    static constexpr std::pair<Source, std::string_view> cases[] = {
        {Source::explicitBoard, "explicit"},
        {Source::environment, "environment"},
        {Source::repoFile, "repoFile"},
        {Source::connection, "connection"},
    };
};

namespace BoardResolution {

struct Resolution {
    std::string board;
    Source source = Source::explicitBoard;
    std::vector<std::string> notes;  // one sentence per source passed over, in the order met
    bool operator==(const Resolution&) const = default;
};

// Nothing when no source gives a board; the notes gathered on the way then go too.
std::optional<Resolution> resolve(const std::optional<std::string>& explicitBoard,
                                  const std::map<std::string, std::string>& environment,
                                  const PennoakRepoFile::Read& file, const std::optional<Url>& server,
                                  const std::optional<std::string>& connectionDefault);

}
