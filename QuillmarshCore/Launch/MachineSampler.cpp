/*
 * Reads this machine's figures from Linux and turns them into MachineStats. thisMachine puts the
 * file-local readers (/proc/stat, /proc/meminfo, sched_getaffinity, getloadavg, statvfs) into a
 * Host. sample calls whatever Host it was given, derives the processor share from the ticks stored
 * by the previous call, and reports each volume once, keyed by its mount path.
 */
#include "QuillmarshCore/Launch/MachineSampler.h"

#include "Platform/Files.h"
#include "Platform/Text.h"

#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The first line of /proc/stat: "cpu  user nice system idle iowait irq softirq steal guest guest_nice".
// Guest time is already inside user and nice. Time waiting for disks counts as idle.
std::optional<MachineSampler::Ticks> procStatTicks() {
    auto text = Files::read("/proc/stat", Files::MiB);
    if (!text) return std::nullopt;
    std::istringstream line(text->substr(0, text->find('\n')));
    std::string label;
    std::uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    // The label must be "cpu" and the first four numbers must read, or there is no figure.
    if (!(line >> label >> user >> nice >> system >> idle) || label != "cpu") return std::nullopt;
    line >> iowait >> irq >> softirq >> steal;  // missing on very old kernels: 0
    std::uint64_t busy = user + nice + system + irq + softirq + steal;
    // Example: user 100, system 50, idle 800, iowait 50 and the rest 0 give busy 150 and total
    // 1000.
    return MachineSampler::Ticks{busy, busy + idle + iowait};
}

// A "Name:   value kB" line of /proc/meminfo, in bytes.
std::optional<std::int64_t> meminfoBytes(const std::string& text, std::string_view name) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The name must be followed directly by ':', so "MemTotal" does not match a longer name
        // such as "MemTotalX".
        if (!line.starts_with(name) || line.size() <= name.size() || line[name.size()] != ':') continue;
        auto value = Text::nonEmptyPieces(std::string_view(line).substr(name.size() + 1), " \t");
        if (value.empty()) return std::nullopt;
        auto number = Text::wholeNumber(value[0]);
        if (!number || *number < 0) return std::nullopt;
        // Example: "MemTotal:  16384 kB" gives 16,777,216. Without a "kB" unit the number is taken
        // as bytes.
        return value.size() > 1 && value[1] == "kB" ? *number * 1024 : *number;
    }
    return std::nullopt;
}

std::int64_t physicalMemory() {
    if (auto text = Files::read("/proc/meminfo", Files::MiB))
        if (auto total = meminfoBytes(*text, "MemTotal")) return *total;
    // Fallback when /proc/meminfo has no usable MemTotal: pages times page size, or 0 when either
    // cannot be read.
    long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? std::int64_t(pages) * size : 0;
}

// In use is what the kernel could not hand out at once without swapping.
std::optional<std::int64_t> memoryInUse() {
    auto text = Files::read("/proc/meminfo", Files::MiB);
    if (!text) return std::nullopt;
    auto total = meminfoBytes(*text, "MemTotal");
    auto available = meminfoBytes(*text, "MemAvailable");
    if (!total || !available) return std::nullopt;
    // Example: MemTotal 16 GiB and MemAvailable 10 GiB give 6 GiB in use.
    return *total - *available;
}

// The processors this process may run on, as nproc counts them.
int activeProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts the processors this process may use. When it cannot be read, the
    // online count is used, and 0 when that fails too.
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        if (int count = CPU_COUNT(&set); count > 0) return count;
    long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(online) : 0;
}

std::optional<double> oneMinuteLoad() {
    double values[1];
    // getloadavg returns how many averages it filled, or -1, so anything below 1 means no figure.
    if (::getloadavg(values, 1) < 1) return std::nullopt;
    return values[0];
}

// The folder where the file system holding `folder` is mounted: the highest ancestor on the same device.
std::optional<fs::path> mountPoint(const fs::path& folder) {
    struct stat here {};
    if (::stat(folder.c_str(), &here) != 0) return std::nullopt;
    auto point = folder;
    // Walks up while the parent lies on the same device. At "/" the parent is the path itself,
    // which ends the loop.
    while (point.has_parent_path() && point.parent_path() != point) {
        struct stat above {};
        if (::stat(point.parent_path().c_str(), &above) != 0 || above.st_dev != here.st_dev) break;
        point = point.parent_path();
    }
    return point;
}

std::optional<MachineSampler::VolumeFacts> statvfsVolume(const fs::path& folder) {
    std::error_code error;
    // Resolving symbolic links first makes the walk follow the real folder; a folder that cannot
    // be resolved gives no facts.
    auto canonical = fs::canonical(folder, error);
    if (error) return std::nullopt;
    auto mounted = mountPoint(canonical);
    struct statvfs facts {};
    if (!mounted || ::statvfs(canonical.c_str(), &facts) != 0) return std::nullopt;
    // f_frsize is the unit of f_blocks and f_bavail; f_bsize is used when it is 0. Example: 1000
    // blocks of 4096 bytes give 4,096,000.
    auto unit = std::int64_t(facts.f_frsize ? facts.f_frsize : facts.f_bsize);
    MachineSampler::VolumeFacts volume;
    volume.path = mounted->string();
    volume.name = mounted->filename().string();
    volume.total = std::int64_t(facts.f_blocks) * unit;
    volume.importantFree = std::int64_t(facts.f_bavail) * unit;  // what an unprivileged person may still use
    // Only one statvfs figure is read, so both free fields carry it.
    volume.free = volume.importantFree;
    return volume;
}

}

MachineSampler::Host MachineSampler::Host::thisMachine() {
    return {procStatTicks, activeProcessors, memoryInUse, physicalMemory, oneMinuteLoad, statvfsVolume};
}

MachineSampler::MachineSampler() : MachineSampler(Host::thisMachine()) {}

MachineSampler::MachineSampler(Host host) : host_(std::move(host)) {}

MachineStats MachineSampler::sample(const std::vector<std::filesystem::path>& paths) {
    MachineStats stats;
    // The host's read happens outside the lock; only comparing and storing the ticks are guarded.
    if (auto ticks = host_.processorTicks()) {
        std::lock_guard guard(lock_);
        // The first sample has no earlier ticks and gives no processor figure. A total that did
        // not grow, or busy ticks that went down, also give none, yet the new ticks are still
        // stored. Example: {150, 1000} then {300, 1500} gives 150 / 500 = 0.3.
        if (lastTicks_ && lastTicks_->total < ticks->total && lastTicks_->busy <= ticks->busy)
            stats.cpu = double(ticks->busy - lastTicks_->busy) / double(ticks->total - lastTicks_->total);
        lastTicks_ = ticks;
    }
    stats.cores = host_.cores();
    stats.memoryUsed = host_.memoryUsed().value_or(0);
    stats.memoryTotal = host_.memoryTotal();
    stats.load = host_.load().value_or(0);

    std::set<std::string> taken;
    for (const auto& folder : paths) {
        std::error_code error;
        // The error_code form does not throw; a missing or unreadable folder is just skipped.
        if (!fs::exists(folder, error)) continue;
        auto facts = host_.volume(folder);
        if (!facts || facts->path.empty()) continue;
        if (!taken.insert(facts->path).second) continue;  // each volume once: the first folder on it wins
        // A volume without a capacity is left out, but its path stays taken, so later folders on
        // it are skipped too.
        if (!facts->total) continue;
        std::int64_t free = 0;
        // importantFree is used when it is at least 1. A 0 or absent figure falls back to free,
        // and with neither the figure is 0.
        if (facts->importantFree && *facts->importantFree >= 1)
            free = *facts->importantFree;
        else if (facts->free)
            free = *facts->free;
        // A volume with no name is shown by its mount path.
        stats.volumes.push_back({facts->name.empty() ? facts->path : facts->name, facts->path, *facts->total, free});
    }
    return stats;
}
