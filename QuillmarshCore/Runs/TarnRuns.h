#pragma once
// The workbench's store of the person's unattended runs: the run list, the full record and live
// progress of each run that was opened, the sentence of each run's last refused cancellation and
// the bytes of the run files fetched. It loads them on demand, tells the application how often to
// poll, cancels runs, sends logs, and carries the person's review actions to the service.
//
// An observable model of the main executor, built on the model kit (ARCHITECTURE.md, "Observable
// models", "Model kit"). Every service call uses a fresh client from the account, off the main
// executor; every operation the person waits on answers `Refusable` (Platform/Refusal.h). Loads
// and writes on one run meet through the run's write counter: a write raises it as it goes out and
// again when its answer has been handled, and a list or run load keeps its answer for a run only
// when the counter is unchanged since the load asked, and even. A reset (sign-out, another person) starts a new
// generation: what began before it stores nothing and moves no counter, so one person's runs and
// files never show to another.
#include "Platform/Async/Model.h"
#include "Platform/Iso8601.h"
#include "Platform/Refusal.h"
#include "PennoakCore/Client/ServiceFailure.h"
#include "PennoakCore/Runs/RunEndpoints.h"
#include "QuillmarshCore/Runs/RunFiles.h"
#include "QuillmarshCore/Account/TarnAccount.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

enum class TarnRunsProperty { runs, listState, details, progress, refusals, loadedAt };

class TarnRuns : public Async::Model<TarnRunsProperty, Pennoak::ServiceFailure>,
                 public std::enable_shared_from_this<TarnRuns> {
public:
    using Property = TarnRunsProperty;

    struct ListState {
        enum class Kind { idle, loading, loaded, failed };
        Kind kind = Kind::idle;
        std::string sentence;  // for `failed`

        static ListState idle() { return {}; }
        static ListState loading() { return {Kind::loading, {}}; }
        static ListState loaded() { return {Kind::loaded, {}}; }
        static ListState failed(std::string sentence) { return {Kind::failed, std::move(sentence)}; }
        bool operator==(const ListState&) const = default;
    };

    // What sending logs did: queued a new run, found the run already building them, or found
    // them merged already (the service's words and the merged pull requests).
    struct Queued {
        std::string runId;
        bool operator==(const Queued&) const = default;
    };
    struct AlreadyRunning {
        std::string runId;
        bool operator==(const AlreadyRunning&) const = default;
    };
    struct AlreadyMerged {
        std::vector<Pennoak::MergedPR> prs;
        std::string message;
        bool operator==(const AlreadyMerged&) const = default;
    };
    using Sent = std::variant<Queued, AlreadyRunning, AlreadyMerged>;

    using Clock = Async::WallClock;

    // A store of `account`, empty; it empties itself again whenever the account signs out or
    // another person is signed in. `now` tells the time (the system's clock when absent).
    static std::shared_ptr<TarnRuns> make(std::shared_ptr<Async::Executor> main, std::shared_ptr<TarnAccount> account,
                                          Clock now = {});

    // ---- observed state ----
    const std::vector<Pennoak::RunSummary>& runs() const { return runs_; }
    const ListState& listState() const { return listState_; }
    const std::map<std::string, Pennoak::RunDetail>& details() const { return details_; }
    const std::map<std::string, Pennoak::RunProgress>& progress() const { return progress_; }
    const std::map<std::string, std::string>& refusals() const { return refusals_; }
    const std::optional<Date>& loadedAt() const { return loadedAt_; }

    // ---- plain state ----
    const std::shared_ptr<TarnAccount>& account() const { return account_; }
    const std::optional<std::string>& userID() const { return userID_; }
    const std::map<std::string, std::int64_t>& writes() const { return writes_; }
    const RunFiles& files() const { return files_; }

    // ---- who may load ----
    // Signed in, the person known, and in an organisation with unattended runs (that one, when given).
    bool isEnabled() const;
    bool isEnabled(const std::string& org) const;
    bool isKnown() const { return account_->me().has_value(); }

    // ---- loads (nothing unless enabled, and nothing in sample mode or without a token) ----
    Async::Task<void> loadList();
    Async::Task<void> loadRun(std::string run);
    Async::Task<void> loadProgress(std::string run);

    // The run's summary from its held record, else its row; none when neither is held.
    std::optional<Pennoak::RunSummary> run(const std::string& id) const;

    // How often the run list is worth asking for: 10 s while a run is under way, else 30 s while
    // the list is on screen, else not at all; never while not enabled.
    std::optional<std::chrono::seconds> listInterval(bool showing) const;
    static std::optional<std::chrono::seconds> listInterval(const std::vector<Pennoak::RunSummary>& runs, bool showing);
    // Whether the run's live progress is worth asking for now.
    bool follows(const std::string& run, bool showing) const;

    // ---- sample data ----
    void showSample(std::vector<Pennoak::RunSummary> runs, const std::vector<Pennoak::RunDetail>& details,
                    std::map<std::string, Pennoak::RunProgress> progress);
    // The files of sample runs: run id to artifact id to bytes.
    void showSample(const std::map<std::string, std::map<std::string, std::string>>& files);

    // Holds the record and puts its summary into the list: replacing the run's row in place, or
    // adding it at the front (`first`) or the end.
    void store(const Pennoak::RunDetail& detail, bool first);

    // ---- cancelling and sending ----
    enum class Cancelling {
        cancelled,        // the service (or sample mode) cancelled the run
        nothingToCancel,  // a run not held, or past cancelling
    };
    // Cancels the run at once on screen. A refusal puts the run back as it was and leaves its
    // sentence in `refusals` too.
    Async::Task<RefusableOutcome<Cancelling>> cancel(std::string run);
    void dismissRefusal(const std::string& run);
    // The active run of the list that builds the board's log, as its own log, a member or the epic.
    std::optional<Pennoak::RunSummary> activeRun(const std::string& board, std::int64_t number) const;
    Async::Task<Refusable<Sent>> send(std::string board, std::int64_t number,
                                      std::optional<std::vector<std::string>> repos = std::nullopt,
                                      bool confirm = false);
    Async::Task<Refusable<Sent>> sendTogether(std::string board, std::vector<std::int64_t> numbers,
                                              std::optional<std::vector<std::string>> repos = std::nullopt,
                                              bool confirm = false);
    // The logs linked to a log.
    Async::Task<Refusable<Pennoak::LinkedPreview>> linked(std::string board, std::int64_t number);

    // ---- review actions: a refusal says why the service did not take it ----
    Async::Task<Refusable<>> approve(std::string run);
    // The note goes without the white space and line ends around it.
    Async::Task<Refusable<>> sendBack(std::string run, std::string note,
                                      std::optional<std::vector<std::string>> logs = std::nullopt);
    Async::Task<Refusable<>> answer(std::string run, std::string decision, std::string answer, std::string note);
    Async::Task<Refusable<>> clearAnswer(std::string run, std::string decision);
    Async::Task<Refusable<>> setReviewers(std::string run, std::vector<std::string> people);
    Async::Task<Refusable<Pennoak::RunComment>> postComment(std::string run, std::string body,
                                                            std::optional<std::string> ref);
    Async::Task<Refusable<>> comment(std::string run, std::string body, std::optional<std::string> ref);
    Async::Task<Refusable<>> deleteComment(std::string run, std::string comment);

    // ---- run files ----
    // The file's bytes, from the cache when held there (no request, any account state).
    Async::Task<Refusable<std::string>> data(std::string run, Pennoak::Artifact artifact);
    // A fresh address to stream the file from, asked for on every call.
    Async::Task<Refusable<Url>> streamURL(std::string run, Pennoak::Artifact artifact);

private:
    TarnRuns(std::shared_ptr<Async::Executor> main, std::shared_ptr<TarnAccount> account, Clock now);

    void put(const Pennoak::RunSummary& summary, bool first);
    // Holds `runs` as the loaded list, loaded now.
    void showList(std::vector<Pennoak::RunSummary> runs);
    // Whether the run's counter still has the value a load recorded, and no write is under way.
    bool settled(const std::string& run, std::optional<std::int64_t> recorded) const;
    std::optional<std::int64_t> counter(const std::string& run) const;
    void bump(const std::string& run) { ++writes_[run]; }
    void reset();
    // Empties the store when the account signed out or now knows another person.
    void accountChanged(TarnAccount::Property property);
    // The sentence of a failed service call. A refused token signs the account out, but only while
    // the operation's generation is current: a refused token of an earlier sign-in says nothing
    // about the present one.
    std::string sentence(const Pennoak::ServiceFailure& failure, Mark began);
    // The sentence of a refused review action or file: the service's own words for a conflict, a
    // fixed sentence for something gone, else `sentence`.
    std::string refusal(const Pennoak::ServiceFailure& failure, Mark began);
    Async::Task<Refusable<Sent>> sendRefused(Pennoak::ServiceFailure failure, Mark began);
    Async::Task<Refusable<>> decide(std::string run, std::string_view signedOut,
                                    std::function<Pennoak::RunDetail(const PennoakClient&)> request);
    // The sentence of an operation that cannot reach the service: in sample mode, or without a token.
    std::optional<std::string> unreachable(std::string_view sample, std::string_view signedOut) const;

    Async::Observation accountWatch_;

    // observed
    std::vector<Pennoak::RunSummary> runs_;
    ListState listState_;
    std::map<std::string, Pennoak::RunDetail> details_;
    std::map<std::string, Pennoak::RunProgress> progress_;
    std::map<std::string, std::string> refusals_;
    std::optional<Date> loadedAt_;

    // plain
    std::shared_ptr<TarnAccount> account_;
    std::optional<std::string> userID_;
    std::map<std::string, std::int64_t> writes_;
    RunFiles files_;
};
