// Finding the harness file in a working tree or a commit, and settling the rules and base branch.
#include "QuillmarshCore/Harness/Harness.h"

#include "Platform/Files.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Git/Git.h"

namespace {

// Git's "ref:path" form for the harness file at a commit, for example "HEAD:" followed by
// `relativePath`.
std::string spec(const std::string& ref) { return ref + ":" + std::string(Harness::relativePath); }

}

// The message is built from the reason: `BaseMissing` names the branch found on neither origin nor
// locally, and every other reason gets the sentence about two copies naming different base
// branches.
Harness::Failure::Failure(Reason reason)
    : std::runtime_error(std::visit(
          [](const auto& why) -> std::string {
              using Why = std::decay_t<decltype(why)>;
              std::string file(Harness::relativePath);
              if constexpr (std::is_same_v<Why, BaseMissing>)
                  return file + " on " + why.source + " says base_branch: " + why.branch +
                         ", but this repository has no “" + why.branch +
                         "” branch, here or on origin. Fetch it, or correct the harness. Nothing was created.";
              else
                  return file + " on " + why.firstSource + " says base_branch: " + why.first + ", and the copy on " +
                         why.secondSource + " says base_branch: " + why.second +
                         ". Quillmarsh won't pick one. Make them agree. Nothing was created.";
          },
          reason)),
      reason_(std::move(reason)) {}

std::optional<Harness> Harness::load(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / relativePath;
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    // `status` is taken with an error code, so a file that is missing or cannot be inspected means
    // no harness rather than an exception.
    if (!std::filesystem::exists(status)) return std::nullopt;
    auto fail = [](std::string reason) { return Invalid(std::nullopt, std::nullopt, std::move(reason)); };
    auto text = Files::read(path, maximumBytes);
    // A folder and an oversized file get their own messages; every other read failure is reported
    // the same way as text that is not UTF-8.
    if (!text && text.error() == Files::ReadFailure::folder) throw fail("is a folder, not a file.");
    if (!text && text.error() == Files::ReadFailure::tooLarge) throw fail("is larger than 256 KB.");
    if (!text || !Text::isValidUtf8(*text)) throw fail("couldn't be read as UTF-8 text.");
    return parse(*text);
}

bool Harness::hasFolder(const std::filesystem::path& folder) { return isFolder(folder / directory); }

std::optional<Harness> Harness::committed(const std::string& ref, const std::filesystem::path& repository) {
    // A reference git would read as an option names no commit of ours.
    if (Git::isUnsafeRevision(ref)) return std::nullopt;
    try {
        // Only an existence test: a ref without the file, or one git cannot resolve, means no
        // harness there, not an error.
        Git::run({"cat-file", "-e", spec(ref)}, repository, {});
    } catch (const Git::Failure&) { return std::nullopt; }
    try {
        // The size is checked before the blob is read. The `Invalid` thrown here is not a
        // `Git::Failure`, so it leaves this function.
        auto size = Text::wholeNumber(Text::trimmed(Git::run({"cat-file", "-s", spec(ref)}, repository, {})));
        if (size && *size > static_cast<std::int64_t>(maximumBytes))
            throw Invalid(ref, std::nullopt, "is larger than 256 KB.");
    } catch (const Git::Failure&) {
        // The size is only a shortcut; the read below decides.
    }
    std::string text;
    try {
        // The file exists at this ref but its contents could not be read, which is reported as an
        // invalid harness.
        text = Git::run({"cat-file", "blob", spec(ref)}, repository, {});
    } catch (const Git::Failure&) { throw Invalid(ref, std::nullopt, "couldn't be read."); }
    return parse(text, ref);
}

std::optional<std::string> Harness::baseRef(const std::string& branch, const std::filesystem::path& repository) {
    // Origin is tried before the local branch, and the short name is what comes back. For branch
    // "main", a commit at refs/remotes/origin/main gives "origin/main".
    const std::pair<std::string, std::string> candidates[] = {
        {"refs/remotes/origin/" + branch, "origin/" + branch},
        {"refs/heads/" + branch, branch},
    };
    for (const auto& [reference, answer] : candidates) {
        try {
            // `^{commit}` demands that the ref resolves to a commit; a failure moves on to the
            // next candidate.
            Git::run({"rev-parse", "--verify", "--quiet", reference + "^{commit}"}, repository, {});
            return answer;
        } catch (const Git::Failure&) {}
    }
    return std::nullopt;
}

// Each reference that holds a harness ends the loop by returning or throwing, so HEAD is consulted
// only when the default base has none. A harness without base_branch is used with the default
// base. Otherwise its branch must resolve and, where the base holds a harness of its own, that
// copy must name no branch or the same one, and it then wins. For example, HEAD says "dev",
// origin/dev exists and its copy also says "dev": the result is that copy with origin/dev as both
// base and source.
Harness::Rules Harness::rules(const std::filesystem::path& repository) {
    const std::string defaultBase = Git::baseRef(repository);
    std::vector<std::string> references{defaultBase};
    if (defaultBase != "HEAD") references.push_back("HEAD");

    for (const std::string& source : references) {
        std::optional<Harness> harness = committed(source, repository);
        if (!harness) continue;
        if (!harness->baseBranch) return {std::move(harness), defaultBase, source};

        const std::string branch = *harness->baseBranch;
        std::optional<std::string> base = baseRef(branch, repository);
        if (!base) throw Failure(Failure::BaseMissing{branch, source});
        if (*base == source) return {std::move(harness), *base, source};

        std::optional<Harness> onBase = committed(*base, repository);
        if (!onBase) return {std::move(harness), *base, source};
        if (!onBase->baseBranch || *onBase->baseBranch == branch) return {std::move(onBase), *base, *base};
        throw Failure(Failure::BasesDisagree{branch, source, *onBase->baseBranch, *base});
    }
    // No harness on any reference: the default base still stands.
    return {std::nullopt, defaultBase, std::nullopt};
}

bool Harness::isFolder(const std::string& path) {
    std::error_code error;
    // The error-code overload turns a failure into "not a folder" instead of an exception.
    return std::filesystem::is_directory(path, error);
}

Harness::PathPrepend Harness::expandPathPrepend(const std::string& home,
                                                const std::function<bool(const std::string&)>& isFolder) const {
    if (!pathPrepend) return PathPrepend::none();
    const std::size_t start = pathPrepend->find_first_not_of(" \t");
    // A value of only spaces and tabs counts as no setting.
    if (start == std::string::npos) return PathPrepend::none();
    const std::size_t end = pathPrepend->find_last_not_of(" \t");
    const std::string value = pathPrepend->substr(start, end - start + 1);

    auto replaceAll = [](std::string text, std::string_view word, const std::string& with) {
        // The search resumes after the inserted text, so a home folder that itself contains the
        // word is not replaced again.
        for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + with.size()))
            text.replace(at, word.size(), with);
        return text;
    };
    std::string folder = replaceAll(replaceAll(value, "${HOME}", home), "$HOME", home);
    // Only "~" alone or "~/" at the front is expanded; a form like "~name" is left as written.
    if (folder == "~" || folder.starts_with("~/")) folder = home + folder.substr(1);

    // The result must be absolute, hold no ':' and no '$' left over from an unexpanded variable,
    // and be an existing folder. Otherwise the trimmed, unexpanded value is returned as skipped.
    bool usable = folder.starts_with("/") && folder.find_first_of(":$") == std::string::npos && isFolder(folder);
    return usable ? PathPrepend::applied(std::move(folder)) : PathPrepend::skipped(value);
}
