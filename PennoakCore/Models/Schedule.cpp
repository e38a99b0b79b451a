#include "PennoakCore/Models/Schedule.h"

#include "Platform/Json.h"

namespace Schedule {

Person Person::fromJson(const Json::Value& v) {
    return {Json::required<std::string>(v, "id"), Json::required<std::string>(v, "name")};
}

Json::Value Person::toJson() const { return {{"id", id}, {"name", name}}; }

Planned Planned::fromJson(const Json::Value& v) {
    return {Json::required<std::string>(v, "blockId"), Json::required<Person>(v, "user"),
            Json::required<Date>(v, "start"), Json::required<Date>(v, "end")};
}

Json::Value Planned::toJson() const {
    return {{"blockId", blockId}, {"user", user.toJson()}, {"start", Json::encode(start)}, {"end", Json::encode(end)}};
}

}
