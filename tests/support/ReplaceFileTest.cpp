// Replacing a file whole, whatever lies at its name, on a full disk and from several writers
// at once; and the temporary-folder root.
#include "support/ReplaceFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <thread>

#include "TestFolders.h"
#include "support/FileSystem.h"
#include "support/TempFolder.h"

namespace tevrano::support {
namespace {

namespace fs = std::filesystem;
using test::Names;
using test::Read;
using test::TempDir;
using test::Write;

const std::string kOld = "the old file, which must survive";
const std::string kNew = "the new content";

// The three ways to replace a file, each putting kNew at `target`.
enum class Way { Bytes, Copy, Move };
const char* NameOf(Way way) {
    return way == Way::Bytes ? "bytes" : way == Way::Copy ? "copy" : "move";
}

// Replaces `target` with kNew in `way`; the source of a copy or a move lies in `sources`.
void ReplaceIn(Way way, const std::string& target, const std::string& sources) {
    const std::string source = sources + "/new";
    switch (way) {
        case Way::Bytes:
            ReplaceFileWithBytes(target, kNew);
            break;
        case Way::Copy:
            Write(source, kNew);
            ReplaceFileWithCopy(source, target);
            break;
        case Way::Move:
            Write(source, kNew);
            ReplaceFileWithMove(source, target);
            break;
    }
}

struct Planted {
    const char* what;
    // Puts something at `dir/page.htm`; `dir/other` is another user's file.
    std::function<void(const std::string& dir)> plant;
    // Empty: the name ends as a regular file with kNew. Else the refusal's reason, and the
    // name keeps what was planted.
    const char* refusal;
};

TEST(ReplaceFile, WhateverLiesAtTheNameIsReplacedOrLeftAloneNeverWrittenThrough) {
    const Planted cases[] = {
        {"nothing", [](const std::string&) {}, nullptr},
        {"a regular file", [](const std::string& d) { Write(d + "/page.htm", kOld); }, nullptr},
        {"a symbolic link to another file",
         [](const std::string& d) { fs::create_symlink(d + "/other", d + "/page.htm"); }, nullptr},
        {"a dangling symbolic link",
         [](const std::string& d) { fs::create_symlink(d + "/nowhere", d + "/page.htm"); },
         nullptr},
        {"a hard link to another file",
         [](const std::string& d) { fs::create_hard_link(d + "/other", d + "/page.htm"); },
         nullptr},
        {"a read-only file",
         [](const std::string& d) {
             Write(d + "/page.htm", kOld);
             ::chmod((d + "/page.htm").c_str(), 0444);
         },
         "read-only"},
        {"a folder", [](const std::string& d) { fs::create_directory(d + "/page.htm"); },
         "Is a directory"},
        {"a named pipe",
         [](const std::string& d) { ASSERT_EQ(::mkfifo((d + "/page.htm").c_str(), 0644), 0); },
         "a named pipe"},
    };
    for (Way way : {Way::Bytes, Way::Copy, Way::Move}) {
        for (const Planted& c : cases) {
            SCOPED_TRACE(std::string(NameOf(way)) + " over " + c.what);
            TempDir dir;
            TempDir sources;
            const std::string target = dir / "page.htm";
            Write(dir / "other", kOld);
            c.plant(dir.str());
            struct stat before {};
            ::lstat(target.c_str(), &before);
            const auto namesBefore = Names(dir.str());
            if (c.refusal == nullptr) {
                ReplaceIn(way, target, sources.str());
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
                EXPECT_EQ(Read(target), kNew);
            } else {
                try {
                    ReplaceIn(way, target, sources.str());
                    ADD_FAILURE() << "replaced";
                } catch (const FileSystemError& e) {
                    EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
                    EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
                }
                struct stat after {};
                ::lstat(target.c_str(), &after);
                EXPECT_EQ(after.st_ino, before.st_ino);
                EXPECT_EQ(after.st_mode, before.st_mode);
            }
            // Another user's file is never written, and no temporary file is left.
            EXPECT_EQ(Read(dir / "other"), kOld);
            std::set<std::string> names(namesBefore.begin(), namesBefore.end());
            names.insert("page.htm");
            EXPECT_EQ(Names(dir.str()), std::vector<std::string>(names.begin(), names.end()));
            // A move takes its source away only when it succeeded.
            if (way == Way::Move) {
                EXPECT_EQ(fs::exists(sources / "new"), c.refusal != nullptr);
            }
        }
    }
}

TEST(ReplaceFile, ADeviceNodeAtTheNameStaysADevice) {
    TempDir dir;
    const std::string target = dir / "output.swf";
    // A node like /dev/full, made in our own folder.
    if (::mknod(target.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    try {
        ReplaceFileWithBytes(target, kNew);
        ADD_FAILURE() << "replaced";
    } catch (const FileSystemError& e) {
        EXPECT_NE(std::string(e.what()).find("a device, not a regular file"), std::string::npos)
            << e.what();
    }
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(Names(dir.str()), std::vector<std::string>{"output.swf"});
}

TEST(ReplaceFile, PermissionBits) {
    TempDir dir;
    // A replaced file keeps its bits; a new one gets the asked bits less the umask.
    Write(dir / "kept", kOld);
    ::chmod((dir / "kept").c_str(), 0640);
    ReplaceFileWithBytes(dir / "kept", kNew);
    EXPECT_EQ(fs::status(dir / "kept").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const mode_t mask = ::umask(022);
    ReplaceOptions options;
    options.mode = 0666;
    ReplaceFileWithBytes(dir / "new", kNew, options);
    ::umask(mask);
    EXPECT_EQ(static_cast<unsigned>(fs::status(dir / "new").permissions()), 0644u);
    // A copy takes the source's bits.
    Write(dir / "tool", kNew);
    ::chmod((dir / "tool").c_str(), 0755);
    ReplaceFileWithCopy(dir / "tool", dir / "kept");
    EXPECT_EQ(static_cast<unsigned>(fs::status(dir / "kept").permissions()), 0755u);
    // The kept read-only file can be replaced when asked to.
    ::chmod((dir / "kept").c_str(), 0444);
    options.keepReadOnly = false;
    ReplaceFileWithBytes(dir / "kept", kOld, options);
    EXPECT_EQ(Read(dir / "kept"), kOld);
}

TEST(ReplaceFile, AFullDiskKeepsTheOldFileAndNamesTheCause) {
    TempDir dir;
    TempDir sources;
    const std::string small = dir / "small";
    test::SmallFileSystem tmpfs(small, "64k");
    if (!tmpfs.skipReason.empty())
        GTEST_SKIP() << tmpfs.skipReason;
    const std::string big(512 * 1024, 'n');
    Write(small + "/output.swf", kOld);
    struct Case {
        const char* way;
        std::function<void()> replace;
        const char* failure;
    };
    const Case cases[] = {
        {"bytes", [&] { ReplaceFileWithBytes(small + "/output.swf", big); }, "Cannot write"},
        {"copy",
         [&] {
             Write(sources / "big", big);
             ReplaceFileWithCopy(sources / "big", small + "/output.swf");
         },
         "Cannot copy"},
        {"move from another file system",
         [&] {
             Write(sources / "big", big);
             ReplaceFileWithMove(sources / "big", small + "/output.swf");
         },
         "Cannot move"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        try {
            c.replace();
            ADD_FAILURE() << "no failure";
        } catch (const FileSystemError& e) {
            EXPECT_EQ(e.code(), ENOSPC);
            EXPECT_NE(std::string(e.what()).find(c.failure), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos)
                << e.what();
        }
        EXPECT_EQ(Read(small + "/output.swf"), kOld);
        EXPECT_EQ(Names(small), std::vector<std::string>{"output.swf"});
    }
    // The source of the failed move stays where it was.
    EXPECT_EQ(fs::file_size(sources / "big"), big.size());
}

TEST(ReplaceFile, WritersAtOnceEachLeaveAWholeFileAndReadersNeverSeeAPart) {
    TempDir dir;
    const std::string target = dir / "output.swf";
    constexpr int kWriters = 6;
    constexpr int kRounds = 40;
    std::vector<std::string> contents;
    for (int w = 0; w < kWriters; ++w)
        contents.push_back(std::string(64 * 1024 + w, static_cast<char>('a' + w)));
    Write(target, contents[0]);
    std::atomic<bool> done{false};
    std::atomic<int> partial{0};
    std::thread reader([&] {
        while (!done) {
            const std::string seen = Read(target);
            bool whole = false;
            for (const std::string& c : contents)
                whole = whole || seen == c;
            if (!whole)
                ++partial;
        }
    });
    std::atomic<int> failures{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int r = 0; r < kRounds; ++r) {
                try {
                    ReplaceFileWithBytes(target, contents[static_cast<std::size_t>(w)]);
                } catch (const FileSystemError&) {
                    ++failures;
                }
            }
        });
    }
    for (auto& t : writers)
        t.join();
    done = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(partial, 0);
    EXPECT_EQ(Names(dir.str()), std::vector<std::string>{"output.swf"});
}

TEST(ReplaceFile, AFileReplacementThatIsNotCommittedLeavesNothing) {
    TempDir dir;
    Write(dir / "page.htm", kOld);
    {
        FileReplacement file(dir / "page.htm");
        file.Write(kNew);
        EXPECT_EQ(Names(dir.str()).size(), 2u);
    }
    EXPECT_EQ(Read(dir / "page.htm"), kOld);
    EXPECT_EQ(Names(dir.str()), std::vector<std::string>{"page.htm"});
    // A name much longer than the temporary suffix still works.
    const std::string longName = dir / (std::string(250, 'x') + ".htm");
    ReplaceFileWithBytes(longName, kNew);
    EXPECT_EQ(Read(longName), kNew);
}

// What a replacement's temporary file was to become is read back from its name, and only
// from such a name: what a run that was killed left can be told from a user's files.
TEST(ReplaceFile, ATemporaryFileNamesItsTarget) {
    TempDir dir;
    for (const std::string& target :
         {std::string("output.swf"), std::string("talk.mp4"), std::string(250, 'x') + ".htm"}) {
        SCOPED_TRACE(target);
        FileReplacement file(dir / target);
        const std::vector<std::string> names = Names(dir.str());
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(ReplacedName(names[0]), target.substr(0, kLongestReplacedName));
    }
    for (const char* name :
         {"output.swf", ".output.swf", ".output.swf.tmp-abc12", ".output.swf.tmp-abc1234",
          ".output.swf.tmp-ab_123", "output.swf.tmp-abc123", ".tmp-abc123"}) {
        EXPECT_EQ(ReplacedName(name), "") << name;
    }
}

// What a program killed outright left is removed; what a replacement under way writes, or a
// file just made, stays; and only for the targets asked about.
TEST(ReplaceFile, OnlyAbandonedTemporaryFilesAreRemoved) {
    TempDir dir;
    const auto age = [](const std::string& path) {
        const struct timespec past[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    };
    const std::string left = dir / ".talk.mp4.tmp-a1B2c3";
    const std::string fresh = dir / ".talk.htm.tmp-d4E5f6";
    const std::string others = dir / ".notes.txt.tmp-g7H8i9";
    Write(left, "half");
    Write(fresh, "half");
    Write(others, "half");
    age(left);
    age(others);
    FileReplacement writing(dir / "output.swf");
    const std::vector<std::string> names = Names(dir.str());
    const std::string live = *std::find_if(names.begin(), names.end(), [](const std::string& n) {
        return n.rfind(".output.swf.tmp-", 0) == 0;
    });
    age(dir / live);
    RemoveAbandonedReplacements(dir.str(),
                                [](const std::string& target) { return target != "notes.txt"; });
    std::vector<std::string> kept{".notes.txt.tmp-g7H8i9", ".talk.htm.tmp-d4E5f6", live};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Names(dir.str()), kept);
    writing.Write(kNew);
    writing.Commit();
    EXPECT_EQ(Read(dir / "output.swf"), kNew);
}

// A program ending on a signal takes away what is under way. A replacement committed or
// started after that neither lands nor fails: it waits for the end of the program, so that
// the program reports nothing about files it removed itself. Each case runs in a child
// process, which is killed once it has been seen waiting.
TEST(ReplaceFile, AfterTheUnfinishedAreRemovedNothingLandsAndNothingFails) {
    struct Case {
        const char* name;
        bool startedBefore;  // the replacement was under way when the program began to end
    };
    for (const Case& c :
         {Case{"commit of one under way", true}, Case{"one started after", false}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Write(dir / "page.htm", kOld);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                std::optional<FileReplacement> file;
                if (c.startedBefore) {
                    file.emplace(dir / "page.htm");
                    file->Write(kNew);
                }
                RemoveUnfinishedReplacements();
                if (!c.startedBefore) {
                    file.emplace(dir / "page.htm");
                    file->Write(kNew);
                }
                file->Commit();
                ::_exit(1);  // landed
            } catch (...) {
                ::_exit(2);  // failed
            }
        }
        int status = 0;
        pid_t ended = 0;
        for (int i = 0; i < 30 && ended == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ended = ::waitpid(child, &status, WNOHANG);
        }
        EXPECT_EQ(ended, 0) << "the child ended with status " << WEXITSTATUS(status);
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        EXPECT_EQ(Read(dir / "page.htm"), kOld);
        EXPECT_EQ(Names(dir.str()), std::vector<std::string>{"page.htm"});
    }
}

// Writers that start and land replacements all the while: once the unfinished ones are
// removed, no temporary file is left or made any more, whatever a writer was doing at that
// moment (a writer that had looked at the target but not yet made its temporary file left
// that file behind). Each round runs in a child process, killed a moment after the removal.
TEST(ReplaceFile, OnceTheUnfinishedAreRemovedNoTemporaryFileAppears) {
    constexpr int kRounds = 10;
    constexpr int kWriters = 8;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            for (int w = 0; w < kWriters; ++w) {
                std::thread([&dir, w] {
                    for (;;)
                        ReplaceFileWithBytes(dir / ("page" + std::to_string(w) + ".htm"), kNew);
                }).detach();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + round));
            RemoveUnfinishedReplacements();
            (void)!::write(ready[1], "r", 1);
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(1));
        }
        ::close(ready[1]);
        char said = 0;
        const bool removed = ::read(ready[0], &said, 1) == 1;
        ::close(ready[0]);
        // The writers that were under way get the time to make and land what they would.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ASSERT_TRUE(removed);
        for (const std::string& name : Names(dir.str()))
            EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name << " was left";
    }
}

TEST(TempFolder, TheRootHonoursTmpdirWhenItNamesAFolder) {
    TempDir dir;
    fs::create_directory(dir / "semi;colon");
    Write(dir / "file", "x");
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    struct Case {
        std::optional<std::string> tmpdir;  // none: unset
        std::string root;
    };
    const Case cases[] = {
        {std::nullopt, "/tmp"},
        {"", "/tmp"},
        {"relative/dir", "/tmp"},
        {"/no/such/folder", "/tmp"},
        {dir / "file", "/tmp"},
        {dir.str() + "//", dir.str()},
        {dir / "semi;colon", dir / "semi;colon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpdir.value_or("(unset)"));
        if (c.tmpdir)
            ::setenv("TMPDIR", c.tmpdir->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        EXPECT_EQ(TemporaryFolderRoot(), c.root);
    }
    ::setenv("TMPDIR", dir.str().c_str(), 1);
    const std::string made = MakeTemporaryFolder("tevrano-x-");
    EXPECT_EQ(FolderOfPath(made), dir.str());
    EXPECT_EQ(static_cast<unsigned>(fs::status(made).permissions()), 0700u);
    std::string scratch;
    {
        ScratchFile file("tevrano-y-");
        scratch = file.path();
        EXPECT_EQ(FolderOfPath(scratch), dir.str());
        EXPECT_TRUE(FileExists(scratch));
    }
    EXPECT_FALSE(fs::exists(scratch));
    if (saved.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", saved.c_str(), 1);
}

// What a killed program left: only this user's entries of our own naming whose process has
// ended; a live process's, a link, another name or another user's entry is never touched.
TEST(TempFolder, LeftoversAreTheOwnNamedEntriesOfEndedProcessesOfThisUser) {
    TempDir dir;
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string gone = std::to_string(ended);
    const std::string live = std::to_string(::getppid());
    const struct {
        std::string name;
        char kind;  // 'd' folder, 'f' file, 'l' link to a folder
        bool left;
    } cases[] = {
        {"tevrano-office-" + gone + "-Ab12Cd", 'd', true},
        {"tevrano-convert-" + gone + "-x9Y8z7", 'd', true},
        {"tevrano-php-modules-" + gone + "-aaaaaa", 'f', true},
        {"tevrano-preview-" + gone + "-QwErTy.htm", 'f', true},
        {"tevrano-office-" + live + "-Ab12Cd", 'd', false},
        {"tevrano-office-" + std::to_string(::getpid()) + "-Ab12Cd", 'd', false},
        {"tevrano-deck-" + gone + "-Ab12Cd", 'l', false},
        {"tevrano-office-test-Ab12Cd", 'd', false},
        {"tevrano-" + gone + "-Ab12Cd", 'd', false},
        {"other-office-" + gone + "-Ab12Cd", 'd', false},
        {"tevrano-office-" + gone + "-Ab12", 'd', false},
    };
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        if (c.kind == 'd')
            fs::create_directories(path + "/inside");
        else if (c.kind == 'f')
            Write(path, "x");
        else
            fs::create_directory_symlink(dir.str(), path);
    }
    std::set<std::string> expected;
    for (const auto& c : cases) {
        if (c.left)
            expected.insert(dir / c.name);
    }
    const std::vector<std::string> found = LeftoverTemporaries(dir.str());
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected);
    // Another user's entry of the same form stays too.
    if (::geteuid() == 0) {
        const std::string foreign = dir / ("tevrano-office-" + gone + "-ZZZZZZ");
        fs::create_directory(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        RemoveLeftoverTemporaries(dir.str());
        EXPECT_TRUE(fs::exists(foreign));
    } else {
        RemoveLeftoverTemporaries(dir.str());
    }
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.name)), !c.left) << c.name;
    EXPECT_TRUE(fs::exists(dir.str())) << "the link's target";
}

TEST(TempFolder, ARunFolderIsPrivateAndGoesWithEverythingInItButNothingOutside) {
    TempDir dir;
    TempDir outside;
    Write(outside / "kept", "x");
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", dir.str().c_str(), 1);
    std::string made;
    {
        RunFolder run("tevrano-run-");
        made = run.path();
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(FolderOfPath(made), dir.str());
        EXPECT_EQ(static_cast<unsigned>(fs::status(made).permissions()), 0700u);
        fs::create_directories(made + "/office/profile");
        Write(made + "/office/profile/log", "x");
        fs::create_directory_symlink(outside.str(), made + "/link");
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
    EXPECT_TRUE(FileExists(outside / "kept"));

    RunFolder removed("tevrano-run-");
    made = removed.path();
    removed.Remove();
    EXPECT_TRUE(removed.path().empty());
    EXPECT_FALSE(fs::exists(made));

    // A folder that cannot be made leaves the run without one; nothing is thrown.
    RunFolder none("no-such-folder/tevrano-run-");
    EXPECT_TRUE(none.path().empty());
    if (saved.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", saved.c_str(), 1);
}

}  // namespace
}  // namespace tevrano::support
