// A connection to a running LibreOffice over its pipe, through UNO (the C++ binding of the
// LibreOffice SDK), and the one job done over it: a presentation into PDFs, of all its slides
// or of ranges of them.
//
// This is the only place that speaks UNO. The UNO run-time of this program is set up once,
// from the office installation it was built against, at the first connection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "office/OfficeErrors.h"
#include "office/SlideTitles.h"

namespace tevrano::office {

// A presentation loaded in the office, hidden and read-only, without running its macros;
// closed when this object goes. Its connection must outlive it.
class OfficeDocument {
  public:
    ~OfficeDocument();
    OfficeDocument(const OfficeDocument&) = delete;
    OfficeDocument& operator=(const OfficeDocument&) = delete;

    // How many slides it has, hidden ones included.
    int SlideCount() const { return slides_; }
    // What slides `first` to `last` say (SlideTitles.h; counted from 1, hidden ones included;
    // fewer where the deck ends first), in slide order: its title as the slide shows it (empty
    // for a slide without text), its text and its speaker notes; no links (those come from the
    // PDF). Throws DocumentRefused when the office cannot read them and OfficeLost when the
    // office ended or dropped the connection meanwhile.
    std::vector<SlideWords> Words(int first, int last) const;
    // Writes its slides `first` to `last` (counted from 1, hidden ones included) as a PDF at
    // `pdf`; every slide when `first` is 0. Throws DocumentRefused when the office cannot write
    // it and OfficeLost when the office ended or dropped the connection meanwhile.
    void WritePdf(const std::string& pdf, int first = 0, int last = 0);

  private:
    friend class OfficeConnection;
    struct Model;
    explicit OfficeDocument(std::unique_ptr<Model> model);
    std::unique_ptr<Model> model_;
    int slides_ = 0;
};

class OfficeConnection {
  public:
    // Connects to the office listening on `pipeName`. Throws OfficeLost when that fails.
    explicit OfficeConnection(const std::string& pipeName);
    // Drops the connection (the office keeps running): the bridge is disposed and its threads
    // are joined before this returns.
    ~OfficeConnection();
    OfficeConnection(const OfficeConnection&) = delete;
    OfficeConnection& operator=(const OfficeConnection&) = delete;

    // Loads the presentation at `presentation`. Throws DocumentRefused for the document's own
    // faults (it cannot be read, is encrypted, is no presentation) and OfficeLost when the
    // office ended or dropped the connection meanwhile.
    std::unique_ptr<OfficeDocument> Load(const std::string& presentation);

  private:
    struct Bridge;
    std::unique_ptr<Bridge> bridge_;
};

}  // namespace tevrano::office
