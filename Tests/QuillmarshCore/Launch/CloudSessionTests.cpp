/*
 * Pins which links CloudSession::fromLink accepts as a cloud session page. It takes only
 * lower-case https on the exact lower-case host, with /code/ and then one "session_" segment of at
 * most 88 more characters. The segment is percent-decoded before checking, and an optional
 * trailing slash or query is allowed. Ports, user info, fragments, look-alike hosts, hyphens,
 * extra or encoded-slash segments and an empty id are refused. The URL is rebuilt without the
 * slash or query.
 */
#include "QuillmarshCore/Launch/CloudSession.h"

#include <gtest/gtest.h>

namespace {

TEST(CloudSession, ReadsOnlyASessionPageLink) {
    struct Case {
        std::string link;
        std::optional<std::string> id;
    };
    // 88 characters after "session_" is the most accepted; one more is refused.
    const std::string longest = "session_" + std::string(88, 'a');
    const Case cases[] = {
        {"https://claude.ai/code/session_01AbC9", "session_01AbC9"},
        {"https://claude.ai/code/session_01AbC9/", "session_01AbC9"},
        {"https://claude.ai/code/session_01AbC9?from=cli", "session_01AbC9"},
        {"https://claude.ai/code/session_%41b", "session_Ab"},
        {"https://claude.ai/code/" + longest, longest},
        {"https://claude.ai/code/" + longest + "a", std::nullopt},
        {"https://claude.ai/code/session_", std::nullopt},
        {"https://claude.ai/code/session_a-b", std::nullopt},
        {"https://claude.ai/code/session_a/more", std::nullopt},
        {"https://claude.ai/code/session_a%2Fb", std::nullopt},
        {"https://claude.ai/code/session_a#top", std::nullopt},
        {"https://claude.ai:443/code/session_a", std::nullopt},
        {"https://me@claude.ai/code/session_a", std::nullopt},
        {"https://claude.ai.example/code/session_a", std::nullopt},
        {"https://CLAUDE.AI/code/session_a", std::nullopt},
        {"HTTPS://claude.ai/code/session_a", std::nullopt},
        {"http://claude.ai/code/session_a", std::nullopt},
        {"https://claude.ai/chat/session_a", std::nullopt},
        {"https://claude.ai//code/session_a", std::nullopt},
        {"session_a", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto session = CloudSession::fromLink(c.link);
        ASSERT_EQ(session.has_value(), c.id.has_value()) << c.link;
        if (!session) continue;
        EXPECT_EQ(session->id, *c.id) << c.link;
        EXPECT_EQ(session->url.text, "https://claude.ai/code/" + *c.id) << c.link;
    }
}

}
