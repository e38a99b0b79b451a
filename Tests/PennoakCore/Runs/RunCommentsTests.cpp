/*
 * Checks how run comments, send-back state, artifacts and signed artifact links are read from
 * JSON, and how artifacts sort themselves into images and videos. The key cases give each key's
 * kind, paired with a value its type cannot hold. Send-back comments carry the author as a plain
 * string, while run comments carry an author object. `mine` and `author` compare and write like
 * any other field. isImage and isVideo test an exact, case-sensitive start of the content type.
 */
#include "PennoakCore/Runs/RunComments.h"

#include "PennoakCore/ModelCases.h"

#include <gtest/gtest.h>

namespace {

using namespace Pennoak;
using ModelCases::Kind;

TEST(RunComments, KeyCases) {
    // On a RunComment the author is an optional object holding id and name, so a bare string such
    // as "Ada" is rejected. A date without a time is also rejected for createdAt.
    ModelCases::check<RunComment>(
        Json::parse(R"({"id":"c1","author":{"id":"u1","name":"Ada"},"body":"Nice","ref":"tab:tests",
                        "createdAt":"2026-03-01T09:00:00Z","mine":true})"),
        {
            {"/id", Kind::required, 1},
            {"/author", Kind::optional, "Ada"},
            {"/author/name", Kind::required, 1},
            {"/body", Kind::required, 1},
            {"/ref", Kind::optional, 1},
            {"/createdAt", Kind::required, "2026-03-01"},
            {"/mine", Kind::required, "yes"},
        });
    // Inside a send-back the comment author is a string, so an object there is the bad value, and
    // the comment id is optional. The decisions use the flat answered form, so `/decisions/0/note`
    // is required.
    ModelCases::check<SendBack>(
        Json::parse(R"({"allowed":false,"reason":"Still building","noteRequired":true,"since":"2026-03-01T09:00:00Z",
                        "decisions":[{"id":"d1","question":"Q","answer":"A","note":"N"}],
                        "comments":[{"id":"c1","author":"Ada","body":"B","ref":"line:a.c#L3-5"}]})"),
        {
            {"/allowed", Kind::required, 0},
            {"/reason", Kind::optional, 1},
            {"/noteRequired", Kind::required, "true"},
            {"/since", Kind::required, 1},
            {"/decisions", Kind::required, Json::Value::object()},
            {"/decisions/0/note", Kind::required, 1},
            {"/comments", Kind::required, "c1"},
            {"/comments/0/id", Kind::optional, 1},
            {"/comments/0/author", Kind::required, Json::parse(R"({"id":"u1","name":"Ada"})")},
            {"/comments/0/body", Kind::required, 1},
            {"/comments/0/ref", Kind::optional, 1},
        });
    // size must be a JSON number, so the string "2048" is rejected.
    ModelCases::check<Artifact>(
        Json::parse(R"({"id":"a1","filename":"shot.png","contentType":"image/png","size":2048,"url":"/files/a1"})"),
        {
            {"/id", Kind::required, 1},
            {"/filename", Kind::required, 1},
            {"/contentType", Kind::required, 1},
            {"/size", Kind::required, "2048"},
            {"/url", Kind::required, 1},
        });
    // An empty string is not accepted as the link's URL, and expiresAt needs a real timestamp.
    ModelCases::check<ArtifactLink>(
        Json::parse(R"({"url":"https://cdn.example/a1?sig=x","expiresAt":"2026-03-01T09:05:00Z"})"),
        {
            {"/url", Kind::required, ""},
            {"/expiresAt", Kind::required, "soon"},
        });
}

TEST(RunComments, MineAndAuthorAreFieldsLikeAnyOther) {
    auto comment = Json::decode<RunComment>(
        Json::parse(R"({"id":"c1","author":null,"body":"B","createdAt":"2026-03-01T09:00:00Z","mine":false})"));
    EXPECT_FALSE(comment.mine);
    EXPECT_FALSE(comment.toJson().contains("author"));
    auto other = comment;
    other.mine = true;
    // Flipping only `mine` makes the two comments unequal, so equality covers that flag too.
    EXPECT_NE(comment, other);

    // Empty decisions and comments lists are valid in a send-back and survive writing and reading
    // again.
    auto empty = Json::decode<SendBack>(Json::parse(
        R"({"allowed":true,"noteRequired":false,"since":"2026-03-01T09:00:00Z","decisions":[],"comments":[]})"));
    EXPECT_TRUE(empty.decisions.empty());
    EXPECT_TRUE(empty.comments.empty());
    EXPECT_EQ(Json::decode<SendBack>(empty.toJson()), empty);
}

TEST(RunComments, ImagesAndVideosByTheExactStartOfTheirType) {
    struct Case {
        const char* type;
        bool image;
        bool video;
    };
    // A type counts as an image only if it starts exactly with "image/", and the same rule with
    // "video/" makes a video. Bare "image/" is enough, but a capital letter or a leading space
    // fails both tests, since nothing is trimmed or folded.
    const Case cases[] = {
        {"image/png", true, false},   {"image/", true, false},           {"Image/png", false, false},
        {"video/mp4", false, true},   {"VIDEO/mp4", false, false},       {"", false, false},
        {" image/png", false, false}, {"application/pdf", false, false},
    };
    for (const auto& c : cases) {
        Artifact artifact{"a1", "f", c.type, 1, "/f"};
        EXPECT_EQ(artifact.isImage(), c.image) << c.type;
        EXPECT_EQ(artifact.isVideo(), c.video) << c.type;
    }
}

}
