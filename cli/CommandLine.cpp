#include "cli/CommandLine.h"

#include <iostream>

#include "support/Text.h"

namespace tevrano::cli {
namespace {

constexpr const char* kUsage =
    "Usage: tevrano-convert PRESENTATION OUTPUT_FOLDER [--speed N] [--web-player] [--preview]\n"
    "       tevrano-convert --into ROOT [--speed N] [--web-player] PRESENTATION...\n"
    "\n"
    "Converts a presentation (.ppt) into the slideshow movie \"output.swf\" and the page\n"
    "\"<name>.htm\" that shows it, both in OUTPUT_FOLDER. With --into, converts each\n"
    "presentation into ROOT/<name>/ (made when missing; <name> is the file name up to its\n"
    "first dot, and two presentations with one name are refused), goes on after one fails,\n"
    "and prints one result line per presentation. LibreOffice Impress (soffice) and the PHP\n"
    "interpreter (php) must be on PATH; one LibreOffice serves every presentation.\n"
    "\n"
    "Options:\n"
    "  --into ROOT        convert every PRESENTATION into a folder of its own in ROOT\n"
    "  --speed N          frames per transition and per wait, from 20 to 90 (default 50)\n"
    "  --time-limit SECS  how long LibreOffice may work on one presentation before it is\n"
    "                     ended and started again once (default 300)\n"
    "  --web-player       also copy Ruffle, the movie player for today's browsers, into\n"
    "                     the output folder's ruffle/ and write \"<name>.player.htm\", which\n"
    "                     plays the movie when the folder is put on a web server\n"
    "  --preview          then open the page in the browser (xdg-open), served with Ruffle\n"
    "                     on 127.0.0.1; the preview lasts until Enter is pressed, the input\n"
    "                     ends or the program is interrupted (one presentation only)\n"
    "  --help             show this text and exit\n"
    "  --                 end of options: the names after it may begin with \"-\"\n"
    "\n"
    "Exit status: 0 when every movie and page was written, 1 when a conversion failed,\n"
    "2 for a wrong command line.\n";

}  // namespace

int Usage(const std::string& problem) {
    std::cerr << "tevrano-convert: " << problem << "\n"
              << "Try 'tevrano-convert --help'.\n";
    return 2;
}

int Refuse(const std::string& message, const std::string& cause) {
    std::cerr << message << "\n"
              << "cause: " << cause << "\n";
    return 2;
}

std::variant<CommandLine, int> Parse(int argc, char** argv) {
    CommandLine c;
    bool optionsEnd = false;
    // The value of "--name VALUE" or "--name=VALUE", or an exit status.
    auto value = [&](int& i, const std::string& a, const std::string& option,
                     std::string& out) -> std::optional<int> {
        if (a == option) {
            if (i + 1 >= argc)
                return Usage(option + " needs a value");
            out = argv[++i];
        } else {
            out = a.substr(option.size() + 1);
        }
        return std::nullopt;
    };
    auto is = [](const std::string& a, const std::string& option) {
        return a == option || a.rfind(option + "=", 0) == 0;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        std::string text;
        if (!optionsEnd && a == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && (a == "--help" || a == "-h")) {
            std::cout << kUsage;
            return 0;
        } else if (!optionsEnd && is(a, "--speed")) {
            if (auto status = value(i, a, "--speed", c.speed))
                return *status;
        } else if (!optionsEnd && is(a, "--into")) {
            if (auto status = value(i, a, "--into", c.into))
                return *status;
            if (c.into.empty())
                return Usage("--into needs a folder");
            c.batch = true;
        } else if (!optionsEnd && is(a, "--time-limit")) {
            if (auto status = value(i, a, "--time-limit", text))
                return *status;
            const auto seconds = tevrano::ReadNumber(text);
            if (!seconds || *seconds <= 0 || *seconds > 24 * 3600)
                return Usage("--time-limit takes seconds, more than 0 and at most a day");
            c.timeLimit = *seconds;
        } else if (!optionsEnd && a == "--web-player") {
            c.webPlayer = true;
        } else if (!optionsEnd && a == "--preview") {
            c.preview = true;
        } else if (!optionsEnd && a.size() > 1 && a.front() == '-') {
            return Usage("unknown option '" + a + "'");
        } else {
            c.names.push_back(a);
        }
    }
    if (c.batch && c.names.empty())
        return Usage("expected at least one PRESENTATION after --into ROOT");
    if (c.batch && c.preview)
        return Usage("--preview shows one presentation; it does not go with --into");
    if (!c.batch && c.names.size() != 2)
        return Usage("expected PRESENTATION and OUTPUT_FOLDER");
    return c;
}

}  // namespace tevrano::cli
