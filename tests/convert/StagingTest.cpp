// Staging of the interpreter kit: four rows in order, each acting only when its target is
// missing; failures stop at their row.
#include "convert/Staging.h"

#include <gtest/gtest.h>

#include "TestUtil.h"
#include "support/FileSystem.h"

namespace tevrano {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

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
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].target, kit.folders.configFolder + "/php.ini");
    EXPECT_EQ(rows[0].source, kit.folders.programFolder + "/php.ini");
    EXPECT_EQ(rows[0].destinationFolder, kit.folders.configFolder + "/");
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
    EXPECT_EQ(test::ModeOf(kit.folders.scriptDir) & 077, 0u);
}

TEST(Staging, PresentFilesStayUntouchedAndOnlyMissingOnesAreCopied) {
    Kit kit;
    StageScriptRuntime(kit.folders);
    WriteFile(kit.folders.configFolder + "/php.ini", "the user's own settings");
    WriteFile(kit.folders.scriptDir + "/convertcolors.php", "edited style");
    std::filesystem::remove(kit.folders.scriptDir + "/ming.so");
    WriteFile(kit.folders.programFolder + "/ming.so", "a newer extension");
    StageScriptRuntime(kit.folders);
    EXPECT_EQ(ReadFile(kit.folders.configFolder + "/php.ini"), "the user's own settings");
    EXPECT_EQ(ReadFile(kit.folders.scriptDir + "/convertcolors.php"), "edited style");
    EXPECT_EQ(ReadFile(kit.folders.scriptDir + "/ming.so"), "a newer extension");
}

TEST(Staging, AMissingSourceDoesNoHarmWhileItsTargetExists) {
    Kit kit;
    StageScriptRuntime(kit.folders);
    std::filesystem::remove(kit.folders.programFolder + "/ming.so");
    EXPECT_NO_THROW(StageScriptRuntime(kit.folders));
}

TEST(Staging, AFailedCopyStopsAtItsRowAndKeepsTheRowsBefore) {
    Kit kit;
    std::filesystem::remove(kit.folders.programFolder + "/convertcolors.php");
    try {
        StageScriptRuntime(kit.folders);
        FAIL() << "no failure";
    } catch (const FileSystemError& e) {
        EXPECT_NE(std::string(e.what()).find("convertcolors.php"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(Exists(kit.folders.configFolder + "/php.ini"));
    EXPECT_TRUE(FolderExists(kit.folders.scriptDir));
    EXPECT_FALSE(Exists(kit.folders.scriptDir + "/ming.so"));
    // The next run starts again at the first missing file.
    WriteFile(kit.folders.programFolder + "/convertcolors.php", "kit convertcolors.php");
    StageScriptRuntime(kit.folders);
    EXPECT_TRUE(Exists(kit.folders.scriptDir + "/ming.so"));
}

TEST(Staging, AScriptDirThatCannotBeMadeFailsAtTheNextCopy) {
    Kit kit;
    kit.folders.scriptDir = kit.root / "missing-parent/php";
    EXPECT_THROW(StageScriptRuntime(kit.folders), FileSystemError);
}

}  // namespace
}  // namespace tevrano
