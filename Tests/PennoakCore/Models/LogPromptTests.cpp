/*
 * Tests LogPrompt::make, which renders an ItemDetail as text for a given moment and calendar.
 * busyLog and quietLog build details with many and with few members set, and expectGolden compares
 * each prompt byte for byte with a fixture file, writing the fixture first when QM_WRITE_GOLDEN is
 * set. The second test cuts out the status line to check the due-day suffix in Berlin time, then
 * checks when the notes section appears.
 */
#include "PennoakCore/Models/LogPrompt.h"

#include "PennoakCore/ModelSamples.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace Pennoak;
using ModelSamples::at;

// Due days are judged in this calendar's local time, so a UTC instant late in the evening can
// already fall on the next day.
std::unique_ptr<icu::Calendar> berlin() { return ModelSamples::calendarIn("Europe/Berlin"); }

// A copy of the item sample with its own ref, number, title and status, used as a child of the
// epic.
Item child(std::int64_t number, const char* title, Status status) {
    Item item = Json::decode<Item>(ModelSamples::item());
    item.ref = "ABC-" + std::to_string(number);
    item.number = number;
    item.title = title;
    item.status = status;
    return item;
}

// ABC-12, an epic of board Alpha that itself belongs to epic 7, due before today, with seven notes.
ItemDetail busyLog() {
    // Padded problem text, a whitespace-only resolution and a padded note body are set on purpose
    // so the golden file records how the prompt treats them.
    ItemDetail detail = Json::decode<ItemDetail>(ModelSamples::item());
    Item& item = detail.item;
    item.ref = "ABC-12";
    item.title = "Sign-in with passkeys";
    item.project.name = "Alpha";
    item.status = Status::inProgress;
    item.priority = Priority::urgent;
    item.kind = "epic";
    item.dueOn = "2026-03-05";
    item.epic = 7;
    item.assignees = {{"u1", "Ada"}, {"u2", "Bo Chen"}};
    item.labels = {"auth", "web"};
    detail.problem = "  \n People cannot sign in without a password.\n\n";
    detail.description = "Support passkeys on the web.\n\n- Safari\n- Chrome\n";
    detail.resolution = " \n\t ";
    detail.tasks = {{"t1", "Spike WebAuthn", true, "Ada"}, {"t2", "Ship behind a flag", false, std::nullopt}};
    detail.children =
        std::vector<Item>{child(13, "Server side", Status::backlog), child(14, "Client side", Status::inProgress)};
    detail.related = std::vector<Related>{{3, "ABC-3", "Old password reset", Status::done}};
    detail.links = {{"pr", "https://github.example/acme/web/pull/9"}, {"doc", "https://docs.example/passkeys"}};
    // Notes are out of time order, two share an instant and one has an empty body; the golden file
    // fixes how they are ordered and shown.
    detail.notes = {
        {"n1", "Ada", "Started.", at("2026-03-01T09:00:00Z")},
        {"n7", "agent", "  Pushed the flag.  \n", at("2026-03-05T23:30:00Z")},  // the 6th in Berlin
        {"n2", "Bo Chen", "Looked at the spec.", at("2026-03-02T09:00:00Z")},
        {"n4", "Ada", "Two at once, first.", at("2026-03-03T12:00:00Z")},
        {"n5", "Bo Chen", "Two at once, second.", at("2026-03-03T12:00:00Z")},
        {"n3", "Ada", "Earlier, listed late.", at("2026-03-02T10:00:00Z")},
        {"n6", "agent", "", at("2026-03-04T08:00:00Z")},
    };
    return detail;
}

// A log with nothing but its required members, done although its due day has passed.
ItemDetail quietLog() {
    ItemDetail detail = Json::decode<ItemDetail>(ModelSamples::item());
    Item& item = detail.item;
    item.ref = "ABC-40";
    item.title = "Tidy";
    item.project.name = "Alpha";
    item.status = Status::done;
    item.priority = Priority::unknown;
    // A capitalised "Epic" is not accepted by isEpic, and children is present but empty.
    item.kind = "Epic";
    item.dueOn = "2026-03-01";
    item.epic.reset();
    item.assignees.clear();
    item.labels.clear();
    detail.problem = " \n ";
    detail.children = std::vector<Item>{};
    return detail;
}

// With QM_WRITE_GOLDEN set the fixture is overwritten with the prompt first, so the comparison
// passes by construction; without it the prompt must match the stored file exactly.
void expectGolden(const std::string& prompt, const char* name) {
    auto path = std::string(QM_FIXTURES) + "/LogPrompt/" + name;
    if (std::getenv("QM_WRITE_GOLDEN")) TestSupport::writeFile(path, prompt);
    EXPECT_EQ(prompt, TestSupport::readFile(path)) << name;
}

TEST(LogPrompt, GoldenPrompts) {
    auto calendar = berlin();
    expectGolden(LogPrompt::make(busyLog(), at("2026-03-06T10:00:00Z"), *calendar), "busy-log.md");
    expectGolden(LogPrompt::make(quietLog(), at("2026-03-06T10:00:00Z"), *calendar), "quiet-log.md");
}

TEST(LogPrompt, DueSuffixAndNoteHeadings) {
    auto calendar = berlin();
    // Returns the status line, from "Status: " up to but not including the next newline.
    auto facts = [&](ItemDetail detail, const char* now) {
        auto prompt = LogPrompt::make(detail, at(now), *calendar);
        auto start = prompt.find("Status: ");
        return prompt.substr(start, prompt.find('\n', start) - start);
    };
    auto detail = busyLog();
    // Epic, assignees and labels are removed and kind set to "log" so the status line holds only
    // status, priority and due day.
    detail.item.epic.reset();
    detail.item.assignees.clear();
    detail.item.labels.clear();
    detail.item.kind = "log";
    struct Case {
        const char* due;
        const char* now;
        const char* facts;
    };
    // One second before 23:00 UTC Berlin is still on the due day, so there is no suffix; at 23:00
    // UTC Berlin's day has turned and "(overdue)" appears. An unpadded due string and a day that
    // does not exist are printed as given, with no suffix.
    const Case cases[] = {
        {"2026-03-05", "2026-03-05T22:59:59Z", "Status: In progress \u00B7 Priority: Urgent \u00B7 Due: 2026-03-05"},
        {"2026-03-05", "2026-03-05T23:00:00Z",
         "Status: In progress \u00B7 Priority: Urgent \u00B7 Due: 2026-03-05 (overdue)"},
        {"2026-3-6", "2026-03-06T10:00:00Z", "Status: In progress \u00B7 Priority: Urgent \u00B7 Due: 2026-3-6"},
        {"2026-02-30", "2026-03-06T10:00:00Z", "Status: In progress \u00B7 Priority: Urgent \u00B7 Due: 2026-02-30"},
    };
    for (const auto& c : cases) {
        detail.item.dueOn = c.due;
        EXPECT_EQ(facts(detail, c.now), c.facts) << c.due << " at " << c.now;
    }

    // Truncating keeps the first five notes, including the first one, so the section and its text
    // must still appear.
    detail.notes.resize(5);
    auto five = LogPrompt::make(detail, at("2026-03-06T10:00:00Z"), *calendar);
    EXPECT_NE(five.find("\n## Notes\n"), std::string::npos);
    EXPECT_NE(five.find("Started."), std::string::npos);
    detail.notes.clear();
    // With no notes the heading is gone and the links list ends the prompt.
    auto none = LogPrompt::make(detail, at("2026-03-06T10:00:00Z"), *calendar);
    EXPECT_EQ(none.find("Notes"), std::string::npos);
    EXPECT_TRUE(none.ends_with("pull/9\n- doc: https://docs.example/passkeys\n"));
}

}
