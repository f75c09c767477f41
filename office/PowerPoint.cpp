#include "office/PowerPoint.h"

#include "office/DeckExport.h"
#include "office/OfficePool.h"
#include "office/OfficeScope.h"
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
    // The shared pool lives as long as the program; the objects only borrow its offices: the
    // scope's own office (or the first one) and those that nobody uses at the time.
    return CreatePowerPointApplication(
        std::make_shared<PoolExporter>(SharedPool(), CurrentOffice(), CurrentRangeObserver()));
}

ObjectPtr CreatePowerPointApplication(std::shared_ptr<PdfMaker> office) {
    return CreatePowerPointApplication(WholeDeckExporter(std::move(office)));
}

ObjectPtr CreatePowerPointApplication(std::shared_ptr<DeckExporter> offices) {
    auto session = std::make_shared<powerpoint::Session>();
    session->office = std::move(offices);
    return std::make_shared<powerpoint::ApplicationObject>(std::move(session));
}

}  // namespace tevrano::platform
