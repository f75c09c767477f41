/*
 * Holds one limit for the whole program in an atomic, so threads can set and read it without a
 * lock, and words limits for messages.
 */
#include "office/OfficeTimeLimit.h"

#include <atomic>

namespace tevrano::office {
namespace {

std::atomic<long long> timeLimitMs{5 * 60 * 1000};

}  // namespace

void SetOfficeTimeLimit(std::chrono::milliseconds limit) {
    timeLimitMs.store(limit.count());
}

std::chrono::milliseconds OfficeTimeLimit() {
    return std::chrono::milliseconds(timeLimitMs.load());
}

std::string DescribeOfficeTimeLimit() {
    return DescribeLimit(OfficeTimeLimit());
}

std::string DescribeLimit(std::chrono::milliseconds limit) {
    const long long ms = limit.count();
    // The largest unit that divides evenly wins: 120000 gives "2 minutes", 90000 "90 seconds",
    // 1500 "1500 ms", and zero "0 minutes".
    if (ms % 60000 == 0)
        return std::to_string(ms / 60000) + (ms == 60000 ? " minute" : " minutes");
    if (ms % 1000 == 0)
        return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
    return std::to_string(ms) + " ms";
}

}  // namespace tevrano::office
