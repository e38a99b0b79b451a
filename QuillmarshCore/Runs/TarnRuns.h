#pragma once
// The workbench's store of the person's unattended runs: the run list, the full record and live
// progress of each run that was opened, the sentence of each run's last refused cancellation and
// the bytes of the run files fetched. It loads them on demand, tells the application how often to
// poll, cancels runs, sends logs, and carries the person's review actions to the service.
//
// An observable model of the main executor (ARCHITECTURE.md, "Observable models"). Every service
// call uses a fresh client from the account, off the main executor. Loads and writes on one run
// meet through the run's write counter: a write raises it as it goes out and again when its answer
// has been handled, and a list or run load keeps its answer for a run only when the counter is
// unchanged since the load asked, and even. A reset (sign-out, another person) starts a new
// generation: what began before it stores nothing and moves no counter, so one person's runs and
// files never show to another.
#include "Platform/Async/Executor.h"
#include "Platform/Async/Observers.h"
#include "Platform/Async/OffMain.h"
#include "Platform/Async/Task.h"
#include "Platform/Iso8601.h"
#include "PennoakCore/Runs/RunEndpoints.h"
#include "QuillmarshCore/Runs/RunFiles.h"
#include "QuillmarshCore/Account/TarnAccount.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <string>
#include <vector>

class TarnRuns : public std::enable_shared_from_this<TarnRuns> {
public:
    enum class Property { runs, listState, details, progress, refusals, loadedAt };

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

    // One sentence for the person, thrown or returned by the operations that refuse.
    struct Refusal : std::exception {
        std::string message;
        explicit Refusal(std::string message) : message(std::move(message)) {}
        const std::string& errorDescription() const { return message; }
        const char* what() const noexcept override { return message.c_str(); }
        bool operator==(const Refusal& other) const { return message == other.message; }
    };

    // The answer of sending logs.
    struct Sending {
        enum class Kind { queued, alreadyRunning, alreadyMerged, refused };
        Kind kind = Kind::refused;
        std::string runId;                   // queued, alreadyRunning
        std::vector<Pennoak::MergedPR> prs;  // alreadyMerged
        std::string message;                 // alreadyMerged: the service's words; refused: the sentence

        static Sending queued(std::string run) { return {Kind::queued, std::move(run), {}, {}}; }
        static Sending alreadyRunning(std::string run) { return {Kind::alreadyRunning, std::move(run), {}, {}}; }
        static Sending alreadyMerged(std::vector<Pennoak::MergedPR> prs, std::string message) {
            return {Kind::alreadyMerged, {}, std::move(prs), std::move(message)};
        }
        static Sending refused(std::string sentence) { return {Kind::refused, {}, {}, std::move(sentence)}; }
        bool operator==(const Sending&) const = default;
    };

    using Clock = std::function<Date()>;

    // A store of `account`, empty; it empties itself again whenever the account signs out or
    // another person is signed in. `now` tells the time (the system's clock when absent).
    static std::shared_ptr<TarnRuns> make(std::shared_ptr<Async::Executor> main, std::shared_ptr<TarnAccount> account,
                                          Clock now = {});

    TarnRuns(const TarnRuns&) = delete;
    TarnRuns& operator=(const TarnRuns&) = delete;

    [[nodiscard]] Async::Observation observe(std::function<void(Property)> observer) {
        return observers_.add(std::move(observer));
    }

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
    // The sentence for a failed service call; a refused token also signs the account out.
    std::string sentence(const std::exception& error);
    // The sentence for a refused review action or file: the service's own words for a conflict,
    // a fixed sentence for something gone, else `sentence`.
    std::string refusal(const std::exception& error);

    // ---- cancelling and sending ----
    // Cancels the run at once on screen; true when the service (or sample mode) cancelled it. A
    // refusal puts the run back as it was and leaves the sentence in `refusals`.
    Async::Task<bool> cancel(std::string run);
    void dismissRefusal(const std::string& run);
    // The active run of the list that builds the board's log, as its own log, a member or the epic.
    std::optional<Pennoak::RunSummary> activeRun(const std::string& board, std::int64_t number) const;
    Async::Task<Sending> send(std::string board, std::int64_t number,
                              std::optional<std::vector<std::string>> repos = std::nullopt, bool confirm = false);
    Async::Task<Sending> sendTogether(std::string board, std::vector<std::int64_t> numbers,
                                      std::optional<std::vector<std::string>> repos = std::nullopt,
                                      bool confirm = false);
    // The logs linked to a log. Throws `Refusal`.
    Async::Task<Pennoak::LinkedPreview> linked(std::string board, std::int64_t number);

    // ---- review actions: none when the service took it, else the sentence to show ----
    Async::Task<std::optional<std::string>> approve(std::string run);
    // The note goes without the white space and line ends around it.
    Async::Task<std::optional<std::string>> sendBack(std::string run, std::string note,
                                                     std::optional<std::vector<std::string>> logs = std::nullopt);
    Async::Task<std::optional<std::string>> answer(std::string run, std::string decision, std::string answer,
                                                   std::string note);
    Async::Task<std::optional<std::string>> clearAnswer(std::string run, std::string decision);
    Async::Task<std::optional<std::string>> setReviewers(std::string run, std::vector<std::string> people);
    Async::Task<std::expected<Pennoak::RunComment, Refusal>> postComment(std::string run, std::string body,
                                                                         std::optional<std::string> ref);
    Async::Task<std::optional<std::string>> comment(std::string run, std::string body, std::optional<std::string> ref);
    Async::Task<std::optional<std::string>> deleteComment(std::string run, std::string comment);

    // ---- run files ----
    // The file's bytes, from the cache when held there (no request, any account state). Throws `Refusal`.
    Async::Task<std::string> data(std::string run, Pennoak::Artifact artifact);
    // A fresh address to stream the file from, asked for on every call. Throws `Refusal`.
    Async::Task<Url> streamURL(std::string run, Pennoak::Artifact artifact);

private:
    TarnRuns(std::shared_ptr<Async::Executor> main, std::shared_ptr<TarnAccount> account, Clock now);

    void changed(Property property) const { observers_.notify(property); }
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
    // The sentence of what `failure` holds, handed to the account only while `generation` is current:
    // a refused token of an earlier sign-in says nothing about the present one.
    std::string sentence(std::exception_ptr failure, std::uint64_t generation);
    std::string refusal(std::exception_ptr failure, std::uint64_t generation);
    Async::Task<Sending> sendRefused(std::exception_ptr failure, std::uint64_t generation);
    Async::Task<std::optional<std::string>> decide(std::string run, std::string_view signedOut,
                                                   std::function<Pennoak::RunDetail(const PennoakClient&)> request);
    // The sentence of an operation that cannot reach the service: in sample mode, or without a token.
    std::optional<std::string> unreachable(std::string_view sample, std::string_view signedOut) const;

    // What a request run off the main executor answered, or what it threw.
    template <class T>
    struct Answer {
        std::optional<T> value;
        std::exception_ptr failure;
    };
    template <class F>
    Async::Task<Answer<std::invoke_result_t<F&>>> ask(F work) {
        Answer<std::invoke_result_t<F&>> answer;
        try {
            auto request = Async::offMain(main_, std::move(work));
            answer.value = co_await request;
        } catch (...) { answer.failure = std::current_exception(); }
        co_return answer;
    }

    std::shared_ptr<Async::Executor> main_;
    Async::Observers<Property> observers_;
    Async::Observation accountWatch_;
    Clock now_;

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
    std::uint64_t generation_ = 0;  // raised by every reset
};
