/*
 * Turns each login's read `State` into three `Step`s (marketplace, plugin and MCP server), each
 * with the calls to run or a sentence saying why it is skipped or blocked. The single-target
 * `plan` settles the key form and builds a `Planner` over borrowed references, which makes the
 * steps in order; the plugin step reads the marketplace step's id and disposition. The many-target
 * `plan` joins the per-login plans and feeds each one the form its entry was last written in.
 * `carriedForms` records those forms after a run. The remaining helpers word commands the way a
 * person would type them.
 */
#include "Platform/Text.h"
#include "QuillmarshCore/Agents/TerminalCommand.h"
#include "QuillmarshCore/Setup/Wiring.h"

namespace Wiring {
namespace {

// Shown in place of the data a keyed call reads on standard input, so a displayed command never
// holds the key.
constexpr std::string_view keyedDisplay = "(the server's settings, with your key) | ";

// Escapes only backslash and double quote, which is enough to splice the address into the JSON
// string of the inline form.
std::string quoteCharacters(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else
            out += c;
    }
    return out;
}

// Holds references, so it must not outlive the target, state and URLs given to `plan`; each method
// builds one step from them without changing anything.
struct Planner {
    const Target& target;
    const State& state;
    const Url& server;
    const Url& mcpURL;
    KeyStorage storage;  // the form of a new entry, decided already

    AgentCLI cli() const { return target.cli(); }
    bool isClaude() const { return cli() == AgentCLI::claude; }
    std::string tool() const { return std::string(cli().displayName()); }
    std::string name() const { return label(target); }
    // Step ids join the executable name and the account's slug with "-". E.g. executable "claude"
    // and slug "default" give "claude-default", so that login's steps are
    // "claude-default-marketplace", "claude-default-plugin" and "claude-default-mcp".
    std::string base() const { return std::string(cli().executable()) + "-" + slug(target.account); }
    std::string quoted(std::string_view arguments) const { return "`" + typed(target, arguments) + "`"; }

    Call call(std::vector<std::string> arguments, std::optional<Call::Keyed> keyed = std::nullopt) const {
        // Every call runs with the account's environment and unsets the account's own variables
        // plus every one of `sessionVariables`, so no setup command inherits a session's marks.
        auto unset = target.account.unsetVariables();
        for (auto variable : sessionVariables) unset.emplace_back(variable);
        return {target.program(), std::move(arguments), target.account.environment(), std::move(unset),
                std::move(keyed)};
    }

    Call addMarketplace() const {
        if (isClaude())
            return call({"plugin", "marketplace", "add", std::string(marketplaceSource), "--scope", "user", "--json"});
        return call({"plugin", "marketplace", "add", std::string(marketplaceSource), "--json"});
    }
    Call installPlugin() const {
        if (isClaude()) return call({"plugin", "install", std::string(pluginID), "--scope", "user", "--json"});
        return call({"plugin", "add", std::string(pluginID), "--json"});
    }
    std::vector<Call> updatePlugin() const {
        if (isClaude())
            return {call({"plugin", "marketplace", "update", std::string(marketplaceName)}),
                    call({"plugin", "update", std::string(pluginID), "--scope", "user", "--json"})};
        // The marketplace is refreshed before the plugin update, so the update sees the newest
        // version. For codex the second call is the same call as a fresh install.
        return {call({"plugin", "marketplace", "upgrade", std::string(marketplaceName)}), installPlugin()};
    }
    Call enablePlugin() const {
        if (isClaude()) return call({"plugin", "enable", std::string(pluginID), "--scope", "user", "--json"});
        // For codex a disabled plugin gets the install call as well.
        return installPlugin();
    }
    // Non-claude tools always get the environment form, whatever `form` says. Claude's inline form
    // sends the server's JSON on standard input with the key placed between `prefix` and `suffix`,
    // so it never appears among the arguments. Claude's environment form names the variable in a
    // header instead.
    Call add(KeyStorage form) const {
        const auto address = mcpURL.text;
        if (!isClaude())
            return call({"mcp", "add", std::string(serverName), "--url", address, "--bearer-token-env-var",
                         std::string(keyVariable)});
        if (form == KeyStorage::inlined)
            return call({"mcp", "add-json", "--scope", "user", std::string(serverName), "-"},
                        Call::Keyed{R"({"type":"http","url":")" + quoteCharacters(address) +
                                        R"(","headers":{"Authorization":"Bearer )",
                                    R"(","X-Pennoak-Board":"${PENNOAK_BOARD:-}"}})"});
        return call({"mcp", "add", "--transport", "http", "--scope", "user", std::string(serverName), address,
                     "--header", "Authorization: Bearer ${PENNOAK_MCP_KEY}", "--header",
                     "X-Pennoak-Board: ${PENNOAK_BOARD:-}"});
    }
    Call remove() const { return call({"mcp", "remove", std::string(serverName), "--scope", "user"}); }

    Step step(Step::Kind kind, std::string suffix, std::string title) const {
        Step step;
        step.id = base() + suffix;
        step.kind = kind;
        step.title = std::move(title);
        step.target = target;
        return step;
    }

    Step marketplace() const {
        auto made = step(Step::Kind::marketplace, "-marketplace", "Add the Pennoak plugin marketplace to " + name());
        auto run = [&] {
            made.disposition = Step::Disposition::run();
            made.calls = {addMarketplace()};
        };
        // A marketplace of ours or an installed plugin is skipped before anything else, so a
        // foreign or unreadable marketplace never blocks a login that already has the plugin.
        switch (state.marketplace.kind) {
        case Marketplace::Kind::ours:
            made.disposition = Step::Disposition::skip("The Pennoak marketplace is already added.");
            return made;
        default: break;
        }
        if (state.plugin.kind == FirstRun::Plugin::Kind::present) {
            made.disposition = Step::Disposition::skip("The Pennoak plugin is already installed.");
            return made;
        }
        switch (state.marketplace.kind) {
        case Marketplace::Kind::absent: run(); break;
        case Marketplace::Kind::foreign:
            made.disposition = Step::Disposition::blocked(
                "A plugin marketplace called “pennoak” is already added in " + name() + ", from " +
                state.marketplace.source + ". Quillmarsh won't replace it. Remove it (" +
                quoted("plugin marketplace remove pennoak") + "), then retry.");
            break;
        // When the marketplaces can't be read, claude still adds one, but other tools block, since
        // their add would replace a same-named marketplace without asking.
        case Marketplace::Kind::unknown:
            if (isClaude()) {
                run();
            } else {
                made.disposition = Step::Disposition::blocked(
                    "Quillmarsh couldn't read " + name() + "'s plugin marketplaces, so it hasn't added one: " + tool() +
                    " would replace another marketplace called “pennoak” without asking. Check again, then retry.");
            }
            break;
        // Handled by the first switch; listed here so the switch covers every kind.
        case Marketplace::Kind::ours: break;
        }
        return made;
    }

    Step plugin(const Step& marketplaceStep) const {
        auto made = step(Step::Kind::plugin, "-plugin", "Install the Pennoak plugin in " + name());
        made.after = {marketplaceStep.id};
        const auto& plugin = state.plugin;
        // An installed plugin is skipped even when its marketplace step is blocked. This wording
        // relies on a present plugin carrying a `version`.
        if (plugin.kind == FirstRun::Plugin::Kind::present) {
            made.disposition =
                Step::Disposition::skip("Pennoak plugin " + plugin.version->description() + " is installed.");
            return made;
        }
        // Only a blocked marketplace blocks this step; a skipped one lets it run.
        if (marketplaceStep.disposition.kind == Step::Disposition::Kind::blocked) {
            made.disposition = Step::Disposition::blocked("Waits on the marketplace above.");
            return made;
        }
        made.disposition = Step::Disposition::run();
        // An outdated plugin gets the refresh and update pair, and a disabled one gets an enable.
        // Any other kind, unknown included, gets a fresh install.
        switch (plugin.kind) {
        case FirstRun::Plugin::Kind::outdated: made.calls = updatePlugin(); break;
        case FirstRun::Plugin::Kind::disabled: made.calls = {enablePlugin()}; break;
        default: made.calls = {installPlugin()}; break;
        }
        return made;
    }

    Step mcp() const {
        auto made = step(Step::Kind::mcp, "-mcp", "Connect " + name() + " to Pennoak's MCP server");
        auto skip = [&](std::string text) { made.disposition = Step::Disposition::skip(std::move(text)); };
        auto block = [&](std::string text) { made.disposition = Step::Disposition::blocked(std::move(text)); };
        // `addIn` is one add. `replaceIn` is a remove then an add, which `outcome` relies on when
        // it counts commands run to tell that the old entry is gone. `update` is a replacement
        // made only to add the board header, and it retitles the step.
        auto addIn = [&](KeyStorage form) {
            made.disposition = Step::Disposition::run();
            made.calls = {add(form)};
            made.addsIn = form;
        };
        auto replaceIn = [&](KeyStorage form) {
            made.disposition = Step::Disposition::run();
            made.calls = {remove(), add(form)};
            made.addsIn = form;
            made.replaces = true;
        };
        auto update = [&](KeyStorage form) {
            replaceIn(form);
            made.updatesBoardHeader = true;
            made.title = updateTitle(name());
        };
        auto removal = quoted("mcp remove pennoak");

        switch (state.server.kind) {
        // With unreadable settings, claude adds anyway and treats "already exists" as found; other
        // tools block rather than change what they can't see.
        case Server::Kind::unknown:
            if (isClaude()) {
                addIn(storage);
                made.existingIsFine = true;
            } else {
                block("Quillmarsh couldn't read " + name() +
                      "'s MCP settings, so it hasn't changed them. Check again, then retry.");
            }
            return made;
        // `storage` may be the carried form that `plan` chose for an entry found absent.
        case Server::Kind::absent: addIn(storage); return made;
        case Server::Kind::connector:
            skip("Claude Code already reaches your Pennoak boards through Pennoak's connector in the Claude app, so "
                 "Quillmarsh leaves it as it is.");
            return made;
        case Server::Kind::entry: break;
        }

        const auto& entry = *state.server.entry;
        const auto& auth = entry.auth;
        // From here an entry exists. One whose address is not this server's blocks, whatever its
        // key.
        if (!isOurs(entry.url, server)) {
            block("An MCP server called “pennoak” in " + name() + " already points at " +
                  entry.url.value_or("another address") + ". Quillmarsh won't replace it. Rename or remove it (" +
                  removal + "), then retry.");
            return made;
        }
        if (!entry.enabled) {
            skip("Pennoak's MCP server is switched off in " + name() +
                 ". Quillmarsh leaves your setup as it is. Switch it "
                 "back on in " +
                 tool() + "'s settings to use Pennoak there.");
            return made;
        }
        // The service's own entry that would send the key in the clear is never left as set up: it
        // is written anew at the https address, in the form it had.
        if (!carriesKeySafely(entry) && entry.scope == "user" && auth.kind != Auth::Kind::none) {
            // Only an inline claude entry keeps the inline form; every other entry is rewritten in
            // the environment form.
            auto form = auth.kind == Auth::Kind::inlined && isClaude() ? KeyStorage::inlined : KeyStorage::environment;
            if (isClaude()) {
                replaceIn(form);
                made.securesAddress = true;
            } else {
                addIn(KeyStorage::environment);  // Codex replaces an entry of the same name itself
            }
            return made;
        }
        // An entry at a scope other than "user" is not removed. A user-scope add runs instead, and
        // an "already exists" answer counts as found.
        if (entry.scope != "user") {
            addIn(storage);
            made.existingIsFine = true;
            return made;
        }
        bool lacks = lacksBoardHeader(entry, cli(), server);
        switch (auth.kind) {
        // A key this planner neither reads nor supplies is never touched: a refusal blocks, and
        // otherwise the step is skipped.
        case Auth::Kind::unknown:
        case Auth::Kind::helper:
            if (entry.rejected)
                block("Pennoak refused the key " + name() +
                      "'s MCP server sends. Quillmarsh leaves your setup as it is. "
                      "Fix it, or remove the server (" +
                      removal + ") and retry.");
            else
                skip("Pennoak's MCP server is already set up in " + name() + ".");
            return made;
        case Auth::Kind::none:
            if (entry.connected == true) {
                skip("Pennoak's MCP server is set up in " + name() + " and signed in without a key.");
            } else {
                auto how = isClaude() ? std::string("sign it in with /mcp in Claude Code")
                                      : "sign it in (" + quoted("mcp login pennoak") + ")";
                block("Pennoak's MCP server in " + name() +
                      " has no key. Quillmarsh leaves your setup as it is. Either " + how + ", or remove it (" +
                      removal + ") and retry so Quillmarsh adds one with a key.");
            }
            return made;
        // Other tools can't be rewritten inline, so a refusal blocks. Claude replaces a refused
        // key with a new inline one. An entry that lacks nothing, or whose connection is known to
        // fail, is left alone. Only a key known to be the kept one is re-added with the header;
        // any other key is left, with a note on how to redo it.
        case Auth::Kind::inlined:
            if (entry.rejected && !isClaude()) {
                block("Pennoak refused the key written in " + name() +
                      "'s settings. Quillmarsh leaves your setup as it "
                      "is. Remove the server (" +
                      removal + "), then retry.");
            } else if (entry.rejected) {
                replaceIn(KeyStorage::inlined);
            } else if (!lacks || entry.connected == false) {
                skip("Pennoak's MCP server is already set up in " + name() + ".");
            } else if (entry.holdsKey == true) {
                update(KeyStorage::inlined);
            } else {
                skip(otherKeyWords(target));
                made.note = otherKeyWords(target);
            }
            return made;
        case Auth::Kind::variable:
            // A refusal of `keyVariable` blocks until a new key is made, and a refusal of another
            // variable leaves the fix to the person. A missing header is added unless the
            // connection is known to fail; otherwise the step is skipped.
            if (entry.rejected && auth.name == keyVariable) {
                block("Pennoak refused the key Quillmarsh gives $" + auth.name +
                      ". Retry: Quillmarsh makes a new one.");
            } else if (entry.rejected) {
                block("Pennoak's MCP server in " + name() + " reads its key from $" + auth.name +
                      ", and Pennoak refused it. Quillmarsh leaves your setup as it is. Update $" + auth.name +
                      ", or remove the server (" + removal + ") and retry.");
            } else if (lacks && entry.connected != false) {
                update(KeyStorage::environment);
            } else {
                skip("Pennoak's MCP server is already set up in " + name() + ", reading its key from $" + auth.name +
                     ".");
            }
            return made;
        }
        // Every auth kind returns above; this keeps a value on every path.
        return made;
    }
};

}

// Shows the executable name instead of a full path when `AgentCLI::named` recognises the program.
// A keyed call gets `keyedDisplay` as its prefix, never the key itself.
std::string Call::display() const {
    std::string first = program;
    if (auto tool = AgentCLI::named(program)) first = std::string(tool->executable());
    std::string out = TerminalCommand::quote(first);
    for (const auto& argument : arguments) out += " " + TerminalCommand::quote(argument);
    return stdin ? std::string(keyedDisplay) + out : out;
}

// An account without a folder gives "default", and one with a folder but no name gives "login".
// Otherwise ASCII letters are lowercased, digits kept, and every other character, multi-byte ones
// included, becomes "-". E.g. "Work Ünit" gives "work--nit".
std::string slug(const AgentAccount& account) {
    if (!account.configDir) return "default";
    if (account.name.empty()) return "login";
    std::string out;
    for (auto character : Text::characters(account.name)) {
        char c = character.size() == 1 ? character.front() : '\0';
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += c;
        else if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
        else
            out += '-';
    }
    return out;
}

std::string label(const Target& target) {
    std::string tool(target.cli().displayName());
    if (!target.account.configDir) return tool;
    return tool + " (" + target.account.name + ")";
}

// Puts the account's environment first as NAME=value pairs with quoted values, so the shown
// command acts on the same login.
std::string typed(const Target& target, std::string_view arguments) {
    std::string out;
    for (const auto& [name, value] : target.account.environment())
        out += name + "=" + TerminalCommand::quote(value) + " ";
    return out + std::string(target.cli().executable()) + " " + std::string(arguments);
}

// Used both as a skip sentence and as a step note, so it names the exact removal command with its
// "-s user" scope.
std::string otherKeyWords(const Target& target) {
    return label(target) +
           " uses a different key from the one Quillmarsh keeps for this team, so Quillmarsh left its "
           "Pennoak connection as it is. To have it use each project's board, remove it (`" +
           typed(target, "mcp remove pennoak -s user") + "`), then choose Connect Claude Code again.";
}

std::string updateTitle(std::string_view label) {
    return "Update the Pennoak server in " + std::string(label) + " to use each project's board";
}

// Any tool other than claude and codex gets no steps. The asked form defaults to the tool's
// preferred one, and a carried form overrides it only when no entry exists, so a removed entry
// comes back as it was last written. `effective` then maps the form to one the tool supports.
std::vector<Step> plan(const Target& target, const State& state, const Url& server, const Url& mcpURL,
                       const std::optional<KeyStorage>& storage, const std::optional<KeyStorage>& addAgainIn) {
    auto cli = target.cli();
    if (cli != AgentCLI::claude && cli != AgentCLI::codex) return {};
    auto asked = storage.value_or(preferredStorage(cli));
    if (state.server.kind == Server::Kind::absent && addAgainIn) asked = *addAgainIn;
    Planner planner{target, state, server, mcpURL, effective(asked, cli)};
    auto marketplace = planner.marketplace();
    // Built after the marketplace step because it reads that step's id and disposition.
    auto plugin = planner.plugin(marketplace);
    return {marketplace, plugin, planner.mcp()};
}

// Steps keep target order, three for each supported target; each target's carried form is looked
// up by `AgentAccount::id`.
std::vector<Step> plan(const std::vector<std::pair<Target, State>>& pairs, const Url& server, const Url& mcpURL,
                       const std::optional<KeyStorage>& storage, const CarriedForms& forms) {
    std::vector<Step> steps;
    for (const auto& [target, state] : pairs) {
        std::optional<KeyStorage> carried;
        if (auto found = forms.find(target.account.id()); found != forms.end()) carried = found->second;
        auto more = plan(target, state, server, mcpURL, storage, carried);
        steps.insert(steps.end(), more.begin(), more.end());
    }
    return steps;
}

// Starts from `previous` and drops the form of every account whose entry existed before the run.
// It then records the form of each board-header update, or drops it when that step has no
// `addsIn`. A form therefore survives only for an account whose entry was absent or just updated.
CarriedForms carriedForms(const std::vector<Step>& steps, const std::vector<std::pair<Target, State>>& before,
                          const CarriedForms& previous) {
    auto forms = previous;
    for (const auto& [target, state] : before)
        if (state.server.kind == Server::Kind::entry) forms.erase(target.account.id());
    for (const auto& step : steps) {
        if (step.kind != Step::Kind::mcp || !step.updatesBoardHeader) continue;
        if (step.addsIn)
            forms[step.target.account.id()] = *step.addsIn;
        else
            forms.erase(step.target.account.id());
    }
    return forms;
}

// True only when a step that will run has a call reading standard input (claude's inline form);
// skipped and blocked steps never ask for the key.
bool needsKey(const std::vector<Step>& steps) {
    for (const auto& step : steps) {
        if (step.disposition.kind != Step::Disposition::Kind::run) continue;
        for (const auto& call : step.calls)
            if (call.stdin) return true;
    }
    return false;
}

}
