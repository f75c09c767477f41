// Runs the window tests on Qt's offscreen platform, with a private home, data, config and
// runtime folder for each test process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>

#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    std::string root = (std::filesystem::temp_directory_path() / "tevrano-apptest-XXXXXX").string();
    if (::mkdtemp(root.data()) == nullptr) {
        return 2;
    }
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        const std::string folder = root + "/" + name;
        std::filesystem::create_directory(folder);
        ::chmod(folder.c_str(), 0700);
        ::setenv(name, folder.c_str(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return result;
}
