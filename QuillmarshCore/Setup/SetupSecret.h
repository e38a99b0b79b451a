#pragma once
// The service's MCP key as the set-up code carries it: a value that never shows itself. Its text
// and stream forms are "SetupSecret(…)", so a key cannot reach a log, a test failure or a sentence
// by accident; only `value()` gives the key, and `redact` hides it inside any other text.
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

class SetupSecret {
public:
    // Nothing unless `text` is 1 to 512 characters, each an ASCII letter, digit, "_", "-" or ".".
    // The text is kept exactly as given.
    static std::optional<SetupSecret> make(std::string_view text);

    const std::string& value() const { return value_; }
    std::string description() const { return "SetupSecret(…)"; }

    // `text` with every occurrence of the key replaced by `hiddenForm`.
    std::string redact(std::string_view text) const;

    // How a key is shown to the person: the fixed prefix every key the service mints begins with,
    // and an ellipsis.
    static std::string hiddenForm();

    bool operator==(const SetupSecret&) const = default;

private:
    explicit SetupSecret(std::string value) : value_(std::move(value)) {}
    std::string value_ = {};
};

std::ostream& operator<<(std::ostream&, const SetupSecret&);

template <>
struct std::hash<SetupSecret> {
    std::size_t operator()(const SetupSecret& secret) const noexcept {
        return std::hash<std::string>{}(secret.value());
    }
};

// What the key store keeps for one account: the key and the MCP address it was minted for.
struct KeptMCPKey {
    std::string key = {};
    std::optional<std::string> mcpURL = std::nullopt;
    bool operator==(const KeptMCPKey&) const = default;
};
