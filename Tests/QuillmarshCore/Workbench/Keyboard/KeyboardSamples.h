#pragma once
// The two terminals the keyboard tests move focus between.
#include "QuillmarshCore/Workbench/Keyboard/KeyboardTarget.h"

namespace KeyboardSamples {

inline const KeyboardTarget p = KeyboardTarget::terminal("P");
inline const KeyboardTarget q = KeyboardTarget::terminal("Q");

}
