// How work with the office fails: the office was lost (it could not be started, ended, or did
// not answer in time), the work was stopped from outside, the office refused the document, or
// the presentation's file could not be given to it.
#pragma once

#include <stdexcept>

namespace tevrano::office {

// The office could not be started, ended, or did not answer; the description says which.
class OfficeLost : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The office did not answer, or did not finish its work, in time (and was ended).
class OfficeTimedOut : public OfficeLost {
  public:
    using OfficeLost::OfficeLost;
};

// The work was stopped from outside (Office::Abort) before it was done.
class OfficeStopped : public OfficeLost {
  public:
    using OfficeLost::OfficeLost;
};

// The office refused the document itself (it cannot be read, is encrypted, or is no
// presentation); another try would give the same answer. The description says why.
class DocumentRefused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The presentation's file cannot be opened before the office sees it (it is missing, empty,
// not a file, or cannot be read or copied), or a presentation was asked for what it does not
// have. The description names the presentation and says why.
class PresentationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace tevrano::office
