#include "QuillmarshCore/RepoLink/PennoakRepoFile.h"

bool PennoakRepoFile::isBoardSlug(std::string_view text) {
    // Every accepted character is ASCII, so counting bytes counts Unicode scalars.
    if (text.empty() || text.size() > 64) return false;
    auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (!lowerOrDigit(text.front())) return false;
    for (char c : text.substr(1))
        if (!lowerOrDigit(c) && c != '-') return false;
    return true;
}
