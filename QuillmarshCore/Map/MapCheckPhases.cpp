// The rule phases after the manifest. They add nothing yet; the check's frame already calls them
// in their order.
#include "QuillmarshCore/Map/MapCheckRun.h"

namespace MapCheck {

void checkNodes(Run&, const Input&) {}
void checkCrossNode(Run&) {}
void checkFlows(Run&, const Input&) {}
Coverage checkCoverage(Run&, const Input&) { return {}; }

}
