// Threads whose start may fail (too many threads, no memory for a stack): the failure becomes
// an error of the caller's own kind, naming what the thread was for and why it could not start,
// instead of a std::system_error that nobody expects.
//
//   std::thread t = StartThread<OfficeLost>("to watch the time limit", [&] { ... });
//   // throws OfficeLost("Cannot start a thread to watch the time limit: Resource ...")
#pragma once

#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace tevrano::support {

// Why a thread could not start, as the error of a caller says it.
inline std::string ThreadStartFailure(const std::string& purpose, const std::system_error& e) {
    return "Cannot start a thread " + purpose + ": " + e.code().message();
}

// Starts `body` on a new thread; throws Error(ThreadStartFailure(...)) when it cannot start.
template <typename Error, typename Body>
std::thread StartThread(const std::string& purpose, Body&& body) {
    try {
        return std::thread(std::forward<Body>(body));
    } catch (const std::system_error& e) {
        throw Error(ThreadStartFailure(purpose, e));
    }
}

}  // namespace tevrano::support
