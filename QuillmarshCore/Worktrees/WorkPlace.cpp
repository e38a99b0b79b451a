/*
 * Converts `WorkPlace` to and from its raw word and gives its title; JSON decoding accepts only
 * the two raw words.
 */
#include "QuillmarshCore/Worktrees/WorkPlace.h"

// Any value other than cloud reads and titles as here.
std::string_view rawValue(WorkPlace place) { return place == WorkPlace::cloud ? "cloud" : "here"; }

std::string_view title(WorkPlace place) { return place == WorkPlace::cloud ? "In the cloud" : "Here, in a terminal"; }

std::optional<WorkPlace> workPlace(std::string_view raw) {
    if (raw == "here") return WorkPlace::here;
    if (raw == "cloud") return WorkPlace::cloud;
    return std::nullopt;
}

namespace Json {

WorkPlace Codec<WorkPlace>::decode(const Value& v) {
    auto place = workPlace(Codec<std::string>::decode(v));
    if (!place) throw DecodeError("", "\u201C" + v.get<std::string>() + "\u201D is no place of work");
    return *place;
}

}
