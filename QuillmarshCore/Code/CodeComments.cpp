/*
 * Converts code comments to and from JSON and keeps them in one file per folder. `load` first
 * sweeps leftover temporary files from earlier saves, then reads and decodes the file. `save`
 * writes the whole list through a temporary file with a recognisable name. A file that cannot be
 * read loads as an empty list, while one too large or not decodable loads as nothing.
 */
#include "QuillmarshCore/Code/CodeComments.h"

#include "Platform/Files.h"
#include "Platform/Json.h"
#include "Platform/LenientFields.h"
#include "Platform/Uuid.h"
#include "Platform/JSONEncoder.h"
#include "Platform/TarnJSON.h"

#include <algorithm>

namespace {

// Written as "v" on every save; `load` only checks that the field is a number.
constexpr std::int64_t fileVersion = 1;
// Comments are small; a file past this is no comments file of ours.
constexpr std::uint64_t largestFile = 64 * Files::MiB;

// The name a save gives its temporary file: ".comments.json.", eight upper-case hexadecimal digits
// and ".tmp".
std::string temporaryName() { return "." + std::string(CodeCommentStore::fileName) + "." + Uuid::make().substr(0, 8) + ".tmp"; }

// Accepts exactly the shape `temporaryName` gives, so the sweep in `load` matches only names a
// save would produce: eight upper-case hexadecimal digits pass, while lower-case or seven digits
// do not.
bool isTemporaryName(std::string_view name) {
    const std::string prefix = "." + std::string(CodeCommentStore::fileName) + ".";
    if (name.size() != prefix.size() + 8 + 4 || !name.starts_with(prefix) || !name.ends_with(".tmp")) return false;
    return std::ranges::all_of(name.substr(prefix.size(), 8), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

}

CodeComment::CodeComment(std::string id, std::string path, std::optional<std::string> repoPath, std::int64_t startLine,
                         std::int64_t endLine, std::string body, std::optional<std::string> commit, std::string lines,
                         Date createdAt, Delivery delivery)
    : id(std::move(id)),
      path(path),
      repoPath(repoPath ? std::move(*repoPath) : std::move(path)),
      startLine(std::min(startLine, endLine)),
      endLine(std::max(startLine, endLine)),
      body(std::move(body)),
      commit(std::move(commit)),
      lines(std::move(lines)),
      createdAt(createdAt),
      delivery(std::move(delivery)) {}

std::string CodeComment::linesWords(std::int64_t start, std::int64_t end) {
    if (start == end) return "line " + std::to_string(start);
    return "lines " + std::to_string(start) + "\u2013" + std::to_string(end);
}

std::string CodeComment::label() const {
    auto slash = path.rfind('/');
    std::string label = (slash == std::string::npos ? path : path.substr(slash + 1)) + ":" + std::to_string(startLine);
    if (endLine != startLine) label += "-" + std::to_string(endLine);
    return label;
}

std::optional<AgentRunReview::CommentRef> CodeComment::ref() const {
    return AgentRunReview::CommentRef::lineRef(repoPath, startLine, endLine);
}

CodeComment CodeComment::fromJson(const Json::Value& value) {
    JsonFields::requireObject(value, "a comment");
    auto id = JsonFields::member(value, "id", TarnJSON::uuid);
    auto path = Json::required<std::string>(value, "path");
    auto startLine = Json::required<std::int64_t>(value, "startLine");
    // Only path and startLine are required. endLine defaults to startLine, a missing id gets a
    // fresh one, and a missing date gets the default date.
    auto endLine = Json::valueOr<std::int64_t>(value, "endLine", startLine);
    auto createdAt = JsonFields::member(value, "createdAt", TarnJSON::date).value_or(Date{});
    auto word = Json::optional<std::string>(value, "delivery");
    auto sentAt = JsonFields::member(value, "sentAt", TarnJSON::date);
    auto postedID = Json::optional<std::string>(value, "postedID");
    auto delivery = Delivery::unsent();
    // A "sent" entry without its own time takes the creation time. "posted" without an id, or any
    // other word, stays unsent.
    if (word == "sent") delivery = Delivery::sent(sentAt.value_or(createdAt));
    if (word == "posted" && postedID) delivery = Delivery::posted(*postedID);
    return CodeComment(id ? std::move(*id) : Uuid::make(), std::move(path), Json::optional<std::string>(value, "repoPath"),
                       startLine, endLine, Json::valueOr<std::string>(value, "body", ""),
                       Json::optional<std::string>(value, "commit"), Json::valueOr<std::string>(value, "lines", ""),
                       createdAt, std::move(delivery));
}

Json::Value CodeComment::toJson() const {
    Json::Value out = Json::Value::object();
    out["id"] = id;
    out["path"] = path;
    // repoPath is written only when it differs, which matches the constructor's fallback, so a
    // round trip gives the same comment.
    if (repoPath != path) out["repoPath"] = repoPath;
    out["startLine"] = startLine;
    out["endLine"] = endLine;
    out["body"] = body;
    Json::put(out, "commit", commit);
    out["lines"] = lines;
    out["createdAt"] = TarnJSON::encode(createdAt);
    if (auto* sent = std::get_if<Delivery::Sent>(&delivery.value)) {
        out["delivery"] = "sent";
        out["sentAt"] = TarnJSON::encode(sent->at);
    } else if (auto* posted = std::get_if<Delivery::Posted>(&delivery.value)) {
        out["delivery"] = "posted";
        out["postedID"] = posted->id;
    } else {
        out["delivery"] = "unsent";
    }
    return out;
}

namespace CodeCommentStore {

std::filesystem::path file(const std::filesystem::path& folder) { return folder / fileName; }

std::optional<std::vector<CodeComment>> load(const std::filesystem::path& folder) {
    Files::sweepTemporaries(file(folder), isTemporaryName);
    auto bytes = Files::read(file(folder), largestFile);
    // A file past the limit is kept from being saved over, as a damaged one is.
    if (!bytes) {
        if (bytes.error() == Files::ReadFailure::tooLarge) return std::nullopt;
        return std::vector<CodeComment>{};
    }
    try {
        auto document = Json::parse(*bytes);
        JsonFields::requireObject(document, "a comments file");
        Json::optional<std::int64_t>(document, "v");  // read for its kind only: every version reads alike
        std::vector<CodeComment> comments;
        // A missing or null `comments` member loads as no comments.
        if (const auto* list = Json::member(document, "comments"); list && !list->is_null()) {
            if (!list->is_array()) Json::typeMismatch(*list, "a list of comments");
            for (const auto& entry : *list) comments.push_back(CodeComment::fromJson(entry));
        }
        return comments;
    } catch (const Json::DecodeError&) { return std::nullopt; }
}

void save(const std::vector<CodeComment>& comments, const std::filesystem::path& folder) {
    // The folder and the file are created for the owner only, with modes 0700 and 0600.
    Files::createFolders(folder, 0700);
    Json::Value document = Json::Value::object();
    document["v"] = fileVersion;
    document["comments"] = Json::Value::array();
    for (const auto& comment : comments) document["comments"].push_back(comment.toJson());
    // The workbench's own layout: pretty, keys sorted, dates in whole UTC seconds.
    Files::writeAtomically(file(folder), JSONEncoder::tarn(document), 0600, temporaryName());
}

}
