/*
 * Turns a launch's harness facts and a consent's choices into Facts, and derives from them where
 * the build's output goes, which branches the push guard refuses, and whether the build pushes, is
 * handed the GitHub login or opens a pull request. The output folder uses the harness's configured
 * pattern with "<log>" filled in. It falls back to a folder under .pennoak/out/ named by the
 * cleaned-up reference when the reference is not a log's or the filled-in path is not plain and
 * relative.
 */
#include "QuillmarshCore/Unattended/UnattendedFacts.h"

#include "Platform/Text.h"
#include "QuillmarshCore/Gates/GateScript.h"

#include <algorithm>

namespace Unattended {

namespace {

// The reference as one path piece: a "/" or "\" would make folders of it (or climb out of
// .pennoak/out with ".."), so they, control characters and broken bytes become "_", and so does a
// reference that is only "." or "..".
std::string safePiece(std::string_view ref) {
    std::string piece;
    Text::forEachScalar(ref, [&](std::size_t start, std::size_t end, std::int32_t scalar) {
        std::string_view bytes = ref.substr(start, end - start);
        // A negative scalar marks bytes that do not decode, and each such sequence becomes one
        // "_". Example: "a/../b" becomes "a_.._b", so there is no folder and no climb.
        if (scalar < 0 || bytes == "/" || bytes == "\\" || Text::hasControlCharacters(bytes))
            piece += '_';
        else
            piece += bytes;
        return true;
    });
    // Only a piece that is exactly "." or ".." is replaced, because "x.." or "a_.." names no
    // folder step.
    if (piece == "." || piece == "..") return "_";
    return piece;
}

bool isPlainRelative(const std::string& path) {
    // A leading "/" would make the path absolute, "~" could expand to a home folder, and "-" could
    // read as an option.
    if (path.empty() || path.front() == '/' || path.front() == '~' || path.front() == '-') return false;
    auto allowed = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-' || c == '/';
    };
    // Only letters, digits, ".", "_", "-" and "/" are allowed, so spaces, quotes, backslashes and
    // non-ASCII bytes are all refused.
    if (!std::ranges::all_of(path, allowed)) return false;
    for (std::size_t start = 0;;) {
        auto slash = path.find('/', start);
        // When no slash is left, slash is npos and `slash - start` is huge, so substr takes the
        // rest of the path as the last piece.
        std::string_view piece = std::string_view(path).substr(start, slash - start);
        // Every piece is checked, so "out/../x" and "a/.git/b" both fail.
        if (piece == ".." || piece == ".git") return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

std::string replacedAll(std::string text, std::string_view what, std::string_view with) {
    // The search resumes after the inserted text, so a replacement that contains `what` is not
    // expanded again. Example: "<log>/<log>" with "L1" gives "L1/L1".
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

}

std::string outputFolder(const std::optional<std::string>& configured, std::string_view ref) {
    std::string fallback = ".pennoak/out/" + safePiece(ref);
    // The raw reference, not safePiece's form, fills the pattern, so the isPlainRelative check
    // below is what keeps the result inside the worktree.
    if (!configured || !GateScript::isRef(ref)) return fallback;
    std::string candidate = replacedAll(*configured, "<log>", ref);
    return isPlainRelative(candidate) ? candidate : fallback;
}

std::vector<std::string> protectedList(const std::optional<std::string>& base) {
    std::vector<std::string> list = protectedBranches;
    // The base is appended last, and only when it is valid and not already listed, so the list
    // never holds duplicates.
    if (base && Harness::isBranchName(*base) && std::ranges::find(list, *base) == list.end()) list.push_back(*base);
    return list;
}

Facts Facts::make(const Launch::HarnessBrief& brief, const std::optional<Harness>& harness, std::string_view ref,
                  bool publishes, Remote remote, bool localSettings, bool localServers, Access access) {
    return Facts{
        .branch = brief.branch,
        .base = brief.base,
        .baseBranch = brief.baseBranch,
        .port = brief.port,
        .output = outputFolder(harness ? harness->outputDir : std::nullopt, ref),
        .publishes = publishes,
        .remote = std::move(remote),
        .setupRuns = brief.setupRuns,
        .skippedPath = brief.skippedPath,
        .branchBreaksPattern = brief.branchBreaksPattern,
        .localSettings = localSettings,
        .localServers = localServers,
        .access = access,
    };
}

std::vector<std::string> Facts::protectedList() const { return Unattended::protectedList(baseBranch); }

bool Facts::canPublish() const {
    if (!publishes) return false;
    // With full access any configured remote counts, whether or not it can be reached. In the
    // sandbox the remote must be reachable.
    return access == Access::full ? remote.kind != Remote::Kind::none : remote.reachable();
}

bool Facts::usesGitHub() const {
    // Only the sandboxed session needs the login passed in, since full access inherits the whole
    // environment.
    return publishes && access == Access::sandboxed && remote.kind == Remote::Kind::github;
}

// Does not depend on the access mode or on whether the remote can be reached.
bool Facts::opensPullRequest() const { return publishes && remote.kind == Remote::Kind::github; }

}
