#pragma once
// A real HTTP server on 127.0.0.1 for tests of HTTP clients: it records every request (method,
// raw target, headers, body) and answers each with what the test asks for. Header-only over
// cpp-httplib; starts in the constructor and stops in the destructor.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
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
                requests_.push_back(request);
                handler = handler_;
            }
            Reply reply = handler ? handler(request) : Reply{};
            if (reply.delay.count() > 0) {
                std::unique_lock lock(mutex_);
                stopped_.wait_for(lock, reply.delay, [this] { return stopping_; });
            }
            out.status = reply.status;
            for (const auto& [name, value] : reply.headers) out.set_header(name.c_str(), value);
            if (!reply.body.empty()) out.set_content(reply.body, reply.contentType.c_str());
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
        stopped_.notify_all();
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

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    Handler handler_;
    std::vector<RecordedRequest> requests_;
};

}
