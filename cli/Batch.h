// The presentations of a run and where each goes (the plan, checked before anything runs), and
// the run of a batch (--into ROOT), one result line per presentation on standard output.
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "cli/CommandLine.h"
#include "convert/ConversionDriver.h"

namespace tevrano::cli {

// One presentation of the run and where it goes.
struct Job {
    std::string given;         // as on the command line
    std::string presentation;  // absolute
    std::string output;        // absolute folder
};

// The jobs of the command line, all checked before anything runs, or an exit status.
std::variant<std::vector<Job>, int> Jobs(const CommandLine& c);

// Converts one presentation of a batch into its folder, made when missing, and prints its
// result line. True when the movie and the page were written.
bool ConvertOneOfMany(const Job& job, std::size_t number, std::size_t count,
                      const std::string& speed, const tevrano::ConversionSettings& settings);

// Converts every presentation of a batch in turn, going on after a failure; 0 when every
// movie and page was written, 1 otherwise.
int ConvertAll(const std::vector<Job>& jobs, const std::string& speed,
               const tevrano::ConversionSettings& settings);

}  // namespace tevrano::cli
