#pragma once
// The board and the MCP key agent tools use to reach the service. `prepare` takes or creates the
// board, reuses the key kept for the board's organisation on this server while the MCP server
// still accepts it, or mints a new one and keeps it; `terminalEnvironment` hands a terminal the
// kept key. Beside them, the rules every part of the set-up shares for the key: the key store's
// account text, the MCP address that goes with a key and where a key may be sent.
//
// `prepare` blocks on its service calls and the probe, one after the other; callers run it off the
// main executor. Everything else is pure.
#include "Platform/Url.h"
#include "QuillmarshCore/Setup/FirstRunBoardPlan.h"
#include "QuillmarshCore/Setup/MCPProbe.h"
#include "QuillmarshCore/Setup/SetupAPI.h"
#include "QuillmarshCore/Setup/SetupSecret.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace PennoakWiring {

// The longest key label `keyLabel` makes, in characters.
inline constexpr std::size_t maximumLabelLength = 60;

// "mcp:" + the server's host (its whole address when it has none) + "#" + the organisation: one
// key per server host and organisation, whatever the board.
std::string storeAccount(const Url& server, std::string_view org);

// "api/mcp" resolved against `server` by the standard rules: appended to a path ending in "/",
// replacing the last segment otherwise.
Url mcpURL(const Url& server);

// `offered` as parsed when it may carry the key and its host is the server's (letter case and one
// leading "www." aside); otherwise `mcpURL(server)`.
Url usableURL(const std::optional<std::string>& offered, const Url& server);

// "https" with a host, or "http" to localhost, 127.0.0.1 or ::1.
bool mayCarryKey(const Url& url);

// Which board to prepare.
struct BoardChoice {
    struct Existing {
        Pennoak::ProjectRef board;
        bool operator==(const Existing&) const = default;
    };
    struct Create {
        std::string orgId;
        std::string name;
        bool operator==(const Create&) const = default;
    };
    std::variant<Existing, Create> value;
    bool operator==(const BoardChoice&) const = default;
};

struct Prepared {
    Pennoak::ProjectRef board = {};
    SetupSecret key;
    Url mcpURL = {};
    bool minted = false;  // this call minted and kept the key; clear when a kept key was reused
    bool operator==(const Prepared&) const = default;
};

// Why `prepare` failed; `what()` is the sentence for the person.
class Failure : public std::exception {
public:
    enum class Kind { rateLimited, offline, refused, signedOut };

    static Failure rateLimited(std::optional<std::int64_t> retryAfterSeconds);
    static Failure offline(std::string description);
    static Failure refused(std::string sentence);
    static Failure signedOut();

    Kind kind() const { return kind_; }
    const std::optional<std::int64_t>& retryAfterSeconds() const { return retryAfter_; }
    const std::string& text() const { return text_; }  // the payload of `offline` and `refused`
    const std::string& sentence() const { return sentence_; }
    const char* what() const noexcept override { return sentence_.c_str(); }
    bool operator==(const Failure& other) const {
        return kind_ == other.kind_ && retryAfter_ == other.retryAfter_ && text_ == other.text_;
    }

private:
    Failure(Kind kind, std::optional<std::int64_t> retryAfter, std::string text);
    Kind kind_ = {};
    std::optional<std::int64_t> retryAfter_ = {};
    std::string text_ = {};
    std::string sentence_ = {};
};

// What `prepare` needs besides the board.
struct Preparation {
    Url server = {};                                           // the service's base address
    const SetupAPI* api = nullptr;                             // required
    SetupKeyStore* store = nullptr;                            // required
    std::optional<std::string> label = {};                     // the new key's label, passed on unchanged
    const MCPProbe* probe = nullptr;                           // absent: a kept key is reused unchecked
    bool newKey = false;                                       // mint even when a key is kept
    std::optional<std::filesystem::path> profileKeyFile = {};  // the shell key file to keep in step
};

// Takes or creates the board, then reuses or mints the key; throws `Failure`.
Prepared prepare(const BoardChoice& choice, const Preparation& with);

// Any error as a `Failure`: service refusals by their code, `APIError`s by their case.
Failure failure(const std::exception_ptr& error);

// The board that needs no question to the person: the linked board among the person's, the one
// team board, or the personal board; nothing for every other plan.
std::optional<BoardChoice> automaticChoice(const FirstRun::BoardPlan& plan, const std::optional<Pennoak::Me>& me);

// The first word of the person's name and "'s board"; "My board" without one.
std::string suggestedBoardName(const std::optional<Pennoak::Me::User>& user);

// A key label made from a machine name: control, format, unassigned and noncharacter code points
// dropped, white space runs folded to one blank, at most 60 characters; nothing when empty.
std::optional<std::string> keyLabel(const std::optional<std::string>& machine);

// This computer's network host name without ".local"; nothing when empty.
std::optional<std::string> currentMacName();

// {PENNOAK_MCP_KEY: the kept key} when a store and an organisation are given and the store keeps a
// valid key for them; otherwise nothing. Never mints and never writes.
std::map<std::string, std::string> terminalEnvironment(SetupKeyStore* store, const Url& server,
                                                       const std::optional<std::string>& org);

}
