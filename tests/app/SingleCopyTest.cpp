// The single-copy check: the lock itself, and the real program started twice.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>

#include <filesystem>

#include "TestSupport.h"
#include "platform/SingleCopyLock.h"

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
