#pragma once
// A fake Claude Code written by the tests: a bash script that keeps its marketplace, plugin and MCP
// server in files of a folder, answers the wiring's questions from them and records every call (its
// arguments, whether PENNOAK_MCP_KEY was in its environment, and what it read on standard input).
#include "Support/TestSupport.h"

#include <filesystem>
#include <string>

#include <sys/stat.h>

struct FakeAgentTool {
    TestSupport::TempDir dir;
    std::filesystem::path bin = dir / "bin";
    std::filesystem::path state = dir / "state";

    // `extra` is shell code run first, with the arguments in "$*" (to make one question hang, say).
    explicit FakeAgentTool(const std::string& extra = "") {
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(state);
        auto d = state.string();
        TestSupport::writeFile(bin / "claude", R"SH(#!/bin/bash
D=')SH" + d + R"SH('
printf '%s\n' "$*" >> "$D/calls"
printf '%s %s\n' "$*" "${PENNOAK_MCP_KEY:+with-key-in-environment}" >> "$D/environment"
)SH" + extra + R"SH(
case "$*" in
  "plugin marketplace list --json")
    if [ -f "$D/market" ]; then echo '[{"name":"pennoak","repo":"tessel-co/pennoak-plugin"}]'; else echo '[]'; fi ;;
  "plugin list --json")
    if [ -f "$D/plugin" ]; then echo '[{"id":"pennoak@pennoak","scope":"user","version":"0.7.0"}]'; else echo '[]'; fi ;;
  "mcp get pennoak")
    if [ ! -f "$D/mcp" ]; then echo "No MCP server found with name: pennoak" >&2; exit 1; fi
    status="✓ Connected"
    if [ "$(cat "$D/mcp")" = env ] && [ -z "$PENNOAK_MCP_KEY" ]; then status="✘ Failed to connect"; fi
    printf 'pennoak:\n  Scope: User config\n  Status: %s\n  URL: https://pennoak.app/api/mcp\n  Headers:\n    Authorization: %s\n    X-Pennoak-Board: ${PENNOAK_BOARD:-}\n' \
      "$status" "$(cat "$D/authorization")" ;;
  *)
    if [ -f "$D/liar" ]; then echo '{"outcome":"ok"}'; exit 0; fi
    case "$*" in
      "plugin marketplace add"*) touch "$D/market"; echo '{"outcome":"ok"}' ;;
      "plugin install"*) touch "$D/plugin"; echo '{"outcome":"ok"}' ;;
      "mcp add-json"*) cat > "$D/stdin"; echo inline > "$D/mcp"; echo 'Bearer (inline)' > "$D/authorization"
        echo "Added server with settings $(cat "$D/stdin")" ;;
      "mcp add"*) echo env > "$D/mcp"; echo 'Bearer ${PENNOAK_MCP_KEY}' > "$D/authorization" ;;
      "mcp remove"*) rm -f "$D/mcp" ;;
      *) echo "unknown command: $*" >&2; exit 2 ;;
    esac ;;
esac
)SH");
        std::filesystem::permissions(bin / "claude", std::filesystem::perms::owner_all);
    }

    std::string read(const std::string& name) const {
        return std::filesystem::exists(state / name) ? TestSupport::readFile(state / name) : std::string();
    }
    void lie() const { TestSupport::writeFile(state / "liar", ""); }
    std::string path() const { return bin.string() + ":/usr/bin:/bin"; }
};
