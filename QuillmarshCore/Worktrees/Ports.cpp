/*
 * Gives each worktree of a repository a block of `span` ports from a range and records it in a
 * JSON registry shared through git's common directory. `assign` takes the file lock, reads the
 * registry, and drops entries of worktrees git no longer lists. It then keeps this worktree's
 * recorded port when that still fits. Otherwise it probes slots starting from a hash of the
 * worktree's canonical path, and writes the registry only when it hands out a new port.
 */
#include "QuillmarshCore/Worktrees/Ports.h"

#include "Platform/Descriptors.h"
#include "Platform/FileDescriptor.h"
#include "Platform/Files.h"
#include "Platform/Json.h"
#include "QuillmarshCore/Git/Git.h"
#include "QuillmarshCore/Git/Paths.h"
#include "QuillmarshCore/Worktrees/Worktrees.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <set>

namespace Ports {
namespace {

struct Registry {
    // Keyed by canonical worktree path: `ports` holds the first port, and `spans` the width of its
    // block when that is 2 or more; a key absent from `spans` has width 1.
    std::map<std::string, std::int64_t> ports;
    std::map<std::string, std::int64_t> spans;

    static Registry fromJson(const Json::Value& value) {
        return {Json::required<std::map<std::string, std::int64_t>>(value, "ports"),
                Json::valueOr<std::map<std::string, std::int64_t>>(value, "spans", {})};
    }
    Json::Value toJson() const {
        Json::Value out = Json::Value::object();
        out["ports"] = Json::encode(ports);
        if (!spans.empty()) out["spans"] = Json::encode(spans);
        return out;
    }
};

// What was found at the registry's place: nothing, a registry, or a file to move aside.
struct Reading {
    Registry registry;
    bool unreadable = false;
};

Reading read(const std::filesystem::path& file) {
    // A missing file is an empty registry, not an unreadable one, so nothing is moved aside on
    // first use.
    if (Paths::kind(file) == Paths::Kind::missing) return {};
    auto contents = Files::read(file, Files::MiB);
    if (!contents) return {{}, true};
    try {
        return {Registry::fromJson(Json::parse(*contents)), false};
    } catch (const std::exception&) { return {{}, true}; }
}

// Mixes each byte of the path into a 64-bit value by xor and multiply, so the same worktree starts
// probing at the same slot on every call.
std::uint64_t hash(std::string_view text) {
    std::uint64_t value = 14695981039346656037ull;
    for (unsigned char byte : text) {
        value ^= byte;
        value *= 1099511628211ull;
    }
    return value;
}

// Held from before the registry is read until the call ends, however it ends.
FileDescriptor lock(const std::filesystem::path& file) {
    FileDescriptor descriptor(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    auto failure = [&](int error) {
        return LockFailure("The port registry's lock " + file.string() + " couldn't be taken: " + std::strerror(error) +
                           ".");
    };
    if (!descriptor) throw failure(errno);
    if (!Descriptors::lockExclusive(descriptor.get(), true)) throw failure(errno);
    return descriptor;
}

}

Exhausted::Exhausted(int from, int to)
    : std::runtime_error("Every port from " + std::to_string(from) + " to " + std::to_string(to) +
                         " belongs to another worktree of this repository. Remove a worktree in Settings, or widen "
                         "\u201Cport\u201D in .pennoak/quillmarsh.json if the range is set there."),
      from(from), to(to) {}

int assign(const WorktreeConfig::PortRange& range, const std::filesystem::path& worktree,
           const std::filesystem::path& repository) {
    auto folder = Git::commonDirectory(repository) / "quillmarsh";
    std::filesystem::create_directories(folder);
    auto held = lock(folder / "ports.lock");

    auto file = folder / "ports.json";
    auto [registry, unreadable] = read(file);
    std::set<std::string> live;
    // Both sides go through `Paths::canonical`, so registry keys and git's paths are compared in
    // one form.
    for (const auto& entry : Worktrees::list(repository)) live.insert(Paths::canonical(entry.path).string());
    const auto me = Paths::canonical(worktree).string();

    // Entries of worktrees git no longer lists are forgotten; the file drops them at its next write.
    std::erase_if(registry.ports, [&](const auto& entry) { return entry.first != me && !live.contains(entry.first); });
    // Spans of forgotten ports go too, so a later entry under that key can't inherit an old width.
    std::erase_if(registry.spans, [&](const auto& entry) { return !registry.ports.contains(entry.first); });
    auto spanOf = [&](const std::string& key) {
        auto found = registry.spans.find(key);
        return found == registry.spans.end() ? std::int64_t{1} : found->second;
    };

    const std::int64_t from = range.from, to = range.to, span = range.span;
    if (auto mine = registry.ports.find(me); mine != registry.ports.end()) {
        auto p = mine->second;
        // With from 3000, to 3099 and span 10, a recorded 3020 is kept: 3020 − 3000 is a multiple
        // of 10, and 3029 ≤ 3099. A recorded 3025 is not aligned and is reassigned.
        if (p >= from && p + span - 1 <= to && (p - from) % span == 0 && spanOf(me) == span) return static_cast<int>(p);
    }

    // Only a hand-edited file holds a span below 1 (it still holds its first port) or a port that
    // no machine has (it holds nothing); a span is never counted wider than all ports there are.
    constexpr std::int64_t portCount = 65536;
    std::set<std::int64_t> taken;
    for (const auto& [key, port] : registry.ports) {
        // This worktree's own old block never counts as taken, so it can land on it again.
        if (key == me || port < 0 || port >= portCount) continue;
        auto width = std::clamp<std::int64_t>(spanOf(key), 1, portCount);
        for (auto q = std::max(port, from); q <= to && q <= port + width - 1; ++q) taken.insert(q);
    }
    const std::int64_t slots = range.count();
    if (slots < 1) throw Exhausted(range.from, range.to);
    // Probing starts at the path's slot and wraps around: with 10 slots and a start of 7, it tries
    // 7, 8, 9, 0 and on up to 6.
    const auto start = hash(me) % static_cast<std::uint64_t>(slots);
    for (std::int64_t i = 0; i < slots; ++i) {
        auto slot =
            static_cast<std::int64_t>((start + static_cast<std::uint64_t>(i)) % static_cast<std::uint64_t>(slots));
        auto first = from + slot * span;
        bool free = true;
        for (auto q = first; q < first + span && free; ++q) free = !taken.contains(q);
        if (!free) continue;
        registry.ports[me] = first;
        if (span >= 2)
            registry.spans[me] = span;
        else
            registry.spans.erase(me);
        // The unreadable file is moved aside before the write replaces it.
        if (unreadable) Files::moveAside(file);
        Files::writeAtomically(file, Json::pretty(registry.toJson()));
        return static_cast<int>(first);
    }
    throw Exhausted(range.from, range.to);
}

}
