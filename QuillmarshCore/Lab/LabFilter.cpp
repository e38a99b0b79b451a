#include "QuillmarshCore/Lab/LabFilter.h"

#include "Platform/LenientFields.h"
#include "QuillmarshCore/Workbench/TarnJSON.h"

namespace {

constexpr std::pair<LabFilter::Standing, std::string_view> standingWords[] = {
    {LabFilter::Standing::all, "all"},
    {LabFilter::Standing::active, "active"},
    {LabFilter::Standing::filed, "filed"},
};

}

LabFilter LabFilter::fromJson(const Json::Value& value) {
    JsonFields::requireObject(value, "a lab filter");
    LabFilter filter;
    filter.kind = Json::optional<std::string>(value, "kind");
    auto word = Json::required<std::string>(value, "standing");
    for (const auto& [standing, w] : standingWords)
        if (w == word) return filter.standing = standing, filter;
    throw Json::DecodeError("standing", "\u201C" + word + "\u201D is no standing");
}

Json::Value LabFilter::toJson() const {
    Json::Value out = Json::Value::object();
    Json::put(out, "kind", kind);
    for (const auto& [s, word] : standingWords)
        if (s == standing) out["standing"] = std::string(word);
    return out;
}
