/*
 * Runs the path and file functions of tevrano::support, mostly against real files in a temporary
 * folder that each such test makes for itself. The failure tests hold copy, move and delete to one
 * rule: a failed call throws FileSystemError and leaves the files already there untouched.
 * CreateFolder is the exception and stays silent when it fails. One test changes the current
 * folder, which belongs to the whole process, and sets it back at its end.
 */
#include "support/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "TestFolders.h"

namespace fs = std::filesystem;
using namespace tevrano;
using namespace tevrano::support;

namespace {

using test::Read;
using test::TempDir;
using test::Write;

// One row of the table: a path, and the folder and base name expected from it. The folder is
// written without its closing "/", so it is empty for a file directly under the root.
struct PathCase {
    const char* input;
    const char* folder;
    const char* base;
};

}  // namespace

TEST(PathFunctions, ExampleTable) {
    // The base name runs from the last "/" to the first dot after it: "/Slides/Talk.final.old.ppt"
    // gives "Talk", while the dot in "/my.slides/Talk" cuts nothing. A path without any "/" gives
    // two empty strings, even when it looks like a file name.
    const PathCase cases[] = {
        {"/Slides/Talk.ppt", "/Slides", "Talk"},
        {"/Slides/Talk.final.old.ppt", "/Slides", "Talk"},
        {"/Slides/Talk", "/Slides", "Talk"},
        {"/Talk.ppt", "", "Talk"},
        {"/my.slides/Talk", "/my.slides", "Talk"},
        {"/Slides/.ppt", "/Slides", ""},
        {"/Slides/", "/Slides", ""},
        {"Talk.ppt", "", ""},
        {"C:\\Slides\\Talk.ppt", "", ""},  // the backslash is an ordinary character here
        {"", "", ""},
        {"/home/ann/Q3 review.ppt", "/home/ann", "Q3 review"},
        {"/d/a.b/deck.final.ppt", "/d/a.b", "deck"},
        {"rel/dir/x.ppt", "rel/dir", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(FolderOfPath(c.input), c.folder);
        EXPECT_EQ(BaseNameOfPath(c.input), c.base);
    }
}

TEST(PathFunctions, AbsolutePathJoinsTheCurrentFolderAsText) {
    TempDir dir;
    // Kept so that the test can leave the folders it enters; otherwise later relative paths would
    // start from a removed folder.
    const fs::path before = fs::current_path();
    struct Case {
        std::string cwd;
        const char* input;
        std::string absolute;
    };
    // Only a relative, non-empty input is joined. The root already ends in "/", so "/" and
    // "Talk.ppt" must give "/Talk.ppt" and not "//Talk.ppt".
    const Case cases[] = {
        {dir.str(), "Talk.ppt", dir / "Talk.ppt"},
        {dir.str(), "./a/../Talk.ppt", dir / "./a/../Talk.ppt"},  // nothing is folded
        {dir.str(), "out/", dir / "out/"},                        // a trailing "/" stays
        {dir.str(), "/Slides/Talk.ppt", "/Slides/Talk.ppt"},
        {dir.str(), "", ""},
        {"/", "Talk.ppt", "/Talk.ppt"},
        {"/", "/", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cwd + " + " + c.input);
        fs::current_path(c.cwd);
        EXPECT_EQ(AbsolutePath(c.input), c.absolute);
    }
    // A current folder that is gone cannot be named: the path stays relative.
    fs::create_directory(dir / "gone");
    // The folder has to be entered before it is removed; Linux lets a process stay in a removed
    // folder, but asking for its name then fails.
    fs::current_path(dir / "gone");
    fs::remove(dir / "gone");
    EXPECT_EQ(AbsolutePath("Talk.ppt"), "Talk.ppt");
    fs::current_path(before);
}

TEST(FileSystem, ExistsTellsFilesFromFolders) {
    TempDir dir;
    Write(dir / "a.ppt", "x");
    fs::create_directory(dir / "sub");
    EXPECT_TRUE(FileExists(dir / "a.ppt"));
    EXPECT_FALSE(FolderExists(dir / "a.ppt"));
    EXPECT_TRUE(FolderExists(dir / "sub"));
    EXPECT_FALSE(FileExists(dir / "sub"));
    EXPECT_FALSE(FileExists(dir / "missing"));
    EXPECT_FALSE(FolderExists(dir / "missing"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FolderExists(""));
    EXPECT_TRUE(FolderExists("/"));
    // Nothing is trimmed: a trailing blank names another file.
    EXPECT_FALSE(FileExists(dir / "a.ppt "));
}

TEST(FileSystem, CreateFolderIgnoresFailuresAndPauses) {
    TempDir dir;
    // The pause is measured with a clock that never runs backwards, and only its lower bound is
    // checked, because a busy machine may take longer.
    const auto start = std::chrono::steady_clock::now();
    CreateFolder(dir / "new");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_TRUE(FolderExists(dir / "new"));

    // The file inside shows that a second call neither empties the folder nor makes it anew.
    Write(dir / "new/keep.txt", "kept");
    EXPECT_NO_THROW(CreateFolder(dir / "new"));  // existing folder stays as it is
    EXPECT_EQ(Read(dir / "new/keep.txt"), "kept");
    EXPECT_NO_THROW(CreateFolder(dir / "no/parent"));  // one level only
    EXPECT_FALSE(FolderExists(dir / "no"));
    EXPECT_NO_THROW(CreateFolder(""));
}

TEST(FileSystem, CreateFolderHonoursMode) {
    TempDir dir;
    CreateFolder(dir / "private", fs::perms::owner_all);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "private").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions. A usual umask such as 022 takes
    // nothing away from 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(FileSystem, CopyIntoFolderKeepsNameAndReplaces) {
    TempDir dir;
    fs::create_directory(dir / "dest");
    Write(dir / "php.ini", "new");
    Write(dir / "dest/php.ini", "old");
    // The target names only the folder; the file name comes from the source, so "dest/" receives
    // "dest/php.ini".
    CopyFileToFolder(dir / "php.ini", dir / "dest/");
    EXPECT_EQ(Read(dir / "dest/php.ini"), "new");
    EXPECT_EQ(Read(dir / "php.ini"), "new");
}

TEST(FileSystem, FailuresNameThePathAndTheReason) {
    TempDir dir;
    fs::create_directory(dir / "dest");
    Write(dir / "f", "x");
    // The path is the one the message must show in single quotes, and the reason is only a part of
    // the expected message.
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string path;
        const char* reason;
    };
    // When the target folder is missing, the message names that folder and not the source, and
    // without the closing "/": "gone/" is reported as 'gone'.
    const Case cases[] = {
        {"copy missing source", [&] { CopyFileToFolder(dir / "nope", dir / "dest/"); },
         dir / "nope", "No such file or directory"},
        {"copy into missing folder", [&] { CopyFileToFolder(dir / "f", dir / "gone/"); },
         dir / "gone", "No such file or directory"},
        {"move missing source", [&] { MoveFile(dir / "nope", dir / "dest/"); }, dir / "nope",
         "No such file or directory"},
        {"move into missing folder", [&] { MoveFile(dir / "f", dir / "gone/"); }, dir / "gone",
         "No such file or directory"},
        {"delete missing file", [&] { DeleteFile(dir / "nope"); }, dir / "nope",
         "No such file or directory"},
        {"delete a folder", [&] { DeleteFile(dir / "dest"); }, dir / "dest", "directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            // Reached only when the call returned without throwing. It records the failure and
            // lets the remaining cases run.
            ADD_FAILURE() << "no error";
        } catch (const FileSystemError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("'" + c.path + "'"), std::string::npos) << what;
            EXPECT_NE(what.find(c.reason), std::string::npos) << what;
            EXPECT_NE(e.code(), 0);
        }
    }
    // This file was the source of both calls into the missing folder, so a failed move must not
    // have removed it.
    EXPECT_TRUE(FileExists(dir / "f"));
}

TEST(FileSystem, MoveRefusesToReplaceAndLeavesBothFiles) {
    TempDir dir;
    fs::create_directory(dir / "out");
    Write(dir / "output.swf", "new");
    Write(dir / "out/output.swf", "old");
    // Unlike CopyFileToFolder, a move must not overwrite. A plain POSIX rename would replace the
    // old file without a word.
    EXPECT_THROW(MoveFile(dir / "output.swf", dir / "out/"), FileSystemError);
    EXPECT_EQ(Read(dir / "output.swf"), "new");
    EXPECT_EQ(Read(dir / "out/output.swf"), "old");

    // With the old file out of the way the same move succeeds, so the name already taken was the
    // only obstacle.
    DeleteFile(dir / "out/output.swf");
    const auto start = std::chrono::steady_clock::now();
    MoveFile(dir / "output.swf", dir / "out/");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_FALSE(FileExists(dir / "output.swf"));
    EXPECT_EQ(Read(dir / "out/output.swf"), "new");
}

TEST(FileSystem, MoveAcrossFileSystems) {
    // /dev/shm is a tmpfs on Linux; the temporary folder usually is not.
    if (!FolderExists("/dev/shm"))
        GTEST_SKIP() << "no /dev/shm";
    TempDir dir;
    // mkdtemp writes the chosen name over the X's, so it needs a string that can be changed and
    // not a literal.
    std::string tmpl = "/dev/shm/tevrano-fs-XXXXXX";
    const std::string other = ::mkdtemp(tmpl.data());
    Write(dir / "output.swf", "movie");
    // A rename cannot cross file systems, so here the move has to copy the data and then delete
    // the source.
    MoveFile(dir / "output.swf", other + "/");
    EXPECT_FALSE(FileExists(dir / "output.swf"));
    EXPECT_EQ(Read(other + "/output.swf"), "movie");
    Write(dir / "output.swf", "second");
    // The refusal to replace must hold on this path as well, where no rename does the work.
    EXPECT_THROW(MoveFile(dir / "output.swf", other + "/"), FileSystemError);
    EXPECT_EQ(Read(other + "/output.swf"), "movie");
    // This folder lies outside dir, so it is removed by hand.
    fs::remove_all(other);
}

TEST(FileSystem, MoveOntoAFullDiskLeavesNoPartialFile) {
    TempDir dir;
    const std::string small = dir / "small";
    // Declared after dir and therefore destroyed before it, which matters because the small file
    // system sits inside that folder.
    test::SmallFileSystem tmpfs(small, "64k");
    if (!tmpfs.skipReason.empty())
        GTEST_SKIP() << tmpfs.skipReason;
    // 512 KiB is eight times the 64 KiB available, so the data cannot fit.
    Write(dir / "output.swf", std::string(512 * 1024, 'x'));
    try {
        MoveFile(dir / "output.swf", small + "/");
        ADD_FAILURE() << "no failure";
    } catch (const FileSystemError& e) {
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos)
            << e.what();
    }
    // Neither a cut-off output.swf nor a helper file may remain, and the source must keep its full
    // size so that the move can be tried again.
    EXPECT_EQ(test::Names(small), std::vector<std::string>{});
    EXPECT_EQ(fs::file_size(dir / "output.swf"), 512u * 1024u);

    // A copy onto a full disk keeps the file it would have replaced.
    Write(small + "/php.ini", "the old settings");
    // The source is still output.swf, so php.ini is not its target; the full disk must leave this
    // neighbour as it was.
    EXPECT_THROW(CopyFileToFolder(dir / "output.swf", small + "/"), FileSystemError);
    EXPECT_EQ(Read(small + "/php.ini"), "the old settings");
    EXPECT_EQ(test::Names(small), std::vector<std::string>{"php.ini"});
}

TEST(FileSystem, WhyAPathIsNoFileOrFolderGivesTheRealReason) {
    TempDir dir;
    fs::create_directory(dir / "locked");
    // Written before the folder loses all its permissions, since an ordinary user could not create
    // it afterwards.
    Write(dir / "locked/deck.ppt", "x");
    fs::create_directory(dir / "out");
    Write(dir / "deck.ppt", "x");
    ::chmod(dir.str().c_str(), 0711);
    ::chmod((dir / "locked").c_str(), 0);
    struct Case {
        std::string path;
        const char* file;    // WhyNotAFile
        const char* folder;  // WhyNotAFolder
    };
    // An empty string means the path is what was asked for. In "deck.ppt/x" a file stands where a
    // folder is needed, which gives a different reason from a missing name.
    const Case cases[] = {
        {dir / "deck.ppt", "", "it is not a folder"},
        {dir / "out", "it is a folder, not a file", ""},
        {dir / "missing", "No such file or directory", "No such file or directory"},
        {dir / "deck.ppt/x", "Not a directory", "Not a directory"},
        {"", "No such file or directory", "No such file or directory"},
        // A folder on the way that cannot be searched.
        {dir / "locked/deck.ppt", "Permission denied", "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Root passes the permission checks, so the question is asked as an unprivileged user.
        // Mode 0711 on the outer folder lets that user pass through it, so only "locked" stands in
        // the way.
        EXPECT_EQ(test::AsUnprivilegedUser([&] { return WhyNotAFile(c.path); }), c.file);
        EXPECT_EQ(test::AsUnprivilegedUser([&] { return WhyNotAFolder(c.path); }), c.folder);
    }
}

TEST(FileSystem, DeleteKeepsReadOnlyFiles) {
    TempDir dir;
    Write(dir / "output.swf", "x");
    // On Linux, removing a file depends on the permissions of its folder and not on its own, so
    // DeleteFile must look at the read-only state itself.
    fs::permissions(dir / "output.swf", fs::perms::owner_read);
    try {
        DeleteFile(dir / "output.swf");
        ADD_FAILURE() << "read-only file deleted";
    } catch (const FileSystemError& e) {
        EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos);
    }
    EXPECT_TRUE(FileExists(dir / "output.swf"));
    // Giving back the write permission makes the same call succeed, which shows that nothing else
    // prevented it.
    fs::permissions(dir / "output.swf", fs::perms::owner_write, fs::perm_options::add);
    DeleteFile(dir / "output.swf");
    EXPECT_FALSE(FileExists(dir / "output.swf"));
}
