// What the wizard tests of this folder share: reading a file, a private folder tree and a
// fresh home for the per-user folders.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tevrano {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A private folder tree, removed at the end.
struct Temp {
    std::string path;
    Temp() {
        std::string p = (fs::temp_directory_path() / "tevrano-wizard-XXXXXX").string();
        path = ::mkdtemp(p.data());
    }
    ~Temp() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& n) const { return path + "/" + n; }
};

// Points the per-user folders at a fresh home for one conversion.
struct Home {
    Temp root;
    std::vector<std::pair<std::string, std::string>> saved;
    Home() {
        for (const char* name :
             {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR", "HOME"}) {
            const char* v = std::getenv(name);
            saved.emplace_back(name, v ? v : "");
        }
        for (const char* d : {"data", "config", "runtime", "tmp"})
            fs::create_directories(root / d);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
        ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
        ::setenv("HOME", root.path.c_str(), 1);
    }
    ~Home() {
        for (const auto& [name, value] : saved) {
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    std::string ScriptDir() const { return root / "data/tevrano/php"; }
};

}  // namespace
}  // namespace tevrano
