#include "QuillmarshCore/Map/MapCheck.h"
#include "QuillmarshCore/Map/MapJSON.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>

namespace MapCheck {

namespace {

std::string stepKey(const std::optional<int>& step) {
    auto digits = std::to_string(step.value_or(0));
    if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
    return digits;
}

// The fields a finding sorts by, in order, viewed where they stand; the step is compared as its
// zero-padded text, which the caller keeps.
using SortKey = std::array<std::string_view, 7>;

SortKey sortKey(const MapFinding& finding, const std::string& step) {
    auto text = [](const std::optional<std::string>& field) { return field ? std::string_view(*field) : std::string_view(); };
    return {text(finding.file), text(finding.path),    finding.code, text(finding.key),
            text(finding.pattern), std::string_view(step), finding.message};
}

bool keyLess(const SortKey& a, const SortKey& b) {
    for (std::size_t index = 0; index < a.size(); ++index)
        if (a[index] != b[index]) return jsLess(a[index], b[index]);
    return false;
}

std::vector<MapFinding> joined(const std::vector<MapFinding>& first, const std::vector<MapFinding>& second) {
    auto findings = first;
    findings.insert(findings.end(), second.begin(), second.end());
    return sortFindings(std::move(findings));
}

}

std::vector<MapFinding> sortFindings(std::vector<MapFinding> findings) {
    // A finding is large, so the sort orders positions and each finding moves once, at the end:
    // sorting the findings themselves moved each one about log n times.
    std::vector<std::string> steps;
    steps.reserve(findings.size());
    for (const auto& finding : findings) steps.push_back(stepKey(finding.step));
    std::vector<SortKey> keys;
    keys.reserve(findings.size());
    for (std::size_t index = 0; index < findings.size(); ++index) keys.push_back(sortKey(findings[index], steps[index]));
    std::vector<std::size_t> order(findings.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return keyLess(keys[a], keys[b]); });
    std::vector<MapFinding> sorted;
    sorted.reserve(findings.size());
    for (auto index : order) sorted.push_back(std::move(findings[index]));
    return sorted;
}

Result merge(const Result& result, const StitchResult& stitch) {
    return {joined(result.errors, stitch.errors), joined(result.drift, stitch.drift), joined(result.info, stitch.info),
            result.coverage, result.areas};
}

}
