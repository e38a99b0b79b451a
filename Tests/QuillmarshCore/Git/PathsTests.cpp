#include "QuillmarshCore/Git/Paths.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include "Support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(PathsCanonical, ResolvesTheExistingPartAndKeepsTheRest) {
    TestSupport::TempDir dir;
    auto root = fs::canonical(dir.path());
    fs::create_directories(root / "real/inner");
    fs::create_directory_symlink(root / "real", root / "link");
    struct Case {
        fs::path input, expected;
    };
    const Case cases[] = {
        {root / "link/inner", root / "real/inner"},                   // exists: realpath's answer
        {root / "link/new/deeper", root / "real/new/deeper"},         // missing tail re-appended in order
        {root / "link/./x/../inner//new/", root / "real/inner/new"},  // standardized before asking
        {root / "link/inner/../../link/y/.", root / "real/y"},
        {"/nonexistent-qm/a/../b", "/nonexistent-qm/b"},  // nothing below the root exists
        {"/", "/"},
        {"/..", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(Paths::canonical(c.input), c.expected) << c.input;
}

TEST(PathsKind, DoesNotFollowAFinalLink) {
    TestSupport::TempDir dir;
    TestSupport::writeFile(dir / "file", "x");
    fs::create_directory(dir / "folder");
    fs::create_directory_symlink(dir / "folder", dir / "to-folder");
    fs::create_symlink(dir / "gone", dir / "dangling");
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    auto socketPath = (dir / "sock").string();
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    struct Case {
        fs::path path;
        Paths::Kind kind;
    };
    const Case cases[] = {
        {dir / "file", Paths::Kind::file},         {dir / "folder", Paths::Kind::directory},
        {dir / "to-folder", Paths::Kind::symlink}, {dir / "dangling", Paths::Kind::symlink},
        {dir / "missing", Paths::Kind::missing},   {dir / "sock", Paths::Kind::other},
        {"/dev/null", Paths::Kind::other},         {dir / "file/under", Paths::Kind::missing},
    };
    for (const auto& c : cases) EXPECT_EQ(Paths::kind(c.path), c.kind) << c.path;
    close(fd);
}

}
