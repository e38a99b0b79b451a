#pragma once
// A real HTTP server on 127.0.0.1 for tests of HTTP clients: it records every request (method,
// raw target, headers, body) and answers each with what the test asks for. Header-only over
// cpp-httplib; starts in the constructor and stops in the destructor.
//
// To reproduce races, a reply can be held back: it waits until the test releases it (oldest held
// first) or the server stops, and `waitForRequests` tells when a request has arrived, so a test
// knows a call is in flight before it acts.
#include <httplib.h>

#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query exactly as sent, escapes kept
    std::multimap<std::string, std::string> headers;
    std::string body;

    std::optional<std::string> header(const std::string& name) const {
        for (const auto& [key, value] : headers)
            if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
        return std::nullopt;
    }
};

struct Reply {
    int status = 200;
    std::string body = "{}";
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers = {};
    // Hold the answer back this long (or until the server stops), to play a silent server.
    std::chrono::milliseconds delay{0};
    // Hold the answer back until `release` lets it go (or the server stops).
    bool held = false;
    // Send the body in chunks, without a Content-Length.
    bool chunked = false;
};

class LoopbackServer {
public:
    using Handler = std::function<Reply(const RecordedRequest&)>;

    LoopbackServer() {
        auto handle = [this](const httplib::Request& in, httplib::Response& out) {
            RecordedRequest request{in.method, in.target, {}, in.body};
            for (const auto& [key, value] : in.headers)
                if (key != "REMOTE_ADDR" && key != "REMOTE_PORT") request.headers.emplace(key, value);
            Handler handler;
            {
                std::lock_guard lock(mutex_);
                handler = handler_;
            }
            Reply reply = handler ? handler(request) : Reply{};
            std::uint64_t ticket = 0;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
                if (reply.held) held_.push_back(ticket = ++tickets_);
            }
            changed_.notify_all();
            if (reply.held) {
                std::unique_lock lock(mutex_);
                changed_.wait(
                    lock, [&] { return stopping_ || std::find(held_.begin(), held_.end(), ticket) == held_.end(); });
            }
            if (reply.delay.count() > 0) {
                std::unique_lock lock(mutex_);
                changed_.wait_for(lock, reply.delay, [this] { return stopping_; });
            }
            out.status = reply.status;
            for (const auto& [name, value] : reply.headers) out.set_header(name.c_str(), value);
            if (reply.chunked) {
                auto body = std::make_shared<std::string>(reply.body);
                out.set_chunked_content_provider(reply.contentType, [body](size_t offset, httplib::DataSink& sink) {
                    size_t piece = std::min<size_t>(4096, body->size() - std::min(offset, body->size()));
                    if (piece > 0) sink.write(body->data() + offset, piece);
                    if (offset + piece >= body->size()) sink.done();
                    return true;
                });
            } else if (!reply.body.empty()) {
                out.set_content(reply.body, reply.contentType.c_str());
            }
        };
        // Routes rather than a pre-routing handler, so that request bodies are read.
        server_.Get(".*", handle);
        server_.Post(".*", handle);
        server_.Put(".*", handle);
        server_.Patch(".*", handle);
        server_.Delete(".*", handle);
        server_.Options(".*", handle);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("The loopback server couldn't bind a port.");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // The server ignores a stop request that comes before it runs, so wait until it does.
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~LoopbackServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        server_.stop();
        thread_.join();
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }

    void answer(Reply reply) {
        answer([reply](const RecordedRequest&) { return reply; });
    }
    void answer(Handler handler) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
    }

    std::vector<RecordedRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }

    // Waits until `count` requests have arrived since the start or the last `clear`; false when
    // the time-out passes first.
    bool waitForRequests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
    }
    // Lets the `count` oldest held answers go.
    void release(size_t count = 1) {
        {
            std::lock_guard lock(mutex_);
            held_.erase(held_.begin(), held_.begin() + std::min(count, held_.size()));
        }
        changed_.notify_all();
    }
    size_t heldCount() const {
        std::lock_guard lock(mutex_);
        return held_.size();
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;  // a request arrived, an answer was released, or the server stops
    bool stopping_ = false;
    std::deque<std::uint64_t> held_;  // tickets of held answers, oldest first
    std::uint64_t tickets_ = 0;
    Handler handler_;
    std::vector<RecordedRequest> requests_;
};

}
