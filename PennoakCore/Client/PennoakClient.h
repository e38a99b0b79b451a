#pragma once
// The one HTTP client of the work-tracking service. A `PennoakClient` is an immutable value: the
// service's base address, the signed-in person's bearer token (if any) and the injected HTTP
// session. Every service call is a blocking method on it that goes through `exchange`, most of
// them through the JSON layer `send`, and every failure reaches the caller as one `APIError`
// carrying a sentence the person can read. Nothing is retried, cached or queued.
//
// The calls themselves live with their features: sign-in (SignIn.h), the core endpoints
// (PennoakAPI.h), the key and board set-up calls (PennoakAPI+Setup.h) and the calls on
// unattended runs (RunEndpoints.h).
#include "Platform/HTTPSession.h"
#include "Platform/Json.h"
#include "PennoakCore/Runs/MergedPR.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct PKCE;

namespace Pennoak {
enum class Status;
struct Me;
struct Work;
struct Board;
struct Item;
struct ItemDetail;
struct ItemPatch;
struct Note;
struct Task;
struct Contributions;
struct MyContributions;
struct DoneWork;
struct FeedPage;
struct Messages;
struct Message;
class Recipient;
struct ConnectApps;
struct TokenGrant;
struct KeyUse;
struct MintedKey;
struct CreatedBoard;
struct ProjectRef;
struct RepoLink;
class SetupError;
struct RunSummary;
struct RunDetail;
struct Artifact;
struct ArtifactLink;
struct RunComment;
struct RunProgress;
struct LinkedPreview;
struct GroupEscalation;
struct RunStatsWindow;
struct RunnerUsage;
}

// A failed service call. Equal when the cases and all their payloads are equal.
class APIError : public std::exception {
public:
    struct Invalid {  // the service rejected the request; the text is its sentence
        std::string text;
        bool operator==(const Invalid&) const = default;
    };
    struct Server {  // any other refusal, or a success answer that does not decode
        int status = 0;
        std::string text;
        bool operator==(const Server&) const = default;
    };
    struct AlreadyRunning {
        std::string activeRunId;
        std::string message;
        bool operator==(const AlreadyRunning&) const = default;
    };
    struct AlreadyMerged {
        std::vector<Pennoak::MergedPR> prs;
        std::string message;
        bool operator==(const AlreadyMerged&) const = default;
    };
    struct Network {  // no HTTP answer; the text is the transport's description
        std::string text;
        bool operator==(const Network&) const = default;
    };
    struct Unauthorized {  // the token is not accepted, or a call that needs one had none
        bool operator==(const Unauthorized&) const = default;
    };
    struct NotFound {
        bool operator==(const NotFound&) const = default;
    };
    using Case = std::variant<Invalid, Server, AlreadyRunning, AlreadyMerged, Network, Unauthorized, NotFound>;

    explicit APIError(Case value);
    static APIError invalid(std::string text) { return APIError(Invalid{std::move(text)}); }
    static APIError server(int status, std::string text) { return APIError(Server{status, std::move(text)}); }
    static APIError alreadyRunning(std::string activeRunId, std::string message) {
        return APIError(AlreadyRunning{std::move(activeRunId), std::move(message)});
    }
    static APIError alreadyMerged(std::vector<Pennoak::MergedPR> prs, std::string message) {
        return APIError(AlreadyMerged{std::move(prs), std::move(message)});
    }
    static APIError network(std::string text) { return APIError(Network{std::move(text)}); }
    static APIError unauthorized() { return APIError(Unauthorized{}); }
    static APIError notFound() { return APIError(NotFound{}); }

    const Case& value() const { return value_; }
    template <class C>
    const C* as() const {
        return std::get_if<C>(&value_);
    }

    // The sentence shown to the person.
    const std::string& errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }
    bool operator==(const APIError& other) const { return value_ == other.value_; }

private:
    Case value_;
    std::string description_;
};

class PennoakClient {
public:
    // The answer of calls whose body is ignored: any 2xx status is success.
    struct Empty {
        bool operator==(const Empty&) const = default;
    };
    struct TimeZoneReport;  // PennoakAPI.h

    // What `exchange` hands back: any status, success or not.
    struct Answer {
        std::string body;
        int status = 0;
    };

    std::string baseURL;
    std::optional<std::string> token;
    std::shared_ptr<HTTPSession> session;

    PennoakClient(std::string baseURL, std::optional<std::string> token, std::shared_ptr<HTTPSession> session)
        : baseURL(std::move(baseURL)), token(std::move(token)), session(std::move(session)) {}
    PennoakClient(std::string baseURL, std::shared_ptr<HTTPSession> session)
        : PennoakClient(std::move(baseURL), std::nullopt, std::move(session)) {}

    static constexpr std::chrono::seconds defaultTimeout{20};

    // One request. `path` is resolved against `baseURL`. Throws only `invalid` ("Bad path ..."
    // when no address can be formed), `unauthorized` (a token is needed and there is none) and
    // `network`; in the first two cases nothing is sent.
    Answer exchange(std::string_view method, std::string_view path, const std::optional<std::string>& json,
                    bool authorized, std::string_view accept, std::chrono::milliseconds timeout) const;

    // The JSON layer: `exchange` with Accept "application/json" and a 20-second time-out; a status
    // outside 2xx throws `refusal`; the answer is decoded as `T` (not at all for `Empty`), and an
    // answer that does not decode throws `server` with "Unexpected response shape: ...".
    template <class T>
    T send(std::string_view method, std::string_view path, const std::optional<std::string>& json = std::nullopt,
           bool authorized = true) const;
    // The same with a body to encode.
    template <class T>
    T send(std::string_view method, std::string_view path, const Json::Value& body, bool authorized = true) const {
        return send<T>(method, path, std::optional<std::string>(Json::compact(body)), authorized);
    }

    // The `APIError` for a refused request's status and answer body.
    static APIError refusal(int status, std::string_view body);

    // The shared decoding of service answers (strict; dates with, then without, fractional
    // seconds). Throws Json::DecodeError.
    template <class T>
    static T decode(std::string_view body) {
        return Json::decode<T>(Json::parse(body));
    }

    // ---- sign-in (SignIn.h) ----
    // The browser sign-in page. Throws `invalid` when the base address is no address.
    std::string connectURL(const PKCE& pkce, std::string_view deviceName,
                           const std::optional<std::string>& app = std::nullopt) const;
    Pennoak::ConnectApps connectApps() const;
    Pennoak::TokenGrant exchange(std::string_view code, std::string_view verifier) const;
    void revoke() const;

    // ---- core endpoints (PennoakAPI.h) ----
    // Every call sends the token. Board slugs, task ids and message ids go into the path as single
    // segments; "", "." and ".." are refused with `invalid` before anything is sent.
    Pennoak::Me me() const;
    TimeZoneReport reportTimeZone(std::string_view identifier) const;
    std::vector<Pennoak::Item> work() const;  // the items of `workPage()`
    Pennoak::Work workPage() const;
    Pennoak::Board board(std::string_view board) const;
    Pennoak::ItemDetail item(std::string_view board, std::int64_t number) const;
    Pennoak::Item update(std::string_view board, std::int64_t number, const Pennoak::ItemPatch& patch) const;
    // A catch-all `status` is left out of the body, as an absent one is.
    Pennoak::Item create(std::string_view board, std::string_view title,
                         const std::optional<std::string>& description = std::nullopt,
                         const std::optional<Pennoak::Status>& status = std::nullopt,
                         std::optional<std::int64_t> epic = std::nullopt) const;
    Pennoak::Item personalLog(std::string_view title,
                              const std::optional<std::string>& description = std::nullopt) const;
    Pennoak::Note addNote(std::string_view board, std::int64_t number, std::string_view body) const;
    Pennoak::Task addTask(std::string_view board, std::int64_t number, std::string_view title) const;
    Pennoak::Task updateTask(std::string_view board, std::int64_t number, std::string_view taskId,
                             std::optional<bool> done = std::nullopt,
                             const std::optional<std::string>& title = std::nullopt) const;
    Pennoak::Contributions contributions(std::string_view board, std::int64_t days) const;
    Pennoak::MyContributions myContributions(std::int64_t days) const;
    Pennoak::DoneWork doneWork(std::int64_t days, std::int64_t limit) const;
    Pennoak::FeedPage feed(const std::optional<std::string>& after = std::nullopt) const;
    Pennoak::FeedPage recentFeed(std::int64_t count) const;
    Pennoak::Messages messages() const;
    Pennoak::Message sendMessage(std::string_view board, const Pennoak::Recipient& to, std::string_view body,
                                 std::optional<std::int64_t> item = std::nullopt) const;
    Pennoak::Message ackMessage(std::string_view id, const std::optional<std::string>& reply = std::nullopt) const;

    // ---- unattended runs (RunEndpoints.h) ----
    // Run, decision, comment and artifact ids and board slugs go into the path as single segments
    // (Unicode letters, marks and digits kept); "", "." and ".." are refused with `invalid`
    // before anything is sent. Every action on a run answers the run's new detail.
    std::vector<Pennoak::RunSummary> agentRuns(bool mine = false) const;
    Pennoak::RunDetail agentRun(std::string_view run) const;
    // The artifact's bytes, asked for as its content type, waiting up to `artifactTimeout`. Its
    // `url` is resolved against `baseURL`. The token goes only to the base's own scheme, host and
    // port; another place gets no token and must be https (or http under an http base), else
    // `invalid` before anything is sent.
    std::string artifact(const Pennoak::Artifact& artifact) const;
    Pennoak::ArtifactLink artifactLink(std::string_view run, std::string_view artifact) const;
    Pennoak::RunDetail clearDecision(std::string_view run, std::string_view decision) const;
    // Always sends a body: `{}` when neither is given.
    Pennoak::RunDetail answerDecision(std::string_view run, std::string_view decision,
                                      const std::optional<std::string>& answer = std::nullopt,
                                      const std::optional<std::string>& note = std::nullopt) const;
    // Without `logs` the whole run goes back.
    Pennoak::RunDetail sendBack(std::string_view run, std::string_view note,
                                const std::optional<std::vector<std::string>>& logs = std::nullopt) const;
    Pennoak::RunDetail approve(std::string_view run) const;
    Pennoak::RunDetail cancel(std::string_view run) const;
    Pennoak::RunComment addComment(std::string_view run, std::string_view body,
                                   const std::optional<std::string>& ref = std::nullopt) const;
    void deleteComment(std::string_view run, std::string_view comment) const;  // any 2xx, whatever its body
    Pennoak::RunDetail setReviewers(std::string_view run, const std::vector<std::string>& reviewerIds) const;
    // Escalates one log; with neither `repos` nor `confirm` no body is sent.
    Pennoak::RunDetail escalate(std::string_view board, std::int64_t number,
                                const std::optional<std::vector<std::string>>& repos = std::nullopt,
                                bool confirm = false) const;
    // One progress page, continued from `since` when given (0 included).
    Pennoak::RunProgress agentRunProgress(std::string_view run, std::optional<std::int64_t> since = std::nullopt) const;
    Pennoak::LinkedPreview linkedLogs(std::string_view board, std::int64_t number) const;
    // Escalates the open logs of `epic`, or else `numbers` as one group.
    Pennoak::GroupEscalation escalateGroup(std::string_view board, std::optional<std::int64_t> epic,
                                           const std::vector<std::int64_t>& numbers, bool includeLinked = false,
                                           const std::optional<std::vector<std::string>>& repos = std::nullopt,
                                           bool confirm = false) const;
    // The statistics of the span from `since` to `until`, both sent in UTC without fractions.
    Pennoak::RunStatsWindow agentRunStats(Date since, Date until) const;
    // The usage of the runners' agent accounts.
    Pennoak::RunnerUsage agentRunUsage() const;
    static constexpr std::chrono::seconds artifactTimeout{120};

    // ---- keys and board set-up (PennoakAPI+Setup.h) ----
    // A refused call throws `Pennoak::SetupError`; 401 throws `APIError::unauthorized`.
    Pennoak::MintedKey createKey(std::string_view org, const Pennoak::KeyUse& use,
                                 const std::optional<std::string>& label = std::nullopt) const;
    Pennoak::CreatedBoard createBoard(std::string_view org, std::string_view name,
                                      const std::optional<std::vector<std::string>>& labels = std::nullopt) const;
    Pennoak::ProjectRef renameBoard(std::string_view board, std::string_view name) const;
    void deleteBoard(std::string_view board, std::string_view confirm) const;
    Pennoak::RepoLink linkRepo(std::string_view board, std::string_view repo) const;
    // `board` as one safe path segment; "", "." and ".." throw `invalid`.
    static std::string pathSegment(std::string_view board);
    // The refusal for a refused set-up call's status and answer body.
    static Pennoak::SetupError onboardingRefusal(int status, std::string_view body);

private:
    // `text` as one path segment: encoded with `allowed`, so that a "/" cannot start another
    // segment, or byte by byte when it is not UTF-8. "", "." and ".." name nothing and would
    // reach another place: they throw `invalid` with "\"<text>\" isn't a <what>.".
    static std::string segment(std::string_view text, std::string_view what, bool unicodeName);
    // "api/desktop/agent-runs/" and `run` as one segment.
    static std::string runPath(std::string_view run);

    // The set-up calls' request routine: `exchange` with the token, Accept "application/json" and
    // 20 seconds; 2xx is handed back, 401 throws `unauthorized`, anything else `onboardingRefusal`.
    Answer onboarding(std::string_view method, std::string_view path, const Json::Value& body) const;
};

template <class T>
T PennoakClient::send(std::string_view method, std::string_view path, const std::optional<std::string>& json,
                      bool authorized) const {
    Answer answer = exchange(method, path, json, authorized, "application/json", defaultTimeout);
    if (answer.status < 200 || answer.status > 299) throw refusal(answer.status, answer.body);
    if constexpr (std::is_same_v<T, Empty>) {
        return Empty{};
    } else {
        try {
            return decode<T>(answer.body);
        } catch (const Json::DecodeError& e) {
            throw APIError::server(answer.status, std::string("Unexpected response shape: ") + e.what());
        }
    }
}
