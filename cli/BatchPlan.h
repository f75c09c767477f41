// The presentations of a run and where each goes: the plan, made and checked before anything
// runs. A wrong command line is refused then (exit status 2); a presentation of a list that
// cannot be converted goes into the plan as a failure or a skip of its own, so that one bad
// line of a long list costs that line only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/CommandLine.h"

namespace tevrano::cli {

// One presentation of the run and where it goes.
struct Job {
    std::string given;         // as on the command line or in the list
    std::string presentation;  // absolute
    std::string output;        // absolute folder
    int number = 0;            // its place among the run's presentations, from 1
    std::string failure;       // not empty: it fails with this cause, without a conversion
    std::string skip;          // not empty: it is skipped with this cause
};

// The presentations of the command line, then those of its list, or an exit status.
std::variant<std::vector<Job>, int> Jobs(const CommandLine& c);

// The names of a list: one a line, as `ls -b` writes them; blank lines and comments ("#" as
// the first character that is not blank) left out, the blanks around a name too (a blank
// that belongs to a name is written "\ "); a carriage return that ends a line is no part of
// it. Each with its line number.
struct ListedName {
    std::string name;
    int line = 0;
};
std::vector<ListedName> ReadList(std::string_view text);

// Which of `count` shares the presentation going to the folder `folderName` belongs to: the
// same for the same name on every machine, for every order and length of the list. Decks that
// would go to one folder share a share, where the plan sees both.
int ShareOf(std::string_view folderName, int count);

}  // namespace tevrano::cli
