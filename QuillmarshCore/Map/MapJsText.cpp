/*
 * Turns a parsed JSON value into text the way a script engine converts values to strings: booleans
 * and numbers spelled out, strings as they are, arrays joined by commas, objects as a fixed tag.
 */
#include "QuillmarshCore/Map/MapCheck.h"
#include "QuillmarshCore/Map/MapJSON.h"

namespace MapCheck {

namespace {

// Inside an array a null element joins as nothing, as a script engine's join does.
std::string elementText(const MapJSON& value) { return value.isNull() ? std::string() : jsText(value); }

}

std::string jsText(const MapJSON& value) {
    if (auto flag = value.boolValue()) return *flag ? "true" : "false";
    if (auto number = value.numberValue()) return MapJSON::numberText(*number);
    if (auto text = value.stringValue()) return *text;
    if (const auto* array = value.arrayValue()) {
        std::string joined;
        for (std::size_t index = 0; index < array->size(); ++index) {
            if (index > 0) joined += ',';
            // Nested arrays flatten through the recursion, so [1, null, [2, 3]] gives "1,,2,3".
            joined += elementText((*array)[index]);
        }
        return joined;
    }
    if (value.isObject()) return "[object Object]";
    // Null, and any kind not matched above, ends here.
    return "null";
}

}
