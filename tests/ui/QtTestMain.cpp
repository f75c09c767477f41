// Test entry for suites that need a QApplication. Every run gets a fresh home, data,
// config and runtime folder, so no test touches the real home folder, and the offscreen
// platform unless QT_QPA_PLATFORM says otherwise.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    std::string base = (std::filesystem::temp_directory_path() / "tevrano-test-XXXXXX").string();
    if (::mkdtemp(base.data()) == nullptr)
        return 2;
    for (const char* sub : {"home", "data", "config", "runtime", "cache"})
        std::filesystem::create_directory(base + "/" + sub);
    std::filesystem::permissions(base + "/runtime", std::filesystem::perms::owner_all);
    ::setenv("HOME", (base + "/home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (base + "/runtime").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    if (::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("TEVRANO_TEST_ROOT", base.c_str(), 1);

    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return result;
}
