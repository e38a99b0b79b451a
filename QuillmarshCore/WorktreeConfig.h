#pragma once
// The repository's worktree configuration. For now only its port range, which the harness's fixed
// job ports share.
#include <string>

struct WorktreeConfig {
    // Ports from which worktrees and jobs are given ports; one assignment takes `span` consecutive ports.
    struct PortRange {
        // A `span` below 2 is stored as 1.
        PortRange(int from, int to, std::string env, int span)
            : from(from), to(to), env(std::move(env)), span(span >= 2 ? span : 1) {}
        int from;         // the lowest port
        int to;           // the highest port, inclusive
        std::string env;  // the environment variable that carries an assigned port
        int span;
        bool operator==(const PortRange&) const = default;
    };
};
