#include "QuillmarshCore/Workbench/PaneChrome.h"

PaneChrome PaneChrome::make(bool waiting, bool selected, bool titled, bool maximised) {
    // A maximised pane needs no marking of the keyboard: it is the only one shown.
    bool marksKeyboard = selected && titled && !maximised;
    PaneChrome chrome;
    chrome.frame = waiting ? Frame::waiting : marksKeyboard ? Frame::keyboard : Frame::none;
    chrome.topRule = marksKeyboard;
    chrome.dimmed = titled && !selected && !waiting;
    chrome.needsYouWord = waiting && titled;
    chrome.needsYouStrip = waiting && !titled;
    return chrome;
}
