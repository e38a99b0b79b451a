#pragma once
// The board's log list in five sorts: the sort words, the What's next sections with each log's
// needs-you reason, the ordering of logs and of epics under each sort, and the groups the list
// shows. Everything is a pure function of a board, a filter and board places; dates arrive inside
// the filter. Sorts are stable; section ranks are worked out once per call.
#include "QuillmarshCore/Boards/LogListing+Filter.h"

#include <span>

namespace LogListing {

enum class Grouping { sections, status, flat };

std::string_view title(Sort);
std::string_view shortTitle(Sort);
std::optional<std::string_view> explanation(Sort);
Grouping grouping(Sort);

enum class Section { needsYou, yours, inProgress, nextUp, open };
inline constexpr std::array<Section, 5> allSections = {Section::needsYou, Section::yours, Section::inProgress,
                                                       Section::nextUp, Section::open};

}

// A section's word is also its group's id.
template <>
struct EnumWords<LogListing::Section> {
    using Section = LogListing::Section;
    static constexpr std::pair<Section, std::string_view> cases[] = {
        {Section::needsYou, "needsYou"}, {Section::yours, "yours"}, {Section::inProgress, "inProgress"},
        {Section::nextUp, "nextUp"},     {Section::open, "open"},
    };
};

namespace LogListing {

std::string_view title(Section);  // "Needs you", "Yours in progress", ...
Pennoak::Status drawingStatus(Section);

// Why a log needs the person, most pressing first.
enum class NeedsYou { waitingEntry, newAssignment, runStage, stuckStatus };

// The status orders of the status groupings.
inline constexpr std::array<Pennoak::Status, 4> openOrder = {Pennoak::Status::inProgress, Pennoak::Status::stuck,
                                                             Pennoak::Status::backlog, Pennoak::Status::unknown};
inline constexpr std::array<Pennoak::Status, 5> epicOrder = {Pennoak::Status::inProgress, Pennoak::Status::stuck,
                                                             Pennoak::Status::backlog, Pennoak::Status::unknown,
                                                             Pennoak::Status::done};

struct Group {
    Pennoak::Status status = Pennoak::Status::backlog;
    std::vector<Pennoak::Item> items;  // in list order
    std::optional<Section> section = std::nullopt;
    std::string id() const;     // the section's raw word, or the status's ("in_progress" for in progress)
    std::string title() const;  // the section's title, or the status's label
    bool operator==(const Group&) const = default;
};

// One group per status of `order`, each holding the logs of that status in their given order; a
// status without logs gives a group only when `keepEmpty`. Logs of a status outside `order` sit in none.
std::vector<Group> groupsByStatus(const std::vector<Pennoak::Item>& logs, std::span<const Pennoak::Status> order,
                                  bool keepEmpty);

std::optional<NeedsYou> needsYouPlace(const Pennoak::Item& item, const Filter& filter);
std::optional<Section> section(const Pennoak::Item& log, const Filter& filter);
// The board's logs (not epics, not pending, not done) that wait on the person, are stuck or whose
// run waits on them.
int needsYouCount(const Pennoak::Board& board, const std::map<std::string, Date>& waiting, const LogRuns& runs);
// The given (ordered) logs cut into the What's next sections; no open group, no empty group.
std::vector<Group> whatsNext(const std::vector<Pennoak::Item>& logs, const Filter& filter);
std::vector<Pennoak::Item> ordered(std::vector<Pennoak::Item> logs, const Filter& filter,
                                   const std::map<std::string, std::int64_t>& place);

std::optional<Section> section(const Pennoak::Item& epic, const Pennoak::Board& board, const Filter& filter);
std::vector<Pennoak::Item> orderedEpics(std::vector<Pennoak::Item> epics, const Pennoak::Board& board,
                                        const Filter& filter);
// The board's epics the list shows under the filter (done ones only when asked), in epic order.
std::vector<Pennoak::Item> epics(const Pennoak::Board& board, const Filter& filter, bool includingDone);
std::vector<Group> epicGroups(const Pennoak::Board& board, const Filter& filter);

// What the list shows: the board's logs the fitted filter keeps, ordered and grouped by the sort;
// done logs only while a search is typed, in a last group. No group when nothing is shown.
std::vector<Group> logs(const Pennoak::Board& board, const Filter& filter);

}
