// The rules of the flow files: their keys and steps, duplicate flow ids, step ends that are no
// node, steps no edge stands behind, and steps that jump to where the flow has not been.
#include "QuillmarshCore/Map/MapCheckRun.h"

#include <algorithm>

namespace MapCheck {

namespace {

struct Start {
    enum class Kind { node, actor, unusable } kind = Kind::unusable;
    std::string id;
};

void checkStep(Run& run, Validator& validator, const MapJSON& step, std::size_t index, const std::string& flow,
               std::set<std::string>& visited) {
    auto path = indexPath("steps", index);
    auto number = std::to_string(index + 1);
    if (!step.isObject()) {
        validator.bad(path, "must be an object");
        return;
    }
    bool meanwhile = false;
    if (const auto* value = step["meanwhile"]) {
        if (value->isBool()) meanwhile = *value->boolValue();
        else validator.bad(keyPath(path, "meanwhile"), "must be true or false");
    }
    Start start;
    auto fromPath = keyPath(path, "from");
    if (validator.has(step, "from", path)) {
        if (step["from"]->isNull()) start.kind = Start::Kind::actor;
        else if (validator.nonEmptyString(step["from"], fromPath)) start = {Start::Kind::node, *step["from"]->stringValue()};
    }
    std::optional<std::string> target;
    auto toPath = keyPath(path, "to");
    if (validator.has(step, "to", path) && validator.nonEmptyString(step["to"], toPath)) target = step["to"]->stringValue();
    if (validator.has(step, "label", path)) validator.nonEmptyString(step["label"], keyPath(path, "label"));
    if (const auto* carries = step["carries"]; carries && !carries->isString())
        validator.bad(keyPath(path, "carries"), "must be a string");

    auto finding = [&](std::string code, std::string message) {
        auto made = validator.finding(std::move(code), std::move(message));
        made.flow = flow;
        made.step = static_cast<int>(index);
        return made;
    };
    if (start.kind == Start::Kind::node && !run.graph.known.contains(start.id)) {
        auto unknown = validator.finding("unknown-node", "step " + number + " from " + inQuotes(start.id) +
                                                             ", which is not a node");
        unknown.key = fromPath;
        unknown.id = start.id;
        validator.findings.errors.push_back(std::move(unknown));
        start.kind = Start::Kind::unusable;
    }
    if (!target) return;
    if (!run.graph.known.contains(*target)) {
        auto unknown = validator.finding("unknown-node", "step " + number + " to " + inQuotes(*target) +
                                                             ", which is not a node");
        unknown.key = toPath;
        unknown.id = target;
        validator.findings.errors.push_back(std::move(unknown));
        return;
    }
    if (start.kind == Start::Kind::unusable) return;
    bool jumps = index >= 1 && !meanwhile;
    if (start.kind == Start::Kind::node) {
        if (run.graph.node(start.id) && run.graph.node(*target) && !run.graph.hasEdge(start.id, *target)) {
            auto unmatched = finding("unmatched-step", "step " + number + " " + start.id + " \u2192 " + *target +
                                                           " follows no edge in uses");
            unmatched.from = std::optional(start.id);
            unmatched.to = target;
            validator.findings.drift.push_back(std::move(unmatched));
        }
        if (jumps && !visited.contains(start.id)) {
            auto jump = finding("flow-jump", "step " + number + " starts at " + inQuotes(start.id) +
                                                 ", where the flow has not been; mark it meanwhile if that is deliberate");
            jump.from = std::optional(start.id);
            validator.findings.info.push_back(std::move(jump));
        }
        visited.insert(start.id);
    } else if (jumps) {
        auto jump = finding("flow-jump", "step " + number +
                                             " starts at the actor again, where the flow has not been; mark it "
                                             "meanwhile if that is deliberate");
        jump.from = std::optional<std::string>();
        validator.findings.info.push_back(std::move(jump));
    }
    visited.insert(*target);
}

void checkFlow(Run& run, const File& file, std::map<std::string, std::string>& firstFile) {
    auto label = "flows/" + file.name;
    auto parsed = run.parse(file.text, label);
    if (!parsed) return;
    Validator validator(label);
    if (!parsed->isObject()) {
        validator.bad("", "must be an object");
        run.absorb(validator);
        return;
    }
    auto flow = stem(file.name);
    auto duplicateOrMismatch = [&](std::string code, std::string message) {
        auto made = validator.finding(std::move(code), std::move(message));
        made.key = "id";
        made.id = flow;
        validator.findings.errors.push_back(std::move(made));
    };
    if (validator.has(*parsed, "id", "") && validator.id((*parsed)["id"], "id")) {
        flow = *(*parsed)["id"]->stringValue();
        if (flow != stem(file.name))
            duplicateOrMismatch("id-mismatch", "id " + inQuotes(flow) + " does not match the file name " + inQuotes(file.name));
    }
    auto [first, added] = firstFile.try_emplace(flow, label);
    if (!added) duplicateOrMismatch("duplicate-id", "flow id " + inQuotes(flow) + " is already used by " + first->second);
    if (validator.has(*parsed, "title", "")) validator.nonEmptyString((*parsed)["title"], "title");
    if (validator.has(*parsed, "actor", "")) validator.nonEmptyString((*parsed)["actor"], "actor");
    if (validator.has(*parsed, "steps", "")) {
        const auto* steps = (*parsed)["steps"]->arrayValue();
        if (!steps) {
            validator.bad("steps", "must be an array");
        } else if (steps->empty()) {
            auto none = validator.finding("invalid-value", "a flow needs at least one step");
            none.key = "steps";
            validator.findings.errors.push_back(std::move(none));
        } else {
            std::set<std::string> visited;
            for (std::size_t index = 0; index < steps->size(); ++index)
                checkStep(run, validator, (*steps)[index], index, flow, visited);
        }
    }
    run.absorb(validator);
}

}

void checkFlows(Run& run, const Input& input) {
    std::vector<const File*> files;
    for (const auto& file : input.flows) files.push_back(&file);
    std::ranges::stable_sort(files, [](const File* a, const File* b) { return jsLess(a->name, b->name); });
    std::map<std::string, std::string> firstFile;  // flow id → label of the file that took it first
    for (const auto* file : files) checkFlow(run, *file, firstFile);
}

}
