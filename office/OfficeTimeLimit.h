// How long the office may take, and how a limit reads in a message.
#pragma once

#include <chrono>
#include <string>

namespace tevrano::office {

// How long the office may work on one presentation (and take to answer at start, up to a
// minute) before it is ended: 5 minutes unless set.
void SetOfficeTimeLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds OfficeTimeLimit();
// A limit as a person reads it: "5 minutes", "20 seconds", "400 ms"; the office's own.
std::string DescribeLimit(std::chrono::milliseconds limit);
std::string DescribeOfficeTimeLimit();

}  // namespace tevrano::office
