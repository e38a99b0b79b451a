// The rules of the manifest "map.json": version, title, repo, bands, features and ignore patterns,
// and the facts the later phases take from it.
#include "QuillmarshCore/Map/MapCheckRun.h"

namespace MapCheck {

namespace {

// The bands or the features: objects with a valid, unique id and a title. The valid ids.
std::set<std::string> checkIdentifiedList(Validator& validator, const MapJSON::Array& list, std::string_view name,
                                          std::string_view what) {
    // Each valid id goes in once; a repeat is reported but adds nothing. Elements without a valid
    // id are left out, so the caller gets only the distinct ids that passed.
    std::set<std::string> ids;
    for (std::size_t index = 0; index < list.size(); ++index) {
        auto path = indexPath(name, index);
        const auto& element = list[index];
        // A non-object element is reported once and skipped, so its id and title draw no further
        // findings.
        if (!element.isObject()) {
            validator.bad(path, "must be an object");
            continue;
        }
        if (validator.has(element, "id", path)) {
            auto idPath = keyPath(path, "id");
            if (validator.id(element["id"], idPath)) {
                auto id = *element["id"]->stringValue();
                // For bands [{"id":"a"},{"id":"a"}] the second gets "band id "a" is used twice",
                // keyed at `bands[1].id`, and the set is {"a"}.
                if (ids.contains(id)) {
                    auto twice = validator.finding("duplicate-id",
                                                   std::string(what) + " id \"" + id + "\" is used twice");
                    twice.key = idPath;
                    twice.id = id;
                    validator.findings.errors.push_back(std::move(twice));
                }
                ids.insert(id);
            }
        }
        // The title is checked whether or not the id passed, so a single element can report faults
        // in both.
        if (validator.has(element, "title", path)) validator.nonEmptyString(element["title"], keyPath(path, "title"));
    }
    return ids;
}

void checkVersion(Validator& validator, const MapJSON& manifest) {
    if (!validator.has(manifest, "version", "")) return;
    const auto* version = manifest["version"];
    // The number is compared as an optional, so a non-number such as the string "1" fails the test
    // and is reported as unsupported; 1 and 1.0 both pass.
    if (version->numberValue() == 1.0) return;
    auto unsupported = validator.finding("unsupported-version",
                                         "version " + version->compact() + " is not supported (expected 1)");
    unsupported.key = "version";
    validator.findings.errors.push_back(std::move(unsupported));
}

void checkBands(Validator& validator, const MapJSON& manifest, ManifestFacts& facts) {
    if (!validator.has(manifest, "bands", "")) return;
    const auto* bands = manifest["bands"]->arrayValue();
    if (!bands) {
        validator.bad("bands", "must be an array");
        return;
    }
    // The ids are recorded before the size check, and the count includes invalid elements. Eight
    // entries give "8 bands; a map has 3 to 7".
    facts.bandIDs = checkIdentifiedList(validator, *bands, "bands", "band");
    auto count = static_cast<long>(bands->size());
    if (count < bandMin || count > bandMax) {
        auto limit = validator.finding("size-limit", std::to_string(count) + " bands; a map has 3 to 7");
        limit.key = "bands";
        validator.findings.errors.push_back(std::move(limit));
    }
}

void checkFeatures(Validator& validator, const MapJSON& manifest, ManifestFacts& facts) {
    const auto* features = manifest["features"];
    // No `features` key gives an empty id set and leaves `declaresFeatures` false. A non-array
    // value leaves `featureIDs` untouched, so it is not treated as absent.
    if (!features) {
        facts.featureIDs.emplace();
        return;
    }
    const auto* list = features->arrayValue();
    if (!list) {
        validator.bad("features", "must be an array");
        return;
    }
    facts.featureIDs = checkIdentifiedList(validator, *list, "features", "feature");
    facts.declaresFeatures = true;
}

void checkIgnore(Validator& validator, const MapJSON& manifest, ManifestFacts& facts) {
    if (!validator.has(manifest, "ignore", "")) return;
    const auto* ignore = manifest["ignore"]->arrayValue();
    if (!ignore) {
        validator.bad("ignore", "must be an array");
        return;
    }
    // Only patterns accepted by `glob` reach `facts.ignore`; rejected ones are reported by the
    // validator and dropped.
    for (std::size_t index = 0; index < ignore->size(); ++index)
        if (validator.glob(&(*ignore)[index], indexPath("ignore", index)))
            facts.ignore.push_back(*(*ignore)[index].stringValue());
}

}

void checkManifest(Run& run, const std::string& text) {
    auto manifest = run.parse(text, "map.json");
    // A text that does not parse ends the check here, so `run.manifest` gets none of this file's
    // facts.
    if (!manifest) return;
    Validator validator("map.json");
    if (!manifest->isObject()) {
        validator.bad("", "must be an object");
        run.absorb(validator);
        return;
    }
    // The validator collects findings in the order of these calls; `absorb` then hands them to the
    // run all at once.
    checkVersion(validator, *manifest);
    if (validator.has(*manifest, "title", "")) validator.nonEmptyString((*manifest)["title"], "title");
    if (const auto* repo = (*manifest)["repo"]) validator.repo(repo, "repo");
    // These fill `run.manifest` even when the manifest has other errors.
    checkBands(validator, *manifest, run.manifest);
    checkFeatures(validator, *manifest, run.manifest);
    checkIgnore(validator, *manifest, run.manifest);
    run.absorb(validator);
}

}
