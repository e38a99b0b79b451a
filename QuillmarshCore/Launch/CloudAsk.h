#pragma once
// The cloud hand-over as an agent's launch offers it: the script the agent runs from its session
// folder to ask the person to continue the log in a Claude Code cloud session, and the section of
// the agent's brief that teaches it when and how to ask. Nothing is started without the person's yes.
// The desktop application sees a waiting request (`pending`), marks the pane that starts the cloud
// session (`markStarted`) and writes the answer the script prints (`answer`); `handover` is the
// section the cloud session's brief gets. The file operations never throw: a file the agent's folder
// holds in a strange form reads as nothing, and a failed write or removal is ignored.
#include "Platform/Iso8601.h"
#include "Platform/Url.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace CloudAsk {

inline constexpr std::string_view variable = "QUILLMARSH_TO_CLOUD";  // holds the script's path
inline constexpr std::string_view scriptName = "to-cloud.sh";
inline constexpr std::string_view requestName = "cloud-request";
inline constexpr std::string_view answerName = "cloud-answer";
inline constexpr std::string_view startedName = "cloud-started";
inline constexpr std::size_t maxNote = 4000;  // the most bytes of a request that count
// A request whose cloud session was never started lapses after a day.
inline constexpr std::chrono::seconds lifetime{86'400};

// The script: it writes the agent's reason as a request next to itself ("cloud-request", at most
// 4000 bytes, moved into place) and waits up to 90 seconds for "cloud-answer", which it prints.
inline constexpr std::string_view script = R"SCRIPT(#!/bin/sh
# Quillmarsh: ask the person to continue this log in a Claude Code cloud
# session. Nothing is started unless they say yes in Quillmarsh.
#   sh "$QUILLMARSH_TO_CLOUD" "why this Mac can't finish it, and where the work stands"
#   sh "$QUILLMARSH_TO_CLOUD" --status
dir=$(cd "$(dirname "$0")" && pwd)
request="$dir/cloud-request"
answer="$dir/cloud-answer"
if [ "$1" != "--status" ]; then
  if [ -z "$1" ]; then
    echo "Say why: one argument, a few sentences on why this Mac can't finish the work and where it stands. Nothing was asked."
    exit 2
  fi
  if ! branch=$(git symbolic-ref --quiet --short HEAD 2>/dev/null); then
    echo "This folder isn't on a branch of a git repository, so there is nothing a cloud session could continue. Nothing was asked."
    exit 1
  fi
  if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then
    echo "Commit your work first: a cloud session sees only what is on GitHub, and git status shows changes that aren't committed. Then push, and ask again. Nothing was asked."
    exit 1
  fi
  if [ "$(git rev-parse HEAD 2>/dev/null)" != "$(git rev-parse --verify --quiet "refs/remotes/origin/$branch" 2>/dev/null)" ]; then
    echo "Push first: a cloud session sees only what is on GitHub, and origin doesn't have this branch as it is here. Run: git push -u origin $branch   Then ask again. Nothing was asked."
    exit 1
  fi
  rm -f "$answer"
  printf '%s' "$1" | head -c 4000 > "$request.tmp" && mv "$request.tmp" "$request" || { echo "The request couldn't be written. Nothing was asked."; exit 1; }
  echo "Asked. The person answers in Quillmarsh; waiting for them."
fi
i=0
while [ "$i" -lt 45 ]; do
  if [ -f "$answer" ]; then cat "$answer"; exit 0; fi
  if [ ! -f "$request" ]; then echo "Nothing is being asked."; exit 0; fi
  sleep 2
  i=$((i + 1))
done
echo "No answer yet. Don't ask again: tell the person you are waiting on their answer in Quillmarsh, and check with: sh \"\$QUILLMARSH_TO_CLOUD\" --status"
exit 0
)SCRIPT";

// Appended to the agent's brief; it begins with a line feed so that it starts on a line of its own.
inline constexpr std::string_view briefSection = R"BRIEF(
## If this Mac can't finish it
If the machine itself is what stops you (no disk space left, not enough memory, a build or test run it can't carry), don't give up and don't keep retrying. You can ask the person to continue this log in a Claude Code cloud session:

1. Commit your work and push the branch. A cloud session sees only what is on GitHub.
2. Run `sh "$QUILLMARSH_TO_CLOUD" "<why this Mac can't finish it, what is done, and what is left>"`. That only asks: the person answers yes or no in Quillmarsh, and the command prints their answer. Nothing is started without their yes.
3. Do what the answer says. After a yes the branch is the cloud session's: stop working on it here.

Only for that. Not for work that is merely slow, and not to hand over a decision that is the person's.
)BRIEF";

// What the agent asked: its reason, and when (the request file's modification time).
struct Request {
    std::string note;  // trimmed, never empty
    Date at;
    // More than `lifetime` after `at`; exactly a day old has not expired.
    bool isExpired(Date now) const { return now - at > lifetime; }
    bool operator==(const Request&) const = default;
};

// The person's answer, as the script prints it to the agent.
struct Answer {
    struct Started {
        Url url;  // the cloud session's page
        std::string branch;
        std::int64_t number = 0;  // the log's number
        bool operator==(const Started&) const = default;
    };
    struct Failed {
        std::string reason;
        bool operator==(const Failed&) const = default;
    };
    struct Declined {
        bool operator==(const Declined&) const = default;
    };
    std::variant<Started, Failed, Declined> value;

    static Answer started(Url url, std::string branch, std::int64_t number) {
        return {Started{std::move(url), std::move(branch), number}};
    }
    static Answer failed(std::string reason) { return {Failed{std::move(reason)}}; }
    static Answer declined() { return {Declined{}}; }

    std::string text() const;
    bool operator==(const Answer&) const = default;
};

std::filesystem::path scriptFile(const std::filesystem::path& folder);

// The waiting request: at most `maxNote` bytes of "cloud-request", a character cut at the limit
// replaced, trimmed. Only a regular file is read, and never through a symbolic link, so the
// agent's folder can neither point the workbench at another of the person's files nor hang it on
// a FIFO. Nothing when there is no such file or it holds only white space.
std::optional<Request> read(const std::filesystem::path& folder);
// `read`, except that a request past its lifetime whose cloud session is not being started is
// removed and answers nothing.
std::optional<Request> pending(const std::filesystem::path& folder, Date now);
// The pane starting the cloud session, as "cloud-started" names it (upper-case UUID); nothing when
// it is missing, not a regular file, or holds anything but one UUID.
std::optional<std::string> started(const std::filesystem::path& folder);
// Records the pane (a UUID, written in upper case) that is starting the cloud session.
void markStarted(const std::filesystem::path& folder, std::string_view pane);
// Writes the answer, then ends the request: the answer is in place before the request goes, so
// the waiting script prints it rather than "Nothing is being asked.".
void answer(const std::filesystem::path& folder, const Answer& answer);

// The section appended to the cloud session's brief: the agent's note quoted line by line (lines
// end at LF, CR LF or a lone CR), and the log's number to write back to it.
std::string handover(std::string_view note, std::int64_t number);

}
