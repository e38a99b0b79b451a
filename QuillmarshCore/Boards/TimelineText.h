#pragma once
// The words beside a timeline bar: a short duration ("<1h", "5h", "3d", "10w") and a one-line
// summary of how long the item sat and was worked on ("sat 3d, in progress 2d").
#include "PennoakCore/Models/Timeline.h"
#include "QuillmarshCore/Boards/TimelinePlan.h"

#include <string>

namespace TimelineText {

// Hours cut toward zero below a day; days rounded (halves up) up to 69; then weeks.
std::string duration(double seconds);
std::string summary(const Pennoak::TimelineItem& item, const TimelinePlan::Bar& bar);

}
