#pragma once
// Renaming a board on the service and deleting it: when each is offered, whether a new name may
// be sent, the typed confirmation a delete asks for, the dialog's keyboard order, what a delete
// takes with it, every refusal from the service as a sentence, and which boards count as deleted.
#include "PennoakCore/Models/Item.h"
#include "QuillmarshCore/Boards/NewBoard.h"

#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace BoardChange {

enum class Kind { rename, remove };  // `delete` is a keyword
enum class Match { empty, mismatched, matched };
enum class Focus { name, pickAnother, cancel, confirm };

// Why the service did not rename or delete a board: the cases the dialog tells apart. The person
// reads `sentence`, which words each case for the change and the names typed.
struct Failure {
    struct Exists {  // another board has the name; the service may say which
        std::optional<Pennoak::ProjectRef> board;
        bool operator==(const Exists&) const = default;
    };
    struct Other {  // the sentence to show
        std::string text;
        bool operator==(const Other&) const = default;
    };
    enum class Simple { nameChanged, gone, offline, throttled, busy, signedOut };

    std::variant<Exists, Other, Simple> value;
    bool operator==(const Failure&) const = default;
};

inline constexpr std::string_view renameKeeps = "Only the name changes. Agents, keys and the repo file keep working.";

using Deleted = std::map<std::string, std::string>;  // board slug → the caller's text

// A team board on a list that was read.
bool offered(std::string_view slug, const std::optional<std::vector<Pennoak::ProjectRef>>& refs, bool readFailed);
// Deleted here and not shown again by the list.
bool isDeleted(std::string_view slug, const Deleted& deleted,
               const std::optional<std::vector<Pennoak::ProjectRef>>& refs);
Deleted stillDeleted(const Deleted& deleted, const std::optional<std::vector<Pennoak::ProjectRef>>& refs);

std::optional<NewBoard::NameProblem> renameProblem(std::string_view name);
// A sound name that differs from the current one (capitals alone count).
bool canRename(std::string_view name, std::string_view current);
std::string renamedLine(std::string_view from, std::string_view to);

std::string deleteTitle(std::string_view name);
std::string consequence(std::string_view name, std::optional<std::int64_t> open, const std::optional<std::string>& org);
std::optional<std::string> onThisMac(const std::vector<std::string>& projects,
                                     const std::vector<std::string>& leftWithout, bool terminals);
std::string confirmLabel(std::string_view name);
// The typed name, spaces and tabs trimmed, exactly the board's (canonically equivalent counts).
bool matches(std::string_view typed, std::string_view name);
Match match(std::string_view typed, std::string_view name);
std::optional<std::string> matchHint(Match match);
std::string deletedLine(std::string_view name, const std::vector<std::string>& leftWithout);

// What went wrong with a rename or delete request, from whatever it threw.
Failure failure(const std::exception_ptr& error);
std::string sentence(const Failure& refusal, Kind kind, std::string_view typed, std::string_view current);
// Only passing conditions: offline, throttled, busy.
bool canRetry(const Failure& refusal);

Focus next(Focus after, bool exists, bool backwards);

}
