#include "office/PowerPoint.h"

#include "office/Office.h"
#include "office/PowerPointApplication.h"
#include "office/PowerPointSession.h"
#include "platform/Process.h"

namespace tevrano::platform {
using automation::AutomationError;
using automation::ObjectPtr;

ObjectPtr CreatePowerPointApplication() {
    if (FindOnPath("soffice").empty()) {
        throw AutomationError(
            "Cannot create object 'powerpoint.application': LibreOffice (soffice) was not found "
            "on PATH");
    }
    // The shared office lives as long as the program; the objects only borrow it.
    return CreatePowerPointApplication(
        std::shared_ptr<PdfMaker>(&SharedOffice(), [](PdfMaker*) {}));
}

ObjectPtr CreatePowerPointApplication(std::shared_ptr<PdfMaker> office) {
    auto session = std::make_shared<powerpoint::Session>();
    session->office = std::move(office);
    return std::make_shared<powerpoint::ApplicationObject>(std::move(session));
}

}  // namespace tevrano::platform
