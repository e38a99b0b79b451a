/*
 * Turns the service's board list, typed names and thrown errors into the rename and delete
 * dialog's decisions and wording. The board list comes as an optional vector of ProjectRef, where
 * absent means it was not read, and offered, isDeleted and stillDeleted look slugs up in it. A
 * delete is confirmed by comparing the typed name with match, whose result also picks the hint
 * line. After a request fails, failure sorts the thrown exception into a Failure; sentence words
 * it for the person and canRetry says whether trying again can help.
 */
#include "QuillmarshCore/Boards/BoardChange.h"

#include "Platform/HTTPSession.h"
#include "Platform/Text.h"
#include "PennoakCore/Models/PennoakAPI+Setup.h"
#include "PennoakCore/Client/PennoakClient.h"
#include "QuillmarshCore/Boards/BoardPicker.h"

#include <algorithm>

namespace BoardChange {

namespace {

// Linear search by slug; the result is the vector's end when no board has it, so callers compare
// it with that same vector's end.
const std::vector<Pennoak::ProjectRef>::const_iterator findIn(const std::vector<Pennoak::ProjectRef>& refs,
                                                              std::string_view slug) {
    return std::ranges::find(refs, slug, &Pennoak::ProjectRef::slug);
}

// Picks the verb after BoardPicker::list: exactly one name takes "has", any other count "have".
std::string hasOrHave(const std::vector<std::string>& names) { return names.size() == 1 ? "has" : "have"; }

}

// A list that failed to read, or was never read, offers nothing; otherwise only a listed,
// non-personal board is offered, so an unknown slug is not.
bool offered(std::string_view slug, const std::optional<std::vector<Pennoak::ProjectRef>>& refs, bool readFailed) {
    if (readFailed || !refs) return false;
    const auto board = findIn(*refs, slug);
    return board != refs->end() && !board->personal;
}

// Counts as deleted only when recorded in `deleted` and not shown by the list; with no list read,
// the record alone decides, and once a read list shows the slug again it stops counting.
bool isDeleted(std::string_view slug, const Deleted& deleted,
               const std::optional<std::vector<Pennoak::ProjectRef>>& refs) {
    if (!deleted.contains(std::string(slug))) return false;
    return !refs || findIn(*refs, slug) == refs->end();
}

// Drops recorded slugs that a read list shows again; with no list, every recorded entry is kept.
Deleted stillDeleted(const Deleted& deleted, const std::optional<std::vector<Pennoak::ProjectRef>>& refs) {
    Deleted kept;
    for (const auto& [slug, text] : deleted)
        if (isDeleted(slug, deleted, refs)) kept.emplace(slug, text);
    return kept;
}

std::optional<NewBoard::NameProblem> renameProblem(std::string_view name) { return NewBoard::problem(name); }

// Both names are trimmed before an exact comparison, so "Team " against "Team" cannot be sent
// while "team" against "Team" can.
bool canRename(std::string_view name, std::string_view current) {
    return !renameProblem(name) && Text::trimmed(name) != Text::trimmed(current);
}

std::string renamedLine(std::string_view from, std::string_view to) {
    return "Renamed \u2018" + std::string(from) + "\u2019 to \u2018" + std::string(to) + "\u2019.";
}

std::string deleteTitle(std::string_view name) { return "Delete \u2018" + std::string(name) + "\u2019?"; }

// Example: name "Web", open 3, org "Design" gives "Every log on Web (3 still open), with its notes
// and labels, is deleted for everyone in Design. There is no undo."; with no open count the
// bracket is left out.
std::string consequence(std::string_view name, std::optional<std::int64_t> open,
                        const std::optional<std::string>& org) {
    const std::string openPart = open ? " (" + std::to_string(*open) + " still open)" : "";
    const std::string audience = org ? "everyone in " + *org : "everyone who uses it";
    return "Every log on " + std::string(name) + openPart + ", with its notes and labels, is deleted for " + audience +
           ". There is no undo.";
}

// At most two sentences; none when there are no projects and no terminals, so names in leftWithout
// alone produce nothing.
std::optional<std::string> onThisMac(const std::vector<std::string>& projects,
                                     const std::vector<std::string>& leftWithout, bool terminals) {
    std::vector<std::string> sentences;
    if (!projects.empty()) {
        std::string first = "On this Mac it comes off " + BoardPicker::list(projects);
        if (!leftWithout.empty())
            first += "; " + BoardPicker::list(leftWithout) + " " + hasOrHave(leftWithout) + " no board after";
        sentences.push_back(first + ".");
    }
    if (terminals) sentences.emplace_back("Terminals filing to it stop filing.");
    if (sentences.empty()) return std::nullopt;
    return Text::joined(sentences, " ");
}

std::string confirmLabel(std::string_view name) { return "Type " + std::string(name) + " to confirm"; }

// Typing that trims to nothing reads as empty, not mismatched; otherwise both sides go through
// Text::composed and must then be byte-equal, so capitals must match.
Match match(std::string_view typed, std::string_view name) {
    const std::string entered = Text::trimmedSpaces(typed);
    if (entered.empty()) return Match::empty;
    return Text::composed(entered) == Text::composed(Text::trimmedSpaces(name)) ? Match::matched : Match::mismatched;
}

bool matches(std::string_view typed, std::string_view name) { return match(typed, name) == Match::matched; }

// The final return only covers a value outside the three enumerators.
std::optional<std::string> matchHint(Match match) {
    switch (match) {
    case Match::empty: return std::nullopt;
    case Match::mismatched: return "Doesn't match yet. Type it exactly, capitals and all.";
    case Match::matched: return "Matches. Delete board deletes it for good.";
    }
    return std::nullopt;
}

std::string deletedLine(std::string_view name, const std::vector<std::string>& leftWithout) {
    std::string line = "Deleted \u2018" + std::string(name) + "\u2019 and its logs.";
    if (!leftWithout.empty())
        line += " " + BoardPicker::list(leftWithout) + " " + hasOrHave(leftWithout) + " no board now.";
    return line;
}

// Rethrows the stored exception so the catch clauses, tried in order, sort it. Example: a
// SetupError with status 409 and code board_exists becomes Exists carrying the board the service
// named, while 409 with another code falls through to Other with the service's message.
Failure failure(const std::exception_ptr& error) {
    using Simple = Failure::Simple;
    try {
        std::rethrow_exception(error);
    } catch (const Pennoak::SetupError& refused) {
        if (refused.status == 400 && refused.code == "confirm_mismatch") return {Simple::nameChanged};
        if (refused.status == 404) return {Simple::gone};
        if (refused.status == 409 && refused.code == "board_exists") return {Failure::Exists{refused.project}};
        if (refused.status == 429) return {Simple::throttled};
        if (refused.status == 503) return {Simple::busy};
        return {Failure::Other{refused.message}};
    } catch (const APIError& failed) {
        if (failed.as<APIError::Network>()) return {Simple::offline};
        if (failed.as<APIError::Unauthorized>()) return {Simple::signedOut};
        if (failed.as<APIError::NotFound>()) return {Simple::gone};
        return {Failure::Other{failed.errorDescription()}};
    } catch (const HTTPTransportFailure&) { return {Simple::offline}; } catch (const std::exception& other) {
        return {Failure::Other{other.what()}};
    } catch (...) { return {Failure::Other{"Something went wrong."}}; }
}

// Other is shown as it stands; only nameChanged, gone, offline and signedOut add the "nothing"
// clause, in lower case after a semicolon for signedOut.
std::string sentence(const Failure& refusal, Kind kind, std::string_view typed, std::string_view current) {
    const bool rename = kind == Kind::rename;
    const std::string nothing = rename ? "Nothing was changed." : "Nothing was deleted.";
    const std::string lowerNothing = rename ? "nothing was changed." : "nothing was deleted.";
    if (const auto* other = std::get_if<Failure::Other>(&refusal.value)) return other->text;
    if (const auto* exists = std::get_if<Failure::Exists>(&refusal.value)) {
        // For Exists, lowercased trimmed names decide the wording: names differing beyond capitals
        // mean a plain clash, names differing only in capitals mean a case-only change was
        // refused. A board named by the service is preferred, shown as BoardPicker::personalName
        // when personal, else the typed or current name.
        const std::string newName = Text::trimmed(typed), oldName = Text::trimmed(current);
        std::optional<std::string> shown;
        if (exists->board)
            shown = exists->board->personal ? std::string(BoardPicker::personalName) : exists->board->name;
        if (Text::lowercased(newName) != Text::lowercased(oldName))
            return "Another board here is already called \u2018" + shown.value_or(newName) + "\u2019.";
        return "Another board here is also called \u2018" + shown.value_or(std::string(current)) +
               "\u2019, so changing only its capitals isn't allowed. Pick a different name.";
    }
    switch (std::get<Failure::Simple>(refusal.value)) {
    case Failure::Simple::nameChanged:
        return "The board's name on Pennoak is different now; it may have been renamed. " + nothing;
    case Failure::Simple::gone: return "This board is no longer there, or no longer yours. " + nothing;
    case Failure::Simple::offline: return "Can't reach Pennoak. " + nothing;
    case Failure::Simple::throttled: return "Too many board changes just now. Try again in a minute.";
    case Failure::Simple::busy: return "Another board change is under way in this workspace. Try again in a moment.";
    case Failure::Simple::signedOut: return "You're signed out of Pennoak. Sign in again; " + lowerNothing;
    }
    return nothing;
}

// Exists and Other never retry.
bool canRetry(const Failure& refusal) {
    const auto* simple = std::get_if<Failure::Simple>(&refusal.value);
    return simple && (*simple == Failure::Simple::offline || *simple == Failure::Simple::throttled ||
                      *simple == Failure::Simple::busy);
}

// Order is name, pickAnother only when `exists`, cancel, confirm, wrapping round; an `after` not
// in the order counts as position 0.
Focus next(Focus after, bool exists, bool backwards) {
    std::vector<Focus> order{Focus::name};
    if (exists) order.push_back(Focus::pickAnother);
    order.insert(order.end(), {Focus::cancel, Focus::confirm});
    const auto found = std::ranges::find(order, after);
    const std::size_t at = found == order.end() ? 0 : static_cast<std::size_t>(found - order.begin());
    // Adding size minus one goes back one place under the modulo without unsigned underflow.
    // Example: exists false gives three entries, and backwards from name is (0+2)%3, confirm.
    const std::size_t step = backwards ? order.size() - 1 : 1;
    return order[(at + step) % order.size()];
}

}
