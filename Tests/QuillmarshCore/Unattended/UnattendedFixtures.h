#pragma once
// What the tests of an unattended build's brief, launcher, hooks and plan share: facts, a log, the
// golden files, and stub agent and gh programs that record what they were given.
#include "PennoakCore/ModelSamples.h"
#include "Platform/Json.h"
#include "QuillmarshCore/Unattended/UnattendedFacts.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace UnattendedFixtures {

inline const std::filesystem::path goldens = std::filesystem::path(QM_FIXTURES) / "Unattended";

inline std::string golden(const std::string& name, const std::string& actual) {
    return TestSupport::golden(goldens / name, actual);
}

inline Unattended::Facts facts(Unattended::Access access, bool publishes, Unattended::Remote remote) {
    Unattended::Facts facts;
    facts.output = ".pennoak/out/KEP-12";
    facts.publishes = publishes;
    facts.remote = std::move(remote);
    facts.access = access;
    return facts;
}

inline Pennoak::ItemDetail detail() {
    auto detail = Json::decode<Pennoak::ItemDetail>(ModelSamples::item());
    detail.problem = "Logging in fails after a password change.";
    return detail;
}

// A folder of stub programs: "claude" writes its arguments (NUL-separated) to "args" and the
// environment it was started with to "env" in `out`; "gh" answers `auth token` with `token`
// (nothing when empty) and `auth git-credential` with a stub password.
class Stubs {
public:
    explicit Stubs(const std::string& token = "gho_stubtoken") {
        std::filesystem::create_directories(bin());
        std::filesystem::create_directories(out());
        program("claude", "out='" + out().string() +
                              "'\n: > \"$out/args\"\nfor a; do printf '%s\\0' \"$a\" >> \"$out/args\"; done\n"
                              "cat /proc/$$/environ > \"$out/env\"\n");
        program("gh", "if [ \"$1 $2\" = 'auth token' ]; then [ -z '" + token + "' ] || printf '%s\\n' '" + token +
                          "'; fi\n"
                          "if [ \"$1 $2\" = 'auth git-credential' ]; then echo \"$3\" >> '" +
                          (out() / "gh-calls").string() +
                          "'; cat >/dev/null; printf 'username=x-access-token\\npassword=from-gh\\n'; fi\n");
    }
    std::filesystem::path bin() const { return temp_ / "bin"; }
    std::filesystem::path out() const { return temp_ / "out"; }

    std::vector<std::string> arguments() const {
        std::vector<std::string> list;
        std::string all = TestSupport::readFile(out() / "args");
        for (std::size_t start = 0; start < all.size();) {
            auto end = all.find('\0', start);
            list.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        return list;
    }
    std::map<std::string, std::string> environment() const {
        std::map<std::string, std::string> map;
        std::string all = TestSupport::readFile(out() / "env");
        for (std::size_t start = 0; start < all.size();) {
            auto end = all.find('\0', start);
            std::string entry = all.substr(start, end - start);
            auto equals = entry.find('=');
            map[entry.substr(0, equals)] = equals == std::string::npos ? "" : entry.substr(equals + 1);
            start = end + 1;
        }
        return map;
    }

private:
    void program(const std::string& name, const std::string& body) const {
        TestSupport::writeFile(bin() / name, "#!/bin/sh\n" + body);
        std::filesystem::permissions(bin() / name, std::filesystem::perms::owner_all);
    }
    TestSupport::TempDir temp_;
};

}
