#pragma once
// Run summaries made in code for the rules over run lists: the smallest run that reads, with the
// fields a case needs set by hand.
#include "PennoakCore/Runs/RunSummary.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace MadeRuns {

// A fixed moment plus `seconds` (2026-05-28 20:26:40 UTC at 0).
inline Date at(std::int64_t seconds) { return Date{std::chrono::seconds{1'780'000'000 + seconds}}; }

// Run `id` of log WEB-`number` ("Fix login") on board "web", made and updated at `at(0)`.
inline Pennoak::RunSummary run(std::string id, Pennoak::RunStatus status, std::int64_t number = 1,
                               std::int64_t round = 1) {
    Pennoak::RunSummary made;
    made.id = std::move(id);
    made.status = status;
    made.round = round;
    made.item = {"WEB-" + std::to_string(number), number, "Fix login", *Url::parse("https://p.example/web")};
    made.board = {"web", "Web", "o1"};
    made.escalatedBy = "Ada";
    made.createdAt = at(0);
    made.updatedAt = at(0);
    return made;
}

inline Pennoak::RunGroup::Member member(std::int64_t number, Pennoak::MemberStatus status,
                                        std::optional<std::string> reason = std::nullopt) {
    Pennoak::RunGroup::Member made;
    made.ref = "WEB-" + std::to_string(number);
    made.number = number;
    made.title = "Member " + std::to_string(number);
    made.url = *Url::parse("https://p.example/web");
    made.status = status;
    made.reason = std::move(reason);
    return made;
}

}
