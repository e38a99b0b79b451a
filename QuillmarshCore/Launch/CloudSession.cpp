/*
 * Checks links to a cloud session's page and turns an accepted one into a CloudSession holding the
 * id and an address rebuilt from that id. fromLink works in order: parse with Url::parse, check
 * the scheme and host, check the raw authority text and the fragment, then decode the path and
 * pass the id to isID. fromJson reads only "url" and sends it through fromLink, so a stored id is
 * never taken without that check. toJson writes both fields.
 */
#include "QuillmarshCore/Launch/CloudSession.h"

#include "Platform/Json.h"

namespace {

constexpr std::string_view webHost = CloudSession::webHost;
constexpr std::string_view idPrefix = "session_";

bool isAsciiAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}

bool CloudSession::isID(std::string_view text) {
    // The prefix must be there with at least one byte after it, and the whole text may be at most
    // 96 bytes. Since "session_" is 8 bytes, the id part is 1 to 88 bytes: "session_" alone fails
    // and "session_a1" passes.
    if (!text.starts_with(idPrefix) || text.size() <= idPrefix.size() || text.size() > 96) return false;
    for (char c : text.substr(idPrefix.size()))
        if (!isAsciiAlphanumeric(c)) return false;
    return true;
}

std::optional<CloudSession> CloudSession::fromLink(std::string_view link) {
    auto url = Url::parse(link);
    if (!url || url->scheme != "https" || url->host != webHost) return std::nullopt;
    // The authority must be the host alone: a user ("x@host") or a port ("host:443") stands
    // between "//" and the host or right after it.
    std::string_view afterScheme = std::string_view(url->text).substr(url->scheme.size() + 1);
    // The bytes right after "https:" must be "//" followed at once by the host. A user part such
    // as "x@" would stand where the host is expected.
    if (!afterScheme.starts_with("//") || afterScheme.substr(2, webHost.size()) != webHost) return std::nullopt;
    std::string_view rest = afterScheme.substr(2 + webHost.size());
    // After the host only the end of the text, "/" or "?" may follow, so "claude.ai:443/..." is
    // refused.
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?') return std::nullopt;
    // The whole link is searched, so a '#' anywhere, even inside the query, refuses it.
    if (link.find('#') != std::string_view::npos) return std::nullopt;

    // Decoding comes before the checks, so an encoded byte counts as what it decodes to: "%2F"
    // becomes "/" and then fails isID.
    std::string path = Percent::decode(url->path);
    // One trailing slash is dropped: "/code/session_ab/" becomes "/code/session_ab". A lone "/" is
    // kept, and it then fails the folder check.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    constexpr std::string_view codeFolder = "/code/";
    if (!path.starts_with(codeFolder)) return std::nullopt;
    std::string id = path.substr(codeFolder.size());
    if (!isID(id)) return std::nullopt;  // a further "/" is no letter or digit either
    // The address is built from the id alone, so the query and a trailing slash are not kept. Two
    // links that differ only there give sessions that compare equal.
    auto canonical = Url::parse("https://" + std::string(webHost) + std::string(codeFolder) + id);
    if (!canonical) return std::nullopt;
    return CloudSession{std::move(id), std::move(*canonical)};
}

CloudSession CloudSession::fromJson(const Json::Value& value) {
    auto session = fromLink(Json::required<std::string>(value, "url"));
    if (!session) throw Json::DecodeError("url", "not a cloud session's link");
    return *session;
}

Json::Value CloudSession::toJson() const {
    Json::Value out = Json::Value::object();
    out["id"] = id;
    out["url"] = url.text;
    return out;
}
