// The per-user folders: where they are and that they are private.
#include "platform/UserFolders.h"

#include <gtest/gtest.h>

#include "../convert/TestUtil.h"

namespace tevrano::platform {
namespace {

// Points the XDG data and config homes at a temporary folder, then checks the paths that ScriptDir
// and ConfigFolder return and what the calls leave on disk. Both calls create the application's
// folder, or tighten one that exists, to owner-only access.
TEST(UserFolders, LieInTheDataAndConfigHomesAndAreOwnerOnly) {
    test::TempDir home;
    test::ScopedEnv data("XDG_DATA_HOME", home / "data");
    test::ScopedEnv config("XDG_CONFIG_HOME", home / "config");
    EXPECT_EQ(ScriptDir(), home / "data/tevrano/php");
    EXPECT_TRUE(std::filesystem::is_directory(home / "data/tevrano"));
    EXPECT_FALSE(test::Exists(home / "data/tevrano/php"));  // the staging makes it
    // The mask 077 picks the group and other bits, so zero means that nobody but the owner has
    // access.
    EXPECT_EQ(test::ModeOf(home / "data/tevrano") & 077, 0u);
    EXPECT_EQ(ConfigFolder(), home / "config/tevrano");
    EXPECT_TRUE(std::filesystem::is_directory(home / "config/tevrano"));
    EXPECT_EQ(test::ModeOf(home / "config/tevrano") & 077, 0u);
}

TEST(UserFolders, FoldersThatExistWithWiderPermissionsBecomeOwnerOnly) {
    test::TempDir home;
    test::ScopedEnv data("XDG_DATA_HOME", home / "data");
    test::ScopedEnv config("XDG_CONFIG_HOME", home / "config");
    std::filesystem::create_directories(home / "data/tevrano");
    std::filesystem::create_directories(home / "config/tevrano");
    ::chmod((home / "data").c_str(), 0755);
    ::chmod((home / "data/tevrano").c_str(), 0755);
    ::chmod((home / "config/tevrano").c_str(), 0777);
    // Called for their effect on the disk: 0755 and 0777 must both come down to 0700.
    ScriptDir();
    ConfigFolder();
    EXPECT_EQ(test::ModeOf(home / "data/tevrano"), 0700u);
    EXPECT_EQ(test::ModeOf(home / "config/tevrano"), 0700u);
    // The data home itself is the user's, and keeps its mode.
    EXPECT_EQ(test::ModeOf(home / "data"), 0755u);
}

}  // namespace
}  // namespace tevrano::platform
