#pragma once
// An account of a real loopback server, driven on the test's own thread: `main` runs the
// account's jobs only when the test asks, and the server answers each route as the test sets it
// (holding answers back where a race is to be reproduced).
#include "Platform/Async/Executor.h"
#include "Platform/CurlHTTPSession.h"
#include "Platform/Json.h"
#include "Platform/Url.h"
#include "QuillmarshCore/Account/TarnAccount.h"
#include "Support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace AccountTesting {

using TestSupport::RecordedRequest;
using TestSupport::Reply;

inline std::string meJson(const std::string& name = "Ada", const std::string& boards = R"(["web"])") {
    auto slugs = Json::parse(boards);
    Json::Value projects = Json::Value::array();
    for (const auto& slug : slugs)
        projects.push_back({{"id", "p-" + slug.get<std::string>()},
                            {"slug", slug},
                            {"name", slug},
                            {"orgId", "org-1"},
                            {"orgName", "Acme"},
                            {"personal", false}});
    return Json::compact(
        {{"user", {{"id", "u1"}, {"name", name}}}, {"orgs", Json::Value::array()}, {"projects", projects}});
}

inline std::string appsJson(const std::string& id, const std::string& callback) {
    return Json::compact({{"apps", {{{"id", id}, {"name", "Quillmarsh"}, {"callback", callback}}}}});
}

// How a write came out when it was not refused.
constexpr auto stands = TarnAccount::Change::stands;
constexpr auto notAttempted = TarnAccount::Change::notAttempted;

inline Reply held(Reply reply) {
    reply.held = true;
    return reply;
}

inline Pennoak::ProjectRef webProject() { return {"p-web", "web", "web", "org-1", "Acme", false, std::nullopt}; }

inline Pennoak::Item makeItem(std::int64_t number, Pennoak::Status status, double sortOrder = 1,
                              std::string kind = "log", std::optional<std::int64_t> epic = std::nullopt,
                              std::optional<Pennoak::EpicProgress> progress = std::nullopt) {
    Pennoak::Item item;
    item.id = "i" + std::to_string(number);
    item.ref = "KEP-" + std::to_string(number);
    item.number = number;
    item.title = "Log " + std::to_string(number);
    item.status = status;
    item.priority = Pennoak::Priority::medium;
    item.kind = std::move(kind);
    item.project = webProject();
    item.sortOrder = sortOrder;
    item.url = *Url::parse("https://pennoak.example/b/web/" + std::to_string(number));
    item.epic = epic;
    item.progress = progress;
    return item;
}

// A board of the web project with one column per status, holding `items` by their status.
inline Pennoak::Board makeBoard(const std::vector<Pennoak::Item>& items) {
    Pennoak::Board board;
    board.project = webProject();
    for (auto status : Pennoak::statusColumns) {
        Pennoak::Board::Column column{status, {}};
        for (const auto& item : items)
            if (item.status == status) column.items.push_back(item);
        board.columns.push_back(column);
    }
    return board;
}

inline Pennoak::ItemDetail makeDetail(const Pennoak::Item& item, std::vector<Pennoak::Task> tasks = {}) {
    auto detail = Pennoak::ItemDetail::filed(item, "About " + item.title);
    detail.tasks = std::move(tasks);
    return detail;
}

inline Reply json(const Json::Value& value, bool held = false) {
    Reply reply{200, Json::compact(value)};
    reply.held = held;
    return reply;
}

struct AccountFixture {
    TestSupport::LoopbackServer server;  // first, so that it stops last
    std::shared_ptr<Async::ManualExecutor> main = std::make_shared<Async::ManualExecutor>();
    std::shared_ptr<MemoryTokenVault> vault = std::make_shared<MemoryTokenVault>();
    std::shared_ptr<MemorySettingsStore> defaults = std::make_shared<MemorySettingsStore>();
    std::vector<std::string> opened;
    std::shared_ptr<TarnAccount> account;
    const std::string host = "127.0.0.1";

    AccountFixture() {
        route("GET /p/api/desktop/me", Reply{200, meJson()});
        server.answer([this](const RecordedRequest& request) {
            std::lock_guard lock(mutex_);
            auto found = routes_.find(request.method + " " + request.target);
            if (found == routes_.end())
                found = routes_.find(request.method + " " + request.target.substr(0, request.target.find('?')));
            return found == routes_.end() ? Reply{404, R"({"error":"no route"})"} : found->second;
        });
        account = TarnAccount::make(main, server.url("/p/"),
                                    {std::make_shared<CurlHTTPSession>(), vault, defaults, "Ada's Mac",
                                     [this](const std::string& url) { opened.push_back(url); }});
    }

    // Lets the operations still running end (each holds the account), so none outlives the test.
    ~AccountFixture() {
        main->runUntil([this] { return account.use_count() == 1; }, std::chrono::seconds(10));
    }

    // Answers "METHOD /path?query" with `reply` from now on; "METHOD /path" answers any query.
    void route(const std::string& key, Reply reply) {
        std::lock_guard lock(mutex_);
        routes_.insert_or_assign(key, std::move(reply));
    }

    // Runs the account's jobs until the condition holds.
    void waitFor(const std::function<bool()>& condition) { ASSERT_TRUE(main->runUntil(condition)); }

    template <class T>
    T finish(const Async::Task<T>& task) {
        EXPECT_TRUE(main->runUntil([&] { return task.done(); }));
        return task.get();
    }

    // Signs in with `token` as the given source through `resume`, and waits for the person.
    void signIn(const std::string& token, SignIn::Source source) {
        if (source == SignIn::Source::own) {
            vault->keep(token, host);
            defaults->setBoolean(TarnAccount::signedInAsItselfKey, true);
        } else {
            vault->setBorrowedToken(host, token);
            defaults->setBoolean(TarnAccount::connectedKey, true);
        }
        auto answers = account->meAnswers();
        account->resume();
        waitFor([&] { return account->meAnswers() > answers || account->lastError(); });
    }

    std::vector<RecordedRequest> requestsTo(const std::string& key) const {
        std::vector<RecordedRequest> out;
        for (const auto& request : server.requests())
            if (request.method + " " + request.target.substr(0, request.target.find('?')) == key)
                out.push_back(request);
        return out;
    }

    // The query item `name` of the last page the account opened in the browser.
    std::string openedItem(const std::string& name) const {
        auto items = Url::parse(opened.back())->queryItems().value();
        for (const auto& item : items)
            if (item.name == name) return item.value.value_or("");
        return "";
    }

    std::string callback(const std::string& query) const { return "pennoak-quillmarsh://auth?" + query; }

private:
    std::mutex mutex_;
    std::map<std::string, Reply> routes_;
};

}
