#pragma once
// The readiness checks shown before the person switches the local runner on: the tools it needs
// (probed through the injected `run` function), its code, the personal key, a project on GitHub,
// and two things on the Claude web app that only the person can confirm. Each check has a title,
// a pass or fail, a sentence of detail and the fixes on offer. No check throws.
#include "Platform/EnumWords.h"
#include "QuillmarshCore/Git/RunnerTool.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct RunnerCheck {
    enum class Kind { node, claude, github, git, script, code, key, repos, githubConnected, environment };
    enum class Action { getCode, pasteKey, copySetupScript };

    struct Fix {
        enum class Type { link, copy, act };
        Type type = Type::link;
        std::string title;
        std::string address;              // link: the page
        std::string command;              // copy: the text for the clipboard
        Action action = Action::getCode;  // act

        static Fix link(std::string title, std::string address) {
            return {Type::link, std::move(title), std::move(address), {}, {}};
        }
        static Fix copy(std::string title, std::string command) {
            return {Type::copy, std::move(title), {}, std::move(command), {}};
        }
        static Fix act(std::string title, Action action) { return {Type::act, std::move(title), {}, {}, action}; }
        bool operator==(const Fix&) const = default;
    };

    Kind kind = Kind::node;
    bool passed = false;
    std::string title;
    std::string detail;
    std::vector<Fix> fixes;

    std::string id() const;  // the kind's word

    static bool isManual(Kind kind) { return kind == Kind::githubConnected || kind == Kind::environment; }

    bool operator==(const RunnerCheck&) const = default;
};

template <>
struct EnumWords<RunnerCheck::Kind> {
    using Kind = RunnerCheck::Kind;
    static constexpr std::pair<Kind, std::string_view> cases[] = {
        {Kind::node, "node"},
        {Kind::claude, "claude"},
        {Kind::github, "github"},
        {Kind::git, "git"},
        {Kind::script, "script"},
        {Kind::code, "code"},
        {Kind::key, "key"},
        {Kind::repos, "repos"},
        {Kind::githubConnected, "githubConnected"},
        {Kind::environment, "environment"},
    };
};

inline std::string RunnerCheck::id() const { return std::string(rawValue(kind)); }

namespace RunnerChecks {

inline constexpr int minimumNode = 22;
// The Claude web app's domain, as texts name it and as Claude Code reports a login through it.
inline constexpr std::string_view domain = "claude.ai";
inline constexpr std::string_view nodePage = "https://nodejs.org/en/download";
inline constexpr std::string_view claudePage = "https://docs.anthropic.com/en/docs/claude-code/setup";
inline constexpr std::string_view ghPage = "https://cli.github.com";
inline constexpr std::string_view cloudPage = "https://claude.ai/code";

struct Facts {
    std::string source;  // the folder the runner would run
    bool hasCode = false;
    bool ownFolder = false;
    bool hasKey = false;
    std::vector<std::string> repos;
    std::set<std::string> confirmed;
    bool hasSetupScript = false;
    std::vector<std::string> setupScriptProblems;
    bool operator==(const Facts&) const = default;
};

// The ten checks: five probes through `run`, one after another, then the fact-based and manual ones.
std::vector<RunnerCheck> all(const RunnerTool::Runner& run, const Facts& facts);
// `earlier` with the code, key, repos and manual checks made again from `facts`; runs nothing.
std::vector<RunnerCheck> refreshed(const std::vector<RunnerCheck>& earlier, const Facts& facts);
std::vector<RunnerCheck> manual(const Facts& facts);
// Not empty, and every check passed.
bool ready(const std::vector<RunnerCheck>& checks);
// "v22.3.0" gives 22; anything without the leading "v" and digits gives nothing.
std::optional<int> nodeMajor(std::string_view version);

}
