// A connection to a running LibreOffice over its pipe, through UNO (the C++ binding of the
// LibreOffice SDK), and the one job done over it: a presentation into a PDF.
//
// This is the only place that speaks UNO. The UNO run-time of this program is set up once,
// from the office installation it was built against, at the first connection.
#pragma once

#include <memory>
#include <string>

#include "office/OfficeErrors.h"

namespace tevrano::platform {

class OfficeConnection {
  public:
    // Connects to the office listening on `pipeName`. Throws OfficeLost when that fails.
    explicit OfficeConnection(const std::string& pipeName);
    // Drops the connection (the office keeps running).
    ~OfficeConnection();
    OfficeConnection(const OfficeConnection&) = delete;
    OfficeConnection& operator=(const OfficeConnection&) = delete;

    // Loads the presentation at `presentation` hidden and read-only, without running its
    // macros, writes all of its slides, hidden ones included, as a PDF to `pdf`, and closes
    // it. Throws DocumentRefused for the document's own faults and OfficeLost when the office
    // ended or dropped the connection meanwhile.
    void ExportPdf(const std::string& presentation, const std::string& pdf);

    // Asks the office to end; whether it did is for the caller to see. Never throws.
    void Terminate() noexcept;

  private:
    struct Bridge;
    std::unique_ptr<Bridge> bridge_;
};

}  // namespace tevrano::platform
