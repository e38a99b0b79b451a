/*
 * Looks up a step kind's run-wide count by its wire word; a word the map lacks counts as 0.
 */
#include "PennoakCore/Runs/ItemRun.h"

namespace Pennoak {

std::int64_t ItemRun::Steps::count(const StepKind& kind) const {
    auto found = byKind.find(kind.raw());
    return found == byKind.end() ? 0 : found->second;
}

}
