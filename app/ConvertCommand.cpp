// "Start to Convert": the Click event of cmdCreate runs one whole conversion through the
// conversion driver, with the window as its host (the boxes are the inputs; messages, the
// busy pointer, the stage caption and the result commands are the window's).
#include "app/frmMain.h"
#include "convert/ConversionDriver.h"
#include "platform/automation/UserFolders.h"
#include "script/SlideshowTemplate.h"

namespace tevrano {

void frmMain::cmdCreate_Click() {
    ConversionSettings settings;
    settings.folders.programFolder = ProgramFolder().toStdString();
    settings.folders.scriptDir = platform::ScriptDir();
    settings.folders.configFolder = platform::ConfigFolder();
    settings.scriptTemplate = SlideshowTemplate();
    RunConversion(*this, settings);
}

}  // namespace tevrano
