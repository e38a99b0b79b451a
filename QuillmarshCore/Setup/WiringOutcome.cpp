/*
 * Turns the exit status and printed output of a step that ran into an `Outcome`, and afterwards
 * checks good outcomes against the tools' settings read again. `outcome` hides the key in the
 * output and finds the last JSON object in it. It then words success through `doneWords`, or words
 * a failure through `reason`, which tries known phrases in a fixed order before it falls back to
 * the tool's own message. `verify` copies the outcomes and, for each good one whose account has a
 * re-read `State`, lets the marketplace check, the plugin check or `mcpFailure` replace it.
 * `finished` is true only when every planned step has a good outcome.
 */
#include "Platform/Text.h"
#include "Platform/Json.h"
#include "QuillmarshCore/Setup/Wiring.h"

namespace Wiring {
namespace {

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// Yields the string member `key` of a JSON object. A missing json, a non-object or a non-string
// member all give nullopt, so callers can compare the result with a literal directly.
std::optional<std::string> jsonText(const std::optional<Json::Value>& json, const char* key) {
    if (!json || !json->is_object()) return std::nullopt;
    auto found = json->find(key);
    if (found == json->end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// Only an object counts: an array or a bare value that parses is treated like text that doesn't
// parse.
std::optional<Json::Value> objectIn(std::string_view text) {
    auto json = Json::tryParse(text);
    if (json && json->is_object()) return json;
    return std::nullopt;
}

}

// Tries the whole trimmed output first, for a tool that prints one object over many lines.
// Otherwise it scans lines from the end for one that starts with "{" and parses as an object, so a
// summary printed after progress text wins over earlier objects. E.g.
// "Cloning…\n{\"outcome\":\"failed\"}" yields the object on the second line.
std::optional<Json::Value> lastJSONLine(std::string_view text) {
    if (auto whole = objectIn(Text::trimmed(text))) return whole;
    auto lines = Text::nonEmptyPieces(text, "\n");
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        auto trimmed = Text::trimmedSpaces(*line);
        if (trimmed.starts_with("{"))
            if (auto json = objectIn(trimmed)) return json;
    }
    return std::nullopt;
}

// Falls back to the whole text when it has no non-empty line, and caps the result at 300
// characters either way.
std::string firstLine(std::string_view text) {
    auto pieces = Text::nonEmptyPieces(text, "\n");
    return Text::firstCharacters(pieces.empty() ? text : std::string_view(pieces.front()), 300);
}

std::string reason(const Step& step, std::string_view output, const std::optional<Json::Value>& json,
                   std::int32_t status) {
    auto lower = Text::lowercased(output);
    std::string tool(step.target.cli().displayName());
    std::string program(step.target.cli().executable());
    auto notFound = tool + " wasn't found when setup ran. Check the agents step again, then retry.";
    auto download = std::string("git couldn't download the Pennoak plugin from GitHub. It's a public repository, so "
                                "check your network, proxy or "
                                "git settings (git can't ask for a password here), then retry.");
    auto offline = tool + " couldn't reach the internet. Check your connection, then retry.";
    auto failureCode = jsonText(json, "failureCode");

    // The checks run in order and the first match wins. Exit status 127, the shell's code for a
    // command it can't find, is tested before any text, so a missing tool is never reported
    // through a phrase in its output.
    if (status == 127) return notFound;
    // A status of -1 is read as a time-out only when the output also carries the "didn't answer
    // in" phrase. Any other -1 result falls through to the text checks.
    if (status == -1 && contains(lower, "didn't answer in"))
        return tool + " didn't finish in time. Check your connection, then retry.";
    if (contains(lower, "command not found")) return notFound;
    if (contains(lower, "no such file or directory: " + program)) return notFound;
    if (contains(lower, "refused inside a claude code session"))
        return "Claude Code thinks this is one of its own sessions, so it won't take the server's settings. Quit "
               "Quillmarsh, open it from the Dock or Finder (not from a terminal running Claude Code), then retry.";
    // Only the mcp step treats "already exists" this way; for a marketplace or plugin step, that
    // phrase goes on to the later checks.
    if (step.kind == Step::Kind::mcp && contains(lower, "already exists"))
        return "A server called “pennoak” is already set up in this login, so Quillmarsh left it as it is.";
    // Git sign-in failures on a public repository are worded as a download problem, whether the
    // tool reports them through `failureCode` or only in git's own text.
    if (failureCode == "error_permission") return download;
    for (const char* word : {"could not read username", "permission denied (publickey)", "authentication failed"})
        if (contains(lower, word)) return download;
    for (const char* word : {"could not resolve host", "network is unreachable", "timed out", "enotfound"})
        if (contains(lower, word)) return offline;
    if (failureCode == "not_found" || contains(lower, "not found in marketplace"))
        return "The Pennoak plugin wasn't in " + tool +
               "'s copy of the marketplace. Retry: Quillmarsh refreshes the "
               "marketplace first.";
    // When no known phrase matches, the JSON `message` wins, cut to its first line. Next comes the
    // last non-empty output line, trimmed and capped at 300 characters. The exit code is used only
    // when the output is blank.
    if (auto message = jsonText(json, "message"); message && !message->empty()) return firstLine(*message);
    auto lines = Text::nonEmptyPieces(output, "\n");
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        auto trimmed = Text::trimmedSpaces(*line);
        if (!trimmed.empty()) return Text::firstCharacters(trimmed, 300);
    }
    return "It stopped with exit code " + std::to_string(status) + ".";
}

// `already` is true when the raw output contains "already" anywhere (letter case matters) or when
// the JSON has `alreadyAdded: true`. The mcp wording ignores it and depends only on whether the
// step just added the board header.
std::string doneWords(const Step& step, std::string_view output, const std::optional<Json::Value>& json) {
    bool already = contains(output, "already");
    if (json && json->is_object())
        if (auto added = json->find("alreadyAdded"); added != json->end() && added->is_boolean() && added->get<bool>())
            already = true;
    switch (step.kind) {
    case Step::Kind::marketplace:
        return already ? "The marketplace was already added." : "Added the Pennoak marketplace.";
    case Step::Kind::plugin: return already ? "The plugin was already installed." : "Installed the Pennoak plugin.";
    case Step::Kind::mcp:
        return step.updatesBoardHeader ? "Updated Pennoak's MCP server to use each project's board."
                                       : "Connected to Pennoak's MCP server.";
    }
    // Every kind returns above; the empty string gives the function a value on every path.
    return {};
}

Outcome outcome(const Step& step, std::int32_t status, std::string_view given, const std::optional<SetupSecret>& key,
                std::optional<int> commandsRun) {
    // The key is hidden before anything reads the output, so both the failure reason and the kept
    // output hold only the redacted form.
    auto output = key ? key->redact(given) : std::string(given);
    auto json = lastJSONLine(output);
    if (status != 0) {
        // A single add that may meet an existing entry is skipped, not failed, when it says
        // "already exists", and `verify` then checks the entry it found. A replacement has two
        // calls, so it never takes this path.
        if (step.kind == Step::Kind::mcp && step.existingIsFine && step.calls.size() == 1 &&
            contains(Text::lowercased(output), "already exists"))
            return Outcome::skipped("A server called “pennoak” was already there. Quillmarsh checks it below.");
        auto why = reason(step, output, json, status);
        // A `commandsRun` of 2 or more means the remove call of a replacement ran, so the old
        // entry is gone. The reason gains a sentence naming which entry was removed, chosen in
        // this order: board header, then an address without encryption, then a refused key.
        if (step.replaces && commandsRun && *commandsRun >= 2) {
            if (step.updatesBoardHeader)
                why = "Quillmarsh removed the old entry to update it, but couldn't add the new one: " + why +
                      " Retry to add it.";
            else if (step.securesAddress)
                why = "Quillmarsh removed the old entry, which sent your key without encryption, but couldn't add the "
                      "new "
                      "one: " +
                      why + " Retry to add it.";
            else
                why =
                    "Quillmarsh removed the old entry, whose key Pennoak had refused, but couldn't add the new one: " +
                    why + " Retry to add it.";
        }
        return Outcome::failed(why, output);
    }
    // A zero exit can still be a failure when the last JSON object's `outcome` is "failed"; its
    // reason is found the same way as for a non-zero status.
    if (jsonText(json, "outcome") == "failed") return Outcome::failed(reason(step, output, json, status), output);
    return Outcome::done(doneWords(step, output, json));
}

// A step with no recorded outcome counts as unfinished; an empty step list gives true.
bool finished(const Outcomes& outcomes, const std::vector<Step>& steps) {
    for (const auto& step : steps) {
        auto found = outcomes.find(step.id);
        if (found == outcomes.end() || !found->second.isGood()) return false;
    }
    return true;
}

// Returns nullopt when the re-read server agrees with the step, else the outcome that replaces the
// step's own. `wrote` means the step reported done or was a single add allowed to meet an existing
// entry; `added` means it reported done. Without `wrote`, most mismatches are left alone.
std::optional<Outcome> mcpFailure(const Step& step, const Server& state, bool wrote, bool added, const Url& server,
                                  std::optional<bool> keyAccepted) {
    auto cli = step.target.cli();
    std::string tool(cli.displayName());
    switch (state.kind) {
    case Server::Kind::unknown:
        if (wrote)
            return Outcome::failed(
                "Quillmarsh couldn't read " + tool + "'s MCP settings to check the server. Retry to check again.", "");
        return std::nullopt;
    case Server::Kind::absent:
        if (wrote || step.existingIsFine)
            return Outcome::failed("It said it worked, but Pennoak's MCP server still isn't in the settings.", "");
        return std::nullopt;
    // A connector is not an entry the steps manage, so nothing is checked.
    case Server::Kind::connector: return std::nullopt;
    case Server::Kind::entry: break;
    }
    const auto& entry = *state.entry;
    // Another address under the same name blocks only when the step wrote; a step that skipped it
    // keeps its outcome.
    if (!isOurs(entry.url, server)) {
        if (!wrote) return std::nullopt;
        return Outcome::blocked("An MCP server called “pennoak” is already set up, pointing at " +
                                entry.url.value_or("another address") +
                                ". Quillmarsh won't replace it. Rename or remove it (`" +
                                typed(step.target, "mcp remove pennoak") + "`), then retry.");
    }
    if (!entry.enabled) return std::nullopt;
    // An entry that would send the key in the clear is not set up, whatever the tool reported.
    if (wrote && !carriesKeySafely(entry) && entry.auth.kind != Auth::Kind::none)
        return Outcome::failed("Pennoak's MCP server in " + tool +
                                   " would send your key without encryption. Retry: "
                                   "Quillmarsh replaces it with the secure address.",
                               "");
    auto refused =
        Outcome::failed("Pennoak refused the key " + tool + " would send. Retry: Quillmarsh makes a new one.", "");
    // For `AgentCLI::claude` the check rests on the status the tool reports for the entry. A
    // refusal fails. So does a write without a confirmed connection, or a fresh add that still
    // lacks the board header. `keyAccepted` is not consulted here.
    if (cli == AgentCLI::claude) {
        if (entry.rejected) return refused;
        if (wrote && entry.connected != true)
            return Outcome::failed("Quillmarsh couldn't reach Pennoak through the new server to check it. Check your "
                                   "connection, then retry.",
                                   "");
        if (added && lacksBoardHeader(entry, cli, server))
            return Outcome::failed(
                "It said it worked, but the server doesn't pass on each project's board yet. Retry to add it again.",
                "");
        return std::nullopt;
    }
    // Other tools must read the key from `keyVariable`. `keyAccepted` then decides: nullopt after
    // a write fails as unreachable, false fails as refused, and true passes.
    if (entry.auth.kind == Auth::Kind::variable && entry.auth.name == keyVariable) {
        if (!keyAccepted && wrote)
            return Outcome::failed(
                "Quillmarsh couldn't reach Pennoak to check the key. Check your connection, then retry.", "");
        if (keyAccepted == false) return refused;
        return std::nullopt;
    }
    if (wrote)
        return Outcome::failed("It said it worked, but the server doesn't read its key from $PENNOAK_MCP_KEY.", "");
    return std::nullopt;
}

// Works on a copy, so `outcomes` is left unchanged. Steps without a good outcome, or whose account
// has no entry in `after`, keep what they had. The state is found by `AgentAccount::id`, so one
// read serves all three steps of a login.
Outcomes verify(const std::vector<Step>& steps, const Outcomes& outcomes, const std::map<std::string, State>& after,
                const Url& server, std::optional<bool> keyAccepted) {
    auto checked = outcomes;
    for (const auto& step : steps) {
        auto found = checked.find(step.id);
        if (found == checked.end() || !found->second.isGood()) continue;
        auto state = after.find(step.target.account.id());
        if (state == after.end()) continue;
        // A skipped single add with `existingIsFine` counts as a write, because its skip promised
        // a check afterwards.
        bool wrote = step.existingIsFine || found->second.kind == Outcome::Kind::done;
        bool added = found->second.kind == Outcome::Kind::done;
        switch (step.kind) {
        case Step::Kind::marketplace:
            // Only an absent marketplace fails the step; a foreign or unknown read after a good
            // step is left as it is.
            if (wrote && state->second.marketplace.kind == Marketplace::Kind::absent)
                found->second =
                    Outcome::failed("It said it worked, but the Pennoak marketplace still isn't listed.", "");
            break;
        case Step::Kind::plugin: {
            auto kind = state->second.plugin.kind;
            // An unknown plugin read is not held against the step; any other kind but present
            // fails it.
            if (wrote && kind != FirstRun::Plugin::Kind::present && kind != FirstRun::Plugin::Kind::unknown)
                found->second =
                    Outcome::failed("It said it worked, but the Pennoak plugin still isn't installed and on.", "");
            break;
        }
        case Step::Kind::mcp:
            if (auto failure = mcpFailure(step, state->second.server, wrote, added, server, keyAccepted))
                found->second = *failure;
            break;
        }
    }
    return checked;
}

// Empty unless the key is read from the environment; then two notes say which terminals have it.
std::vector<std::string> doneNotes(bool readsVariable) {
    if (!readsVariable) return {};
    return {"Open a new terminal to use Pennoak from Codex: terminals already open don't have the key.",
            "Quillmarsh gives the key to the terminals of a workspace on a Pennoak board. A plain folder with no board "
            "doesn't get it."};
}

}
