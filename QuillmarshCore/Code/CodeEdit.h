#pragma once
// The editor's unsaved text of one file, with the disk content it started from, so a save can
// refuse to overwrite a file that changed under it.
#include <optional>
#include <string>

struct CodeEditBuffer {
    std::optional<std::string> base;      // content hash of the disk file it was based on; none for a new file
    std::optional<std::string> baseText;  // that disk text, when known
    std::string text;                     // the editor's current text

    // Unsaved when the disk text is unknown or differs from the editor's.
    bool isUnsaved() const { return !baseText || *baseText != text; }

    bool operator==(const CodeEditBuffer&) const = default;
};
