/*
 * Records a landed retirement and opens its undo window from the landing time.
 */
#include "QuillmarshCore/Harness/HarnessRetiring.h"

void HarnessRetiring::landed(Pennoak::HarnessEntry returned, Date at) {
    entry = std::move(returned);
    phase = Retired{};
    until = at + window;
}
