/*
 * Works out the recap's per-tag figures. tagTime adds up tracked seconds per label from time
 * pieces. tagStats joins those sums with counts of closed logs for this period and the one before,
 * giving rows sorted by closed count. shape turns those rows into three to six shares for
 * comparing now with before. bestClosed stands apart: it finds the most logs closed in any one
 * earlier week or month.
 */
#include "PennoakCore/Reports/Recap.h"

#include <algorithm>
#include <set>

namespace {

using Basis = Recap::TagShape::Basis;

// How many of the logs carry `label`, each log once.
int closedWith(const std::vector<Recap::Closed>& logs, const std::string& label) {
    // Each log counts once; find stops at the first match even if the label repeats.
    return int(std::count_if(logs.begin(), logs.end(), [&](const Recap::Closed& log) {
        return std::find(log.labels.begin(), log.labels.end(), label) != log.labels.end();
    }));
}

double secondsOf(const std::map<std::string, double>& seconds, const std::string& label) {
    auto found = seconds.find(label);
    return found == seconds.end() ? 0 : found->second;
}

// Orders by closed count, then seconds, both descending, then label, so ties always come out in
// the same order.
bool byClosed(const Recap::TagStat& a, const Recap::TagStat& b) {
    if (a.closed != b.closed) return a.closed > b.closed;
    if (a.seconds != b.seconds) return a.seconds > b.seconds;
    return a.label < b.label;
}

bool byTime(const Recap::TagStat& a, const Recap::TagStat& b) {
    if (a.seconds != b.seconds) return a.seconds > b.seconds;
    return a.label < b.label;
}

}

// Looks up a piece's labels by "slug#number". A piece with no log, no entry in the map, or an
// empty label list counts as untagged. A piece carrying two labels adds its full time to both, so
// 1 h on labels a and b gives each 3,600 s, and the label sums can exceed the total.
Recap::TagTime Recap::tagTime(const std::vector<Wrapup::Piece>& pieces,
                              const std::map<std::string, std::vector<std::string>>& labels) {
    TagTime out;
    for (const auto& piece : pieces) {
        double seconds = piece.interval.seconds();
        const std::vector<std::string>* own = nullptr;
        if (const auto& log = piece.entry.log) {
            auto found = labels.find(log->slug + "#" + std::to_string(log->number));
            if (found != labels.end()) own = &found->second;
        }
        if (!own || own->empty()) {
            out.untagged += seconds;
            continue;
        }
        for (const auto& label : *own) out.seconds[label] += seconds;
    }
    return out;
}

std::vector<Recap::TagStat> Recap::tagStats(const std::vector<Closed>& closed, const std::vector<Closed>& closedBefore,
                                            const TagTime& time, const TagTime& timeBefore) {
    // Gathers labels from all four sources; the set removes duplicates and sorts them by name.
    std::set<std::string> labels;
    for (const auto& [label, seconds] : time.seconds) labels.insert(label);
    for (const auto* logs : {&closed, &closedBefore})
        for (const auto& log : *logs) labels.insert(log.labels.begin(), log.labels.end());
    for (const auto& [label, seconds] : timeBefore.seconds) labels.insert(label);

    std::vector<TagStat> out;
    for (const auto& label : labels) {
        TagStat tag{label, closedWith(closed, label), closedWith(closedBefore, label), secondsOf(time.seconds, label),
                    secondsOf(timeBefore.seconds, label)};
        // Drops labels seen only in the period before; a row needs closed logs or time now.
        if (tag.closed > 0 || tag.seconds > 0) out.push_back(std::move(tag));
    }
    std::sort(out.begin(), out.end(), byClosed);
    return out;
}

std::optional<Recap::TagShape> Recap::shape(const std::vector<TagStat>& tags, const std::vector<Closed>& closedBefore,
                                            const std::map<std::string, double>& timeBefore) {
    int closedTotal = 0;
    double secondsTotal = 0;
    for (const auto& tag : tags) {
        closedTotal += tag.closed;
        secondsTotal += tag.seconds;
    }
    // Fewer than 3 closed counts across all tags switches to time. A log with two labels counts
    // twice in this sum.
    Basis basis = closedTotal < 3 ? Basis::time : Basis::closed;

    std::vector<TagStat> candidates;
    for (const auto& tag : tags)
        if (basis == Basis::closed ? tag.closed > 0 : tag.seconds > 0) candidates.push_back(tag);
    std::sort(candidates.begin(), candidates.end(), basis == Basis::closed ? byClosed : byTime);
    // With fewer than three candidates there is no shape. Beyond six, only the top six after
    // sorting are kept.
    if (candidates.size() < 3) return std::nullopt;
    if (candidates.size() > 6) candidates.resize(6);

    // The totals cover every tag, not just the six kept, so the kept shares can add up to less
    // than 1. For example, a tag with 3 closed out of a total of 10 gets 0.3.
    double totalNow = basis == Basis::closed ? closedTotal : secondsTotal;
    double totalBefore = 0;
    if (basis == Basis::closed)
        totalBefore = double(closedBefore.size());
    else
        for (const auto& [label, seconds] : timeBefore) totalBefore += seconds;

    TagShape out;
    out.basis = basis;
    for (const auto& tag : candidates) {
        double now = basis == Basis::closed ? tag.closed : tag.seconds;
        double before = basis == Basis::closed ? tag.previousClosed : tag.previousSeconds;
        out.labels.push_back(tag.label);
        out.current.push_back(totalNow > 0 ? now / totalNow : 0);
        out.previous.push_back(totalBefore > 0 ? before / totalBefore : 0);
    }
    return out;
}

// Groups the per-day counts before `before` by the start of their week or month, then returns the
// largest group. Only periods with at least one listed day form a group. There must be 4 week
// groups or 2 month groups, otherwise nothing is returned; weeks of 2, 5, 3 and 1 give 5.
std::optional<int> Recap::bestClosed(const std::map<Date, int>& closedPerDay, Scope scope, Date before,
                                     const Calendar& calendar) {
    std::map<Date, int> buckets;
    for (const auto& [day, count] : closedPerDay) {
        if (!(day < before)) continue;
        buckets[periodFor(scope, day, calendar).start] += count;
    }
    std::size_t needed = scope == Scope::week ? 4 : 2;
    if (buckets.size() < needed) return std::nullopt;
    int best = 0;
    for (const auto& [start, count] : buckets) best = std::max(best, count);
    return best;
}
