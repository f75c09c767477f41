/*
 * Works out how many cores and how much memory the process may use, and caps malloc's arenas under
 * an address-space limit. ProcessCapacity counts the cores of the affinity and passes them with
 * ReadFile to CapacityFrom, which finds the process's control groups, takes the tightest quota and
 * limit on the way up from them, and compares these with the machine. Reading goes through the
 * `read` function, so the same path runs on made-up file contents. FitReservationsToAddressLimit
 * stands apart from this and changes the state of the process: its malloc settings and its
 * environment.
 */
#include "platform/Capacity.h"

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

namespace tevrano::platform {
namespace {

// Reads to the end of the stream instead of asking for a size, as files under /proc report a size
// of 0. A file that cannot be opened gives empty text, which the parsers below take as "nothing
// set".
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A line end at the close of the text adds no empty last line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The words of a text between blanks and line ends.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// The items of a list such as "rw,cpu,cpuacct".
std::vector<std::string> Items(const std::string& text) {
    std::vector<std::string> items;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        if (!item.empty())
            items.push_back(item);
    }
    return items;
}

// The first word of the text as a number, or none when it is missing or holds anything but digits;
// "max" and "-1" thus come out as "no limit". At most 19 digits are taken, which always fit in 64
// bits, so stoull cannot overflow.
std::optional<std::uint64_t> Number(const std::string& text) {
    const std::vector<std::string> words = Words(text);
    if (words.empty() || words[0].find_first_not_of("0123456789") != std::string::npos ||
        words[0].size() > 19)
        return std::nullopt;
    return std::stoull(words[0]);
}

// One hierarchy of control groups: where it is mounted, the folder of the mount's root, and
// the group of this process in it.
struct Hierarchy {
    std::string mountPoint;
    std::string mountRoot;
    std::string group;
    // The folders from the process's group up to the mount point.
    std::vector<std::string> Folders() const {
        std::vector<std::string> folders;
        // A group outside the mounted part of the hierarchy has no folder under this mount.
        if (group.rfind(mountRoot, 0) != 0)
            return folders;
        // Takes off the part of the path that the mount already stands for. With the mount root
        // "/" the group "/a/b" gives <mount>/a/b, <mount>/a and <mount>; with the root "/a/b" it
        // gives <mount> alone.
        std::string below = group.substr(mountRoot == "/" ? 0 : mountRoot.size());
        for (;;) {
            while (below.size() > 1 && below.back() == '/')
                below.pop_back();
            // A lone "/" is written as nothing, so that the mount point does not get a trailing
            // slash.
            folders.push_back(mountPoint + (below == "/" ? "" : below));
            if (below.empty() || below == "/")
                break;
            below = below.substr(0, below.rfind('/'));
        }
        return folders;
    }
};

// The hierarchies that hold the CPU and the memory controllers (v1), and the unified one (v2).
struct Hierarchies {
    std::optional<Hierarchy> cpu;
    std::optional<Hierarchy> memory;
    std::optional<Hierarchy> unified;
};

// Joins two files: cgroup tells which group the process is in for each controller, mountinfo where
// that controller's hierarchy is mounted. The first suitable mount wins, and v1 and v2 may both be
// found on one system.
Hierarchies FindHierarchies(const std::function<std::string(const std::string&)>& read) {
    // The process's groups: "id:controllers:path", controllers empty for v2.
    std::vector<std::pair<std::vector<std::string>, std::string>> groups;
    std::string unifiedGroup;
    for (const std::string& line : Lines(read("/proc/self/cgroup"))) {
        // Splits at the first two colons, so a path may hold colons itself. "4:cpu,cpuacct:/job"
        // gives the controllers cpu and cpuacct and the path /job; "0::/job" is the v2 group.
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (controllers.empty())
            unifiedGroup = path;
        else
            groups.emplace_back(Items(controllers), path);
    }
    Hierarchies found;
    // mountinfo: "id parent major:minor root mountpoint options ... - fstype source superoptions"
    for (const std::string& line : Lines(read("/proc/self/mountinfo"))) {
        const std::vector<std::string> fields = Words(line);
        // The number of optional fields before the "-" varies, so the type and the options are
        // counted from the dash.
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || dash == fields.end() || dash + 1 == fields.end())
            continue;
        const std::string& type = *(dash + 1);
        const std::string& root = fields[3];
        const std::string& point = fields[4];
        if (type == "cgroup2" && !found.unified && !unifiedGroup.empty()) {
            found.unified = Hierarchy{point, root, unifiedGroup};
        } else if (type == "cgroup" && fields.end() - dash > 3) {
            // For v1 the super options name the controllers of the mount. Whole items are
            // compared, so "cpuacct" does not pass for "cpu".
            const std::vector<std::string> options = Items(*(dash + 3));
            for (const auto& [controllers, path] : groups) {
                auto has = [&](const std::string& name) {
                    return std::find(controllers.begin(), controllers.end(), name) !=
                               controllers.end() &&
                           std::find(options.begin(), options.end(), name) != options.end();
                };
                if (has("cpu") && !found.cpu)
                    found.cpu = Hierarchy{point, root, path};
                if (has("memory") && !found.memory)
                    found.memory = Hierarchy{point, root, path};
            }
        }
    }
    return found;
}

// The fewest cores that the CPU quotas of the groups allow, if any do.
std::optional<double> QuotaCores(const Hierarchies& h,
                                 const std::function<std::string(const std::string&)>& read) {
    // A quota on an outer group binds the groups inside it too, so each folder on the way up
    // counts and the smallest wins: 1.5 cores inside a group of 4 gives 1.5.
    std::optional<double> least;
    auto keep = [&](double cores) {
        if (cores > 0 && (!least || cores < *least))
            least = cores;
    };
    if (h.unified) {
        for (const std::string& folder : h.unified->Folders()) {
            // "max 100000" or "150000 100000"
            const std::vector<std::string> words = Words(read(folder + "/cpu.max"));
            if (words.size() == 2 && words[0] != "max") {
                const auto quota = Number(words[0]);
                const auto period = Number(words[1]);
                if (quota && period && *period > 0)
                    keep(static_cast<double>(*quota) / static_cast<double>(*period));
            }
        }
    }
    if (h.cpu) {
        for (const std::string& folder : h.cpu->Folders()) {
            const auto quota = Number(read(folder + "/cpu.cfs_quota_us"));  // -1: none
            const auto period = Number(read(folder + "/cpu.cfs_period_us"));
            // A quota of -1 has already become none in Number, so such a group is passed over.
            if (quota && period && *period > 0)
                keep(static_cast<double>(*quota) / static_cast<double>(*period));
        }
    }
    return least;
}

// The lowest memory limit of the groups, if any is set.
std::optional<std::uint64_t> MemoryLimit(
    const Hierarchies& h, const std::function<std::string(const std::string&)>& read) {
    // cgroup v1 writes "no limit" as a number near 2^63.
    constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 62;
    // As with the quotas, limits of outer groups hold for inner ones, so the lowest is kept.
    std::optional<std::uint64_t> least;
    auto keep = [&](std::optional<std::uint64_t> bytes) {
        if (bytes && *bytes > 0 && *bytes < kNoLimit && (!least || *bytes < *least))
            least = bytes;
    };
    if (h.unified) {
        for (const std::string& folder : h.unified->Folders())
            keep(Number(read(folder + "/memory.max")));  // "max": none
    }
    if (h.memory) {
        for (const std::string& folder : h.memory->Folders())
            keep(Number(read(folder + "/memory.limit_in_bytes")));
    }
    return least;
}

// Finds a line such as "MemTotal: 16384 kB"; the count is in KiB, so this one gives 16777216
// bytes.
std::optional<std::uint64_t> MachineMemory(
    const std::function<std::string(const std::string&)>& read) {
    for (const std::string& line : Lines(read("/proc/meminfo"))) {
        if (line.rfind("MemTotal:", 0) == 0) {
            const auto kib = Number(line.substr(9));
            if (kib)
                return *kib * 1024;
        }
    }
    return std::nullopt;
}

}  // namespace

Capacity CapacityFrom(const std::function<std::string(const std::string&)>& read, int affinity) {
    const Hierarchies hierarchies = FindHierarchies(read);
    Capacity capacity;
    // At least 1 here, because the clamp below needs an upper bound no lower than its lower one.
    capacity.cores = std::max(affinity, 1);
    // Part of a core counts as a whole one: 1.5 becomes 2. The small subtraction keeps a quotient
    // a hair above a whole number from being rounded up to the next. A quota can lower the
    // affinity count, never raise it.
    if (const auto quota = QuotaCores(hierarchies, read))
        capacity.cores = std::clamp(static_cast<int>(std::ceil(*quota - 1e-9)), 1, capacity.cores);
    capacity.memory = MemoryLimit(hierarchies, read);
    const auto machine = MachineMemory(read);
    // A group limit above the machine's memory gives no more than the machine has. When neither is
    // known, memory stays none.
    if (!capacity.memory || (machine && *machine < *capacity.memory))
        capacity.memory = machine;
    return capacity;
}

Capacity ProcessCapacity() {
    int affinity = 0;
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        affinity = CPU_COUNT(&set);
    // The call fails when the kernel's CPU mask does not fit in cpu_set_t. The fallback may itself
    // be 0 when the count is unknown, which CapacityFrom raises to 1.
    if (affinity <= 0)
        affinity = static_cast<int>(std::thread::hardware_concurrency());
    return CapacityFrom(ReadFile, affinity);
}

std::optional<int> ArenasWithin(std::uint64_t limit, int cores) {
    constexpr std::uint64_t kArenaReserve = 64ull * 1024 * 1024;
    // With a limit of 4 GiB an eighth is 512 MiB, which holds 8 arenas. On 4 cores glibc would
    // allow 32, so the answer is 8; on 1 core it allows 8 anyway, so the answer is none.
    const std::uint64_t fitting = std::max<std::uint64_t>(limit / 8 / kArenaReserve, 1);
    const std::uint64_t glibc = 8ull * static_cast<std::uint64_t>(std::max(cores, 1));
    if (fitting >= glibc)
        return std::nullopt;
    return static_cast<int>(fitting);
}

// Does nothing without a soft address-space limit, or when ArenasWithin finds glibc's own limit
// low enough.
void FitReservationsToAddressLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    // A cap the person set is theirs (glibc reads it before the program starts).
    if (const char* set = std::getenv("MALLOC_ARENA_MAX"); set != nullptr && *set != '\0')
        return;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // mallopt caps this process, whose allocator has already read the environment; setenv passes
    // the cap on to the programs it starts. The final 1 replaces a variable that is set but empty,
    // which the check above lets through.
    if (const auto arenas = ArenasWithin(limit.rlim_cur, cores)) {
        ::mallopt(M_ARENA_MAX, *arenas);
        ::setenv("MALLOC_ARENA_MAX", std::to_string(*arenas).c_str(), 1);
    }
}

}  // namespace tevrano::platform
