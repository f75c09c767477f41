// Pages that send the browser on to an address of the preview server, so that the address,
// token and all, is never on a command line (every user of the machine can read those): the
// browser is given the path of such a page instead, as notebook servers do.
//
// The pages lie in the user's runtime folder ($XDG_RUNTIME_DIR) when it is private (owned by
// the user, no access for anyone else), else in a private folder made in the temporary-folder
// root; each is readable by its owner only and named tevrano-preview-<pid>-XXXXXX.htm, so that
// one left by a program that was killed can be told apart and swept.
#pragma once

#include <QString>
#include <QUrl>

#include <string>
#include <vector>

namespace tevrano::preview {

class OpeningPages {
  public:
    OpeningPages() = default;
    // Removes every page written, and the private folder made for them.
    ~OpeningPages();
    OpeningPages(const OpeningPages&) = delete;
    OpeningPages& operator=(const OpeningPages&) = delete;

    // Writes a page that sends the browser to `url` at once, and returns its path; empty text,
    // with the reason in `error`, when no private place could be had or written.
    QString Write(const QUrl& url, QString* error = nullptr);
    // Removes the pages written so far.
    void RemoveAll();

  private:
    std::vector<std::string> pages_;
    std::string folder_;  // made for the pages when the runtime folder would not do
};

// The start of the name of every opening page of this process: "tevrano-preview-<pid>-".
std::string OpeningPagePrefix();

// Removes the opening pages that killed programs of this user left in the runtime folder (the
// private folders made in the temporary-folder root go with the other leftovers there).
void RemoveLeftoverOpeningPages();

}  // namespace tevrano::preview
