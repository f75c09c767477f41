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

}  // namespace tevrano::platform
