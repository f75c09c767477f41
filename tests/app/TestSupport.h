// Helpers of the window tests: private folders and a loaded window.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QString>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "../support/TestDrag.h"
#include "../support/TestProcess.h"
#include "app/MessageSink.h"
#include "app/frmMain.h"

namespace tevrano::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tevrano-app-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& str() const { return path_; }
    QString q() const { return QString::fromStdString(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& text = "x") {
    std::ofstream(path) << text;
}

// A program folder (with or without help.html) and a loaded window on it, with every
// message recorded.
class WindowTest : public ::testing::Test {
  protected:
    std::unique_ptr<app::frmMain> MakeWindow(bool withHelp = true) {
        if (withHelp) {
            WriteFile(program / "help.html", "<html></html>");
        }
        app::frmMainOptions options;
        options.programFolder = program.q();
        options.messages = &messages;
        options.convert = convert;
        auto window = std::make_unique<app::frmMain>(options);
        window->Load();
        return window;
    }

    // Inputs that pass the check: an existing presentation and output folder.
    void FillValidInputs(app::frmMain& window) {
        WriteFile(data / "Talk.ppt");
        std::filesystem::create_directory(data / "out");
        window.txtHelpFile->setText(QString::fromStdString(data / "Talk.ppt"));
        window.txtOutput->setText(QString::fromStdString(data / "out"));
    }

    TempDir program;
    TempDir data;
    app::RecordingMessageSink messages;
    // The conversion of the windows made here; empty: the real one.
    std::function<convert::ConversionOutcome(const convert::ConversionRequest&,
                                             convert::ConversionHost&, std::stop_token)>
        convert;
};

}  // namespace tevrano::test
