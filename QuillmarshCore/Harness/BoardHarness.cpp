/*
 * Derives the harness board from one read: the constructor splits stages and entries into active
 * and retired halves, and every query recomputes its answer from those four vectors, with nothing
 * cached between calls. Ring stages come from the default pipeline keys first, custom stages hang
 * from a ring stage as satellites, and order() strings them into the stops that entriesIn, groups,
 * column, counts and blanks walk. Entries reach a stop through their stage keys or their core
 * flag, and the retired half is a stop of its own. hiding and the two replacing overloads return
 * edited copies, so a board changes only by being replaced.
 */
#include "QuillmarshCore/Harness/BoardHarness.h"

#include "Platform/Text.h"

#include <algorithm>
#include <limits>
#include <set>

namespace {

using Stage = Pennoak::HarnessStage;
using Entry = Pennoak::HarnessEntry;

// Stable, so entries that share a number keep the order they arrived in.
void sortByNumber(std::vector<Entry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.number < b.number; });
}

// Latest retired first; no time counts as the distant past, and equal times go by number.
void sortLatestFirst(std::vector<Entry>& entries) {
    // Stable, so entries with the same time and number keep their arrival order; an entry retired
    // later comes before one retired earlier even when its number is higher.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        auto at = [](const Entry& e) { return e.retiredAt.value_or(Date::min()); };
        if (at(a) != at(b)) return at(a) > at(b);
        return a.number < b.number;
    });
}

// True for the four default pipeline keys; ring() uses it to place the other non-custom stages
// after them.
bool isPipeline(std::string_view key) {
    return std::find(BoardHarness::pipeline.begin(), BoardHarness::pipeline.end(), key) != BoardHarness::pipeline.end();
}

bool contains(const std::vector<std::string>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Kind is matched exactly, so "Rule" or "Doc" lands in other; every path returns a group, so
// groups() never compares against an empty optional.
std::optional<HarnessGroup> groupOf(const Entry& entry) {
    if (entry.kind == "doc") return HarnessGroup::docs;
    if (entry.kind == "skill") return HarnessGroup::skills;
    if (entry.kind != "rule") return HarnessGroup::other;
    // A rule whose tier is absent or not one of the four words is shown as guidance: tier "lint"
    // gives enforced, tier "strict" gives guidance.
    switch (HarnessTiers::of(entry.tier).value_or(HarnessTier::judgement)) {
    case HarnessTier::lint: return HarnessGroup::enforced;
    case HarnessTier::check: return HarnessGroup::checked;
    case HarnessTier::review: return HarnessGroup::reviewed;
    case HarnessTier::judgement: return HarnessGroup::guidance;
    }
    return HarnessGroup::guidance;
}

// The first place of `marker` in `text` at or after `from`, letter case ignored (the marker is ASCII).
std::size_t findCaseless(std::string_view text, std::string_view marker, std::size_t from) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // The bound keeps i + k inside text, and a `from` past the end skips the loop and yields npos.
    // Only A–Z are folded, so every other byte must match exactly.
    for (std::size_t i = from; i + marker.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < marker.size() && lower(text[i + k]) == lower(marker[k])) ++k;
        if (k == marker.size()) return i;
    }
    return std::string_view::npos;
}

}

// Matching is exact: "Rule" becomes other, with the word kept as written.
HarnessEntryKind HarnessEntryKind::of(std::string_view word) {
    if (word == "rule") return {Case::rule};
    if (word == "doc") return {Case::doc};
    if (word == "skill") return {Case::skill};
    return {Case::other, std::string(word)};
}

std::string HarnessEntryKind::word() const {
    switch (kind) {
    case Case::rule: return "Rule";
    case Case::doc: return "Doc";
    case Case::skill: return "Skill";
    case Case::other: break;
    }
    // The first element of Text::characters is upper-cased and the rest is appended from that
    // element's byte length on, so "example" gives "Example"; an empty word comes back unchanged.
    auto first = Text::characters(otherWord);
    if (first.empty()) return otherWord;
    return Text::uppercased(first[0]) + otherWord.substr(first[0].size());
}

// An absent word compares unequal to every literal, so no word also gives nullopt.
std::optional<HarnessTier> HarnessTiers::of(const std::optional<std::string>& word) {
    if (word == "lint") return HarnessTier::lint;
    if (word == "check") return HarnessTier::check;
    if (word == "review") return HarnessTier::review;
    if (word == "judgement") return HarnessTier::judgement;
    return std::nullopt;
}

std::string_view HarnessTiers::word(HarnessTier tier) {
    switch (tier) {
    case HarnessTier::lint: return "Enforced";
    case HarnessTier::check: return "Checked";
    case HarnessTier::review: return "Reviewed";
    case HarnessTier::judgement: return "Guidance";
    }
    return "Guidance";
}

std::string_view HarnessTiers::meaning(HarnessTier tier) {
    switch (tier) {
    case HarnessTier::lint: return "Lint or the type check fails on it.";
    case HarnessTier::check: return "A script flags it on the diff.";
    case HarnessTier::review: return "The reviewer checks it.";
    case HarnessTier::judgement: return "The agent is told it and uses its judgement.";
    }
    return "";
}

std::string_view title(HarnessGroup group) {
    switch (group) {
    case HarnessGroup::enforced: return "Enforced";
    case HarnessGroup::checked: return "Checked";
    case HarnessGroup::reviewed: return "Reviewed";
    case HarnessGroup::guidance: return "Guidance";
    case HarnessGroup::docs: return "Docs";
    case HarnessGroup::skills: return "Skills";
    case HarnessGroup::other: return "Other";
    case HarnessGroup::retired: return "Retired";
    }
    return "";
}

std::vector<std::string> HarnessBlanks::prompts(const std::optional<std::string>& body) {
    std::vector<std::string> out;
    if (!body) return out;
    std::string_view text = *body;
    std::size_t from = 0;
    // Each pass finds the next marker, then its closing "-->", and resumes after it: "x <!--
    // BLANK: Who owns it? --> y <!-- blank" yields "Who owns it?", then an empty prompt for the
    // unclosed marker, which ends the scan.
    while (true) {
        auto found = findCaseless(text, marker, from);
        if (found == std::string_view::npos) break;
        auto start = found + marker.size();
        auto close = text.find("-->", start);
        if (close == std::string_view::npos) {
            out.emplace_back();
            break;
        }
        auto prompt = Text::trimmed(text.substr(start, close - start));
        // After trimming, a leading colon is dropped along with the spaces after it, so "blank:
        // Why? " and "blank Why?" give the same prompt.
        if (prompt.starts_with(':')) prompt = Text::trimmedSpaces(std::string_view(prompt).substr(1));
        out.push_back(std::move(prompt));
        // Skips the three characters of "-->" so the next search starts past this blank.
        from = close + 3;
    }
    return out;
}

// Counts the prompts, so an unclosed marker counts as one blank.
std::int64_t HarnessBlanks::count(const std::optional<std::string>& body) { return std::int64_t(prompts(body).size()); }

// Active entries keep the read's order; only the retired half is sorted here.
BoardHarness::BoardHarness(const std::vector<Stage>& all, const std::vector<Entry>& allEntries) {
    for (const auto& s : all) (s.retiredAt ? retiredStages : stages).push_back(s);
    for (const auto& e : allEntries) (e.status == "active" ? entries : retired).push_back(e);
    sortLatestFirst(retired);
}

std::vector<Stage> BoardHarness::ring() const {
    std::vector<Stage> out;
    // Only the first non-custom stage for each pipeline key is taken, and a pipeline key with no
    // stage is simply left out of the ring.
    for (auto key : pipeline) {
        auto found =
            std::find_if(stages.begin(), stages.end(), [&](const Stage& s) { return !s.isCustom() && s.key == key; });
        if (found != stages.end()) out.push_back(*found);
    }
    // Then every other non-custom stage, in listed order; pipeline keys are skipped here so none
    // appears twice.
    for (const auto& s : stages)
        if (!s.isCustom() && !isPipeline(s.key)) out.push_back(s);
    return out;
}

std::vector<Stage> BoardHarness::custom() const {
    std::vector<Stage> out;
    for (const auto& s : stages)
        if (s.isCustom()) out.push_back(s);
    // A stage without a position sorts as the largest value and ends up last: positions 2, none, 0
    // give 0, 2, none.
    static constexpr auto last = std::numeric_limits<std::int64_t>::max();
    std::stable_sort(out.begin(), out.end(), [](const Stage& a, const Stage& b) {
        return a.position.value_or(last) < b.position.value_or(last);
    });
    return out;
}

std::vector<BoardHarness::Satellite> BoardHarness::satellites() const {
    auto hosts = ring();
    std::vector<Satellite> out;
    // With no ring stage there is no host, so custom stages then belong to no stop at all.
    if (hosts.empty()) return out;
    for (const auto& s : custom()) {
        // The host is the first ring stage, in ring order, that attachesTo names, not the first
        // key listed: attachesTo ["review", "design"] hangs from design. A stage that names no
        // ring stage falls back to the first ring stage.
        auto host =
            std::find_if(hosts.begin(), hosts.end(), [&](const Stage& r) { return contains(s.attachesTo, r.key); });
        out.push_back({s, host == hosts.end() ? hosts.front().key : host->key});
    }
    return out;
}

std::vector<Stage> BoardHarness::satellites(std::string_view host) const {
    std::vector<Stage> out;
    for (const auto& s : satellites())
        if (s.host == host) out.push_back(s.stage);
    return out;
}

std::vector<std::string> BoardHarness::order() const {
    auto all = satellites();
    std::vector<std::string> out;
    // Satellites follow their host in custom() order, so a change of position changes their place
    // here.
    for (const auto& r : ring()) {
        out.push_back(r.key);
        for (const auto& s : all)
            if (s.host == r.key) out.push_back(s.stage.key);
    }
    // Core is always last; the retired key is never added, which is why hasStop checks it
    // separately.
    out.emplace_back(harnessCoreKey);
    return out;
}

const Stage* BoardHarness::stage(std::string_view key) const {
    auto found = std::find_if(stages.begin(), stages.end(), [&](const Stage& s) { return s.key == key; });
    return found == stages.end() ? nullptr : &*found;
}

bool BoardHarness::hasStop(std::string_view key) const {
    if (key == harnessRetiredKey) return true;
    auto stops = order();
    return std::find(stops.begin(), stops.end(), key) != stops.end();
}

std::string BoardHarness::name(std::string_view stop) const {
    if (stop == harnessCoreKey) return "Core";
    if (stop == harnessRetiredKey) return "Retired";
    // Falls back to retired stages and then to the key itself, so a stop whose stage has been
    // retired still gets a label.
    if (auto s = stage(stop)) return s->name;
    for (const auto& s : retiredStages)
        if (s.key == stop) return s.name;
    return std::string(stop);
}

std::vector<Entry> BoardHarness::entriesIn(std::string_view stop) const {
    // The retired stop returns the whole retired half, already latest first; core takes the active
    // entries flagged core, and any other stop the active entries that list its key, so one entry
    // can appear in several stops.
    if (stop == harnessRetiredKey) return retired;
    std::vector<Entry> out;
    for (const auto& e : entries)
        if (stop == harnessCoreKey ? e.core : contains(e.stages, stop)) out.push_back(e);
    return out;
}

std::vector<BoardHarness::Group> BoardHarness::groups(std::string_view stop) const {
    // The retired stop is a single group in retired order; other stops never produce it, since
    // groupOf never returns retired.
    if (stop == harnessRetiredKey) {
        if (retired.empty()) return {};
        return {{HarnessGroup::retired, retired}};
    }
    auto shown = entriesIn(stop);
    std::vector<Group> out;
    // Groups follow allHarnessGroups, members are sorted by number inside each group, and empty
    // groups are dropped.
    for (auto group : allHarnessGroups) {
        std::vector<Entry> members;
        for (const auto& e : shown)
            if (groupOf(e) == group) members.push_back(e);
        sortByNumber(members);
        if (!members.empty()) out.push_back({group, std::move(members)});
    }
    return out;
}

std::vector<Entry> BoardHarness::column(std::string_view stop) const {
    std::vector<Entry> out;
    // Concatenates the groups, so a column lists entries in display order.
    for (auto& g : groups(stop)) out.insert(out.end(), g.entries.begin(), g.entries.end());
    return out;
}

HarnessCounts BoardHarness::counts(std::string_view stop) const {
    HarnessCounts c;
    // Kinds match exactly, as in groupOf; blanks add up every blank of each entry but stay out of
    // total().
    for (const auto& e : entriesIn(stop)) {
        if (e.kind == "rule")
            ++c.rules;
        else if (e.kind == "doc")
            ++c.docs;
        else if (e.kind == "skill")
            ++c.skills;
        else
            ++c.other;
        c.blanks += HarnessBlanks::count(e.body);
    }
    return c;
}

// Returns a pointer into entries, valid only until this board is changed or destroyed.
const Entry* BoardHarness::entry(std::int64_t number) const {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.number == number; });
    return found == entries.end() ? nullptr : &*found;
}

const Entry* BoardHarness::retiredEntry(std::int64_t number) const {
    auto found = std::find_if(retired.begin(), retired.end(), [&](const Entry& e) { return e.number == number; });
    return found == retired.end() ? nullptr : &*found;
}

// Active entries are searched first, so a number present in both halves resolves to the active
// one.
const Entry* BoardHarness::anyEntry(std::int64_t number) const {
    if (auto e = entry(number)) return e;
    return retiredEntry(number);
}

std::int64_t BoardHarness::coreChars() const {
    std::int64_t sum = 0;
    for (const auto& e : entries)
        if (e.core) sum += e.chars;
    return sum;
}

// 8600 core characters give 600; 7000 give 0.
std::int64_t BoardHarness::overBudget() const { return std::max<std::int64_t>(coreChars() - coreBudget, 0); }

std::vector<BoardHarness::Blank> BoardHarness::blanks() const {
    std::vector<Blank> out;
    std::set<std::int64_t> seen;
    // Stops are walked in order() and each column in display order; the seen set keeps an entry
    // only at its first stop, so an entry in design and in @core is listed once, under design.
    // Active entries in no stop are not listed.
    for (const auto& stop : order())
        for (const auto& e : column(stop))
            if (HarnessBlanks::count(e.body) > 0 && seen.insert(e.number).second) out.push_back({stop, e.number});
    return out;
}

std::int64_t BoardHarness::blankCount() const {
    std::int64_t sum = 0;
    // Sums over the active entries directly, so the total can exceed what blanks() reaches.
    for (const auto& e : entries) sum += HarnessBlanks::count(e.body);
    return sum;
}

BoardHarness BoardHarness::hiding(const std::set<std::int64_t>& numbers) const {
    // Works on a copy; the retired half is left as it is.
    BoardHarness out = *this;
    std::erase_if(out.entries, [&](const Entry& e) { return numbers.contains(e.number); });
    return out;
}

BoardHarness BoardHarness::replacing(const Entry& e) const {
    BoardHarness out = *this;
    // The number is removed from both halves first, so an entry whose status changed moves to the
    // other half instead of appearing twice.
    std::erase_if(out.entries, [&](const Entry& x) { return x.number == e.number; });
    std::erase_if(out.retired, [&](const Entry& x) { return x.number == e.number; });
    if (e.status == "active") {
        out.entries.push_back(e);
        // The active half is re-sorted by number, unlike the read order the constructor keeps.
        sortByNumber(out.entries);
    } else {
        out.retired.push_back(e);
        sortLatestFirst(out.retired);
    }
    return out;
}

BoardHarness BoardHarness::replacing(const Stage& s) const {
    BoardHarness out = *this;
    // Removed from retiredStages first so exactly one copy remains: an existing active stage is
    // replaced in place or dropped when retired, a new active one is appended, and a retired one
    // goes to the end of retiredStages.
    std::erase_if(out.retiredStages, [&](const Stage& x) { return x.key == s.key; });
    auto found = std::find_if(out.stages.begin(), out.stages.end(), [&](const Stage& x) { return x.key == s.key; });
    if (found != out.stages.end()) {
        if (s.retiredAt)
            out.stages.erase(found);
        else
            *found = s;
    } else if (!s.retiredAt) {
        out.stages.push_back(s);
    }
    if (s.retiredAt) out.retiredStages.push_back(s);
    return out;
}
