#pragma once
// Where a project's worktrees go, and which setting said so. Texts are taken as written (no
// trimming, no "~"); an empty text counts as absent.
#include "QuillmarshCore/RepoLink/RepoMap.h"
#include "QuillmarshCore/Projects/TarnProject.h"

#include <filesystem>
#include <optional>

struct WorktreePlace {
    enum class Source { project, legacyBoard, shared, besideCheckout };

    std::optional<std::filesystem::path> root;  // absent: beside the checkout
    Source source = Source::besideCheckout;
    bool operator==(const WorktreePlace&) const = default;

    // The project's own root, else (unless it chose the default place) its board's root in the
    // settings, else the settings' shared root, else beside the checkout.
    static WorktreePlace of(const TarnProject& project, const RepoMap& settings);
    // The folder that holds the worktrees of `checkout` in this place.
    std::filesystem::path destination(const std::filesystem::path& checkout) const;
};
