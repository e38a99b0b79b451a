/*
 * Reads and writes the harness models and derives new harness values from old ones. The stage and
 * entry readers require only the identifying key and fill every other key with a default.
 * HarnessRead keeps whichever stages and entries read. replacing and reordering leave this
 * unchanged: each copies the read, swaps in one value, and renumbers custom positions when a stage
 * retires.
 */
#include "PennoakCore/Harness/HarnessRead.h"

#include "PennoakCore/Harness/HarnessJson.h"
#include "Platform/Json.h"
#include "Platform/Lenient.h"
#include "Platform/LenientFields.h"
#include "Platform/Text.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace Pennoak {

namespace {

using HarnessJson::orNull;
using JsonFields::lenientMember;

}

HarnessStage HarnessStage::fromJson(const Json::Value& v) {
    JsonFields::requireObject(v, "a stage");
    HarnessStage s;
    s.key = Json::required<std::string>(v, "key");
    // A stage without a readable name shows its key instead.
    s.name = lenientMember<std::string>(v, "name").value_or(s.key);
    s.kind = lenientMember<std::string>(v, "kind").value_or("default");
    s.description = lenientMember<std::string>(v, "description");
    s.attachesTo = lenientMember<std::vector<std::string>>(v, "attachesTo").value_or(std::vector<std::string>{});
    s.skills = lenientMember<std::vector<std::string>>(v, "skills").value_or(std::vector<std::string>{});
    s.position = lenientMember<std::int64_t>(v, "position");
    s.createdAt = lenientMember<Date>(v, "createdAt");
    s.updatedAt = lenientMember<Date>(v, "updatedAt");
    s.retiredAt = lenientMember<Date>(v, "retiredAt");
    return s;
}

// createdAt and updatedAt go through Json::put, unlike the three keys that are written as null
// when absent.
Json::Value HarnessStage::toJson() const {
    Json::Value v = {{"key", key},
                     {"name", name},
                     {"kind", kind},
                     {"attachesTo", attachesTo},
                     {"skills", skills},
                     {"description", orNull(description)},
                     {"position", orNull(position)},
                     {"retiredAt", orNull(retiredAt)}};
    Json::put(v, "createdAt", createdAt);
    Json::put(v, "updatedAt", updatedAt);
    return v;
}

std::int64_t HarnessEntry::charsOf(const std::optional<std::string>& body) {
    // Counts the body with Text::characterCount; an absent body counts 0.
    return body ? std::int64_t(Text::characterCount(*body)) : 0;
}

HarnessEntry HarnessEntry::fromJson(const Json::Value& v) {
    JsonFields::requireObject(v, "an entry");
    HarnessEntry e;
    e.number = Json::required<std::int64_t>(v, "number");
    e.kind = lenientMember<std::string>(v, "kind").value_or("rule");
    e.title = lenientMember<std::string>(v, "title").value_or("");
    e.stages = lenientMember<std::vector<std::string>>(v, "stages").value_or(std::vector<std::string>{});
    e.tier = lenientMember<std::string>(v, "tier");
    e.core = lenientMember<bool>(v, "core").value_or(false);
    e.status = lenientMember<std::string>(v, "status").value_or("active");
    e.version = lenientMember<std::int64_t>(v, "version").value_or(1);
    e.body = lenientMember<std::string>(v, "body");
    // The fallback counts the body, so the body must be read before this line. A present, readable
    // "chars" wins.
    e.chars = lenientMember<std::int64_t>(v, "chars").value_or(charsOf(e.body));
    e.createdAt = lenientMember<Date>(v, "createdAt");
    e.updatedAt = lenientMember<Date>(v, "updatedAt");
    e.retiredAt = lenientMember<Date>(v, "retiredAt");
    return e;
}

Json::Value HarnessEntry::toJson() const {
    Json::Value v = {{"number", number},     {"kind", kind},
                     {"title", title},       {"stages", stages},
                     {"tier", orNull(tier)}, {"core", core},
                     {"status", status},     {"version", version},
                     {"chars", chars},       {"retiredAt", orNull(retiredAt)}};
    // The body is left out when absent, not written as null.
    if (body) v["body"] = *body;
    Json::put(v, "createdAt", createdAt);
    Json::put(v, "updatedAt", updatedAt);
    return v;
}

HarnessRead HarnessRead::fromJson(const Json::Value& v) {
    JsonFields::requireObject(v, "a harness");
    // Each list is read item by item, and a stage or entry that fails is dropped. A missing list
    // fails the whole read.
    return {Lenient<HarnessStage>::presentValues(Json::required<std::vector<Lenient<HarnessStage>>>(v, "stages")),
            Lenient<HarnessEntry>::presentValues(Json::required<std::vector<Lenient<HarnessEntry>>>(v, "entries"))};
}

Json::Value HarnessRead::toJson() const {
    Json::Value v = Json::Value::object();
    v["stages"] = Json::encode(stages);
    v["entries"] = Json::encode(entries);
    return v;
}

HarnessRead HarnessRead::replacing(const HarnessEntry& entry) const {
    // Every entry of the given number goes, however many there were. The sort then orders all
    // entries by number: 3, 1, 3 replaced by a new 3 give 1, 3.
    HarnessRead out{stages, {}};
    for (const auto& e : entries)
        if (e.number != entry.number) out.entries.push_back(e);
    out.entries.push_back(entry);
    std::stable_sort(out.entries.begin(), out.entries.end(),
                     [](const HarnessEntry& a, const HarnessEntry& b) { return a.number < b.number; });
    return out;
}

HarnessRead HarnessRead::replacing(const HarnessStage& stage) const {
    HarnessRead out = *this;
    // Every stage of the retired key is removed and the stage appended last. reordering({}) then
    // renumbers the active custom stages by their old positions, and the retired one keeps its
    // own. Positions 0, 1, 2 with 1 retired give 0 and 1.
    if (stage.retiredAt) {
        std::erase_if(out.stages, [&](const HarnessStage& s) { return s.key == stage.key; });
        out.stages.push_back(stage);
        return out.reordering({});
    }
    // Otherwise only the first stage of the key is replaced in place, and no position is
    // renumbered.
    auto found =
        std::find_if(out.stages.begin(), out.stages.end(), [&](const HarnessStage& s) { return s.key == stage.key; });
    if (found != out.stages.end())
        *found = stage;
    else
        out.stages.push_back(stage);
    return out;
}

HarnessRead HarnessRead::reordering(const std::vector<std::string>& order) const {
    constexpr auto last = std::numeric_limits<std::int64_t>::max();
    using Key = std::tuple<std::int64_t, std::int64_t, std::size_t>;
    std::vector<std::pair<Key, std::size_t>> custom;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        const auto& s = stages[i];
        if (!s.isCustom() || s.retiredAt) continue;
        auto named = std::find(order.begin(), order.end(), s.key);
        // A key listed twice takes its first place. Unnamed stages share last, which sorts after
        // any place.
        std::int64_t place = named == order.end() ? last : std::int64_t(named - order.begin());
        // With order {"b"}, stages a (position 0), b (position 5) and c (none) get keys (last, 0,
        // 0), (0, 5, 1) and (last, last, 2), so b becomes 0, a 1 and c 2.
        custom.push_back({{place, s.position.value_or(last), i}, i});
    }
    std::stable_sort(custom.begin(), custom.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    HarnessRead out = *this;
    for (std::size_t n = 0; n < custom.size(); ++n) out.stages[custom[n].second].position = std::int64_t(n);
    return out;
}

}

std::string HarnessDates::string(Date date) { return Iso8601::format(date, true); }
