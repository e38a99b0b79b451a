#include "QuillmarshCore/Map/MapCheck.h"
#include "QuillmarshCore/Map/MapJSON.h"

#include <algorithm>

namespace MapCheck {

namespace {

std::string stepKey(const std::optional<int>& step) {
    auto digits = std::to_string(step.value_or(0));
    if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
    return digits;
}

std::array<std::string, 7> sortKey(const MapFinding& finding) {
    return {finding.file.value_or(""), finding.path.value_or(""),    finding.code,
            finding.key.value_or(""),  finding.pattern.value_or(""), stepKey(finding.step),
            finding.message};
}

bool keyLess(const std::array<std::string, 7>& a, const std::array<std::string, 7>& b) {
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
    std::vector<std::pair<std::array<std::string, 7>, MapFinding>> keyed;
    keyed.reserve(findings.size());
    for (auto& finding : findings) {
        auto key = sortKey(finding);
        keyed.emplace_back(std::move(key), std::move(finding));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return keyLess(a.first, b.first); });
    std::vector<MapFinding> sorted;
    sorted.reserve(keyed.size());
    for (auto& entry : keyed) sorted.push_back(std::move(entry.second));
    return sorted;
}

Result merge(const Result& result, const StitchResult& stitch) {
    return {joined(result.errors, stitch.errors), joined(result.drift, stitch.drift), joined(result.info, stitch.info),
            result.coverage, result.areas};
}

}
