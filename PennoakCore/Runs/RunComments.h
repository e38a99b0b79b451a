#pragma once
// A run's comment thread, its stored files and the service's rules for sending it back:
// `RunComment` (one comment of the thread), `BundledComment` (a comment as it travels inside a
// send-back), `SendBack`, `Artifact` (a file the run stored) and `ArtifactLink` (a time-limited
// streaming address). A comment's `ref` is the plain text of where it points. Decoding is
// strict: a missing or mistyped required key fails the record and whatever holds it.
#include "PennoakCore/Runs/Decisions.h"
#include "PennoakCore/Models/Item.h"
#include "Platform/Url.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Pennoak {

struct RunComment {
    std::string id;
    std::optional<Person> author = std::nullopt;
    std::string body;
    std::optional<std::string> ref = std::nullopt;
    Date createdAt;
    bool mine = false;  // the signed-in person wrote it, as the service reports it

    static RunComment fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const RunComment&) const = default;
};

struct BundledComment {
    std::optional<std::string> id = std::nullopt;
    std::string author;  // plain text, not a person record
    std::string body;
    std::optional<std::string> ref = std::nullopt;

    static BundledComment fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const BundledComment&) const = default;
};

// Whether the run may go back to its builder now, and what a send-back would carry.
struct SendBack {
    bool allowed = false;
    std::optional<std::string> reason = std::nullopt;  // why not, for the person
    bool noteRequired = false;
    Date since;  // the answered decisions and comments below count from here
    std::vector<AnsweredDecision> decisions;
    std::vector<BundledComment> comments;

    static SendBack fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const SendBack&) const = default;
};

struct Artifact {
    std::string id;
    std::string filename;
    std::string contentType;  // asked for as the accepted type when the bytes are fetched
    std::int64_t size = 0;    // carried, not interpreted
    std::string url;          // relative to the service's base address, or a whole address

    // The start of `contentType` compared exactly, letter case counting: "Image/png" is neither.
    bool isImage() const { return contentType.starts_with("image/"); }
    bool isVideo() const { return contentType.starts_with("video/"); }

    static Artifact fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const Artifact&) const = default;
};

struct ArtifactLink {
    Url url;
    Date expiresAt;

    static ArtifactLink fromJson(const Json::Value&);
    Json::Value toJson() const;
    bool operator==(const ArtifactLink&) const = default;
};

}
