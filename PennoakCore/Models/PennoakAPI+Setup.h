#pragma once
// The models of the set-up calls (`SetupEndpoints.h`): the keys agents and cloud environments use
// to reach the service's MCP endpoint, a board just created, a repository's link to a board, and
// the refusal of a set-up call. A refusal is not mapped to an `APIError`: it reaches the caller as
// a `Pennoak::SetupError` that keeps the service's code, sentence, board and wait, so callers can
// react to "board_exists" and "rate_limited".
#include "PennoakCore/Models/Boards.h"
#include "PennoakCore/Models/Item.h"
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Pennoak {

enum class KeyPurpose { claudeCode, cloudEnvironment, unknown };
inline constexpr std::array<KeyPurpose, 2> allKeyPurposes{KeyPurpose::claudeCode, KeyPurpose::cloudEnvironment};

}

template <>
struct EnumWords<Pennoak::KeyPurpose> {
    static constexpr std::pair<Pennoak::KeyPurpose, std::string_view> cases[] = {
        {Pennoak::KeyPurpose::claudeCode, "claude-code"},
        {Pennoak::KeyPurpose::cloudEnvironment, "cloud-environment"},
        {Pennoak::KeyPurpose::unknown, "unknown"},
    };
    static constexpr Pennoak::KeyPurpose unknown = Pennoak::KeyPurpose::unknown;
};

namespace Pennoak {

// The key to mint: for Claude Code, tied to one board or none; for a cloud environment, always
// tied to a board.
struct KeyUse {
    static KeyUse claudeCode(std::optional<std::string> board = std::nullopt) {
        return {KeyPurpose::claudeCode, std::move(board)};
    }
    static KeyUse cloudEnvironment(std::string board) { return {KeyPurpose::cloudEnvironment, std::move(board)}; }

    KeyPurpose purpose;
    std::optional<std::string> board;
    bool operator==(const KeyUse&) const = default;
};

// A key the service has just minted. `key` is the secret; no text made from the value shows it.
struct MintedKey {
    std::string key;
    std::string id;
    std::string prefix;  // the key's first characters, safe to show
    std::string label;
    std::string orgId;
    KeyPurpose purpose = KeyPurpose::unknown;
    std::string mcpUrl;
    Date createdAt;

    // "MintedKey(" prefix "…, " purpose word ", " label ")".
    std::string description() const;

    static MintedKey fromJson(const Json::Value&);
    bool operator==(const MintedKey&) const = default;
};
// Streams the description, so test failures and logs never print the key.
std::ostream& operator<<(std::ostream&, const MintedKey&);

struct CreatedBoard {
    ProjectRef project;
    std::string mcpUrl;
    std::vector<Board::Label> labels;

    static CreatedBoard fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const CreatedBoard&) const = default;
};

struct RepoLink {
    std::string repo;
    bool linked = false;
    std::vector<std::string> repos;

    static RepoLink fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const RepoLink&) const = default;
};

// The service refused a set-up call. `what()` is `message`.
class SetupError : public std::runtime_error {
public:
    SetupError(int status, std::string code, std::string message, std::optional<ProjectRef> project = std::nullopt,
               std::optional<std::int64_t> retryAfterSeconds = std::nullopt);

    int status;
    std::string code;  // the service's refusal code, or "http_" and the status
    std::string message;
    std::optional<ProjectRef> project;  // the board the refusal is about
    std::optional<std::int64_t> retryAfterSeconds;

    bool isBoardExists() const { return code == "board_exists"; }
    bool isRateLimited() const { return code == "rate_limited"; }
    bool operator==(const SetupError& other) const {
        return status == other.status && code == other.code && message == other.message && project == other.project &&
               retryAfterSeconds == other.retryAfterSeconds;
    }
};

}
