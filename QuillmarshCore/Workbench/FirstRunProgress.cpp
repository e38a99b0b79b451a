/*
 * Converts `Progress` to and from JSON for the workbench document. Reading takes each key on its
 * own: a missing or ill-typed key falls back to the field's default, unknown step words are
 * dropped, and only a non-object throws. Writing emits every field, optional ones only when set.
 */
#include "QuillmarshCore/Workbench/FirstRunProgress.h"

#include "Platform/LenientFields.h"
#include "Platform/TarnJSON.h"

namespace FirstRun {

namespace {

// Unknown words are dropped while order and repeats are kept: ["repo", "zebra", "repo"] gives
// [repo, repo].
std::vector<Step> knownSteps(const std::vector<std::string>& words) {
    std::vector<Step> steps;
    for (const auto& word : words)
        if (auto s = fromRawValue<Step>(word)) steps.push_back(*s);
    return steps;
}

// Serves both the `skipped` set, written in enum order, and the `pathSteps` vector, written in its
// own order.
Json::Value stepList(const auto& steps) {
    Json::Value out = Json::Value::array();
    for (Step s : steps) out.push_back(std::string(rawValue(s)));
    return out;
}

}

Progress::Filed Progress::Filed::fromJson(const Json::Value& value) {
    JsonFields::requireObject(value, "a filed record");
    return {JsonFields::lenient(value, "welcomeRef", JsonFields::as<std::string>),
            JsonFields::lenient(value, "realLog", JsonFields::as<bool>).value_or(false)};
}

Json::Value Progress::Filed::toJson() const {
    Json::Value out = Json::Value::object();
    Json::put(out, "welcomeRef", welcomeRef);
    out["realLog"] = realLog;
    return out;
}

Progress Progress::fromJson(const Json::Value& value) {
    using JsonFields::as;
    using JsonFields::lenient;
    using Words = std::vector<std::string>;
    JsonFields::requireObject(value, "a set-up progress");
    Progress progress;
    auto flag = [&](std::string_view key) { return lenient(value, key, as<bool>).value_or(false); };
    progress.openedAutomatically = flag("openedAutomatically");
    auto cloudWord = lenient(value, "cloud", as<std::string>);
    // Any other word, or no word, leaves `cloud` unset.
    if (cloudWord == "confirmed") progress.cloud = Cloud::confirmed;
    if (cloudWord == "later") progress.cloud = Cloud::later;
    // The map is read as a whole; when it cannot be read, it is empty.
    progress.filed = lenient(value, "filed", as<std::map<std::string, Filed>>).value_or(std::map<std::string, Filed>{});
    progress.labToured = flag("labToured");
    if (auto words = lenient(value, "skipped", as<Words>)) {
        auto steps = knownSteps(*words);
        // Repeated words collapse in the set.
        progress.skipped = std::set<Step>(steps.begin(), steps.end());
    }
    progress.began = flag("began");
    // Stays optional, so an absent answer is distinct from false.
    progress.signUp = lenient(value, "signUp", as<bool>);
    // An absent list stays unset, distinct from an empty one.
    if (auto words = lenient(value, "pathSteps", as<Words>)) progress.pathSteps = knownSteps(*words);
    progress.throughWelcome = flag("throughWelcome");
    progress.pillHidden = flag("pillHidden");
    if (auto words = lenient(value, "unwiredByChoice", as<Words>))
        progress.unwiredByChoice = std::set<std::string>(words->begin(), words->end());
    progress.keyInTerminals = flag("keyInTerminals");
    return progress;
}

Json::Value Progress::toJson() const {
    Json::Value out = Json::Value::object();
    out["openedAutomatically"] = openedAutomatically;
    if (cloud) out["cloud"] = *cloud == Cloud::confirmed ? "confirmed" : "later";
    out["filed"] = Json::encode(filed);
    out["labToured"] = labToured;
    out["skipped"] = stepList(skipped);
    out["began"] = began;
    Json::put(out, "signUp", signUp);
    if (pathSteps) out["pathSteps"] = stepList(*pathSteps);
    out["throughWelcome"] = throughWelcome;
    out["pillHidden"] = pillHidden;
    // Written as an array in the set's sorted order.
    out["unwiredByChoice"] = Json::encode(std::vector<std::string>(unwiredByChoice.begin(), unwiredByChoice.end()));
    out["keyInTerminals"] = keyInTerminals;
    return out;
}

}
