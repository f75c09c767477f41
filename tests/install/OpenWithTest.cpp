// "Open with": the wizard's command line, a presentation taken as a pick at start and when a
// second copy hands it over, the hand-over channel and its checks, and the installed program
// as the second copy.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "TestSupport.h"
#include "app/Startup.h"
#include "platform/SingleCopyLock.h"

namespace tevrano::test {
namespace {

using platform::HandOverServer;
using platform::HandOverToRunningCopy;

// --- the command line -----------------------------------------------------------------

TEST(CommandLineTest, OptionsAndNames) {
    // Relative names are expected as absolute paths under this folder. The path has to be complete
    // before it is handed to a running copy, whose current folder may be another one.
    const QString cwd = QDir::currentPath();
    struct Case {
        QStringList arguments;
        app::CommandLine::Action action;
        QString presentation;
    };
    using A = app::CommandLine::Action;
    // An empty argument counts as no presentation. "./a/../Talk.ppt" is cleaned as text to
    // Talk.ppt in the current folder. A lone "-" is a file name, while another leading dash before
    // "--" is an option. Help wins even when a name stands before it, and two names are wrong.
    const Case cases[] = {
        {{}, A::Run, {}},
        {{QStringLiteral("")}, A::Run, {}},
        {{QStringLiteral("Talk.ppt")}, A::Run, cwd + QStringLiteral("/Talk.ppt")},
        {{QStringLiteral("./a/../Talk.ppt")}, A::Run, cwd + QStringLiteral("/Talk.ppt")},
        {{QStringLiteral("/decks/My Talk.v2.ppt")},
         A::Run,
         QStringLiteral("/decks/My Talk.v2.ppt")},
        {{QStringLiteral("--"), QStringLiteral("/d/x.ppt")}, A::Run, QStringLiteral("/d/x.ppt")},
        // Qt's options are names like any other after "--", and unknown options before it.
        {{QStringLiteral("--"), QStringLiteral("-platform")},
         A::Run,
         cwd + QStringLiteral("/-platform")},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen")}, A::Wrong, {}},
        {{QStringLiteral("-style=fusion")}, A::Wrong, {}},
        {{QStringLiteral("-")}, A::Run, cwd + QStringLiteral("/-")},
        {{QStringLiteral("a.ppt"), QStringLiteral("b.ppt")}, A::Wrong, {}},
        {{QStringLiteral("--help")}, A::Help, {}},
        {{QStringLiteral("x.ppt"), QStringLiteral("-h")}, A::Help, {}},
        {{QStringLiteral("--version")}, A::Version, {}},
        {{QStringLiteral("--"), QStringLiteral("--help")}, A::Run, cwd + QStringLiteral("/--help")},
    };
    for (const Case& c : cases) {
        const app::CommandLine line = app::ParseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(line.presentation, c.presentation) << c.arguments.join(u' ').toStdString();
        // The problem text and the action must agree: there is a text exactly when the command
        // line is wrong, so a caller may print it without testing for an empty one.
        EXPECT_EQ(line.problem.isEmpty(), c.action != A::Wrong);
    }
}

// --- a presentation taken as a pick ---------------------------------------------------

class OpenWithWindowTest : public ::testing::Test {
  protected:
    // Goes through the same start function as the program, with the installed tree as the program
    // folder, so the help page is searched for where an installation puts it. An empty
    // presentation stands for a start without one.
    std::unique_ptr<app::frmMain> Start(const QString& presentation) {
        app::StartupOptions options;
        options.programFolder = QStringLiteral(TEVRANO_INSTALLED_PREFIX "/bin");
        options.presentation = presentation;
        return app::ShowMainWindow(messages, options);
    }
    // Creates the file and returns its full path, since the tests compare the box with the
    // absolute name.
    QString Deck(const std::string& name) {
        WriteFile(data / name);
        return QString::fromStdString(data / name);
    }
    TempDir data;
    app::RecordingMessageSink messages;
};

TEST_F(OpenWithWindowTest, StartingWithAPresentationFillsTheBoxesAsAPick) {
    const QString deck = Deck("Talk.final.ppt");
    auto window = Start(deck);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->txtHelpFile->text(), deck);
    // The output box was blank at the start, so the pick proposes the presentation's own folder.
    // The base name ends at the first dot: "Talk.final.ppt" gives "Talk".
    EXPECT_EQ(window->txtOutput->text(), data.q());
    EXPECT_EQ(window->BaseName, QStringLiteral("Talk"));
    EXPECT_FALSE(window->cmdViewRtf->isEnabled());
    EXPECT_FALSE(window->cmdOpenFolder->isEnabled());
    EXPECT_EQ(window->CurrentStep, 0);
    EXPECT_TRUE(messages.messages.isEmpty());
    // Started from the installed tree, the window finds the installed help page.
    EXPECT_EQ(window->HelpFilePath, QStringLiteral(TEVRANO_INSTALLED_DATADIR "/help.html"));
    EXPECT_TRUE(window->cmdHelp->isEnabled());
    // Starting must not leave a temp folder beside the installed program.
    EXPECT_FALSE(std::filesystem::exists(TEVRANO_INSTALLED_PREFIX "/bin/temp"));
}

TEST_F(OpenWithWindowTest, AHandedOverPresentationIsAPick) {
    auto window = Start(QString());
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->txtHelpFile->text().isEmpty());
    // Sets up what the pick has to treat in opposite ways: a chosen output folder that must
    // survive, and enabled result commands that must be disabled again.
    window->txtOutput->setText(QStringLiteral("/chosen/out"));
    window->cmdViewRtf->setEnabled(true);
    window->cmdOpenFolder->setEnabled(true);
    // A name without an extension. The hand-over accepts it, unlike a drop, which goes by the
    // extension, and the base name is then the whole name.
    const QString deck = Deck("Second");
    app::TakeHandedOverPresentation(*window, messages, deck);
    EXPECT_EQ(window->txtHelpFile->text(), deck);
    EXPECT_EQ(window->BaseName, QStringLiteral("Second"));
    EXPECT_EQ(window->txtOutput->text(), QStringLiteral("/chosen/out")) << "never overwritten";
    EXPECT_FALSE(window->cmdViewRtf->isEnabled());
    EXPECT_FALSE(window->cmdOpenFolder->isEnabled());
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(OpenWithWindowTest, WhileAConversionRunsTheHandOverIsRefusedPolitely) {
    const QString first = Deck("First.ppt");
    auto window = Start(first);
    ASSERT_TRUE(window);
    // A running conversion disables the pick.
    window->cmdPick->setEnabled(false);
    // A pick disables this button, so finding it still enabled at the end shows that no part of
    // the pick was carried out before the refusal.
    window->cmdViewRtf->setEnabled(true);
    const QString second = Deck("Second.ppt");
    app::TakeHandedOverPresentation(*window, messages, second);
    ASSERT_EQ(messages.messages, QStringList{app::HandOverRefusedMessage(second)});
    EXPECT_TRUE(messages.messages.front().contains(second));
    EXPECT_EQ(window->txtHelpFile->text(), first);
    EXPECT_EQ(window->BaseName, QStringLiteral("First"));
    EXPECT_TRUE(window->cmdViewRtf->isEnabled());
}

// The hand-over is postponed, not refused as it is during a conversion: the call returns at once,
// no file is lost, and the box is filled after the dialog has closed.
TEST_F(OpenWithWindowTest, AnOpenDialogPutsTheHandOverOffUntilItCloses) {
    auto window = Start(QString());
    ASSERT_TRUE(window);
    QDialog dialog(window.get());
    dialog.setModal(true);
    dialog.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    const QString deck = Deck("Later.ppt");
    app::TakeHandedOverPresentation(*window, messages, deck);
    // Runs the event loop for a while, so that a postponed hand-over that ignored the dialog would
    // have the time to show itself.
    QTest::qWait(400);
    EXPECT_TRUE(window->txtHelpFile->text().isEmpty()) << "taken while the dialog was open";
    dialog.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->txtHelpFile->text() == deck; }, 3000));
}

// --- the channel ----------------------------------------------------------------------

class HandOverChannelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::chmod(runtime.str().c_str(), 0700);
        // The tests put the socket into a temporary folder of their own, so they neither reach nor
        // disturb a copy of the program that is really running.
        socket = runtime.q() + QStringLiteral("/tevrano.socket");
    }
    // Waits for handed-over files; empty when none comes.
    QStringList Received(QSignalSpy& spy, int count = 1, int timeoutMs = 3000) {
        (void)QTest::qWaitFor([&] { return spy.count() >= count; }, timeoutMs);
        // The result of the wait is not looked at, since a timeout is a valid outcome that gives
        // an empty list. The list holds whatever arrived, in order, even when that is more than
        // the count asked for, so an extra file makes a comparison fail.
        QStringList files;
        for (const QList<QVariant>& arguments : spy) {
            files << arguments.front().toString();
        }
        return files;
    }
    TempDir runtime;
    QString socket;
};

// The request is a header line followed by the name, so a line break within the name must not end
// it. Quotes, spaces, characters outside ASCII and a leading dash have to arrive unchanged too,
// and in the order they were sent.
TEST_F(HandOverChannelTest, NamesArriveWhole) {
    HandOverServer server;
    ASSERT_TRUE(server.Listen(socket));
    QSignalSpy spy(&server, &HandOverServer::FileHandedOver);
    const QStringList names = {
        QStringLiteral("/decks/plain.ppt"),
        QStringLiteral("/decks/with space and \"quotes\".ppt"),
        QStringLiteral("/decks/line\nbreak.ppt"),
        QStringLiteral("/decks/Präsentation – 報告.ppt"),
        QStringLiteral("/decks/-platform"),
    };
    for (const QString& name : names) {
        EXPECT_TRUE(HandOverToRunningCopy(socket, name, 1000)) << name.toStdString();
    }
    EXPECT_EQ(Received(spy, int(names.size())), names);
    struct stat info {};
    ASSERT_EQ(::stat(socket.toLocal8Bit().constData(), &info), 0);
    // The mask 077 covers the group's and the others' bits; a mode of 0600 or 0700 passes and 0755
    // leaves 055.
    EXPECT_EQ(info.st_mode & 077, 0u) << "the socket is its owner's only";
}

TEST_F(HandOverChannelTest, ALeftoverSocketIsReplacedAndRemovedAtTheEnd) {
    // A plain file stands in for the leftover. It occupies the name, and a bind to an existing
    // name fails, so Listen has to clear it away first.
    WriteFile(runtime / "tevrano.socket", "left by a copy that died");
    {
        HandOverServer server;
        ASSERT_TRUE(server.Listen(socket));
        QSignalSpy spy(&server, &HandOverServer::FileHandedOver);
        EXPECT_TRUE(HandOverToRunningCopy(socket, QStringLiteral("/d/a.ppt"), 1000));
        EXPECT_EQ(Received(spy), QStringList{QStringLiteral("/d/a.ppt")});
    }
    // The server went out of scope with the block above, and its end must take the socket's name
    // with it.
    EXPECT_FALSE(std::filesystem::exists(runtime / "tevrano.socket"));
}

TEST_F(HandOverChannelTest, NobodyListeningIsAFailedHandOverAfterThePatience) {
    // First there is nothing under that name, then a file that is no socket. Both have to end in a
    // plain false once the 300 ms are over.
    EXPECT_FALSE(HandOverToRunningCopy(socket, QStringLiteral("/d/a.ppt"), 300));
    WriteFile(runtime / "tevrano.socket", "not a socket");
    EXPECT_FALSE(HandOverToRunningCopy(socket, QStringLiteral("/d/a.ppt"), 300));
}

TEST_F(HandOverChannelTest, MalformedRequestsAreDropped) {
    HandOverServer server;
    ASSERT_TRUE(server.Listen(socket));
    QSignalSpy spy(&server, &HandOverServer::FileHandedOver);
    // Too long a name; a name with a NUL; no name at all.
    const QString tooLong = QStringLiteral("/") + QString(platform::kMaxHandOverBytes + 10, u'x');
    QProcess raw;
    // The raw client writes the name as it gets it. The empty string makes a request that ends
    // right after its header line.
    for (const QString& name : {tooLong, QString()}) {
        raw.start(QStringLiteral(TEVRANO_HANDOVER_CLIENT), {QStringLiteral("raw"), socket, name});
        ASSERT_TRUE(raw.waitForFinished(5000));
    }
    // A good request after the bad ones. That it arrives shows the server is still serving, and
    // that it is the only one in the list shows the others were dropped.
    EXPECT_TRUE(HandOverToRunningCopy(socket, QStringLiteral("/d/after.ppt"), 1000));
    EXPECT_EQ(Received(spy), QStringList{QStringLiteral("/d/after.ppt")});
}

// A connection to the socket, or -1.
int ConnectTo(const QString& socket) {
    // Zeroed first, so that the copied name is followed by a NUL.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socket);
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    // Non-blocking, because a connect to a Unix socket whose queue is full would otherwise wait.
    // Here it fails at once and the caller gets -1.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Each entry in this folder is a symbolic link for one open descriptor. The one that reads the
// folder itself is counted too, but it is in both counts and cancels out when they are subtracted.
std::size_t OpenDescriptors() {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        n += entry.is_symlink() ? 1 : 0;
    }
    return n;
}

TEST_F(HandOverChannelTest, HeldConnectionsAreFewAndShortAndAHandOverStillArrives) {
    HandOverServer server;
    ASSERT_TRUE(server.Listen(socket));
    QSignalSpy spy(&server, &HandOverServer::FileHandedOver);
    // Taken after the server listens, so its listening socket is not part of the difference.
    const std::size_t before = OpenDescriptors();
    // 200 connections that begin a request and say no more, as fast as they can be made.
    std::vector<int> held;
    // A failed connect uses up a round too, so fewer than 200 connections may be held in the end.
    // Each one sends 10 bytes that begin the header and then falls silent, which leaves the server
    // waiting for the rest.
    for (int i = 0; i < 200; ++i) {
        const int fd = ConnectTo(socket);
        if (fd < 0) {
            QTest::qWait(5);  // the queue is full: the server takes some
            continue;
        }
        (void)::send(fd, "tevrano-op", 10, MSG_NOSIGNAL);
        held.push_back(fd);
        // The server lives in this same thread and accepts only while events are processed.
        QCoreApplication::processEvents();
    }
    // Makes sure that enough connections came about for the limits below to mean something.
    ASSERT_GE(held.size(), 100u);
    // Lets the server deal with what is queued before the descriptors are counted. Both ends
    // belong to this process: with 200 held connections, a server that kept them all would add 400
    // descriptors, while 200 plus the limit is allowed.
    QTest::qWait(100);
    // The server keeps no more than a few of them.
    EXPECT_LE(OpenDescriptors() - before, held.size() + platform::kMaxHandOverConnections);
    EXPECT_TRUE(HandOverToRunningCopy(socket, QStringLiteral("/d/meanwhile.ppt"), 1000));
    EXPECT_EQ(Received(spy), QStringList{QStringLiteral("/d/meanwhile.ppt")});
    // None is kept beyond the time a request may take.
    auto open = [&] {
        std::size_t n = 0;
        for (int fd : held) {
            char c = 0;
            // With nothing to read, EAGAIN means that the other end is still open. A result of 0,
            // or another error, means that the server has closed it.
            const ssize_t r = ::recv(fd, &c, 1, MSG_DONTWAIT);
            n += (r < 0 && errno == EAGAIN) ? 1 : 0;
        }
        return n;
    };
    // The time a request may take, with 3 seconds to spare for a slow machine. The wait runs the
    // event loop, which the server needs for closing connections.
    EXPECT_TRUE(QTest::qWaitFor([&] { return open() == 0; }, platform::kHandOverRequestMs + 3000))
        << open() << " held connections are still open";
    for (int fd : held) {
        ::close(fd);
    }
    // Still only the one complete request: closing the half-sent ones must not report a file.
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(HandOverChannelTest, ACopyThatTakesNothingIsGivenUpOnWithAReason) {
    // A listener that never accepts, as a stopped copy: its queue fills and then a connect
    // would wait for good.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socket);
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // A small queue, so that a few connections fill it. Nothing in this test accepts, so it stays
    // full until the end.
    ASSERT_EQ(::listen(listener, 1), 0);
    std::vector<int> queued;
    // Connects until an attempt fails, which means the queue is full; the bound of 100 ends the
    // loop otherwise.
    for (int fd; (fd = ConnectTo(socket)) >= 0 && queued.size() < 100;) {
        queued.push_back(fd);
    }
    // Run as a process of its own, so that a hand-over that hangs can be timed out and killed and
    // does not block the test. The client allows 2000 ms for the hand-over and the test waits up
    // to 8000 ms for it to end.
    QProcess second;
    second.start(QStringLiteral(TEVRANO_HANDOVER_CLIENT),
                 {QStringLiteral("checked"), socket, QStringLiteral("/d/a.ppt")});
    ASSERT_TRUE(second.waitForStarted());
    EXPECT_TRUE(second.waitForFinished(8000)) << "the second copy waited on";
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_TRUE(QString::fromLocal8Bit(second.readAllStandardError())
                    .contains(QStringLiteral("did not take the presentation")));
    // Has an effect only when the wait above ran out; a copy that hangs must not outlive the test.
    second.kill();
    second.waitForFinished();
    for (int fd : queued) {
        ::close(fd);
    }
    ::close(listener);
}

TEST(HandOverPathTest, OnlyAPrivateFolderCarriesTheChannel) {
    TempDir folder;
    const QString socket = folder.q() + QStringLiteral("/tevrano.socket");
    const struct {
        mode_t mode;
        // The rule looks at the group's and the others' bits and allows none of them: 0701 fails
        // because of a single execute bit. 0500 passes, as the owner's own write permission is not
        // part of this check.
        bool usable;
    } modes[] = {{0700, true}, {0500, true}, {0750, false}, {0755, false}, {0701, false}};
    for (const auto& m : modes) {
        ::chmod(folder.str().c_str(), m.mode);
        // The answer is the full socket path or an empty string, and an empty string means there
        // is no channel. On failure the mode is printed in decimal: 0750 appears as 488.
        EXPECT_EQ(platform::HandOverPathIn(folder.q()), m.usable ? socket : QString()) << m.mode;
    }
    ::chmod(folder.str().c_str(), 0700);
    EXPECT_TRUE(platform::HandOverPathIn(folder.q() + QStringLiteral("/missing")).isEmpty());
    WriteFile(folder / "file");
    EXPECT_TRUE(platform::HandOverPathIn(QString::fromStdString(folder / "file")).isEmpty());
    // Socket names are at most 107 bytes long.
    const std::string deep = folder / std::string(100, 'd');
    std::filesystem::create_directory(deep);
    ::chmod(deep.c_str(), 0700);
    EXPECT_TRUE(platform::HandOverPathIn(QString::fromStdString(deep)).isEmpty());
    // Only root can give a folder away. The mode is still 0700 at this point, so the owner alone
    // makes the folder unusable, and it is given back before the temporary folder is removed.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.str().c_str(), 65534, 65534), 0);
        EXPECT_TRUE(platform::HandOverPathIn(folder.q()).isEmpty()) << "another user's folder";
        ASSERT_EQ(::chown(folder.str().c_str(), 0, 0), 0);
    }
    // The channel lies beside the single-copy lock.
    EXPECT_EQ(QFileInfo(platform::DefaultHandOverPath()).path(),
              QFileInfo(platform::SingleCopyLock::DefaultLockPath()).path());
}

// Both ends check the other's user. Needs root, to run one end as "nobody" through setpriv.
class OtherUserTest : public HandOverChannelTest {
  protected:
    void SetUp() override {
        // This override replaces the base's SetUp, which sets the socket path that Listen needs
        // below.
        HandOverChannelTest::SetUp();
        setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        // A skip in SetUp also keeps the test's body from running, so no test goes on without a
        // listening server.
        if (::geteuid() != 0 || setpriv.isEmpty()) {
            GTEST_SKIP() << "needs root and setpriv to run a copy as another user";
        }
        // Open the way for the other user, so that only the checks stand in it.
        ::chmod(runtime.str().c_str(), 0755);
        // The order matters: the socket exists only after Listen, which makes it private to its
        // owner, so its mode can be opened up only afterwards.
        ASSERT_TRUE(server.Listen(socket));
        ::chmod(socket.toLocal8Bit().constData(), 0777);
    }
    // Returns the client's exit status: 0 when the file was sent, 3 when it was not. The group and
    // the supplementary groups are changed along with the user, so no right of root's groups
    // remains.
    int RunAsNobody(const QString& mode, const QString& file) {
        QProcess client;
        client.start(setpriv, {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                               QStringLiteral("--clear-groups"),
                               QStringLiteral(TEVRANO_HANDOVER_CLIENT), mode, socket, file});
        EXPECT_TRUE(client.waitForFinished(10000));
        return client.exitCode();
    }
    QString setpriv;
    HandOverServer server;
};

TEST_F(OtherUserTest, ARequestFromAnotherUserIsIgnored) {
    QSignalSpy spy(&server, &HandOverServer::FileHandedOver);
    ASSERT_EQ(RunAsNobody(QStringLiteral("raw"), QStringLiteral("/d/theirs.ppt")), 0)
        << "the request reached the socket";
    // The client could write its request, so the file has to be turned away on the server's side.
    // The full second is waited out here, since nothing is expected to come.
    EXPECT_TRUE(Received(spy, 1, 1000).isEmpty());
}

TEST_F(OtherUserTest, AListenerOfAnotherUserIsNotGivenTheFile) {
    QSignalSpy spy(&server, &HandOverServer::FileHandedOver);
    // The opposite direction: the sender looks at who is listening and keeps the file back. The
    // empty list then shows that it did not send the name before deciding.
    EXPECT_EQ(RunAsNobody(QStringLiteral("checked"), QStringLiteral("/d/mine.ppt")), 3);
    EXPECT_TRUE(Received(spy, 1, 1000).isEmpty());
}

// --- the installed program as the second copy -----------------------------------------

class InstalledSecondCopyTest : public OpenWithWindowTest {
  protected:
    void SetUp() override {
        ::chmod(runtime.str().c_str(), 0700);
        environment = QProcessEnvironment::systemEnvironment();
        // The installed program derives the places of its lock and its socket from this folder, so
        // it meets the ones held by this test and not those of the user's session.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.q());
        lock = std::make_unique<platform::SingleCopyLock>(runtime.q() +
                                                          QStringLiteral("/tevrano.lock"));
        // The test process plays the first copy. It must hold the lock before the second one
        // starts, or that one would find the lock free and run as the first.
        ASSERT_TRUE(lock->TryAcquire());
        ASSERT_TRUE(lock->Held());
        window = Start(QString());
        ASSERT_TRUE(window);
        ASSERT_TRUE(server.Listen(runtime.q() + QStringLiteral("/tevrano.socket")));
        // Joins the server to the window as a running program would. The window is the context
        // object, so the connection ends when the window does.
        QObject::connect(&server, &HandOverServer::FileHandedOver, window.get(),
                         [this](const QString& file) {
                             app::TakeHandedOverPresentation(*window, messages, file);
                         });
    }
    // Returns the fixture's one process object after it has ended, so that the exit status and
    // both outputs can be read from it.
    QProcess& SecondCopy(const QStringList& arguments) {
        copy.setProcessEnvironment(environment);
        // Relative names given to the second copy are resolved in this folder, which is not the
        // folder the test itself runs in.
        copy.setWorkingDirectory(data.q());
        copy.start(QStringLiteral(TEVRANO_INSTALLED_PREFIX "/bin/tevrano"), arguments);
        EXPECT_TRUE(copy.waitForFinished(10000)) << "the second copy kept running";
        return copy;
    }
    // Members are destroyed in reverse order: the server goes before the window it reports to, the
    // window before the lock, and the folder that holds the lock and the socket goes last.
    TempDir runtime;
    QProcessEnvironment environment;
    std::unique_ptr<platform::SingleCopyLock> lock;
    std::unique_ptr<app::frmMain> window;
    HandOverServer server;
    QProcess copy;
};

TEST_F(InstalledSecondCopyTest, HandsItsPresentationToTheRunningWindowAndEnds) {
    const QString deck = Deck("Handed.over.ppt");
    QProcess& second = SecondCopy({QStringLiteral("Handed.over.ppt")});
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    // Waiting for the process above ran no event loop here, so the second copy has ended while its
    // request still lies in the socket. The server reads it and fills the box during this wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->txtHelpFile->text().isEmpty(); }, 5000));
    EXPECT_EQ(window->txtHelpFile->text(), deck) << "made absolute in the second copy's folder";
    EXPECT_EQ(window->txtOutput->text(), data.q());
    EXPECT_EQ(window->BaseName, QStringLiteral("Handed"));
}

TEST_F(InstalledSecondCopyTest, ANameThatLooksLikeAQtOptionIsAFile) {
    const QString deck = Deck("-platform");
    // The "--" is what makes the next argument a name. Without it the command line would be wrong,
    // as the table at the top shows for "-platform".
    QProcess& second = SecondCopy({QStringLiteral("--"), QStringLiteral("-platform")});
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->txtHelpFile->text().isEmpty(); }, 5000));
    EXPECT_EQ(window->txtHelpFile->text(), deck);
}

TEST_F(InstalledSecondCopyTest, WithoutAPresentationTheSecondCopyJustEnds) {
    // A recognisable text in the box, so that a hand-over of an empty name would be seen to
    // overwrite it.
    window->txtHelpFile->setText(QStringLiteral("kept"));
    QProcess& second = SecondCopy({});
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().isEmpty());
    // Gives a late request time to arrive before the box is compared; there is no signal to wait
    // for when nothing is sent.
    QTest::qWait(300);
    EXPECT_EQ(window->txtHelpFile->text(), QStringLiteral("kept"));
    EXPECT_TRUE(messages.messages.isEmpty());
}

}  // namespace
}  // namespace tevrano::test
