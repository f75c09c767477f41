/*
 * Turns the arguments of the program into a CommandLine, or into an exit status when they are
 * wrong or ask for help. Parse goes through argv once, storing and range-checking values as it
 * meets them, and tests which options go together only after the last argument, so options may
 * come in any order. A refusal prints its reason on standard error and hands back status 2, which
 * the caller passes on. No file is opened here: whether the named presentations, folders and lists
 * exist is found out later by Jobs, which uses Usage and Refuse as well.
 */
#include "cli/CommandLine.h"

#include <iostream>

#include "support/Text.h"
#include "video/VideoSize.h"

namespace tevrano::cli {
namespace {

// Printed whole by --help. The defaults and ranges in it are typed by hand: speed 50, hold 3 and
// height 1080 repeat the initial values in CommandLine, and 0.1 to 3600 repeats the test in Parse,
// so a change there needs one here too.
constexpr const char* kUsage =
    "Usage: tevrano-convert PRESENTATION OUTPUT_FOLDER [--speed N] [--web-player] [--preview]\n"
    "                       [--video [FILE]] [--hold SECONDS] [--video-size SIZE]\n"
    "                       [--no-captions]\n"
    "       tevrano-convert --into ROOT [options] [--list FILE] [PRESENTATION...]\n"
    "\n"
    "Converts a presentation (.ppt, .pptx, .pps, .ppsx, .pot, .potx or .odp) into the\n"
    "slideshow movie \"output.swf\" and the page \"<name>.htm\" that shows it, both in\n"
    "OUTPUT_FOLDER, a folder that must exist. With --into, converts each presentation into\n"
    "ROOT/<name>/ (ROOT must exist; the folder in it is made when missing; <name> is the file\n"
    "name up to its first dot, and two presentations with one name are refused), several at\n"
    "once, goes on after one fails, prints one result line per presentation as it ends and\n"
    "then a summary line; a presentation that fails leaves nothing new in its folder. A\n"
    "folder is written by one conversion at a time: another run that converts into it waits\n"
    "for the first to finish. LibreOffice Impress (soffice) and the PHP interpreter (php)\n"
    "must be on PATH; a few LibreOffice processes serve every presentation, and a long one is\n"
    "written by several of them at once.\n"
    "\n"
    "Options:\n"
    "  --into ROOT        convert every PRESENTATION into a folder of its own in ROOT, an\n"
    "                     existing folder\n"
    "  --list FILE        also the presentations named in FILE (\"-\": standard input), one a\n"
    "                     line, as `ls -b` writes names (\"\\n\" for a line break, \"\\\\\" for\n"
    "                     a backslash); blank lines and lines that begin with \"#\" are left\n"
    "                     out; a name that is no presentation fails, one listed twice is\n"
    "                     converted once\n"
    "  --shard I/N        only share I of N of the presentations (I from 0 to N-1), each\n"
    "                     always in the same share, for runs on several machines\n"
    "  --resume           skip a presentation whose folder holds its page and a movie newer\n"
    "                     than the presentation, and with --video or --web-player also the\n"
    "                     video, its poster and page, or the web player; convert it again\n"
    "                     when any of them is missing\n"
    "  --report FILE      add one JSON object a line to FILE for every presentation as it\n"
    "                     ends: deck, folder, status (converted, failed, skipped), cause,\n"
    "                     slides, seconds\n"
    "  --failed-list FILE write the presentations that failed into FILE when the run ends,\n"
    "                     one a line as --list reads them (FILE is replaced; empty when none\n"
    "                     failed), for a later run to try them again\n"
    "  --jobs N           convert up to N presentations at once (default: the offices)\n"
    "  --offices K        run up to K LibreOffice processes (default: one for two of the\n"
    "                     cores this program may use, at most 4)\n"
    "  --speed N          frames per transition and per wait, from 20 to 90 (default 50)\n"
    "  --time-limit SECS  how long LibreOffice may work on one presentation before it is\n"
    "                     ended and started again once (default 300)\n"
    "  --web-player       also copy Ruffle, the movie player for today's browsers, into\n"
    "                     the output folder's ruffle/ and write \"<name>.player.htm\", which\n"
    "                     plays the movie when the folder is put on a web server\n"
    "  --video [FILE]     also play the movie into a video, \"<name>.mp4\" beside it or FILE\n"
    "                     (.mp4: H.264, .webm: VP9; as --video=FILE, or a next argument\n"
    "                     ending in one of them), with its poster \"<video name>.poster.jpg\"\n"
    "                     and a page \"<video name>.video.htm\" that plays it slide by slide\n"
    "                     in any browser, also from disk; the slides' titles are chapters,\n"
    "                     their text is listed in the page, their links open from it, and\n"
    "                     their speaker notes are captions: in the video, in the page and\n"
    "                     in \"<video name>.vtt\"\n"
    "  --hold SECONDS     how long the video holds each slide, 0.1 to 3600 (default 3)\n"
    "  --video-size SIZE  the video's frame height: 720p, 1080p, 1440p or 2160p (default\n"
    "                     1080p); its width follows the slides' proportions (16:9 at 1080p\n"
    "                     is 1920 x 1080, 4:3 1440 x 1080); the frame is the slide, drawn\n"
    "                     sharp at that size\n"
    "  --no-captions      no captions from the speaker notes (no .vtt file either)\n"
    "  --preview          then open the page in the browser (xdg-open), served with Ruffle\n"
    "                     on 127.0.0.1; the preview lasts until Enter is pressed, the input\n"
    "                     ends or the program is interrupted (one presentation only)\n"
    "  --help             show this text and exit\n"
    "  --                 end of options: the names after it may begin with \"-\"\n"
    "\n"
    "Exit status: 0 when every movie and page (and video) was written (with --into: of\n"
    "every presentation not skipped), 1 when a conversion failed or, with --into, the run\n"
    "itself did (the report or the failed list could not be written: what was converted\n"
    "stays), 2 for a wrong command line (nothing ran), 3 with --into when every presentation\n"
    "was tried and some of them failed (each failed line says why).\n";

// The video formats by the extension of a file name; other video extensions, so that a
// FILE of another kind is refused rather than read as a presentation.
bool EndsWith(const std::string& name, const char* extension) {
    // Only the name is lowered, so "Talk.MP4" matches ".mp4"; an extension passed in must be lower
    // case already.
    const std::string lower = tevrano::support::AsciiLower(name);
    const std::string e = extension;
    // The size test comes first because the subtraction is unsigned and would wrap for a shorter
    // name. It asks for more than the extension: "a.mp4" (5 against 4) matches, a bare ".mp4" does
    // not.
    return lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
}
// The formats a video can be made in. Parse asks this twice: whether the argument after --video is
// its FILE, and whether a FILE given in either form is accepted.
bool IsVideoName(const std::string& name) {
    return EndsWith(name, ".mp4") || EndsWith(name, ".webm");
}
bool IsOtherVideoName(const std::string& name) {
    // With "--video clip.mov", this makes Parse take clip.mov as the FILE and refuse it by name.
    // An extension not listed here leaves the argument among the names, and the complaint, if any,
    // is then about their number.
    for (const char* e : {".mkv", ".avi", ".mov", ".m4v", ".ogv", ".wmv", ".flv", ".gif", ".mpg",
                          ".mpeg", ".3gp"}) {
        if (EndsWith(name, e))
            return true;
    }
    return false;
}

// Both limits are inclusive and apply only to a count that is given; without one the optional
// stays empty, so that the default can be chosen elsewhere.
constexpr int kMostOffices = 16;
constexpr int kMostJobs = 64;

// A whole number of a few digits, nothing else.
std::optional<int> WholeNumber(const std::string& text) {
    // Six digits at most, so the largest value is 999999 and std::stoi can neither overflow nor
    // throw. Signs, blanks and points are refused ("+4", "4.0"); leading zeros pass, so "007" is
    // 7, but "0000001" is too long.
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(text);
}

}  // namespace

// Returning the status lets a caller refuse in one statement, `return Usage(...)`, whether it
// returns an int, an optional or a variant. The text is printed as it comes, so a caller that
// wants names escaped does that first, as Jobs does.
int Usage(const std::string& problem) {
    std::cerr << "tevrano-convert: " << problem << "\n"
              << "Try 'tevrano-convert --help'.\n";
    return kExitCommandLine;
}

// Unlike Usage, this prints neither the program's name nor the hint about --help: the message
// stands alone on its line and the cause follows on the next.
int Refuse(const std::string& message, const std::string& cause) {
    std::cerr << message << "\n"
              << "cause: " << cause << "\n";
    return kExitCommandLine;
}

// Stops at the first wrong argument. An int in the result means that the program should end with
// that status, 0 after --help included. When an option that takes a value is repeated, the last
// value stands.
std::variant<CommandLine, int> Parse(int argc, char** argv) {
    CommandLine c;
    bool optionsEnd = false;
    // Needed because hold starts at 3: the value alone cannot tell "--hold 3" from no --hold, and
    // the first must be refused without --video. sizeGiven does the same for the height.
    bool holdGiven = false;
    bool sizeGiven = false;
    // The value of "--name VALUE" or "--name=VALUE", or an exit status.
    auto value = [&](int& i, const std::string& a, const std::string& option,
                     std::string& out) -> std::optional<int> {
        // The separate form takes the next argument whatever it looks like, which is what lets
        // "--list -" name standard input. `i` is the loop's own counter, by reference, so the
        // value is not read again as an argument.
        if (a == option) {
            if (i + 1 >= argc)
                return Usage(option + " needs a value");
            out = argv[++i];
        } else {
            // Relies on `is` having matched, so the character after the option is "=". For
            // "--jobs=4", substr(7) gives "4"; "--jobs=" gives an empty text, which each caller
            // has to judge.
            out = a.substr(option.size() + 1);
        }
        // Empty means success here; a filled optional is the exit status to return.
        return std::nullopt;
    };
    auto is = [](const std::string& a, const std::string& option) {
        // The "=" in the prefix keeps options apart when one begins like another:
        // "--video-size=720p" does not match "--video". The order of the branches below therefore
        // does not matter for them.
        return a == option || a.rfind(option + "=", 0) == 0;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        std::string text;
        if (!optionsEnd && a == "--") {
            // The mark itself is not stored. Every branch but the last asks for !optionsEnd, so
            // all that follows is a name, even a second "--".
            optionsEnd = true;
        } else if (!optionsEnd && (a == "--help" || a == "-h")) {
            // Help goes to standard output with status 0, and the arguments after it are not
            // looked at; a wrong one before it has already ended the run with 2.
            std::cout << kUsage;
            return 0;
        } else if (!optionsEnd && is(a, "--speed")) {
            // Kept as the text that was given; no number is read from it here.
            if (auto status = value(i, a, "--speed", c.speed))
                return *status;
        } else if (!optionsEnd && is(a, "--into")) {
            if (auto status = value(i, a, "--into", c.into))
                return *status;
            // Tested before batch is set, since the later checks and Jobs go by batch and not by
            // the text of `into`. "--into=" ends here.
            if (c.into.empty())
                return Usage("--into needs a folder");
            c.batch = true;
        } else if (!optionsEnd && is(a, "--time-limit")) {
            if (auto status = value(i, a, "--time-limit", text))
                return *status;
            const auto seconds = tevrano::support::ReadNumber(text);
            // The upper bound is 86400 seconds and is itself allowed; 0 is not.
            if (!seconds || *seconds <= 0 || *seconds > 24 * 3600)
                return Usage("--time-limit takes seconds, more than 0 and at most a day");
            c.timeLimit = *seconds;
        } else if (!optionsEnd && (is(a, "--offices") || is(a, "--jobs"))) {
            const bool offices = is(a, "--offices");
            const std::string option = offices ? "--offices" : "--jobs";
            if (auto status = value(i, a, option, text))
                return *status;
            const int most = offices ? kMostOffices : kMostJobs;
            const std::optional<int> count = WholeNumber(text);
            // For --offices, 16 passes and 17 is refused; for --jobs the same happens at 64 and
            // 65. A text that is no whole number gets the same message.
            if (!count || *count < 1 || *count > most)
                return Usage(option + " takes a whole number from 1 to " + std::to_string(most));
            (offices ? c.offices : c.jobs) = *count;
        } else if (!optionsEnd &&
                   (is(a, "--list") || is(a, "--report") || is(a, "--failed-list"))) {
            const std::string option = is(a, "--list")     ? "--list"
                                       : is(a, "--report") ? "--report"
                                                           : "--failed-list";
            if (auto status = value(i, a, option, text))
                return *status;
            // Catches "--report=" and an empty argument. A "-" is not empty and passes; for
            // --list, the plan reads it as standard input.
            if (text.empty())
                return Usage(option + " needs a file");
            (option == "--list" ? c.list : option == "--report" ? c.report : c.failedList) = text;
        } else if (!optionsEnd && is(a, "--shard")) {
            if (auto status = value(i, a, "--shard", text))
                return *status;
            // Split at the first slash: "1/4" gives 1 and 4. In "1/2/3" the second part is "2/3",
            // no whole number, and so refused, as are "/4" and a text without a slash.
            const auto slash = text.find('/');
            const std::optional<int> index =
                slash == std::string::npos ? std::nullopt : WholeNumber(text.substr(0, slash));
            const std::optional<int> count =
                slash == std::string::npos ? std::nullopt : WholeNumber(text.substr(slash + 1));
            if (!index || !count)
                return Usage("--shard takes I/N, two whole numbers: share I of N, from 0");
            // Must come before the test of the index, whose message names count - 1 as the last
            // share: "0/0" would be told that the shares are 0 to -1.
            if (*count < 1)
                return Usage("--shard " + text + ": there must be one share at least");
            // ShareOf gives 0 to count - 1, so with "4/4" no presentation could ever match the
            // share and the run would convert nothing.
            if (*index >= *count) {
                return Usage("--shard " + text + ": the shares of " + std::to_string(*count) +
                             " are 0 to " + std::to_string(*count - 1));
            }
            c.shard = Shard{*index, *count};
        } else if (!optionsEnd && a == "--resume") {
            c.resume = true;
        } else if (!optionsEnd && a == "--web-player") {
            c.webPlayer = true;
        } else if (!optionsEnd && a == "--preview") {
            c.preview = true;
        } else if (!optionsEnd && is(a, "--video")) {
            // Set even without a FILE; videoFile then stays empty, which stands for the default
            // name. A plain --video after "--video=a.mp4" does not clear that file.
            c.video = true;
            if (a != "--video") {
                c.videoFile = a.substr(std::string("--video=").size());
                if (c.videoFile.empty())
                    return Usage("--video= needs a file");
            } else if (i + 1 < argc && argv[i + 1][0] != '-' &&
                       (IsVideoName(argv[i + 1]) || IsOtherVideoName(argv[i + 1]))) {
                // Taken only when it ends in a video extension, so in "--video deck.pptx out" the
                // deck stays a presentation. A FILE that begins with "-" has to be written as
                // --video=FILE.
                c.videoFile = argv[++i];
            }
            // One test for both forms: "--video=talk.mov" and "--video talk.mov" get the same
            // refusal.
            if (!c.videoFile.empty() && !IsVideoName(c.videoFile))
                return Usage("--video makes .mp4 (H.264) or .webm (VP9) files, not '" +
                             c.videoFile + "'");
        } else if (!optionsEnd && is(a, "--hold")) {
            if (auto status = value(i, a, "--hold", text))
                return *status;
            const auto seconds = tevrano::support::ReadNumber(text);
            // Both ends are allowed: 0.1 and 3600 pass.
            if (!seconds || *seconds < 0.1 || *seconds > 3600)
                return Usage("--hold takes seconds, from 0.1 to 3600");
            c.hold = *seconds;
            holdGiven = true;
        } else if (!optionsEnd && is(a, "--video-size")) {
            if (auto status = value(i, a, "--video-size", text))
                return *status;
            const std::optional<int> height = video::VideoHeightNamed(text);
            if (!height)
                return Usage("--video-size is " + video::VideoSizeNames() + ", not '" + text + "'");
            c.videoHeight = *height;
            sizeGiven = true;
        } else if (!optionsEnd && a == "--no-captions") {
            // Captions are on from the start, so false can only mean that the option was given;
            // the check after the loop needs no flag of its own.
            c.captions = false;
        } else if (!optionsEnd && a.size() > 1 && a.front() == '-') {
            // Also reached by an option that takes no value but was given one, such as
            // "--resume=yes", as those are compared whole. A lone "-" has size 1 and goes on to
            // the names.
            return Usage("unknown option '" + a + "'");
        } else {
            // Order matters without --into: Jobs reads the first name as the presentation and the
            // second as the output folder.
            c.names.push_back(a);
        }
    }
    // These options only make sense for a batch. The test waits until here because --into may
    // stand after them. Jobs is an optional, so even "--jobs 1" counts as given.
    for (const auto& [given, option] :
         {std::pair{c.list.has_value(), "--list"}, std::pair{c.shard.has_value(), "--shard"},
          std::pair{c.resume, "--resume"}, std::pair{c.report.has_value(), "--report"},
          std::pair{c.jobs.has_value(), "--jobs"},
          std::pair{c.failedList.has_value(), "--failed-list"}}) {
        if (given && !c.batch)
            return Usage(std::string(option) + " goes with --into ROOT");
    }
    // Only the presence of --list is asked for; a list that turns out to name nothing is not
    // refused here.
    if (c.batch && c.names.empty() && !c.list)
        return Usage("expected at least one PRESENTATION (or --list FILE) after --into ROOT");
    if (c.batch && c.preview)
        return Usage("--preview shows one presentation; it does not go with --into");
    // Jobs reads names[0] and names[1] without looking at the size, so this must hold exactly when
    // there is no --into.
    if (!c.batch && c.names.size() != 2)
        return Usage("expected PRESENTATION and OUTPUT_FOLDER");
    if (holdGiven && !c.video)
        return Usage("--hold goes with --video");
    if (sizeGiven && !c.video)
        return Usage("--video-size goes with --video");
    if (!c.captions && !c.video)
        return Usage("--no-captions goes with --video");
    // One FILE cannot hold the videos of several presentations. The rule goes by --into, so it
    // holds for a batch of one as well.
    if (c.batch && !c.videoFile.empty())
        return Usage(
            "--video with --into makes each presentation's \"<name>.mp4\" in its "
            "folder; it takes no FILE");
    // From here on a batch has a root that is not empty and at least one name or a list, and any
    // other run has exactly two names.
    return c;
}

}  // namespace tevrano::cli
