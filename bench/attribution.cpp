// Attribution and suggestions over a month of a busy team, best of five: 20,000 sessions on 800
// boards, 4,000 planned blocks and 400 projects, with a tracked entry a day for each project. The
// second row adds 36,000 blocks of projects that have no activity: a session only weighs the blocks
// of its own project, so the times should hardly move.
#include <cstdio>
#include <string>

#include "PennoakCore/Time/Attribution.h"
#include "PennoakCore/Time/LogSuggestions.h"
#include "bench/BenchTiming.h"

#include <unicode/gregocal.h>

namespace {

constexpr int projectCount = 400;
constexpr int sessionCount = 20000;
constexpr int blockCount = 4000;
const Date month{std::chrono::seconds{1'772'323'200}};  // 2026-03-01T00:00:00Z

std::string uuid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-0000-4000-8000-000000000000", n);
    return text;
}

Date at(int day, int minute) { return month + std::chrono::days(day) + std::chrono::minutes(minute); }

// A repeatable spread of numbers.
unsigned next(unsigned& seed) {
    // The low bits of this power-of-two linear congruential step repeat with short periods, so the
    // shift drops the lowest eight before the callers take remainders.
    seed = seed * 1'103'515'245u + 12'345u;
    return seed >> 8;
}

struct Team {
    std::vector<Project> projects;
    std::vector<Attribution::PlannedBlock> planned;
    std::vector<Schedule::Session> sessions;
    std::vector<TimeEntry> entries;
};

Team team(int idleBlocks) {
    Team out;
    for (int p = 0; p < projectCount; ++p) {
        Project project;
        project.id = uuid(p + 1);
        project.name = "Project " + std::to_string(p);
        project.dayRate = *Decimal::parse("640");
        // Project p owns boards 2p and 2p + 1, the same names a session's board draw produces,
        // which is how sessions meet projects.
        project.boards = std::vector<std::string>{"board-" + std::to_string(2 * p), "board-" + std::to_string(2 * p + 1)};
        out.projects.push_back(std::move(project));
    }
    unsigned seed = 7;
    for (int b = 0; b < blockCount; ++b) {
        // Blocks start between 8:00 and 16:59 (480 plus 0 to 539 minutes) and last 60 to 179
        // minutes; project ids cycle through all 400, so each project gets 10 blocks.
        int day = int(next(seed) % 30), start = 8 * 60 + int(next(seed) % 540);
        out.planned.push_back({"block-" + std::to_string(b), uuid(b % projectCount + 1),
                               DateInterval::between(at(day, start), at(day, start + 60 + int(next(seed) % 120))),
                               b % 5 != 0});
    }
    // These 36,000 blocks name 3,600 project ids from 100,000 up, none of them a project's, ten
    // blocks each, all from 10:00 to 11:00 on day b % 30.
    for (int b = 0; b < idleBlocks; ++b)
        out.planned.push_back({"idle-" + std::to_string(b), uuid(100'000 + b % 3600),
                               DateInterval::between(at(b % 30, 600), at(b % 30, 660)), true});
    for (int s = 0; s < sessionCount; ++s) {
        // Projects own board-0 to board-799, two each, so 40 of the 840 boards, about one session
        // in 21, match no project.
        int board = int(next(seed) % (2 * projectCount + 40));  // a few boards of no project
        // Sessions start between 7:00 and 18:59 and run 5 to 94 minutes, so they can overlap the
        // planned blocks on the same day.
        int day = int(next(seed) % 30), start = 7 * 60 + int(next(seed) % 720);
        Schedule::Session session;
        session.start = at(day, start);
        session.end = at(day, start + 5 + int(next(seed) % 90));
        session.board = {"board-" + std::to_string(board), "Board " + std::to_string(board)};
        session.agent = next(seed) % 3 == 0;
        for (int i = 0; i < 3; ++i) {
            int number = 1 + int(next(seed) % 60);
            session.items.push_back(Schedule::SessionItem::make(number, "KEP-" + std::to_string(number), "Log",
                                                                {next(seed) % 4 == 0 ? "closed" : "updated"}));
        }
        out.sessions.push_back(std::move(session));
    }
    for (int p = 0; p < projectCount; ++p)
        for (int day = 0; day < 30; ++day) {
            TimeEntry entry;
            // The offset keeps entry ids, 1,000,000 to 1,011,999, apart from project ids 1 to 400
            // and the idle ids.
            entry.id = uuid(1'000'000 + p * 30 + day);
            entry.projectId = uuid(p + 1);
            entry.start = at(day, 9 * 60);
            entry.end = at(day, 10 * 60);
            out.entries.push_back(std::move(entry));
        }
    return out;
}

}

int main() {
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar gregorian(icu::TimeZone::createTimeZone("Europe/Berlin"), icu::Locale("en_GB"), status);
    Calendar calendar(gregorian);
    // All generated times fall on days 0 to 29, so this moment comes after every block, session
    // and entry.
    Date now = at(31, 0);
    std::printf("%10s %10s %14s %12s %12s\n", "blocks", "sessions", "attribute ms", "suggest ms", "suggestions");
    // The first row times the busy team alone; the second adds the idle blocks to show how little
    // they cost.
    for (int idle : {0, 36000}) {
        auto data = team(idle);
        Attribution::Result result;
        // The result lives outside the lambda so the suggestion timing below works on the last
        // attribution made.
        const double attribute = bestMilliseconds(5, [&] {
            result = Attribution::attribute(data.planned, data.sessions, data.projects, {});
        });
        std::vector<LogSuggestions::Suggestion> suggestions;
        const double suggest = bestMilliseconds(5, [&] {
            suggestions = LogSuggestions::suggest(result, data.planned, data.projects, data.entries, {}, calendar, now);
        });
        std::printf("%10zu %10zu %14.1f %12.1f %12zu\n", data.planned.size(), data.sessions.size(), attribute, suggest,
                    suggestions.size());
    }
}
