// The wizard's office: started in the background as soon as the window is shown, one per
// wizard, private to its user, and gone when the wizard is, however the wizard ends. Two
// wizards of two users (two homes, and two user ids when the test runs as root) at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/TestProcess.h"
#include "office/OfficeProcess.h"

namespace tevrano {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ProcessFacts {
    bool alive = false;
    pid_t parent = 0;
    uid_t uid = 0;
    std::string name;
    std::vector<std::string> args;
};

ProcessFacts Facts(pid_t pid) {
    ProcessFacts f;
    const std::string stat = Read("/proc/" + std::to_string(pid) + "/stat");
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (stat.empty() || close == std::string::npos || stat.substr(close + 2, 1) == "Z")
        return f;
    f.alive = true;
    f.name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    rest >> state >> f.parent;
    std::istringstream status(Read("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Uid:", 0) == 0)
            f.uid = static_cast<uid_t>(std::stoul(line.substr(4)));
    }
    std::istringstream cmdline(Read("/proc/" + std::to_string(pid) + "/cmdline"));
    for (std::string a; std::getline(cmdline, a, '\0');)
        f.args.push_back(a);
    return f;
}

std::string PipeNameOf(const ProcessFacts& f) {
    return test::OfficePipeNameOf(f.args);
}

// The office of `wizard` once it answers on its pipe, or 0 when none does within `limit`.
pid_t AnsweringOfficeOf(pid_t wizard, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const ProcessFacts f = Facts(std::stoi(name));
            if (!f.alive || f.parent != wizard || f.name != "soffice.bin")
                continue;
            struct stat st {};
            const std::string pipe = PipeNameOf(f);
            const std::string socket = "/tmp/OSL_PIPE_" + std::to_string(f.uid) + "_" + pipe;
            if (!pipe.empty() && ::stat(socket.c_str(), &st) == 0)
                return std::stoi(name);
        }
        std::this_thread::sleep_for(50ms);
    }
    return 0;
}

bool GoneWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Facts(pid).alive && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    return !Facts(pid).alive;
}

// A user's home for a wizard, owned by that user.
struct Home {
    std::string root;
    uid_t uid;
    explicit Home(uid_t owner) : uid(owner) {
        std::string pattern = "/tmp/tevrano-wizard-home-XXXXXX";
        root = ::mkdtemp(pattern.data());
        for (const char* d : {"data", "config", "runtime", "tmp"})
            fs::create_directories(root + "/" + d);
        for (const auto& entry : fs::recursive_directory_iterator(root))
            EXPECT_EQ(::chown(entry.path().c_str(), owner, owner), 0);
        EXPECT_EQ(::chown(root.c_str(), owner, owner), 0);
        ::chmod(root.c_str(), 0700);
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::vector<std::string> Environment() const {
        std::vector<std::string> env = {
            "HOME=" + root,
            "XDG_DATA_HOME=" + root + "/data",
            "XDG_CONFIG_HOME=" + root + "/config",
            "XDG_RUNTIME_DIR=" + root + "/runtime",
            "TMPDIR=" + root + "/tmp",
            "QT_QPA_PLATFORM=offscreen",
            std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
        };
        return env;
    }
};

// Starts the wizard for `home`, as its user.
pid_t StartWizard(const Home& home) {
    std::vector<std::string> args;
    if (home.uid != ::getuid()) {
        const std::string id = std::to_string(home.uid);
        args = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
    }
    args.push_back(TEVRANO_WIZARD);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = home.Environment();
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return 0;
    return pid;
}

TEST(WizardOffice, TwoWizardsOfTwoUsersEachStartTheirOwnOfficeAndLeaveNoneBehind) {
    // As root the second wizard runs as another user; otherwise in another home.
    const uid_t other = ::getuid() == 0 ? 65534 : ::getuid();
    Home first(::getuid());
    Home second(other);
    const pid_t wizardA = StartWizard(first);
    const pid_t wizardB = StartWizard(second);
    ASSERT_GT(wizardA, 0);
    ASSERT_GT(wizardB, 0);

    // Each office starts with its window, before anything is converted.
    const pid_t officeA = AnsweringOfficeOf(wizardA, 90s);
    const pid_t officeB = AnsweringOfficeOf(wizardB, 90s);
    ASSERT_GT(officeA, 0) << "the first wizard started no office";
    ASSERT_GT(officeB, 0) << "the second wizard started no office";
    const ProcessFacts a = Facts(officeA);
    const ProcessFacts b = Facts(officeB);
    EXPECT_EQ(a.uid, first.uid);
    EXPECT_EQ(b.uid, second.uid);
    EXPECT_NE(PipeNameOf(a), PipeNameOf(b));
    for (const auto& [facts, home] : {std::pair{&a, &first}, std::pair{&b, &second}}) {
        const bool privateProfile =
            std::any_of(facts->args.begin(), facts->args.end(), [&](const std::string& arg) {
                return arg.rfind("-env:UserInstallation=file://" + home->root + "/tmp/", 0) == 0;
            });
        EXPECT_TRUE(privateProfile) << "a profile of its own, under its user's temporary folder";
        struct stat st {};
        const std::string socket =
            "/tmp/OSL_PIPE_" + std::to_string(home->uid) + "_" + PipeNameOf(*facts);
        ASSERT_EQ(::stat(socket.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, home->uid);
        EXPECT_EQ(st.st_mode & 0022, 0u) << "nobody else may connect";
    }

    // A wizard that is killed takes its office along; the other one's stays.
    ::kill(wizardA, SIGKILL);
    ::waitpid(wizardA, nullptr, 0);
    EXPECT_TRUE(GoneWithin(officeA, 5s)) << "the office outlived its killed wizard";
    EXPECT_TRUE(Facts(officeB).alive);
    ::kill(wizardB, SIGTERM);
    ::waitpid(wizardB, nullptr, 0);
    EXPECT_TRUE(GoneWithin(officeB, 5s)) << "the office outlived its wizard";
}

// The entries of a folder, by name.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The sockets in /tmp that an office of `wizard` made: its pipe's, named for the wizard, and
// its single-instance pipe's, named for the office's profile.
std::vector<std::string> OfficeSocketsOf(pid_t wizard, const ProcessFacts& office) {
    std::vector<std::string> found;
    const std::string pipe = "OSL_PIPE_" + std::to_string(::getuid()) + "_tevrano-" +
                             std::to_string(::getuid()) + "-" + std::to_string(wizard) + "-";
    std::string profile;
    for (const std::string& a : office.args) {
        if (a.rfind("-env:UserInstallation=file://", 0) == 0)
            profile = a.substr(29);
    }
    const std::string instance = office::OfficeInstanceSocket(profile);
    for (const std::string& name : Names("/tmp")) {
        if (name.rfind(pipe, 0) == 0 || "/tmp/" + name == instance)
            found.push_back(name);
    }
    return found;
}

// A wizard ended by a signal cleans up as a closed one does; one killed outright leaves its
// files, and the next wizard of the user sweeps them.
TEST(WizardOffice, ASignalEndsTheWizardCleanlyAndWhatAKillLeavesIsSweptAtTheNextStart) {
    Home home(::getuid());
    ::chmod((home.root + "/runtime").c_str(), 0700);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        const pid_t wizard = StartWizard(home);
        ASSERT_GT(wizard, 0);
        const pid_t office = AnsweringOfficeOf(wizard, 90s);
        ASSERT_GT(office, 0) << "no office";
        const ProcessFacts facts = Facts(office);
        EXPECT_EQ(OfficeSocketsOf(wizard, facts).size(), 2u);
        ::kill(wizard, sig);
        int status = 0;
        ::waitpid(wizard, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " " << status;
        EXPECT_TRUE(GoneWithin(office, 5s));
        EXPECT_EQ(Names(home.root + "/tmp"), std::vector<std::string>{}) << sig;
        const std::vector<std::string> runtime = Names(home.root + "/runtime");
        EXPECT_EQ(std::count_if(runtime.begin(), runtime.end(),
                                [](const std::string& n) { return n.rfind("tevrano", 0) == 0; }),
                  0)
            << sig << ": the lock or the socket stayed";
        EXPECT_EQ(OfficeSocketsOf(wizard, facts), std::vector<std::string>{}) << sig;
    }

    const pid_t killed = StartWizard(home);
    const pid_t office = AnsweringOfficeOf(killed, 90s);
    ASSERT_GT(office, 0);
    const ProcessFacts facts = Facts(office);
    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);
    EXPECT_TRUE(GoneWithin(office, 5s));
    // Its command line goes before its sockets do: the next start comes once it is gone whole.
    for (int i = 0; i < 500 && fs::exists("/proc/" + std::to_string(office)); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(Names(home.root + "/tmp").size(), 1u) << "the killed wizard's office folder";
    // Its pipe's socket and its single-instance one (once the office made it) lie in the shared
    // /tmp, where any other program of this user that starts meanwhile (another test's) may
    // sweep them first.
    EXPECT_LE(OfficeSocketsOf(killed, facts).size(), 2u);
    const pid_t next = StartWizard(home);
    ASSERT_GT(AnsweringOfficeOf(next, 90s), 0);
    const std::vector<std::string> left = Names(home.root + "/tmp");
    EXPECT_EQ(std::count_if(left.begin(), left.end(),
                            [&](const std::string& n) {
                                return n.find("-" + std::to_string(killed) + "-") !=
                                       std::string::npos;
                            }),
              0)
        << "the killed wizard's folder was not swept";
    EXPECT_EQ(OfficeSocketsOf(killed, facts), std::vector<std::string>{});
    ::kill(next, SIGTERM);
    ::waitpid(next, nullptr, 0);
}

}  // namespace
}  // namespace tevrano
