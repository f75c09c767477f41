// Staging of the interpreter kit: four rows in order, each acting when its target is missing
// (the style file and the extension also when they differ from the program's); failures stop
// at their row.
#include "convert/Staging.h"

#include <gtest/gtest.h>

#include <functional>

#include "TestUtil.h"
#include "support/FileSystem.h"

namespace tevrano::convert {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Checks the staging of the script runtime on throwaway folders. Each test builds a Kit, which
// stands for an installed program with its settings and data folders, runs the staging one or more
// times and compares the results with the program's files. The staging works through its rows in
// order and throws at the first one that fails, so a later run picks up what is still missing. The
// script folder itself is left for the staging to make, and only its parent exists beforehand.
// Each program file holds "kit " and its own name, which shows where a copy came from.
struct Kit {
    TempDir root;
    RuntimeFolders folders;
    Kit() {
        folders.programFolder = root / "bin";
        folders.configFolder = root / "config";
        folders.scriptDir = root / "data/php";
        std::filesystem::create_directories(folders.programFolder);
        std::filesystem::create_directories(folders.configFolder);
        std::filesystem::create_directories(root / "data");
        for (const char* name : {"php.ini", "convertcolors.php", "ming.so"})
            WriteFile(folders.programFolder + "/" + name, std::string("kit ") + name);
    }
};

TEST(Staging, TheTableHasThisPlatformsFourRowsInOrder) {
    Kit kit;
    const auto rows = StagingTable(kit.folders);
    // The rows are indexed below, so a shorter table must end the test here.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].target, kit.folders.configFolder + "/php.ini");
    EXPECT_EQ(rows[0].source, kit.folders.programFolder + "/php.ini");
    EXPECT_EQ(rows[0].destinationFolder, kit.folders.configFolder + "/");
    // The folder row has to come before the two rows that copy files into that folder.
    EXPECT_EQ(rows[1].action, StagingRow::Action::CreateFolder);
    EXPECT_EQ(rows[1].target, kit.folders.scriptDir);
    EXPECT_EQ(rows[2].target, kit.folders.scriptDir + "/convertcolors.php");
    EXPECT_EQ(rows[3].target, kit.folders.scriptDir + "/ming.so");
    EXPECT_EQ(rows[3].destinationFolder, kit.folders.scriptDir + "/");
}

TEST(Staging, AFirstRunPlacesEverythingWithScriptDirPrivate) {
    Kit kit;
    StageScriptRuntime(kit.folders);
    EXPECT_EQ(ReadFile(kit.folders.configFolder + "/php.ini"), "kit php.ini");
    EXPECT_EQ(ReadFile(kit.folders.scriptDir + "/convertcolors.php"), "kit convertcolors.php");
    EXPECT_EQ(ReadFile(kit.folders.scriptDir + "/ming.so"), "kit ming.so");
    // No permission bit may be set for the group or for others.
    EXPECT_EQ(test::ModeOf(kit.folders.scriptDir) & 077, 0u);
}

TEST(Staging, TheSettingsStayAndTheStyleAndExtensionFollowTheProgramsCopies) {
    Kit kit;
    StageScriptRuntime(kit.folders);
    const std::string style = kit.folders.scriptDir + "/convertcolors.php";
    const std::string extension = kit.folders.scriptDir + "/ming.so";
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The changes build on one another in a single kit. The edited style file has the same 21
    // characters in length as the original, so only a comparison of contents can find it. The
    // read-only case shows that a damaged copy is replaced even when it cannot be written to.
    const Case cases[] = {
        {"a deleted extension", [&] { std::filesystem::remove(extension); }},
        {"an empty style file", [&] { WriteFile(style, ""); }},
        {"a truncated extension", [&] { WriteFile(extension, "kit mi"); }},
        {"an edited style file of the same size",
         [&] { WriteFile(style, "kit convertcolors.PHP"); }},
        {"a newer build's extension",
         [&] { WriteFile(kit.folders.programFolder + "/ming.so", "a newer extension"); }},
        {"a read-only damaged extension",
         [&] {
             WriteFile(extension, "");
             ::chmod(extension.c_str(), 0444);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Differs from the program's php.ini, so a staging that refreshed it like the other two
        // files would be noticed.
        WriteFile(kit.folders.configFolder + "/php.ini", "the user's own settings");
        c.change();
        StageScriptRuntime(kit.folders);
        EXPECT_EQ(ReadFile(kit.folders.configFolder + "/php.ini"), "the user's own settings");
        // Compared with the program's present file and not with a fixed text, because one of the
        // cases changes the program's extension for those after it.
        EXPECT_EQ(ReadFile(style), ReadFile(kit.folders.programFolder + "/convertcolors.php"));
        EXPECT_EQ(ReadFile(extension), ReadFile(kit.folders.programFolder + "/ming.so"));
        // Nothing is left beside them.
        EXPECT_EQ(test::Names(kit.folders.scriptDir),
                  (std::vector<std::string>{"convertcolors.php", "ming.so"}));
    }
}

TEST(Staging, TheConfigFolderAndScriptDirBecomePrivateWhateverTheirModeWas) {
    Kit kit;
    std::filesystem::create_directories(kit.folders.scriptDir);
    ::chmod(kit.folders.scriptDir.c_str(), 0755);
    ::chmod(kit.folders.configFolder.c_str(), 0777);
    StageScriptRuntime(kit.folders);
    // An exact match, so the owner must keep full access as well as everyone else losing theirs.
    EXPECT_EQ(test::ModeOf(kit.folders.scriptDir), 0700u);
    EXPECT_EQ(test::ModeOf(kit.folders.configFolder), 0700u);
    // Every run again: nothing is taken for granted after the first.
    ::chmod(kit.folders.scriptDir.c_str(), 0750);
    StageScriptRuntime(kit.folders);
    EXPECT_EQ(test::ModeOf(kit.folders.scriptDir), 0700u);
}

// With the source gone there is nothing to compare the existing copy with, and it simply stays in
// use.
TEST(Staging, AMissingSourceDoesNoHarmWhileItsTargetExists) {
    Kit kit;
    StageScriptRuntime(kit.folders);
    std::filesystem::remove(kit.folders.programFolder + "/ming.so");
    EXPECT_NO_THROW(StageScriptRuntime(kit.folders));
}

TEST(Staging, AFailedCopyStopsAtItsRowAndKeepsTheRowsBefore) {
    Kit kit;
    // Breaks the third of the four rows, so the two before it should have taken effect and the
    // last should not have been reached.
    std::filesystem::remove(kit.folders.programFolder + "/convertcolors.php");
    try {
        StageScriptRuntime(kit.folders);
        // Reached only if nothing was thrown; it records the failure and leaves the test.
        FAIL() << "no failure";
    } catch (const support::FileSystemError& e) {
        EXPECT_NE(std::string(e.what()).find("convertcolors.php"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(Exists(kit.folders.configFolder + "/php.ini"));
    EXPECT_TRUE(support::FolderExists(kit.folders.scriptDir));
    EXPECT_FALSE(Exists(kit.folders.scriptDir + "/ming.so"));
    // The next run starts again at the first missing file.
    WriteFile(kit.folders.programFolder + "/convertcolors.php", "kit convertcolors.php");
    StageScriptRuntime(kit.folders);
    EXPECT_TRUE(Exists(kit.folders.scriptDir + "/ming.so"));
}

TEST(Staging, AScriptDirThatCannotBeMadeFailsAtTheNextCopy) {
    Kit kit;
    // The folder row makes one level only, so a missing parent leaves no script folder for the
    // style file to go into. If missing parents were made as well, nothing would be thrown here.
    kit.folders.scriptDir = kit.root / "missing-parent/php";
    EXPECT_THROW(StageScriptRuntime(kit.folders), support::FileSystemError);
}

}  // namespace
}  // namespace tevrano::convert
