/*
 * Runs each HTTPRequest on a fresh libcurl easy handle and returns either the response with its
 * status, whatever that status is, or a transport failure carrying curl's description. The
 * constructor runs curl's global setup once per process before any handle is made. Headers go into
 * a curl string list, and the body is gathered through appendBody with the request's size limit.
 * Handle, list, error buffer and body target all live on the stack of perform and are released
 * when it returns.
 */
#include "Platform/CurlHTTPSession.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

struct Body {
    std::string* text;
    std::optional<size_t> limit;
};

// Answering less than was handed over makes the transfer fail, which cuts an oversized body off.
size_t appendBody(char* data, size_t size, size_t count, void* target) {
    auto body = static_cast<Body*>(target);
    // Checked before appending, so the body never grows past the limit: with limit 10, 8 bytes
    // held and a chunk of 4, the chunk is refused and the transfer ends with a write error.
    if (body->limit && body->text->size() + size * count > *body->limit) return 0;
    body->text->append(data, size * count);
    return size * count;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}

CurlHTTPSession::CurlHTTPSession() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::expected<HTTPResponse, HTTPTransportFailure> CurlHTTPSession::perform(const HTTPRequest& request) {
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) return std::unexpected(HTTPTransportFailure{"The HTTP library couldn't start a request."});
    CURL* curl = handle.get();

    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto addHeader = [&](const std::string& line) {
        // On success the returned head owns the whole list, old entries included, so the old
        // pointer is released rather than freed twice; on failure that header is dropped and the
        // list stays as it was.
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown) {
            (void)headers.release();
            headers.reset(grown);
        }
    };
    for (const auto& [name, value] : request.headers) addHeader(name + ": " + value);
    addHeader("Expect:");  // send bodies at once instead of waiting for "100 Continue"
    // A method meant to carry content announces an empty one, as servers that insist on a length expect.
    if (!request.body && (request.method == "POST" || request.method == "PUT" || request.method == "PATCH"))
        addHeader("Content-Length: 0");

    // curl writes its detailed message here during curl_easy_perform, so the buffer must outlive
    // that call.
    char errorText[CURL_ERROR_SIZE] = {};
    HTTPResponse response;
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps the timeout from relying on signals, which would disturb other threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(request.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    Body body{&response.body, request.maximumBodyBytes};
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (request.maximumBodyBytes)  // refuses an announced length past the limit before any byte
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(*request.maximumBodyBytes));
    // HEAD goes through NOBODY so curl does not wait for a body that never comes.
    if (request.method == "HEAD")
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    else
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.body) {
        // The size is given explicitly so the body may hold NUL bytes; curl reads it in place from
        // the request during perform.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
    }

    CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK) {
        // The buffer's specific message is preferred; curl ends it with a newline, which is
        // trimmed.
        std::string description = errorText[0] ? errorText : curl_easy_strerror(result);
        while (!description.empty() && (description.back() == '\n' || description.back() == ' '))
            description.pop_back();
        return std::unexpected(HTTPTransportFailure{description});
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = int(status);
    return response;
}
