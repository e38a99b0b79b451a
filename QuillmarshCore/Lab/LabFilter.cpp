/*
 * Decides which lab sessions a project's filter lets through, keeps the filter's kind from
 * outliving the sessions that had it, and reads and writes the filter as JSON. One table of
 * standing words serves titles, reading and writing, so a standing written out always reads back
 * as the same standing.
 */
#include "QuillmarshCore/Lab/LabFilter.h"

#include "Platform/LenientFields.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Lab/LabSessions.h"
#include "Platform/TarnJSON.h"

#include <algorithm>

namespace {

constexpr std::pair<LabFilter::Standing, std::string_view> standingWords[] = {
    {LabFilter::Standing::all, "all"},
    {LabFilter::Standing::active, "active"},
    {LabFilter::Standing::filed, "filed"},
};

std::string_view wordOf(LabFilter::Standing standing) {
    // Every standing has a row in the table, so the search never returns the end.
    return std::ranges::find(standingWords, standing, &std::pair<LabFilter::Standing, std::string_view>::first)->second;
}

}

std::string LabFilter::title(Standing standing) { return Text::withFirstUpper(wordOf(standing)); }

bool LabFilter::admits(const LabSession& session) const {
    // The kind is checked before the standing: a session whose draft could not be read has no
    // kind, so any set kind rejects it.
    if (kind && (!session.draft || session.draft->kind() != kind)) return false;
    switch (standing) {
    case Standing::all: return true;
    case Standing::active: return !session.draft || !session.draft->status.isFiled();
    case Standing::filed: return session.draft && session.draft->status.isFiled();
    }
    return true;
}

LabFilter LabFilter::on(const std::vector<LabSession>& sessions) const {
    auto fitted = *this;
    // Only the kind is dropped; the standing stays as it was.
    if (kind && std::ranges::none_of(sessions, [&](const LabSession& s) { return s.draft && s.draft->kind() == kind; }))
        fitted.kind.reset();
    return fitted;
}

LabFilter LabFilter::fromJson(const Json::Value& value) {
    JsonFields::requireObject(value, "a lab filter");
    LabFilter filter;
    filter.kind = JsonFields::lenient(value, "kind", JsonFields::as<std::string>);
    // A standing word outside the table leaves the default `all`.
    if (auto word = JsonFields::lenient(value, "standing", JsonFields::as<std::string>))
        for (const auto& [standing, w] : standingWords)
            if (w == *word) filter.standing = standing;
    return filter;
}

Json::Value LabFilter::toJson() const {
    Json::Value out = Json::Value::object();
    Json::put(out, "kind", kind);
    out["standing"] = std::string(wordOf(standing));
    return out;
}
