// The cores and memory a process may use, read from the files of control groups v1 and v2 as
// containers, job schedulers and systemd set them up.
#include "platform/Capacity.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tevrano::platform {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// A system that is nothing but files.
struct Files {
    std::map<std::string, std::string> text;
    platform::Capacity Capacity(int affinity) const {
        return platform::CapacityFrom(
            [this](const std::string& path) {
                const auto it = text.find(path);
                return it == text.end() ? std::string() : it->second;
            },
            affinity);
    }
};

const std::string kMeminfo = "MemTotal:       24379300 kB\nMemFree:        1000 kB\n";

TEST(Capacity, TheLowestLimitOfTheGroupsAroundTheProcessHolds) {
    // cgroup v2 inside a container: the group is the root of its own mount.
    Files container{{
        {"/proc/self/cgroup", "0::/\n"},
        {"/proc/self/mountinfo", "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n"},
        {"/sys/fs/cgroup/cpu.max", "250000 100000\n"},
        {"/sys/fs/cgroup/memory.max", "2147483648\n"},
        {"/proc/meminfo", kMeminfo},
    }};
    // cgroup v2 on a host: a slice with a limit above a service without one.
    Files host{{
        {"/proc/self/cgroup", "0::/batch.slice/convert.service\n"},
        {"/proc/self/mountinfo", "30 25 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
        {"/sys/fs/cgroup/batch.slice/convert.service/cpu.max", "max 100000\n"},
        {"/sys/fs/cgroup/batch.slice/convert.service/memory.max", "max\n"},
        {"/sys/fs/cgroup/batch.slice/cpu.max", "400000 100000\n"},
        {"/sys/fs/cgroup/batch.slice/memory.max", "1073741824\n"},
        {"/proc/meminfo", kMeminfo},
    }};
    // cgroup v1, as this machine has it: a memory group without a limit, no CPU quota.
    Files v1{{
        {"/proc/self/cgroup", "4:memory:/jobs/a1\n3:cpu,cpuacct:/\n0::/\n"},
        {"/proc/self/mountinfo",
         "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"
         "36 32 0:33 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"},
        {"/sys/fs/cgroup/memory/jobs/a1/memory.limit_in_bytes", "9223372036854771712\n"},
        {"/sys/fs/cgroup/memory/jobs/memory.limit_in_bytes", "536870912\n"},
        {"/proc/meminfo", kMeminfo},
    }};
    // cgroup v1 with a quota of one and a half cores.
    Files quota = v1;
    quota.text["/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us"] = "150000\n";
    // Nothing to read: the affinity and nothing else.
    Files none{};
    const struct {
        const char* what;
        const Files& files;
        int affinity;
        int cores;
        std::optional<std::uint64_t> memory;
    } cases[] = {
        {"container", container, 15, 3, 2048 * kMiB},
        {"container held to two cores", container, 2, 2, 2048 * kMiB},
        {"host slice", host, 15, 4, 1024 * kMiB},
        {"v1", v1, 15, 15, 512 * kMiB},
        {"v1 with a quota", quota, 15, 2, 512 * kMiB},
        {"nothing known", none, 6, 6, std::nullopt},
        {"no affinity known", none, 0, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        const platform::Capacity capacity = c.files.Capacity(c.affinity);
        EXPECT_EQ(capacity.cores, c.cores) << c.what;
        EXPECT_EQ(capacity.memory, c.memory) << c.what;
    }
    // Without any limit, the machine's memory.
    Files machine{{{"/proc/meminfo", kMeminfo}}};
    EXPECT_EQ(machine.Capacity(4).memory, 24379300ULL * 1024);
}

TEST(Capacity, ThisProcessMayUseWhatItsAffinityAllowsAtMost) {
    const platform::Capacity capacity = platform::ProcessCapacity();
    cpu_set_t set;
    ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_GE(capacity.cores, 1);
    EXPECT_LE(capacity.cores, CPU_COUNT(&set));
    ASSERT_TRUE(capacity.memory.has_value());
    EXPECT_GT(*capacity.memory, 64 * kMiB);
}

TEST(Capacity, MallocArenasTakeAnEighthOfAnAddressLimitAtMost) {
    constexpr std::uint64_t kGiB = 1024 * kMiB;
    struct Case {
        std::uint64_t limit;
        int cores;
        std::optional<int> arenas;
    };
    for (const Case& c : {
             Case{800 * kMiB, 15, 1},
             Case{0, 15, 1},
             Case{1200 * kMiB, 15, 2},
             Case{16 * kGiB, 15, 32},
             Case{16 * kGiB, 4, std::nullopt},  // glibc's 32 for four cores is no more
             Case{1024 * kGiB, 15, std::nullopt},
         }) {
        EXPECT_EQ(platform::ArenasWithin(c.limit, c.cores), c.arenas)
            << c.limit / kMiB << " MiB, " << c.cores << " cores";
    }
}

// Threads of a process whose address space is limited, each of which allocates and stays:
// without the cap each thread's first allocation reserves an arena of 64 MiB, and the room
// for thread stacks is gone after a few threads.
TEST(Capacity, AProcessUnderAnAddressLimitStartsItsThreadsUntilItsMemoryIsUsed) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's allocator has no arenas, and its shadow takes the room";
#endif
    constexpr int kThreads = 40;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::uint64_t used = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmSize:", 0) == 0)
                used = std::stoull(line.substr(7)) * 1024;
        }
        // Room for the threads' stacks (8 MiB each) and a little more.
        const struct rlimit limit {
            used + (kThreads * 8 + 96) * kMiB, used + (kThreads * 8 + 96) * kMiB
        };
        if (used == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(255);
        platform::FitReservationsToAddressLimit();
        std::mutex mutex;
        std::condition_variable end;
        bool ending = false;
        std::vector<std::thread> threads;
        int started = 0;
        for (; started < kThreads; ++started) {
            std::promise<void> allocated;
            try {
                threads.emplace_back([&] {
                    std::unique_ptr<char[]> held(new char[4096]);
                    held[0] = 1;
                    allocated.set_value();
                    std::unique_lock<std::mutex> lock(mutex);
                    end.wait(lock, [&] { return ending; });
                });
            } catch (const std::system_error&) {
                break;
            }
            allocated.get_future().wait();
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            ending = true;
        }
        end.notify_all();
        for (std::thread& thread : threads)
            thread.join();
        ::_exit(started);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kThreads);
}

}  // namespace
}  // namespace tevrano::platform
