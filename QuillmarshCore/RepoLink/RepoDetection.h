#pragma once
// A folder's git facts: the top folder of the working tree that holds it, its "origin" (shown only
// as `redacted` gives it; the address as written is kept nowhere), the GitHub slug of that origin,
// the default branch and how it was found, and what the repository's link file says. Everything
// is read-only: git runs through `Git::run` with no extra environment, on the caller's thread.
#include "Platform/EnumWords.h"
#include "QuillmarshCore/RepoLink/PennoakRepoFile.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct RepoDetection {
    enum class BranchSource { remoteHead, remoteGuess, local };

    // Why a folder's facts can't be read; what() is the sentence for the person.
    class Problem : public std::runtime_error {
    public:
        enum class Kind { notAFolder, notARepository, unusablePath };
        static Problem notAFolder(const std::string& path);
        static Problem notARepository(const std::string& path);
        static Problem unusablePath(const std::string& path);  // the top folder as git printed it
        Kind kind;
        std::string path;
        bool operator==(const Problem& other) const { return kind == other.kind && path == other.path; }

    private:
        Problem(Kind kind, std::string path, const std::string& sentence)
            : std::runtime_error(sentence), kind(kind), path(std::move(path)) {}
    };

    struct DefaultBranch {
        std::string name;
        BranchSource source;
        bool operator==(const DefaultBranch&) const = default;
    };

    std::filesystem::path folder;           // as the caller gave it
    std::filesystem::path root;             // the top folder of the working tree
    std::optional<std::string> repository;  // GitHub owner/name of the origin
    std::optional<std::string> origin;      // the origin, redacted
    std::optional<std::string> defaultBranch;
    std::optional<BranchSource> branchSource;  // present exactly when defaultBranch is
    PennoakRepoFile::Read file = PennoakRepoFile::Read::absent();
    bool operator==(const RepoDetection&) const = default;

    bool isOnGitHub() const { return repository.has_value(); }

    static constexpr std::string_view unparseableRemote = "(unparseable remote)";

    // The top folder of the working tree holding `folder`. Throws `Problem` (notARepository or
    // unusablePath).
    static std::filesystem::path top(const std::filesystem::path& folder);
    // All facts of a folder (a link to a folder counts). Throws `Problem`.
    static RepoDetection detect(const std::filesystem::path& folder);
    // origin's HEAD, else origin's main or master, else the current branch; nothing when none is.
    static std::optional<DefaultBranch> defaultBranchOf(const std::filesystem::path& top);
    // The address in a form that can't carry a password or token; `unparseableRemote` for
    // whatever can't be shown safely.
    static std::string redacted(std::string_view address);
    // Whether `list` holds `text`, ignoring letter case.
    static bool contains(const std::vector<std::string>& list, std::string_view text);
};

template <>
struct EnumWords<RepoDetection::BranchSource> {
    using BranchSource = RepoDetection::BranchSource;
    static constexpr std::pair<BranchSource, std::string_view> cases[] = {{BranchSource::remoteHead, "remoteHead"},
                                                                          {BranchSource::remoteGuess, "remoteGuess"},
                                                                          {BranchSource::local, "local"}};
};
