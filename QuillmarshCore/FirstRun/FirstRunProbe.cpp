/*
 * Implements the sign-in probes as pure readers plus one command builder. `command` builds an env
 * invocation that either points the tool's configuration variable at the sign-in's folder or
 * unsets it. `authStatus` and `codexLoginStatus` read a finished run's output, JSON for Claude
 * Code and plain lines for Codex. `geminiSignIn` checks Gemini's files in a fixed order:
 * credentials, then the selected type in settings, then the shell key. Missing output or input
 * that doesn't parse gives absent fields, never an exception, so callers treat absence as unknown.
 */
#include "QuillmarshCore/FirstRun/FirstRunProbe.h"

#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/Json5.h"
#include "Platform/LenientFields.h"
#include "Platform/Text.h"

#include <algorithm>
#include <filesystem>

namespace FirstRunProbe {
namespace {

// Only `text` is lowercased, so `word` must already be lower case, as "api key" and "access token"
// are.
bool containsCaseless(const std::string& text, std::string_view word) {
    return Text::lowercased(text).find(word) != std::string::npos;
}

}

Command command(const AgentAccount& account, const std::vector<std::string>& arguments,
                const std::optional<std::string>& program) {
    std::string variable(account.cli.configVariable());
    Command line{"env", {}};
    auto environment = account.environment();
    // A sign-in with its own folder passes it through env; otherwise "-u" unsets the variable so a
    // value inherited from this process can't redirect the default sign-in.
    if (auto folder = environment.find(variable); folder != environment.end()) {
        line.arguments.push_back(variable + "=" + folder->second);
    } else {
        // Assignment replaces the still-empty list, so a default sign-in gives "env -u VAR tool
        // args...".
        line.arguments = {"-u", variable};
    }
    // `program` overrides the tool's executable name when given.
    line.arguments.push_back(program.value_or(std::string(account.cli.executable())));
    line.arguments.insert(line.arguments.end(), arguments.begin(), arguments.end());
    return line;
}

AuthStatus authStatus(const std::optional<GitHubCLI::Output>& output) {
    if (!output) return {};
    auto json = Json::tryParse(output->stdout);
    if (!json || !json->is_object()) return {};
    auto loggedIn = JsonFields::find(*json, "loggedIn");
    if (!loggedIn || !loggedIn->is_boolean()) return {};
    AuthStatus status{loggedIn->get<bool>(), JsonFields::text(*json, "authMethod"), JsonFields::text(*json, "email"),
                      JsonFields::text(*json, "subscriptionType")};
    // An empty "subscriptionType" counts as no plan, and a signed-out status never carries one.
    if (status.plan && status.plan->empty()) status.plan.reset();
    if (!*status.loggedIn) status.plan.reset();
    return status;
}

LoginStatus codexLoginStatus(const std::optional<GitHubCLI::Output>& output) {
    if (!output) return {};
    // Stdout and stderr are searched together; the first line starting "Not logged in" or "Logged
    // in" decides, and all other lines are skipped.
    for (auto& piece : Text::nonEmptyPieces(output->stdout + "\n" + output->stderr, "\n")) {
        auto line = Text::trimmed(piece);
        if (line.starts_with("Not logged in")) return {false, std::nullopt};
        if (!line.starts_with("Logged in")) continue;
        // The method is looked for only before the first " - "; "ChatGPT" is matched
        // case-sensitively, the other two caselessly.
        auto head = line.substr(0, line.find(" - "));
        std::optional<std::string> method;
        if (head.find("ChatGPT") != std::string::npos)
            method = "chatgpt";
        else if (containsCaseless(head, "api key"))
            method = "apiKey";
        else if (containsCaseless(head, "access token"))
            method = "accessToken";
        // A nonzero exit leaves the sign-in unknown but still reports the method found.
        return {output->status == 0 ? std::optional<bool>(true) : std::nullopt, method};
    }
    // No recognised line leaves both fields absent.
    return {};
}

std::string geminiFolder(const AgentAccount& account, const std::string& home) {
    auto base = account.configDir.value_or(home);
    while (base.size() > 1 && base.ends_with('/')) base.pop_back();
    return base + "/.gemini";
}

std::optional<std::string> geminiSelectedType(const std::optional<std::string>& bytes) {
    if (!bytes) return std::nullopt;
    auto json = Json5::parse(*bytes);
    if (!json || !json->is_object()) return std::nullopt;
    auto security = JsonFields::find(*json, "security");
    auto auth = security ? JsonFields::find(*security, "auth") : nullptr;
    return auth ? JsonFields::text(*auth, "selectedType") : std::nullopt;
}

SignIn geminiSignIn(const AgentAccount& account, const std::string& home, bool shellKey) {
    auto folder = geminiFolder(account, home);
    std::error_code error;
    // The presence of the credentials file alone counts as signed in; with the error_code
    // overload, a failed check counts as absent instead of throwing.
    if (std::filesystem::exists(folder + "/oauth_creds.json", error)) return {true, "oauth-personal"};
    std::optional<std::string> settings;
    if (auto bytes = Files::read(folder + "/settings.json", 16 * Files::MiB)) settings = std::move(*bytes);
    auto type = geminiSelectedType(settings);
    // A selected type outside `geminiSignedInTypes` falls through to the shell-key check.
    if (type && std::ranges::find(geminiSignedInTypes, *type) != geminiSignedInTypes.end()) return {true, *type};
    if (shellKey) return {true, std::string(shellKeyMethod)};
    return {false, std::nullopt};
}

}
