#pragma once
// Numbers in the texts people read, printed the same whatever the process locale says.
#include <string>

namespace Text {

// printf's "%.<places>f" with a full stop and no grouping, halves rounded as printf rounds them (to
// even on an exact tie: 2.5 with no places is "2"); "0" for a number that does not fit.
std::string fixed(double number, int places);

}
