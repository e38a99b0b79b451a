#pragma once
// The set-up's repository link flow: one folder (a git repository) linked to one board of the
// service. A pure state machine with no clock, no disk and no network: the host holds one flow,
// feeds every event through `RepoFlow::reduce`, carries out the effects it returns in their order
// and reports each effect's outcome as a further event.
//
// Answers may come late, twice or after the flow has moved on. They are matched by what they echo:
// a link result by its ticket, a board list by its key, a look by its folder; one that no longer
// applies changes nothing. While the screen is hidden the person's own actions are ignored.
#include "PennoakCore/Models/Item.h"
#include "QuillmarshCore/RepoLink/PennoakRepoFile.h"
#include "QuillmarshCore/RepoLink/RepoConnect.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace FirstRun {

struct RepoFlowEvent;
struct RepoFlowEffect;
struct RepoFlowChange;

struct RepoFlow {
    using Path = std::filesystem::path;

    // Which board list a person has: the sign-in it belongs to and its slugs in the host's order.
    struct BoardsKey {
        std::int64_t signIn = 0;
        std::vector<std::string> slugs;
        bool operator==(const BoardsKey&) const = default;
    };

    // The last board list read, with the key it was read for.
    struct List {
        struct Known {
            BoardsKey key;
            std::vector<RepoConnect::BoardRepos> boards;
            bool operator==(const Known&) const = default;
        };
        struct Unknown {
            bool operator==(const Unknown&) const = default;
        };
        std::variant<Unknown, Known> value;
        bool operator==(const List&) const = default;

        static List unknown() { return {Unknown{}}; }
        static List known(BoardsKey key, std::vector<RepoConnect::BoardRepos> boards) {
            return {Known{std::move(key), std::move(boards)}};
        }
        const Known* asKnown() const { return std::get_if<Known>(&value); }
    };

    struct Linked {
        Path folder;
        std::string board;
        std::optional<RepoConnect::Result> result = std::nullopt;  // none when taken over from the workbench
        bool kept = false;                                         // the person kept a conflicting link file
        std::vector<std::string> alsoUnlinked = {};                // projects that lost this board
        bool operator==(const Linked&) const = default;
    };

    struct Failed {
        Path folder;
        std::string board;
        RepoConnect::Result result;  // never `linked`
        bool kept = false;           // the person chose to stop after a link-file conflict
        bool overwrite = false;      // the attempt could replace the link file; a retry repeats it
        bool operator==(const Failed&) const = default;

        // An unreachable service: retried by itself once the service answers again.
        bool retriesOnProbe() const;
    };

    struct Step {
        struct NoFolder {
            bool operator==(const NoFolder&) const = default;
        };
        struct Folder {  // chosen, with no link outcome held for it
            Path folder;
            bool operator==(const Folder&) const = default;
        };
        struct Linking {
            Path folder;
            std::string board;
            bool overwrite = false;
            bool operator==(const Linking&) const = default;
        };
        std::variant<NoFolder, Folder, Linking, Linked, Failed> value;
        bool operator==(const Step&) const = default;

        static Step noFolder() { return {NoFolder{}}; }
        static Step folder(Path folder) { return {Folder{std::move(folder)}}; }
        static Step linking(Path folder, std::string board, bool overwrite) {
            return {Linking{std::move(folder), std::move(board), overwrite}};
        }
        static Step linked(Linked linked) { return {std::move(linked)}; }
        static Step failed(Failed failed) { return {std::move(failed)}; }

        template <class C>
        const C* as() const {
            return std::get_if<C>(&value);
        }
    };

    // The person's answer to a link-file conflict; each keeps the file as it is.
    struct Keep {
        struct ServerBoard {  // linked to this board, recorded for the project
            std::string board;
            PennoakRepoFile::Conflict conflict;
            bool operator==(const ServerBoard&) const = default;
        };
        struct LinkedHere {  // linked to this board here, without a new record
            std::string board;
            PennoakRepoFile::Conflict conflict;
            bool operator==(const LinkedHere&) const = default;
        };
        struct StoppedLink {  // the failed attempt stays failed
            bool operator==(const StoppedLink&) const = default;
        };
        std::variant<ServerBoard, LinkedHere, StoppedLink> value;
        bool operator==(const Keep&) const = default;

        static Keep serverBoard(std::string board, PennoakRepoFile::Conflict conflict) {
            return {ServerBoard{std::move(board), std::move(conflict)}};
        }
        static Keep linkedHere(std::string board, PennoakRepoFile::Conflict conflict) {
            return {LinkedHere{std::move(board), std::move(conflict)}};
        }
        static Keep stoppedLink() { return {StoppedLink{}}; }
    };

    std::int64_t signIn = 0;
    std::optional<BoardsKey> me;  // the person's current board list; none while unknown or signed out
    List list = List::unknown();
    Step step = Step::noFolder();
    std::optional<Path> root;  // the repository's top folder; none until looked at, or no repository
    std::optional<std::string> picked;
    bool choosing = false;                    // the board chooser is open
    bool replaceArmed = false;                // the next `replace` replaces the link file
    std::optional<Pennoak::ProjectRef> made;  // the board made in this flow, until a link to it succeeds
    bool creatingBoard = false;
    std::optional<Path> queued;       // a clone that finished while the flow was busy
    std::optional<Path> unusedClone;  // a clone not taken as the folder
    std::int64_t ticket = 0;          // the latest link attempt; never decreases
    bool shown = false;
    bool retryDue = false;             // retry the unreachable link when the screen is shown
    bool recordDue = false;            // record the link that succeeded while hidden when the screen is shown
    std::optional<BoardsKey> reading;  // the one board-list read outstanding

    explicit RepoFlow(std::int64_t signIn) : signIn(signIn) {}
    bool operator==(const RepoFlow&) const = default;

    bool busy() const { return linking() || creatingBoard; }
    bool linking() const { return step.as<Step::Linking>() != nullptr; }
    std::optional<Path> folder() const;
    // The known list's boards while it is the list of the person's current key.
    std::optional<std::vector<RepoConnect::BoardRepos>> boards() const;
    std::optional<std::string> target() const;
    std::optional<RepoConnect::Result> result() const;
    bool kept() const;
    std::vector<std::string> alsoUnlinked() const;
    // The board made in this flow while the last attempt to link it failed.
    std::optional<Pennoak::ProjectRef> madeUnlinked() const;
    bool retryOffered() const;

    // The new flow and the effects to start, in order. Never fails.
    static RepoFlowChange reduce(const RepoFlow& flow, const RepoFlowEvent& event);
};

struct RepoFlowEvent {
    using Path = RepoFlow::Path;
    using BoardsKey = RepoFlow::BoardsKey;

    struct FolderChosen {
        Path folder;
        bool operator==(const FolderChosen&) const = default;
    };
    struct Looked {  // the answer to `look`
        Path folder;
        std::optional<Path> root;
        bool operator==(const Looked&) const = default;
    };
    struct BoardPicked {
        std::string board;
        bool operator==(const BoardPicked&) const = default;
    };
    struct Link {
        std::string board;
        bool operator==(const Link&) const = default;
    };
    struct Replace {  // the first arms, the second links
        std::string board;
        bool operator==(const Replace&) const = default;
    };
    struct LinkResult {  // the answer to `link`, with its ticket
        std::int64_t ticket = 0;
        RepoConnect::Result result;
        bool operator==(const LinkResult&) const = default;
    };
    struct Recorded {  // the answer to `record`
        std::vector<std::string> alsoUnlinked;
        bool operator==(const Recorded&) const = default;
    };
    struct Keep {
        RepoFlow::Keep answer;
        bool operator==(const Keep&) const = default;
    };
    struct NewBoardMade {
        Pennoak::ProjectRef board;
        bool created = false;         // the form made it (rather than finding it)
        std::optional<BoardsKey> me;  // the person's key afterwards, when known
        bool operator==(const NewBoardMade&) const = default;
    };
    struct CloneFinished {
        Path folder;
        bool operator==(const CloneFinished&) const = default;
    };
    struct BoardsChanged {  // none: unknown or signed out
        std::optional<BoardsKey> key;
        bool operator==(const BoardsChanged&) const = default;
    };
    struct BoardsRead {  // the answer to `readBoards`
        BoardsKey key;
        std::vector<RepoConnect::BoardRepos> boards;
        bool operator==(const BoardsRead&) const = default;
    };
    struct AccountChanged {
        std::int64_t signIn = 0;
        bool operator==(const AccountChanged&) const = default;
    };
    struct Reopened {  // the workbench's linked folder and board, when there are any
        std::optional<Path> linked;
        std::optional<std::string> board;
        bool operator==(const Reopened&) const = default;
    };
    struct ChangeBoard {
        bool operator==(const ChangeBoard&) const = default;
    };
    struct ChooserClosed {
        bool operator==(const ChooserClosed&) const = default;
    };
    struct RetryLink {
        bool operator==(const RetryLink&) const = default;
    };
    struct NewBoardPressed {
        bool operator==(const NewBoardPressed&) const = default;
    };
    struct NewBoardStarted {
        bool operator==(const NewBoardStarted&) const = default;
    };
    struct NewBoardFailed {
        bool operator==(const NewBoardFailed&) const = default;
    };
    struct CheckAgain {
        bool operator==(const CheckAgain&) const = default;
    };
    struct ServerAnswered {  // the service answers again after being unreachable
        bool operator==(const ServerAnswered&) const = default;
    };
    struct Shown {
        bool operator==(const Shown&) const = default;
    };
    struct Hidden {
        bool operator==(const Hidden&) const = default;
    };

    std::variant<FolderChosen, Looked, BoardPicked, Link, Replace, LinkResult, Recorded, Keep, NewBoardMade,
                 CloneFinished, BoardsChanged, BoardsRead, AccountChanged, Reopened, ChangeBoard, ChooserClosed,
                 RetryLink, NewBoardPressed, NewBoardStarted, NewBoardFailed, CheckAgain, ServerAnswered, Shown, Hidden>
        value;
    bool operator==(const RepoFlowEvent&) const = default;

    static RepoFlowEvent folderChosen(Path folder) { return {FolderChosen{std::move(folder)}}; }
    static RepoFlowEvent looked(Path folder, std::optional<Path> root) {
        return {Looked{std::move(folder), std::move(root)}};
    }
    static RepoFlowEvent boardPicked(std::string board) { return {BoardPicked{std::move(board)}}; }
    static RepoFlowEvent link(std::string board) { return {Link{std::move(board)}}; }
    static RepoFlowEvent replace(std::string board) { return {Replace{std::move(board)}}; }
    static RepoFlowEvent linkResult(std::int64_t ticket, RepoConnect::Result result) {
        return {LinkResult{ticket, std::move(result)}};
    }
    static RepoFlowEvent recorded(std::vector<std::string> alsoUnlinked) { return {Recorded{std::move(alsoUnlinked)}}; }
    static RepoFlowEvent keep(RepoFlow::Keep answer) { return {Keep{std::move(answer)}}; }
    static RepoFlowEvent newBoardMade(Pennoak::ProjectRef board, bool created, std::optional<BoardsKey> me) {
        return {NewBoardMade{std::move(board), created, std::move(me)}};
    }
    static RepoFlowEvent cloneFinished(Path folder) { return {CloneFinished{std::move(folder)}}; }
    static RepoFlowEvent boardsChanged(std::optional<BoardsKey> key) { return {BoardsChanged{std::move(key)}}; }
    static RepoFlowEvent boardsRead(BoardsKey key, std::vector<RepoConnect::BoardRepos> boards) {
        return {BoardsRead{std::move(key), std::move(boards)}};
    }
    static RepoFlowEvent accountChanged(std::int64_t signIn) { return {AccountChanged{signIn}}; }
    static RepoFlowEvent reopened(std::optional<Path> linked, std::optional<std::string> board) {
        return {Reopened{std::move(linked), std::move(board)}};
    }
    static RepoFlowEvent changeBoard() { return {ChangeBoard{}}; }
    static RepoFlowEvent chooserClosed() { return {ChooserClosed{}}; }
    static RepoFlowEvent retryLink() { return {RetryLink{}}; }
    static RepoFlowEvent newBoardPressed() { return {NewBoardPressed{}}; }
    static RepoFlowEvent newBoardStarted() { return {NewBoardStarted{}}; }
    static RepoFlowEvent newBoardFailed() { return {NewBoardFailed{}}; }
    static RepoFlowEvent checkAgain() { return {CheckAgain{}}; }
    static RepoFlowEvent serverAnswered() { return {ServerAnswered{}}; }
    static RepoFlowEvent shown() { return {Shown{}}; }
    static RepoFlowEvent hidden() { return {Hidden{}}; }

    // The person's own actions, which a hidden screen ignores.
    bool isPersonAction() const;
};

// What the host is to do; each names the event that answers it.
struct RepoFlowEffect {
    using Path = RepoFlow::Path;

    struct Look {  // find the folder's repository top folder; answered by `looked`
        Path folder;
        bool operator==(const Look&) const = default;
    };
    struct ReadBoards {  // the key's boards with their repositories; answered by `boardsRead`
        RepoFlow::BoardsKey key;
        bool operator==(const ReadBoards&) const = default;
    };
    struct Link {  // `RepoConnect::link`; answered by `linkResult` with the same ticket
        std::int64_t ticket = 0;
        Path folder;
        Path root;
        std::string board;
        bool overwrite = false;
        bool operator==(const Link&) const = default;
    };
    struct Record {  // the project at `root` works on this board; answered by `recorded`
        Path root;
        std::string board;
        bool operator==(const Record&) const = default;
    };
    struct OpenNewBoard {  // answered by `newBoardStarted`, then `newBoardMade` or `newBoardFailed`
        bool operator==(const OpenNewBoard&) const = default;
    };
    struct RefreshMe {  // answered by `boardsChanged`
        bool operator==(const RefreshMe&) const = default;
    };
    struct MoveOn {  // past the repository step; the flow's last word
        bool operator==(const MoveOn&) const = default;
    };

    std::variant<Look, ReadBoards, Link, Record, OpenNewBoard, RefreshMe, MoveOn> value;
    bool operator==(const RepoFlowEffect&) const = default;

    static RepoFlowEffect look(Path folder) { return {Look{std::move(folder)}}; }
    static RepoFlowEffect readBoards(RepoFlow::BoardsKey key) { return {ReadBoards{std::move(key)}}; }
    static RepoFlowEffect link(std::int64_t ticket, Path folder, Path root, std::string board, bool overwrite) {
        return {Link{ticket, std::move(folder), std::move(root), std::move(board), overwrite}};
    }
    static RepoFlowEffect record(Path root, std::string board) { return {Record{std::move(root), std::move(board)}}; }
    static RepoFlowEffect openNewBoard() { return {OpenNewBoard{}}; }
    static RepoFlowEffect refreshMe() { return {RefreshMe{}}; }
    static RepoFlowEffect moveOn() { return {MoveOn{}}; }

    std::string description() const;  // for logs and test reports
};

struct RepoFlowChange {
    RepoFlow flow;
    std::vector<RepoFlowEffect> effects;
    bool operator==(const RepoFlowChange&) const = default;
};

}
