#pragma once
// A store in a temporary folder whose clock the test sets, with a trace of its callbacks, for the
// tests of the store's operations.
#include "PennoakCore/Time/Store.h"
#include "Platform/Async/Executor.h"
#include "Support/TestSupport.h"
#include "TimeSamples.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

struct StoreFixture : ::testing::Test {
    std::shared_ptr<Async::ManualExecutor> main = std::make_shared<Async::ManualExecutor>();
    TestSupport::TempDir dir;
    Date clock = TimeSamples::at("2026-03-02T09:15:00Z");
    std::vector<std::string> trace;
    std::vector<Async::Observation> listening;  // to every store opened
    std::shared_ptr<Store> store = open();

    std::shared_ptr<Store> open() {
        auto made = Store::make(main, dir / "store.json", [this] { return clock; });
        listening.push_back(made->observeLocalChanges(
            [this](bool running) { trace.push_back(std::string("local ") + (running ? "true" : "false")); }));
        made->runningWillChange = [this](const std::vector<std::string>& ids, Date when) {
            trace.push_back("will " + std::to_string(ids.size()) + " " + Iso8601::format(when));
        };
        made->sessionEnded = [this](const std::string& id, bool byStart) {
            trace.push_back("ended " + id + (byStart ? " by start" : " stopped"));
        };
        return made;
    }
    TimeSamples::Written fileWritten() const { return TimeSamples::written(dir / "store.json"); }
    // A finished entry of project AAAAAAAA-….
    TimeEntry finished(std::string id, std::string_view start, std::string_view end) {
        auto entry = TimeSamples::entry("AAAAAAAA-0000-4000-8000-000000000000", start, end, "work");
        entry.id = std::move(id);
        return entry;
    }
};

