// The build run and the output pickup, with a stand-in interpreter on PATH that records how
// it was started and makes (or fails to make) a movie.
#include "convert/BuildRun.h"

#include <gtest/gtest.h>

#include <thread>

#include "TestUtil.h"

namespace tevrano::convert {
namespace {

using test::Exists;
using test::ReadFile;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFile;

// The tests drive RunBuildAndPickup against real folders and judge it by what is left on disk, by
// the text of BuildError and by a log the fake interpreter writes. The fixture lays out script,
// config and output folders and puts this shell script on PATH as php; a test then picks its
// behaviour through FAKE_PHP_ variables before starting the run. The script logs its arguments one
// per line, then its working directory, and only afterwards looks at the mode, so a failing run is
// logged too. With no variable set it writes "new movie " with nothing after the space.
constexpr const char* kFakePhp =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$FAKE_PHP_LOG\"\n"
    "pwd >> \"$FAKE_PHP_LOG\"\n"
    "if [ \"$FAKE_PHP_MODE\" = nomovie ]; then\n"
    "  echo 'PHP Warning:  something minor' >&2\n"
    "  echo 'PHP Fatal error:  Uncaught Error: Call to undefined function Ming_setScale()' >&2\n"
    "  echo 'Stack trace:' >&2\n"
    "  exit 255\n"
    "fi\n"
    "if [ -n \"$FAKE_PHP_BIG\" ]; then\n"
    "  read -r s < output.php; i=0\n"
    "  while [ $i -lt 18 ]; do s=\"$s$s\"; i=$((i + 1)); done\n"
    "  printf '%s' \"$s\" > output.swf\n"
    "  exit 0\n"
    "fi\n"
    "printf 'new movie %s' \"$FAKE_PHP_TAG\" > output.swf\n";

class BuildRun : public ::testing::Test {
  protected:
    // Both folders must stay declared above the ScopedEnv members, whose initializers use their
    // paths.
    TempDir root;
    TempDir bin;
    BuildRunPaths paths;
    std::string log;
    // PATH holds this one folder, so an installed php cannot be picked up. The fake script
    // therefore gets by with shell built-ins and an absolute /bin/sh.
    ScopedEnv path{"PATH", bin.path()};
    ScopedEnv logEnv{"FAKE_PHP_LOG", root / "php.log"};

    void SetUp() override {
        test::WriteExecutable(bin / "php", kFakePhp);
        paths.scriptDir = root / "php";
        paths.configFolder = root / "config";
        paths.outputFolder = root / "out";
        for (const std::string& d : {paths.scriptDir, paths.configFolder, paths.outputFolder})
            std::filesystem::create_directories(d);
        WriteFile(paths.scriptDir + "/output.php", "<? script ?>");
        WriteFile(paths.scriptDir + "/1.jpg", "picture");
    }
    std::string Script() const { return paths.scriptDir + "/output.php"; }
    std::string NewMovie() const { return paths.scriptDir + "/output.swf"; }
    std::string OutMovie() const { return paths.outputFolder + "/output.swf"; }
};

TEST_F(BuildRun, RunsTheInterpreterInScriptDirAndMovesTheMovieOut) {
    std::vector<std::string> said;
    RunBuildAndPickup(paths, [&](const std::string& s) { said.push_back(s); });
    // Expected log: the option -c, the php.ini path, the bare script name, then the working
    // directory. The bare name only resolves because the run starts in scriptDir.
    EXPECT_EQ(ReadFile(root / "php.log"),
              "-c\n" + paths.configFolder + "/php.ini\noutput.php\n" + paths.scriptDir + "\n");
    EXPECT_EQ(ReadFile(OutMovie()), "new movie ");
    EXPECT_FALSE(Exists(NewMovie()));
    // A successful run uses up output.php but leaves the pictures, so a test that converts again
    // has to write the script again first.
    EXPECT_FALSE(Exists(Script()));
    EXPECT_TRUE(Exists(paths.scriptDir + "/1.jpg"));
    EXPECT_FALSE(said.empty());
}

TEST_F(BuildRun, ASecondConversionIntoTheSameFolderReplacesTheMovie) {
    ScopedEnv tag("FAKE_PHP_TAG", "one");
    RunBuildAndPickup(paths);
    WriteFile(Script(), "<? again ?>");
    ScopedEnv tag2("FAKE_PHP_TAG", "two");
    RunBuildAndPickup(paths);
    EXPECT_EQ(ReadFile(OutMovie()), "new movie two");
    // One entry means that no temporary or set-aside file stays beside the movie.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(paths.outputFolder),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(BuildRun, ConversionsIntoOneFolderAtOnceEachEndWithAWholeMovieThere) {
    // Users of their own (each with a ScriptDir) converting into one shared folder, round
    // after round; every interpreter writes a movie of its own, 256 KiB of its user's letter.
    ScopedEnv big("FAKE_PHP_BIG", "1");
    constexpr int kUsers = 4;
    constexpr int kRounds = 8;
    std::vector<BuildRunPaths> users;
    // The copies differ only in scriptDir; the config and output folders stay shared, which makes
    // the threads compete for the same output.swf.
    for (int u = 0; u < kUsers; ++u) {
        BuildRunPaths p = paths;
        p.scriptDir = root / ("php" + std::to_string(u));
        std::filesystem::create_directories(p.scriptDir);
        users.push_back(p);
    }
    // Sized before the threads start, so each thread appends to its own element and no lock is
    // needed.
    std::vector<std::string> failures(kUsers);
    std::vector<std::thread> runs;
    for (int u = 0; u < kUsers; ++u) {
        runs.emplace_back([&, u] {
            const BuildRunPaths& p = users[static_cast<std::size_t>(u)];
            for (int r = 0; r < kRounds; ++r) {
                // The single letter is what the fake script repeats: user 2 writes "c" and gets a
                // movie made of c alone.
                WriteFile(p.scriptDir + "/output.php", std::string(1, static_cast<char>('a' + u)));
                try {
                    RunBuildAndPickup(p);
                } catch (const BuildError& e) {
                    // An exception leaving the thread function would end the whole test program,
                    // so the text is kept and checked after the joins.
                    failures[static_cast<std::size_t>(u)] += std::string(e.what()) + "\n";
                }
            }
        });
    }
    for (auto& t : runs)
        t.join();
    for (int u = 0; u < kUsers; ++u)
        EXPECT_EQ(failures[static_cast<std::size_t>(u)], "") << "user " << u;
    const std::string movie = ReadFile(OutMovie());
    // One byte doubled 18 times is 262144 bytes, the 256 KiB expected here.
    ASSERT_EQ(movie.size(), 256u * 1024u);
    // Which user finishes last is open, so the test accepts any letter but no mixture of two.
    EXPECT_EQ(movie, std::string(movie.size(), movie[0]));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(paths.outputFolder),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(BuildRun, WithoutANewMovieTheOldOneStaysAndTheFailureSaysWhy) {
    WriteFile(OutMovie(), "old movie");
    ScopedEnv mode("FAKE_PHP_MODE", "nomovie");
    try {
        RunBuildAndPickup(paths);
        FAIL() << "no failure";
    } catch (const BuildError& e) {
        EXPECT_NE(std::string(e.what()).find("made no movie"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("exit status 255"), std::string::npos) << e.what();
        // The interpreter's error output arrives in detail(), apart from the short message in
        // what().
        EXPECT_NE(e.detail().find("Call to undefined function Ming_setScale()"), std::string::npos)
            << e.detail();
    }
    EXPECT_EQ(ReadFile(OutMovie()), "old movie");
    EXPECT_TRUE(Exists(Script()));
}

TEST_F(BuildRun, AnEarlierMovieLeftInScriptDirIsNotTakenForANewOne) {
    // A movie that is merely present after the run proves nothing; this one was there before and
    // must be neither delivered nor deleted.
    WriteFile(NewMovie(), "stale movie");
    ScopedEnv mode("FAKE_PHP_MODE", "nomovie");
    EXPECT_THROW(RunBuildAndPickup(paths), BuildError);
    EXPECT_FALSE(Exists(OutMovie()));
    EXPECT_EQ(ReadFile(NewMovie()), "stale movie");
}

TEST_F(BuildRun, NoInterpreterOnPathIsAFailureThatChangesNothing) {
    WriteFile(OutMovie(), "old movie");
    // This removes the only php that PATH can reach, so the run fails before anything is started.
    std::filesystem::remove(bin / "php");
    try {
        RunBuildAndPickup(paths);
        FAIL() << "no failure";
    } catch (const BuildError& e) {
        EXPECT_NE(std::string(e.what()).find("php was not found on PATH"), std::string::npos);
    }
    EXPECT_EQ(ReadFile(OutMovie()), "old movie");
    EXPECT_TRUE(Exists(Script()));
}

TEST_F(BuildRun, AnOutputFolderThatIsScriptDirKeepsTheNewMovie) {
    WriteFile(NewMovie(), "old movie in ScriptDir");
    // Source and destination of the pickup are now the same file, so clearing the old movie at the
    // wrong moment would lose the new one.
    paths.outputFolder = paths.scriptDir;
    RunBuildAndPickup(paths);
    EXPECT_EQ(ReadFile(NewMovie()), "new movie ");
    EXPECT_FALSE(Exists(Script()));
    EXPECT_FALSE(Exists(NewMovie() + ".previous"));

    // And when the run makes none, the old movie there stays.
    WriteFile(Script(), "<? again ?>");
    ScopedEnv mode("FAKE_PHP_MODE", "nomovie");
    // The trailing "/." makes the two paths differ as text, so comparing strings would not
    // recognise the shared folder.
    paths.outputFolder = paths.scriptDir + "/.";  // the same folder, spelled differently
    EXPECT_THROW(RunBuildAndPickup(paths), BuildError);
    // This is still the movie of the first run above, since the second made none.
    EXPECT_EQ(ReadFile(NewMovie()), "new movie ");
}

TEST_F(BuildRun, AReadOnlyOldMovieIsAFailureThatKeepsTheNewMovieInScriptDir) {
    WriteFile(OutMovie(), "old movie");
    ::chmod(OutMovie().c_str(), 0444);
    try {
        RunBuildAndPickup(paths);
        FAIL() << "no failure";
    } catch (const BuildError& e) {
        EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(OutMovie()), "old movie");
    // The interpreter did run here; its movie waits in scriptDir, and the script stays as well,
    // because the delivery failed.
    EXPECT_EQ(ReadFile(NewMovie()), "new movie ");
    EXPECT_TRUE(Exists(Script()));
}

TEST_F(BuildRun, AVanishedOutputFolderIsAFailureThatKeepsTheNewMovie) {
    std::filesystem::remove_all(paths.outputFolder);
    try {
        RunBuildAndPickup(paths);
        FAIL() << "no failure";
    } catch (const BuildError& e) {
        // The message has to name the missing folder, and the finished movie must survive in
        // scriptDir.
        EXPECT_NE(std::string(e.what()).find(paths.outputFolder), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(NewMovie()), "new movie ");
}

}  // namespace
}  // namespace tevrano::convert
