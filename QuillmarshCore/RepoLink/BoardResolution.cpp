/*
 * Picks the board from the first usable source, in order: the explicit board, the environment
 * variable, the repository link file's reading, then the connection default. The explicit board
 * and the environment return with no notes, because nothing has been passed over by then. Each
 * later source that is present but unusable adds one note before the search moves on. When no
 * source gives a board, the result is nothing and the gathered notes are dropped.
 */
#include "QuillmarshCore/RepoLink/BoardResolution.h"

#include "Platform/Text.h"

#include <array>
#include <utility>

std::optional<BoardResolution::Resolution>
BoardResolution::resolve(const std::optional<std::string>& explicitBoard,
                         const std::map<std::string, std::string>& environment, const PennoakRepoFile::Read& file,
                         const std::optional<Url>& server, const std::optional<std::string>& connectionDefault) {
    // Only spaces and tabs make an explicit board blank; what is given otherwise is used as given.
    if (explicitBoard && !Text::trimmedSpaces(*explicitBoard).empty())
        return Resolution{*explicitBoard, Source::explicitBoard, {}};

    std::vector<std::string> notes;
    auto variable = environment.find(std::string(environmentVariable));
    // An empty variable counts as unset and adds no note.
    if (variable != environment.end() && !variable->second.empty()) {
        // The board is whatever `PennoakRepoFile::slug` returns for the variable, not the raw
        // text.
        if (auto slug = PennoakRepoFile::slug(variable->second)) return Resolution{*slug, Source::environment, {}};
        notes.push_back("PENNOAK_BOARD is not a board slug: passed over.");
    }

    switch (file.kind) {
    case PennoakRepoFile::Read::Kind::valid:
        // When no server is known, the file's board is taken without any server check.
        if (!server || file.value->isOn(*server)) return Resolution{file.value->board, Source::repoFile, notes};
        notes.push_back(".pennoak/pennoak.json names another server (" + file.value->server + "): passed over.");
        break;
    case PennoakRepoFile::Read::Kind::newerVersion:
        notes.push_back(".pennoak/pennoak.json is version " + std::to_string(file.version) +
                        ", newer than this build knows: passed over.");
        break;
    // The reading's own sentence is kept and "Passed over." is appended to it.
    case PennoakRepoFile::Read::Kind::unreadable: notes.push_back(file.sentence + " Passed over."); break;
    case PennoakRepoFile::Read::Kind::absent: break;
    }

    // An empty connection default counts as none.
    if (connectionDefault && !connectionDefault->empty())
        return Resolution{*connectionDefault, Source::connection, std::move(notes)};
    return std::nullopt;
}
