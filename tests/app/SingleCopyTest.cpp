// The single-copy check: the lock itself, and the real program started twice.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "TestSupport.h"
#include "platform/SingleCopyLock.h"
#include "platform/UserFolders.h"
#include "support/FileSystem.h"

namespace tevrano::test {
namespace {

using platform::SingleCopyLock;

// Checks the one-copy rule twice, first on the lock object with files in temporary folders, then
// on the built executable. The process tests share one fixture: it sets up private home and
// runtime folders, and RunTwice starts one copy, waits for its lock file and window, and then
// expects a second copy to leave by itself. The X11 fixture reuses that run but counts real
// windows, so its server has to be up before a copy starts and has to outlive the copies.
TEST(SingleCopyLockTest, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    TempDir folder;
    const QString path = folder.q() + QStringLiteral("/tevrano.lock");
    // Held by pointer so that the test can choose the moment of destruction, which is what gives
    // the lock up.
    auto first = std::make_unique<SingleCopyLock>(path);
    ASSERT_TRUE(first->TryAcquire());
    EXPECT_TRUE(first->Held());
    EXPECT_TRUE(QFile::exists(path));

    SingleCopyLock second(path);
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_FALSE(second.Held());

    first.reset();
    EXPECT_TRUE(second.TryAcquire());
    EXPECT_TRUE(second.Held());
}

TEST(SingleCopyLockTest, ALockLeftByADeadCopyIsTakenOver) {
    TempDir folder;
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted(10000));
    // Read before the process finishes, because QProcess reports 0 as the id afterwards.
    const qint64 deadPid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished(10000));
    ASSERT_GT(deadPid, 0);
    // Written in QLockFile's own layout: process id, program name, host name.
    const std::string path = folder / "tevrano.lock";
    // The host name has to be this machine's: QLockFile can judge a process id dead only on its
    // own host.
    WriteFile(path, std::to_string(deadPid) + "\ntevrano\n" +
                        QSysInfo::machineHostName().toStdString() + "\n");
    SingleCopyLock lock(QString::fromStdString(path));
    EXPECT_TRUE(lock.TryAcquire());
    EXPECT_TRUE(lock.Held());
}

TEST(SingleCopyLockTest, AnUnusableLockFolderLetsTheProgramStart) {
    TempDir folder;
    SingleCopyLock lock(folder.q() + QStringLiteral("/missing/tevrano.lock"));
    // A true result means "may start", not "owns the lock"; Held() tells the two apart.
    EXPECT_TRUE(lock.TryAcquire());
    EXPECT_FALSE(lock.Held());
}

TEST(SingleCopyLockTest, TheDefaultLockLivesInTheRuntimeFolder) {
    // SecondCopyTest relies on this path: it redirects XDG_RUNTIME_DIR and looks for the lock
    // there.
    EXPECT_EQ(SingleCopyLock::DefaultLockPath(),
              QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) +
                  QStringLiteral("/tevrano.lock"));
}

// An environment variable set (or unset) for one test, as it was afterwards.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        if (qEnvironmentVariableIsSet(name)) {
            old_ = qgetenv(name).toStdString();
        }
        Set(value);
    }
    ~ScopedVariable() { Set(old_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            qputenv(name_, QByteArray::fromStdString(*value));
        } else {
            qunsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

// Qt's own stand-in for a missing $XDG_RUNTIME_DIR: <temp>/runtime-<user name>.
std::string StandInFolder(const TempDir& temp) {
    return temp / ("runtime-" + support::UserNameOf(::geteuid()));
}

// Without $XDG_RUNTIME_DIR the lock and the socket go into Qt's per-user stand-in only when
// it is this user's private folder; else there is neither, the cause is said, and nothing is
// made in the temporary folder that every user shares. A folder of another user is made as
// root (the tests run as root in CI), given to "nobody".
TEST(SingleCopyLockTest, WithoutARuntimeFolderOfItsOwnTheCheckIsOffAndSaysWhy) {
    enum class Made { Nothing, Folder, Link };
    struct Case {
        const char* what;
        Made made;
        mode_t mode;          // the folder's
        uid_t owner;          // 0: this user
        const char* problem;  // empty: the folder is used
    };
    const Case cases[] = {
        {"missing: Qt makes it for this user", Made::Nothing, 0, 0, ""},
        {"this user's, owner only", Made::Folder, 0700, 0, ""},
        {"another user's", Made::Folder, 0700, 65534, "belongs to another user ("},
        {"another user's, open to all", Made::Folder, 01777, 65534, "uid 65534)"},
        {"this user's, open to others", Made::Folder, 0755, 0,
         "may be entered by others (mode 0755)"},
        {"a link to a private folder of this user", Made::Link, 0700, 0, "is a link, not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.owner != 0 && ::geteuid() != 0) {
            continue;  // only root can give a folder to another user
        }
        TempDir temp;
        ScopedVariable runtime("XDG_RUNTIME_DIR", std::nullopt);
        ScopedVariable tmp("TMPDIR", temp.str());
        const std::string folder = StandInFolder(temp);
        const std::string made = c.made == Made::Link ? temp / "elsewhere" : folder;
        if (c.made != Made::Nothing) {
            ASSERT_EQ(::mkdir(made.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(made.c_str(), c.mode), 0);
            if (c.owner != 0) {
                ASSERT_EQ(::chown(made.c_str(), c.owner, c.owner), 0);
            }
        }
        if (c.made == Made::Link) {
            ASSERT_EQ(::symlink(made.c_str(), folder.c_str()), 0);
        }

        const platform::RuntimeFolder found = platform::UserRuntimeFolder();
        SingleCopyLock lock;
        EXPECT_TRUE(lock.TryAcquire());
        if (std::string(c.problem).empty()) {
            EXPECT_EQ(found.path, folder);
            EXPECT_EQ(found.problem, "");
            EXPECT_TRUE(lock.Held());
            EXPECT_EQ(lock.LockPath(), QString::fromStdString(folder + "/tevrano.lock"));
            EXPECT_EQ(platform::DefaultHandOverPath(),
                      QString::fromStdString(folder + "/tevrano.socket"));
            EXPECT_TRUE(lock.Problem().isEmpty());
        } else {
            EXPECT_EQ(found.path, "");
            EXPECT_NE(found.problem.find("'" + folder + "'"), std::string::npos) << found.problem;
            EXPECT_NE(found.problem.find(c.problem), std::string::npos) << found.problem;
            EXPECT_FALSE(lock.Held());
            EXPECT_TRUE(lock.LockPath().isEmpty());
            EXPECT_EQ(lock.Problem().toStdString(), found.problem);
            EXPECT_TRUE(platform::DefaultHandOverPath().isEmpty());
        }
        // Nothing of the check lies in the shared folder.
        EXPECT_FALSE(QFile::exists(temp.q() + QStringLiteral("/tevrano.lock")));
        EXPECT_FALSE(QFile::exists(temp.q() + QStringLiteral("/tevrano.socket")));
    }
}

// Two runs of the real program with private folders.
class SecondCopyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            const std::string path = folders / name;
            std::filesystem::create_directory(path);
            // Qt expects a runtime folder private to its user, and a warning about it would spoil
            // the empty error output that RunTwice demands.
            std::filesystem::permissions(path, std::filesystem::perms::owner_all);
            environment.insert(QString::fromLatin1(name), QString::fromStdString(path));
        }
        lockPath = QString::fromStdString(folders / "XDG_RUNTIME_DIR/tevrano.lock");
    }
    void TearDown() override {
        for (QProcess* copy : {&first, &second}) {
            if (copy->state() != QProcess::NotRunning) {
                copy->kill();
                copy->waitForFinished(5000);
            }
        }
    }

    // A failed ASSERT leaves only this helper; the caller carries on to its own checks.
    void Start(QProcess& copy) {
        copy.setProcessEnvironment(environment);
        copy.start(QStringLiteral(TEVRANO_EXE), {});
        ASSERT_TRUE(copy.waitForStarted(10000));
    }

    // Starts the first copy and waits until it holds the lock, then runs the second and
    // checks that it ends at once, quietly, leaving the first running.
    void RunTwice() {
        Start(first);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(lockPath); }, 10000))
            << "the first copy never took the lock";
        ASSERT_TRUE(QTest::qWaitFor([&] { return WindowsNamedTevrano() >= 1; }, 10000))
            << "the first copy never showed its window";
        Start(second);
        ASSERT_TRUE(second.waitForFinished(10000)) << "the second copy kept running";
        // Finishing alone could also be a crash, so the exit status and code are checked as well.
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
        EXPECT_TRUE(second.readAllStandardError().isEmpty());
        EXPECT_EQ(first.state(), QProcess::Running);
        // The refused copy must not remove the lock file of the running one on its way out.
        EXPECT_TRUE(QFile::exists(lockPath));
    }

    // Offscreen runs cannot be looked at: count the first copy's window as present.
    virtual int WindowsNamedTevrano() { return 1; }

    // Declared before the processes, so it is destroyed after them.
    TempDir folders;
    QProcessEnvironment environment;
    QString lockPath;
    QProcess first;
    QProcess second;
};

TEST_F(SecondCopyTest, SecondCopyExitsAtOnceOffscreen) {
    // Has to precede RunTwice, since Start hands the environment over at launch.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    RunTwice();
    // Once the first copy is gone, the program starts again.
    first.kill();
    first.waitForFinished(5000);
    // A killed copy has no chance to clean up, so this start also has to get past the lock it left
    // behind.
    Start(second);
    EXPECT_FALSE(second.waitForFinished(1500)) << "a fresh start must show the window and stay";
}

// Another user made this user's stand-in runtime folder first and left, in the temporary
// folder that all share, a lock naming a live process of the program's name: the wizard
// takes no notice of that lock, opens its window and says why it runs without the check.
TEST_F(SecondCopyTest, AFolderOfAnotherUserDoesNotKeepTheWizardFromStarting) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a folder to another user";
    }
    TempDir temp;
    const std::string folder = StandInFolder(temp);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    // QLockFile's layout: process id, program name, host name. This test runs, and its name
    // stands for the program's.
    WriteFile(temp / "tevrano.lock",
              std::to_string(::getpid()) + "\n" +
                  std::filesystem::path(QCoreApplication::applicationFilePath().toStdString())
                      .filename()
                      .string() +
                  "\n" + QSysInfo::machineHostName().toStdString() + "\n");
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), temp.q());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Start(first);
    EXPECT_FALSE(first.waitForFinished(3000))
        << "the wizard ended at once: " << first.readAllStandardError().toStdString();
    const std::string said = first.readAllStandardError().toStdString();
    EXPECT_NE(said.find("tevrano: '" + folder + "' belongs to another user ("), std::string::npos)
        << said;
    EXPECT_NE(said.find("uid 65534): this copy runs without the check for a running copy"),
              std::string::npos)
        << said;
}

// The same under a private X server, where windows can be counted.
class SecondCopyOnX11Test : public SecondCopyTest {
  protected:
    void SetUp() override {
        SecondCopyTest::SetUp();
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xvfb.isEmpty() || xdotool.isEmpty()) {
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        }
        // Xvfb picks a free display itself and writes its number to standard output.
        server.start(
            xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
        ASSERT_TRUE(server.waitForStarted(10000));
        QByteArray number;
        // Output can arrive in pieces, so the newline marks the number as complete: "1" followed
        // by "2\n" must give display :12, not :1.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                number += server.readAllStandardOutput();
                return number.contains('\n');
            },
            15000));
        display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    void TearDown() override {
        // The copies go first, while their display still exists.
        SecondCopyTest::TearDown();
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(5000)) {
                server.kill();
                server.waitForFinished(5000);
            }
        }
    }

    int WindowsNamedTevrano() override {
        QProcess search;
        search.setProcessEnvironment(environment);
        search.start(xdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                               QStringLiteral("--name"), QStringLiteral("^Tevrano")});
        search.waitForFinished(10000);
        const QByteArray out = search.readAllStandardOutput().trimmed();
        // One window id per line: two ids hold one inner newline after trimming, giving 2. Empty
        // output needs its own case, or it would count as 1.
        return out.isEmpty() ? 0 : static_cast<int>(out.count('\n')) + 1;
    }

    QString xdotool;
    QString display;
    QProcess server;
};

TEST_F(SecondCopyOnX11Test, SecondCopyLeavesOneWindow) {
    RunTwice();
    // RunTwice waits for at least one window; the exact count here shows that the second copy
    // added none.
    EXPECT_EQ(WindowsNamedTevrano(), 1);
}

}  // namespace
}  // namespace tevrano::test
