// What tests share about processes: an environment variable set for a scope, whether a
// process (a child of a stand-in, say) has ended, and a deck saved in another format by
// LibreOffice itself.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/Process.h"

namespace tevrano::test {

// Sets an environment variable for the life of this object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// Gone: no such process, or only its zombie is left for its parent to reap.
inline bool ProcessEnded(pid_t pid) {
    if (::kill(pid, 0) != 0)
        return true;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat{std::istreambuf_iterator<char>(in), {}};
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// The pipe name that an office started with these arguments listens on: the one its profile
// (-env:UserInstallation=file://...) names. Empty text when there is none.
inline std::string OfficePipeNameOf(const std::vector<std::string>& args) {
    const std::string option = "-env:UserInstallation=file://";
    for (const std::string& a : args) {
        if (a.rfind(option, 0) != 0)
            continue;
        std::string profile;
        for (std::size_t i = option.size(); i < a.size(); ++i) {
            if (a[i] == '%' && i + 2 < a.size()) {
                profile += static_cast<char>(std::stoi(a.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                profile += a[i];
            }
        }
        std::ifstream in(profile + "/user/registrymodifications.xcu");
        const std::string settings{std::istreambuf_iterator<char>(in), {}};
        const std::string start = "<value>pipe,name=";
        const auto at = settings.find(start);
        if (at == std::string::npos)
            return {};
        const auto begin = at + start.size();
        return settings.substr(begin, settings.find(';', begin) - begin);
    }
    return {};
}

// Has LibreOffice (the `soffice` on PATH, with the profile folder `profile` of its own) save
// `deck` as `format` ("pptx", "odp", "ppt") into `folder`, as a person saves a deck in another
// format; returns the deck it wrote, or empty text when it wrote none, with what it said in
// `log` (a file).
inline std::string SavedByLibreOffice(const std::string& deck, const std::string& format,
                                      const std::string& folder, const std::string& profile,
                                      const std::string& log) {
    const std::string soffice = platform::FindOnPath("soffice");
    if (soffice.empty())
        return {};
    platform::ProcessOptions options;
    options.outputFile = log;
    const auto made = platform::RunProcess(
        soffice,
        {"soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + profile,
         "--convert-to", format, "--outdir", folder, deck},
        options);
    std::string name = deck.substr(deck.rfind('/') + 1);
    name = name.substr(0, name.rfind('.')) + "." + format;
    const std::string saved = folder + "/" + name;
    std::ifstream written(saved);
    return made.exited && made.exitCode == 0 && written ? saved : std::string();
}

}  // namespace tevrano::test
