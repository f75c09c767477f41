// What this process may use of the machine: its cores and its memory, as the scheduler and the
// control groups around it allow (a container's limits, a job's share, `taskset`), not as
// much as the machine has.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tevrano::platform {

struct Capacity {
    int cores = 1;                        // at least 1
    std::optional<std::uint64_t> memory;  // bytes; none when unknown
};

// The cores of the process's CPU affinity, fewer when a control group's CPU quota allows
// fewer (a quota of 1.5 cores is 2), at least one; and the lowest memory limit of its control
// groups, or the machine's memory when none is set.
Capacity ProcessCapacity();

// The same from the files of the system as `read` gives them ("" for a file that cannot be
// read): /proc/self/cgroup, /proc/self/mountinfo, the control groups' limit files and
// /proc/meminfo; `affinity` is the number of cores the process may run on. Both cgroup v1
// (cpu.cfs_quota_us, memory.limit_in_bytes) and v2 (cpu.max, memory.max) are read, from the
// process's own group up to the root of its hierarchy.
Capacity CapacityFrom(const std::function<std::string(const std::string&)>& read, int affinity);

// How many malloc arenas a process whose address space is limited to `limit` bytes (`ulimit -v`,
// `prlimit --as`) may make, so that what they reserve (64 MiB each, most of it never used but
// counted against the limit) takes at most an eighth of it and leaves room for the stacks of
// new threads; at least 1. None when glibc's own limit for `cores` (8 arenas a core) is lower.
std::optional<int> ArenasWithin(std::uint64_t limit, int cores);

// Keeps this process's malloc arenas within its address-space limit (ArenasWithin), when it has
// one, and those of the programs it starts (the offices, which inherit the limit), through
// MALLOC_ARENA_MAX; a MALLOC_ARENA_MAX already set is left as it is. Without it a process of
// many threads under such a limit runs out of room for the next thread's stack long before it
// runs out of memory, and the office's runtime ends the process when it cannot start a thread.
// Called at the start of a program, before its threads (it sets the environment).
void FitReservationsToAddressLimit();

}  // namespace tevrano::platform
