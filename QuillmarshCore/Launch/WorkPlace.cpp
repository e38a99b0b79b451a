/*
 * Gives each work place a display title and converts it to and from JSON by its word in
 * `EnumWords`.
 */
#include "QuillmarshCore/Launch/WorkPlace.h"

#include "Platform/Json.h"

std::string_view title(WorkPlace place) { return place == WorkPlace::cloud ? "In the cloud" : "Here, in a terminal"; }

namespace Json {

WorkPlace Codec<WorkPlace>::decode(const Value& v) {
    auto place = fromRawValue<WorkPlace>(Codec<std::string>::decode(v));
    // An unknown word throws a `DecodeError` that quotes it.
    if (!place) throw DecodeError("", "\u201C" + v.get<std::string>() + "\u201D is no place of work");
    return *place;
}

Value Codec<WorkPlace>::encode(WorkPlace v) { return std::string(rawValue(v)); }

}
