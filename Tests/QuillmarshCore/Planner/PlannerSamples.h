#pragma once
// Times for the planner's tests, written as ISO 8601 text the tests know to be valid.
#include "Platform/DateInterval.h"
#include "Platform/Iso8601.h"

namespace PlannerSamples {

inline Date at(const char* text) { return *Iso8601::parse(text); }

inline DateInterval span(const char* from, const char* to) { return DateInterval::between(at(from), at(to)); }

}
