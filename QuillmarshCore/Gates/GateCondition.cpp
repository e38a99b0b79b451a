/*
 * Decides whether a gate's "when" condition calls for the gate. A blank condition means always.
 * Only a condition whose letters read "frontendaffected" is checked: each changed path is matched
 * against frontend_paths minus frontend_excluded. Every other case is unchecked, with a sentence
 * saying why. The patterns are compiled before the changed paths are looked at, so a bad pattern
 * is reported even when the changes couldn't be read.
 */
#include "QuillmarshCore/Gates/GateCondition.h"

#include "Platform/Regex.h"
#include "Platform/Text.h"

#include <unicode/uchar.h>

namespace {

GateCondition unchecked(std::string sentence) { return {GateCondition::Kind::unchecked, std::move(sentence)}; }

}

bool GateCondition::isFrontEnd(std::string_view text) {
    std::string lower = Text::lowercased(text);
    std::string letters;
    Text::forEachScalar(lower, [&](size_t start, size_t end, UChar32 scalar) {
        // Letters are chosen by Unicode general category, so "Front-end affected" and
        // "frontend_affected" both match. A negative scalar is skipped before the category lookup.
        if (scalar >= 0 && (U_GET_GC_MASK(scalar) & U_GC_L_MASK) != 0) letters.append(lower, start, end - start);
        return true;
    });
    return letters == "frontendaffected";
}

GateCondition GateCondition::evaluate(const Harness::Gate& gate, const Harness& harness,
                                      const std::optional<std::vector<std::string>>& changed) {
    const std::string_view raw = gate.when ? std::string_view(*gate.when) : std::string_view();
    const size_t start = raw.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {Kind::always, ""};
    // Only spaces and tabs are trimmed, at both ends. A start was found, so find_last_not_of can't
    // be npos here.
    const std::string when(raw.substr(start, raw.find_last_not_of(" \t") - start + 1));
    const std::string quoted = "\u201C" + when + "\u201D";
    if (!isFrontEnd(when))
        return unchecked(quoted + " is defined in the harness's prose, so Quillmarsh can't check it.");
    if (!harness.frontendPaths || harness.frontendPaths->empty())
        return unchecked("The harness has no frontend_paths, so " + quoted + " can't be checked.");
    auto paths = Regex::Pattern::compile(*harness.frontendPaths);
    if (!paths)
        return unchecked("frontend_paths isn't a pattern this Mac can read, so " + quoted + " can't be checked.");
    std::optional<Regex::Pattern> excluded;
    if (harness.frontendExcluded && !harness.frontendExcluded->empty()) {
        excluded = Regex::Pattern::compile(*harness.frontendExcluded);
        if (!excluded)
            return unchecked("frontend_excluded isn't a pattern this Mac can read, so " + quoted +
                             " can't be checked.");
    }
    if (!changed) return unchecked("The branch's changes couldn't be read, so " + quoted + " can't be checked.");

    // A path counts when frontend_paths matches it and frontend_excluded, if given, doesn't. For
    // example, three hits give "Front end affected: <first> and 2 more".
    std::vector<std::string> hits;
    for (const auto& path : *changed)
        if (paths->findsMatch(path, Regex::repositoryLimit) &&
            !(excluded && excluded->findsMatch(path, Regex::repositoryLimit)))
            hits.push_back(path);
    // An empty change list is notNeeded too, with its own sentence.
    if (hits.empty())
        return {Kind::notNeeded,
                changed->empty() ? "Nothing has changed yet." : "No changed path is front end (frontend_paths)."};
    if (hits.size() == 1) return {Kind::applies, "Front end affected: " + hits.front()};
    return {Kind::applies, "Front end affected: " + hits.front() + " and " + std::to_string(hits.size() - 1) + " more"};
}
