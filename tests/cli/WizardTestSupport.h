// What the wizard tests of this folder share: private folders, reading a file, a fresh home
// for the per-user folders and a window on the built program.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "../support/TestFolders.h"
#include "../support/TestProcess.h"
#include "app/MessageSink.h"
#include "app/frmMain.h"
#include "office/OfficePool.h"

namespace tevrano::app {
namespace {

using test::Read;
using test::TempDir;

// Points the per-user folders at a fresh home for one conversion. The program's one office
// is started in the home's temporary folder (its profile, its working folder and its own
// temporary files lie there), so it ends with the home: an office left running in a removed
// folder cannot write the next test's slides.
struct Home {
    TempDir root;
    test::ScopedEnv data{"XDG_DATA_HOME", root / "data"};
    test::ScopedEnv config{"XDG_CONFIG_HOME", root / "config"};
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", root / "runtime"};
    test::ScopedEnv tmp{"TMPDIR", root / "tmp"};
    test::ScopedEnv home{"HOME", root.str()};
    Home() {
        for (const char* d : {"data", "config", "runtime", "tmp"})
            std::filesystem::create_directories(root / d);
    }
    ~Home() { office::SharedPool().End(); }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;
    std::string ScriptDir() const { return root / "data/tevrano/php"; }
};

// A loaded window on the built program's folder, its messages recorded in `messages`.
std::unique_ptr<frmMain> MakeWindow(RecordingMessageSink& messages) {
    frmMainOptions options;
    options.programFolder = QString::fromStdString(TEVRANO_BIN);
    options.messages = &messages;
    auto window = std::make_unique<frmMain>(options);
    window->Load();
    return window;
}

}  // namespace
}  // namespace tevrano::app
