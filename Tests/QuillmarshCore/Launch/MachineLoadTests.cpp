/*
 * Checks the machine figures end to end. MachineStats formats byte counts and fractions, grades
 * processor, memory and volumes into levels, and builds a short text and a spoken summary.
 * MachineSampler reads ticks, load, memory and volumes from a host, and its figures are compared
 * against df, free, nproc and /proc on the machine running the tests. ParallelStart turns a count
 * of agents to start, the agents already running and an optional sample into reasons to ask, an
 * offer of fewer and a machine line.
 */
#include "QuillmarshCore/Launch/MachineSampler.h"
#include "QuillmarshCore/Launch/MachineStats.h"
#include "QuillmarshCore/Launch/ParallelStart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <thread>

#include "Support/TestSupport.h"

namespace {

using Level = MachineStats::Level;
// GiB and MiB are binary units. Cases use them where a figure should land exactly on a binary
// unit, and decimal literals where decimal units are meant.
constexpr std::int64_t GiB = 1LL << 30;
constexpr std::int64_t MiB = 1LL << 20;

// Builds a MachineStats with a light default load and eight cores, so each case spells out only
// what it grades. The braces pass cpu, cores, used, total, load and volumes in that order.
MachineStats stats(std::optional<double> cpu, std::int64_t used, std::int64_t total,
                   std::vector<MachineStats::Volume> volumes = {}, double load = 0, int cores = 8) {
    return {cpu, cores, used, total, load, std::move(volumes)};
}

TEST(MachineStats, NumberTexts) {
    struct Case {
        std::int64_t count;
        const char* bytes;
        const char* compact;
        const char* memory;
    };
    // bytes and compact use decimal units and show one decimal only below 10 of a unit:
    // 9'999'999'999 is 9.999 GB and shows 10.0 GB, while 10'000'000'000 shows 10 GB. memory uses
    // binary units: 999'999'999 is 953.7 MiB, shown as 954 MB, and 16 GiB reads 16 GB where bytes
    // gives 17 GB. A negative count shows 0.
    const Case cases[] = {
        {-5, "0 MB", "0M", "0 MB"},
        {999'999'999, "1000 MB", "1000M", "954 MB"},
        {1'000'000'000, "1.0 GB", "1.0G", "954 MB"},
        {9'999'999'999, "10.0 GB", "10.0G", "9.3 GB"},
        {10'000'000'000, "10 GB", "10G", "9.3 GB"},
        {16 * GiB, "17 GB", "17G", "16 GB"},
        {2'000'000'000'000, "2.0 TB", "2.0T", "1863 GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MachineStats::bytes(c.count), c.bytes) << c.count;
        EXPECT_EQ(MachineStats::compact(c.count), c.compact) << c.count;
        EXPECT_EQ(MachineStats::memory(c.count), c.memory) << c.count;
    }
    // In the pair form the total sets the unit and the precision for both figures: at 16 G neither
    // gets a decimal, at 8 G both do. A negative on either side reads as 0.
    EXPECT_EQ(MachineStats::compact(8 * GiB, 16 * GiB), "8/16G");
    EXPECT_EQ(MachineStats::compact(4 * GiB, 8 * GiB), "4.0/8.0G");
    EXPECT_EQ(MachineStats::compact(256 * MiB, 512 * MiB), "256/512M");
    EXPECT_EQ(MachineStats::compact(-1, 512 * MiB), "0/512M");
    EXPECT_EQ(MachineStats::compact(256 * MiB, -1), "256/0M");
    // Fractions print as whole percents clamped to 0 through 100.
    EXPECT_EQ(MachineStats::percent(0.456), "46%");
    EXPECT_EQ(MachineStats::percent(0.005), "1%");  // halves away from zero
    EXPECT_EQ(MachineStats::percent(1.2), "100%");
    EXPECT_EQ(MachineStats::percent(-0.1), "0%");
}

// The boundary value takes the upper grade: 0.8 and 80 of 100 are already tight, while 0.79 and 79
// stay fine. A total of -1 leaves memory fine, with no division by it.
TEST(MachineStats, GradesAreInclusiveOnTheUpperGrade) {
    struct Case {
        std::optional<double> cpu;
        std::int64_t used, total;
        Level cpuLevel, memoryLevel;
    };
    const Case cases[] = {
        {std::nullopt, 0, 0, Level::fine, Level::fine}, {0.79, 79, 100, Level::fine, Level::fine},
        {0.8, 80, 100, Level::tight, Level::tight},     {0.95, 92, 100, Level::critical, Level::critical},
        {0.5, 5, -1, Level::fine, Level::fine},
    };
    for (const auto& c : cases) {
        auto s = stats(c.cpu, c.used, c.total);
        EXPECT_EQ(s.cpuLevel(), c.cpuLevel);
        EXPECT_EQ(s.memoryLevel(), c.memoryLevel) << c.used << "/" << c.total;
    }
    // Volumes here are graded on the free bytes of a 100 GB volume: one byte under 5 GB is
    // critical, exactly 5 GB is tight, and 20 GB is fine.
    auto volume = [](std::int64_t free) { return MachineStats::Volume{"v", "/v", 100'000'000'000, free}; };
    EXPECT_EQ(MachineStats::level(volume(4'999'999'999)), Level::critical);
    EXPECT_EQ(MachineStats::level(volume(5'000'000'000)), Level::tight);
    EXPECT_EQ(MachineStats::level(volume(20'000'000'000)), Level::fine);
    // worstLevel takes the worst grade over every part, so one nearly full volume makes the whole
    // machine critical.
    EXPECT_EQ(stats(0.1, 0, 100, {volume(25'000'000'000), volume(1)}).worstLevel(), Level::critical);
    // From an integer, 1 maps to tight and 3 gives no level.
    EXPECT_EQ(MachineStats::level(3), std::nullopt);
    EXPECT_EQ(MachineStats::level(1), Level::tight);
    // A zero-size volume reports a used fraction of 0 instead of dividing by zero.
    EXPECT_EQ((MachineStats::Volume{"v", "/v", 0, 0}.usedFraction()), 0);
}

TEST(MachineStats, SummaryTextsAndSpokenForms) {
    const MachineStats::Volume tightDisk{"Macintosh HD", "/", 500'000'000'000, 3'200'000'000};
    const MachineStats::Volume roomyDisk{"data", "/data", 500'000'000'000, 120'000'000'000};
    struct Case {
        const char* title;
        MachineStats stats;
        const char* text;
        const char* spoken;
        Level level;
    };
    // The text leads with ⚠ and the worst item, folds the other flagged items into +N more, and
    // ends with memory. The spoken form names each flagged item with its grade word. A critical
    // item comes before a tight one, and at equal grade the processor comes before a volume. With
    // no processor figure and fine memory the summary is the reading placeholder, but tight memory
    // is still graded and shows CPU —. Volume x has a total of 1 yet is tight on 9 GB free.
    const Case cases[] = {
        {"first sample", stats(std::nullopt, 4 * GiB, 16 * GiB, {roomyDisk}), "Reading the machine…",
         "Machine: reading the machine", Level::fine},
        {"all fine", stats(0.12, 4 * GiB, 16 * GiB, {roomyDisk}), "CPU 12%  MEM 4/16G  DISK 120G free",
         "Machine: CPU 12%; MEM 4/16G; DISK 120G free", Level::fine},
        {"critical processor before a tight volume", stats(0.97, 4 * GiB, 16 * GiB, {roomyDisk, tightDisk}),
         "⚠ CPU 97%  +1 more  MEM 4/16G",
         "Machine: CPU 97%, critical; DISK Macintosh HD 3.2G free, critical; MEM 4/16G", Level::critical},
        {"both tight: processor first",
         stats(0.85, 4 * GiB, 16 * GiB, {MachineStats::Volume{"x", "/x", 1, 9'000'000'000}}),
         "⚠ CPU 85%  +1 more  MEM 4/16G", "Machine: CPU 85%, running short; DISK x 9.0G free, running short; MEM 4/16G",
         Level::tight},
        {"tight memory", stats(0.12, 13 * GiB, 16 * GiB), "⚠ MEM 13/16G  CPU 12%",
         "Machine: MEM 13/16G, running short; CPU 12%", Level::tight},
        {"graded before the processor figure exists", stats(std::nullopt, 13 * GiB, 16 * GiB), "⚠ MEM 13/16G  CPU —",
         "Machine: MEM 13/16G, running short; CPU —", Level::tight},
    };
    for (const auto& c : cases) {
        auto summary = c.stats.summary();
        EXPECT_EQ(summary.text(), c.text) << c.title;
        EXPECT_EQ(summary.spoken(), c.spoken) << c.title;
        EXPECT_EQ(summary.level(), c.level) << c.title;
    }
}

// A host whose ticks the test sets.
struct ScriptedHost {
    // Ticks are handed out in order, one per processorTicks call. at() throws once the sampler
    // asks for more readings than the test scripted.
    std::vector<std::optional<MachineSampler::Ticks>> ticks;
    std::size_t next = 0;
    MachineSampler::Host host() {
        auto real = MachineSampler::Host::thisMachine();
        // Only the processor ticks are replaced; the rest of the host stays real. The lambda
        // captures this, so the ScriptedHost must outlive any sampler built from it.
        real.processorTicks = [this] { return ticks.at(next++); };
        return real;
    }
};

TEST(MachineSampler, ProcessorFigureComesFromTheTicksSinceTheLastSample) {
    // From (100,400) to (150,500) the first figure moves 50 of 100 total ticks, giving 0.5. After
    // the unreadable reading and the unchanged one, (150,500) to (180,600) gives 30 of 100, which
    // is 0.3.
    ScriptedHost scripted{{MachineSampler::Ticks{100, 400}, MachineSampler::Ticks{150, 500}, std::nullopt,
                           MachineSampler::Ticks{150, 500}, MachineSampler::Ticks{180, 600}}};
    MachineSampler sampler(scripted.host());
    EXPECT_EQ(sampler.sample({}).cpu, std::nullopt);  // nothing to compare with yet
    EXPECT_EQ(sampler.sample({}).cpu, 0.5);
    EXPECT_EQ(sampler.sample({}).cpu, std::nullopt);  // unreadable: the previous ticks stay
    EXPECT_EQ(sampler.sample({}).cpu, std::nullopt);  // the total did not move
    EXPECT_EQ(sampler.sample({}).cpu, 0.3);
}

TEST(MachineSampler, VolumesOncePerMountFirstFolderWins) {
    TestSupport::TempDir temp;
    std::filesystem::create_directories(temp / "a");
    std::filesystem::create_directories(temp / "b");
    MachineSampler sampler;
    // The missing folder is skipped. a and b lie in the same temporary folder, so they share one
    // mount and only the first of them may produce its volume.
    auto sample = sampler.sample({temp / "a", temp / "missing", temp / "b", "/proc", "/"});
    std::set<std::string> paths;
    for (const auto& volume : sample.volumes) {
        EXPECT_TRUE(paths.insert(volume.path).second) << volume.path;
        EXPECT_FALSE(volume.name.empty());
    }
    ASSERT_FALSE(sample.volumes.empty());
    // df -P prints the mount point in its sixth column. The shell output ends with a newline, so
    // one is appended to the expected path before comparing.
    auto mounted = TestSupport::shell("df -P '" + (temp / "a").string() + "' | tail -1 | awk '{print $6}'").output;
    EXPECT_EQ(sample.volumes.front().path + "\n", mounted);
}

// Splits on runs of whitespace, which also drops the newline that ends shell output.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

// What the system's own tools say of the load, a folder's volume and the memory.
struct ToolReading {
    double load = 0, size = 0, free = 0, memoryTotal = 0, memoryUsed = 0;
};

ToolReading readTools(const std::filesystem::path& folder) {
    ToolReading reading;
    // The first field of /proc/loadavg is the one-minute load average.
    reading.load = std::stod(words(TestSupport::shell("cat /proc/loadavg").output).at(0));
    // -B1 makes df report bytes, and tail drops the header line.
    auto df = words(TestSupport::shell("df -B1 --output=size,avail '" + folder.string() + "' | tail -1").output);
    reading.size = std::stod(df.at(0));
    reading.free = std::stod(df.at(1));
    auto memory = words(TestSupport::shell("free -b | sed -n 2p").output);  // Mem: total used free shared cache available
    reading.memoryTotal = std::stod(memory.at(1));
    // Used memory is total minus available, the seventh word, not the used column. The sample's
    // used figure is checked against that definition.
    reading.memoryUsed = std::stod(memory.at(1)) - std::stod(memory.at(6));
    return reading;
}

// On a busy machine the figures move between two readings, so the sample must lie between what the
// tools said just before and just after it, give or take one percent of rounding.
void expectBetween(double actual, double before, double after, double tolerance, const char* what) {
    EXPECT_GE(actual, std::min(before, after) - tolerance) << what << " before " << before << ", after " << after;
    EXPECT_LE(actual, std::max(before, after) + tolerance) << what << " before " << before << ", after " << after;
}

void expectBetweenWithinOnePercent(double actual, double before, double after, const char* what) {
    // The tolerance is one percent of the larger reading with a floor of 0.011, so a load of 0.4
    // still gets 0.011 instead of 0.004.
    expectBetween(actual, before, after, std::max(0.01 * std::max(std::fabs(before), std::fabs(after)), 0.011), what);
}

// The figures agree with what the system's own tools say.
TEST(MachineSampler, AgreesWithTheSystemsOwnTools) {
    TestSupport::TempDir temp;
    MachineSampler sampler;
    // The first sample only records ticks, and the sleep lets them move. Even so, the second
    // sample may lack a processor figure, which is why cpu is checked only when present.
    sampler.sample({});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto before = readTools(temp.path());
    auto sample = sampler.sample({temp.path()});
    auto after = readTools(temp.path());

    // std::stoi stops at the newline that ends the nproc output.
    EXPECT_EQ(sample.cores, std::stoi(TestSupport::shell("nproc").output));
    expectBetweenWithinOnePercent(sample.load, before.load, after.load, "load");
    ASSERT_EQ(sample.volumes.size(), 1u);
    expectBetweenWithinOnePercent(double(sample.volumes[0].total), before.size, after.size, "size");
    expectBetweenWithinOnePercent(double(sample.volumes[0].free), before.free, after.free, "free");
    expectBetweenWithinOnePercent(double(sample.memoryTotal), before.memoryTotal, after.memoryTotal, "memory total");
    // Used memory can move by much more than one percent of itself between readings, so its slack
    // is one percent of the total.
    expectBetween(double(sample.memoryUsed), before.memoryUsed, after.memoryUsed, 0.01 * double(sample.memoryTotal),
                  "memory used");
    if (sample.cpu) {
        EXPECT_GE(*sample.cpu, 0.0);
        EXPECT_LE(*sample.cpu, 1.0);
    }
}

TEST(ParallelStart, ReasonsMachineLineAndOffer) {
    struct Case {
        const char* title;
        int starting, running;
        std::optional<MachineStats> stats;
        std::vector<std::string> reasons;
        std::optional<int> fewer;
    };
    constexpr std::int64_t G = 1'000'000'000;
    // Each agent is estimated at 2.0 GB, so 2 agents need 4.0 GB against 3.5 GB free, and 5 need
    // 10 GB against 5.0 GB. Memory at 80 %, load equal to the core count, the processor at 85 %
    // and more than 3 agents each add a reason. Running agents add one only alongside another
    // reason. fewer appears only with the count or memory reasons: it is the lesser of 3 and the
    // agents that fit in free memory, and not below 1. So 3.5 GB gives 1, 5.0 GB gives 2, and 0 MB
    // still gives 1.
    const Case cases[] = {
        {"three on a quiet machine", 3, 0, stats(0.1, 4 * G, 16 * G, {}, 1, 8), {}, std::nullopt},
        {"five without a sample", 5, 0, std::nullopt, {"That is 5 agents at once. Up to 3 start without asking."}, 3},
        {"two with 3.5 GB free at 70 %",
         2,
         0,
         stats(0.1, 8'166'666'667, 11'666'666'667, {}, 1, 8),
         {"2 agents with their builds are about 4.0 GB (2.0 GB each, an estimate), and 3.5 GB of memory is free."},
         1},
        {"memory at 80 %", 2, 0, stats(0.1, 8 * G, 10 * G, {}, 1, 8), {"Memory is 80% used, with 2.0 GB free."}, 1},
        {"load equal to the cores",
         2,
         0,
         stats(0.1, 1 * G, 64 * G, {}, 8.0, 8),
         {"Load is 8.0 on 8 cores, so work is already queuing."},
         std::nullopt},
        {"processor busy, one running",
         2,
         1,
         stats(0.85, 1 * G, 64 * G, {}, 1, 8),
         {"The processor is at 85%.", "1 agent is already in its session here."},
         std::nullopt},
        {"running agents alone are no reason", 2, 2, stats(0.1, 1 * G, 64 * G, {}, 1, 8), {}, std::nullopt},
        {"five with 10 GB free",
         5,
         3,
         stats(0.1, 30 * G, 40 * G, {}, 1, 8),
         {"That is 5 agents at once. Up to 3 start without asking.", "3 agents are already in their sessions here."},
         3},
        {"five with 5 GB free",
         5,
         0,
         stats(0.1, 15 * G, 20 * G, {}, 1, 8),
         {"That is 5 agents at once. Up to 3 start without asking.",
          "5 agents with their builds are about 10 GB (2.0 GB each, an estimate), and 5.0 GB of memory is free."},
         2},
        {"memory over-reported",
         2,
         0,
         stats(0.1, 12 * G, 10 * G, {}, 1, 8),
         {"Memory is 100% used, with 0 MB free."},
         1},
    };
    for (const auto& c : cases) {
        auto assessment = ParallelStart::assess(c.starting, c.running, c.stats);
        EXPECT_EQ(assessment.reasons, c.reasons) << c.title;
        EXPECT_EQ(assessment.asks(), !c.reasons.empty()) << c.title;
        EXPECT_EQ(assessment.fewer, c.fewer) << c.title;
        EXPECT_EQ(assessment.machine.has_value(), c.stats.has_value()) << c.title;
    }
    // The machine line joins cores and load, the processor percent when there is one, and memory
    // in decimal gigabytes. A load of 3.25 prints as 3.2.
    EXPECT_EQ(ParallelStart::assess(2, 0, stats(0.45, 12 * G, 16 * G, {}, 3.2, 8)).machine,
              "8 cores, load 3.2 · CPU 45% · memory 12 GB of 16 GB");
    EXPECT_EQ(ParallelStart::assess(2, 0, stats(std::nullopt, 12 * G, 16 * G, {}, 3.25, 8)).machine,
              "8 cores, load 3.2 · memory 12 GB of 16 GB");
}

}
