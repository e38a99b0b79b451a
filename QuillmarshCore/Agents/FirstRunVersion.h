#pragma once
// Dotted versions (2.1.3, 1.0.0-beta.2+build.7) as the agent tools, nvm's Node.js folders and the
// service's plugin print them: a lenient parser, an order in the manner of semantic versioning and
// a printed form. Shared by every feature that compares such versions.
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace FirstRun {

struct Version {
    std::vector<std::int64_t> parts;      // major, minor, patch; exactly three when parsed
    std::vector<std::string> prerelease;  // pre-release identifiers in order; empty for a release

    Version(std::int64_t major, std::int64_t minor, std::int64_t patch, std::vector<std::string> prerelease = {});

    // Nothing when `text` does not read as a version. Spaces and tabs around it are ignored, and so
    // is build metadata (from the first "+"), anything after a third "." of the core, and anything
    // after the leading digits of each core piece; "1.2" reads as 1.2.0. An empty pre-release
    // identifier, a core piece that does not begin with ASCII digits or does not fit 64 bits, fail.
    static std::optional<Version> parse(std::string_view text);

    // The parts joined by ".", then "-" and the identifiers joined by "." when there are any.
    std::string description() const;

    bool operator==(const Version&) const = default;
    // Parts compare as numbers; a pre-release sorts before its release; identifiers that both read
    // as numbers compare as numbers, before any that do not; other identifiers compare as text; a
    // shorter identifier list that matches so far is smaller.
    friend std::weak_ordering operator<=>(const Version& a, const Version& b);

private:
    Version() = default;
};

}

template <>
struct std::hash<FirstRun::Version> {
    std::size_t operator()(const FirstRun::Version& version) const noexcept;
};
