// What the "powerpoint.application" objects of one application share (PowerPoint.h): the
// office, the temporary folder and the active presentation; and the opening of a
// presentation in it.
#pragma once

#include <memory>
#include <string>

#include "office/DeckPdfs.h"
#include "office/PowerPointDeck.h"

namespace tevrano::platform::powerpoint {

struct Session {
    std::shared_ptr<DeckExporter> office;
    std::string tempFolder;
    int opened = 0;
    bool quit = false;
    std::shared_ptr<Deck> active;

    ~Session() { RemoveTemp(); }
    void RemoveTemp();
    // Throws automation::AutomationError once the application has quit.
    void RequireRunning() const;
    // The session's temporary folder, made at the first call.
    std::string Temp();
};

// Opens the presentation at `fileName` in the session: a read-only copy under a plain name in
// the session's folder, made into PDFs by the offices. Throws automation::AutomationError
// when the presentation cannot be opened.
std::shared_ptr<Deck> ConvertToPdf(Session& session, const std::string& fileName);

}  // namespace tevrano::platform::powerpoint
