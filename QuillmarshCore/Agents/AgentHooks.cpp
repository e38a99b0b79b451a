/*
 * Builds the hook settings that make each agent tool append one event line: per-tool rule tables
 * map a hook name, optionally narrowed by a regex matcher, to an event kind, reason and files
 * flag; command turns a rule into a shell line writing that event to PENNOAK_EVENTS; and hooks,
 * geminiSettings and codexOverride lay those commands out in each tool's own format. hookFile and
 * supports decide from an agent command line whether a per-launch file is used.
 */
#include "QuillmarshCore/Agents/AgentHooks.h"

#include "Platform/Json.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Agents/TerminalCommand.h"

#include <cstdio>

namespace AgentHooks {

namespace {

using Kind = AgentEvent::Kind;
using Reason = AgentEvent::WaitReason;

// Anchored alternation: {"Edit","Write"} gives "^(Edit|Write)$". Names go in unescaped, so they
// are read as regex text.
std::string exactly(const std::vector<std::string>& names) { return "^(" + Text::joined(names, "|") + ")$"; }
// A negative lookahead that matches every name except those listed: "^(?!(Edit|Write)$)" accepts
// "Read" and refuses "Edit". Paired with exactly over the same list, each tool name lands in
// exactly one rule of the hook.
std::string anyBut(const std::vector<std::string>& names) { return "^(?!(" + Text::joined(names, "|") + ")$)"; }

}

const std::vector<Rule>& claudeRules() {
    static const std::vector<Rule> rules = [] {
        const std::string askingKinds = "elicitation_dialog|elicitation_url_dialog|agent_needs_input";
        const std::string endKinds = "logout|prompt_input_exit|other";
        // Under PreToolUse, asking tools give a question wait and all others a heartbeat;
        // PermissionRequest skips asking tools, so asking yields one waiting line, not two. The
        // PostToolUse rules set files only for editing tools, and SessionEnd reports only the
        // listed end kinds.
        return std::vector<Rule>{
            {"SessionStart", std::nullopt, Kind::started, std::nullopt},
            {"UserPromptSubmit", std::nullopt, Kind::heartbeat, std::nullopt},
            {"PreToolUse", anyBut(askingTools), Kind::heartbeat, std::nullopt},
            {"PreToolUse", exactly(askingTools), Kind::waitingOnPerson, Reason::question},
            {"PermissionRequest", anyBut(askingTools), Kind::waitingOnPerson, Reason::permission},
            {"PostToolUse", exactly(editingTools), Kind::heartbeat, std::nullopt, true},
            {"PostToolUse", anyBut(editingTools), Kind::heartbeat, std::nullopt},
            {"PostToolUseFailure", exactly(editingTools), Kind::heartbeat, std::nullopt, true},
            {"PostToolUseFailure", anyBut(editingTools), Kind::heartbeat, std::nullopt},
            {"Notification", "permission_prompt", Kind::waitingOnPerson, Reason::permission},
            {"Notification", "idle_prompt", Kind::waitingOnPerson, Reason::idle},
            {"Notification", askingKinds, Kind::waitingOnPerson, Reason::question},
            {"Stop", std::nullopt, Kind::roundDone, std::nullopt},
            {"StopFailure", std::nullopt, Kind::waitingOnPerson, Reason::error},
            {"SessionEnd", endKinds, Kind::ended, std::nullopt},
        };
    }();
    return rules;
}

const std::vector<Rule>& codexRules() {
    // Without matchers, every PostToolUse is taken as touching files and SessionEnd fires whatever
    // its reason.
    static const std::vector<Rule> rules{
        {"SessionStart", std::nullopt, Kind::started, std::nullopt},
        {"UserPromptSubmit", std::nullopt, Kind::heartbeat, std::nullopt},
        {"PreToolUse", std::nullopt, Kind::heartbeat, std::nullopt},
        {"PermissionRequest", std::nullopt, Kind::waitingOnPerson, Reason::permission},
        {"PostToolUse", std::nullopt, Kind::heartbeat, std::nullopt, true},
        {"Stop", std::nullopt, Kind::roundDone, std::nullopt},
        {"SessionEnd", std::nullopt, Kind::ended, std::nullopt},
    };
    return rules;
}

const std::vector<Rule>& geminiRules() {
    // Every Notification is read as a permission wait; the four SessionEnd rules become four
    // separate groups under one hook.
    static const std::vector<Rule> rules{
        {"SessionStart", std::nullopt, Kind::started, std::nullopt},
        {"BeforeAgent", std::nullopt, Kind::heartbeat, std::nullopt},
        {"BeforeTool", std::nullopt, Kind::heartbeat, std::nullopt},
        {"Notification", std::nullopt, Kind::waitingOnPerson, Reason::permission},
        {"AfterTool", exactly(geminiEditingTools), Kind::heartbeat, std::nullopt, true},
        {"AfterTool", anyBut(geminiEditingTools), Kind::heartbeat, std::nullopt},
        {"AfterAgent", std::nullopt, Kind::roundDone, std::nullopt},
        {"SessionEnd", "exit", Kind::ended, std::nullopt},
        {"SessionEnd", "logout", Kind::ended, std::nullopt},
        {"SessionEnd", "prompt_input_exit", Kind::ended, std::nullopt},
        {"SessionEnd", "other", Kind::ended, std::nullopt},
    };
    return rules;
}

const std::vector<Rule>& rules(AgentCLI cli) {
    switch (cli) {
    case AgentCLI::claude: return claudeRules();
    case AgentCLI::codex: return codexRules();
    case AgentCLI::gemini: return geminiRules();
    }
    return claudeRules();
}

std::string command(const Rule& rule) {
    // The line is a printf format inside single quotes, so hook names and enum words must hold no
    // single quote or percent sign; %s takes the seconds from date +%s and the escaped \n becomes
    // the line feed. For Stop it writes
    // {"v":1,"event":"round_done","hook":"Stop","at":1767225600}.
    std::string line = "{\"v\":1,\"event\":\"" + std::string(rawValue(rule.event)) + "\"";
    if (rule.reason) line += ",\"reason\":\"" + std::string(rawValue(*rule.reason)) + "\"";
    if (rule.files) line += ",\"files\":true";
    line += ",\"hook\":\"" + rule.hook + "\",\"at\":%s}\\n";
    // cat drains the input the hook is given, the redirection hides errors and exit 0 means a
    // failed write never shows as a failed hook; without PENNOAK_EVENTS nothing is written.
    return "if [ -n \"$PENNOAK_EVENTS\" ]; then { cat >/dev/null; printf '" + line +
           "' \"$(date +%s)\" >>\"$PENNOAK_EVENTS\"; } 2>/dev/null; fi; exit 0";
}

namespace {

// Hook name to matcher groups, each group one command built by `entry`.
template <class Entry>
Json::Value groupsOf(const std::vector<Rule>& rules, Entry entry) {
    Json::Value map = Json::Value::object();
    for (const auto& rule : rules) {
        // Each rule is its own group holding one command, appended under its hook in rule order,
        // so Claude Code's PostToolUse gets two groups.
        Json::Value group = {{"hooks", Json::Value::array({entry(rule)})}};
        if (rule.matcher) group["matcher"] = *rule.matcher;
        map[rule.hook].push_back(std::move(group));
    }
    return map;
}

}

Json::Value hooks() {
    return groupsOf(claudeRules(), [](const Rule& rule) {
        return Json::Value{{"type", "command"}, {"command", command(rule)}, {"timeout", 5}};
    });
}

std::string settings() { return Json::pretty(Json::Value{{"hooks", hooks()}}); }

std::string geminiSettings() {
    auto map = groupsOf(geminiRules(), [](const Rule& rule) {
        return Json::Value{
            {"type", "command"}, {"name", geminiHookName}, {"command", command(rule)}, {"timeout", 5000}};
    });
    return Json::pretty(Json::Value{{"hooks", map}});
}

std::string codexOverride() {
    // std::map sorts hook names, so order keeps each hook's first appearance and the output
    // follows rule order, as in hooks={SessionStart=[{hooks=[{type="command",command="/bin/sh -c
    // ...",timeout=5}]}],...}.
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::string>> entries;
    for (const auto& rule : codexRules()) {
        if (!entries.contains(rule.hook)) order.push_back(rule.hook);
        std::string entry = "{";
        if (rule.matcher) entry += "matcher=" + tomlString(*rule.matcher) + ",";
        // Codex runs the command itself, so it goes through /bin/sh as one quoted word.
        entry +=
            "hooks=[{type=\"command\",command=" + tomlString("/bin/sh -c " + TerminalCommand::quote(command(rule))) +
            ",timeout=" + (rule.hook == "SessionEnd" ? "3" : "5") + "}]}";
        entries[rule.hook].push_back(std::move(entry));
    }
    std::vector<std::string> parts;
    for (const auto& hook : order) parts.push_back(hook + "=[" + Text::joined(entries[hook], ",") + "]");
    return "hooks={" + Text::joined(parts, ",") + "}";
}

std::string settings(AgentCLI cli) {
    switch (cli) {
    case AgentCLI::claude: return settings();
    case AgentCLI::codex: return codexOverride();
    case AgentCLI::gemini: return geminiSettings();
    }
    return settings();
}

// Only the file name counts, never the folder; a name matching neither Codex's nor Gemini CLI's
// hook file gets Claude Code's JSON.
std::string settingsForFile(const std::filesystem::path& file) {
    auto name = file.filename().string();
    if (name == AgentCLI(AgentCLI::codex).hookFileName()) return codexOverride();
    if (name == AgentCLI(AgentCLI::gemini).hookFileName()) return geminiSettings();
    return settings();
}

std::string tomlString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {  // every character that needs escaping is ASCII, so bytes will do
        auto byte = static_cast<unsigned char>(c);
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
            out += escaped;
        } else
            out += c;
    }
    return out + "\"";
}

bool supports(std::string_view agent) {
    // Gemini CLI gives false although it is a known tool, since it takes no per-launch hook
    // settings.
    auto cli = AgentCLI::program(agent);
    return cli && (*cli == AgentCLI::claude || *cli == AgentCLI::codex);
}

std::optional<std::filesystem::path> hookFile(std::string_view agent, const std::filesystem::path& folder,
                                              std::map<std::string, std::string>& environment) {
    auto cli = AgentCLI::program(agent);
    // Removing the variable keeps an earlier launch's path out of a reused environment map; only a
    // path is chosen here, and nothing is written to disk.
    if (!cli || !supports(agent)) {
        environment.erase(std::string(settingsVariable));
        return std::nullopt;
    }
    auto file = folder / std::string(cli->hookFileName());
    environment[std::string(settingsVariable)] = file.string();
    return file;
}

}
