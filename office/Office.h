// The office that the presentation objects use: one LibreOffice process, started headless
// with a private profile and a private pipe, kept running and reused for every presentation.
//
//   Office& office = SharedOffice();
//   office.StartInBackground();             // the wizard's window is shown
//   office.MakePdf(copy, pdfPath);          // each presentation, from its private copy
//   office.End();                           // the program exits: no process is left
//
// An office that ends or stops answering while it works is ended, started again once, and
// the work tried once more; a second failure is reported. A stop of the calling thread's job
// (platform/Process.h, StopScope) ends the office at once; a new one is started in the
// background for the next job. The work on one presentation may
// take OfficeTimeLimit() per try; an office being started has the same time to answer, at most
// a minute. The office never outlives this program (see OfficeProcess.h). Its private folder
// (profile, output) lies under the temporary folder root and goes when the office ends.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "office/OfficeConnection.h"
#include "office/OfficeErrors.h"
#include "office/OfficeProcess.h"
#include "office/OfficeTimeLimit.h"
#include "office/PdfMaker.h"

namespace tevrano::platform {

class Office : public PdfMaker {
  public:
    struct Options {
        // The `soffice` to start (its soffice.bin when it has one); empty: found on PATH when
        // the office is started.
        std::string soffice;
        // The pipe name of the first start; empty, or taken by another process: a fresh one.
        std::string pipeName;
    };
    Office() : Office(Options{}) {}
    explicit Office(Options options);
    // Ends the office.
    ~Office() override;
    Office(const Office&) = delete;
    Office& operator=(const Office&) = delete;

    // Starts the office, unless it runs or is being started, and returns at once. A start
    // that fails here is tried again by the next MakePdf.
    void StartInBackground();
    // Starts the office when it does not run and waits until it answers. Throws OfficeLost
    // (OfficeTimedOut when it did not answer in time) when it cannot.
    void WaitUntilReady();
    void MakePdf(const std::string& presentation, const std::string& pdf) override;
    // Asks the office to end, waits a little, kills it, and removes its private folder.
    void End();
    // Ends the office at once, from any thread; a MakePdf under way fails with OfficeStopped
    // and starts a new office in the background for the next one.
    void Abort() noexcept;

    // The office process now, or -1 (for tests).
    pid_t Pid() const { return pid_.load(); }
    // How many office processes this object has started (for tests).
    int Starts() const { return starts_.load(); }

  private:
    void StartNow();
    void WaitForStart();
    // Runs `work`; when it is not done by `deadline`, the office is ended, which ends the
    // work too, and OfficeTimedOut(late) is thrown.
    void WithinLimit(std::chrono::steady_clock::time_point deadline,
                     const std::function<void()>& work, const std::string& late);
    void Drop() noexcept;

    Options options_;
    std::mutex work_;             // one MakePdf at a time
    std::mutex state_;            // what follows
    std::future<void> starting_;  // a start under way
    std::unique_ptr<OfficeProcess> process_;
    std::unique_ptr<OfficeConnection> connection_;
    std::string folder_;  // private folder: profiles, output
    std::atomic<pid_t> pid_{-1};
    std::atomic<int> starts_{0};
    std::atomic<bool> aborted_{false};
    bool ending_ = false;

    friend void EndSharedOfficeNow() noexcept;
};

// The office of this program, made at the first call.
Office& SharedOffice();

// Ends the shared office at once and waits until its process is gone, if there is one; for a
// program that is about to end because of a signal. From then on no office starts, and a
// thread whose work the office was doing waits where it is for the program to end, so that it
// reports nothing about the office it lost (as platform::StopChildren does for processes).
void EndSharedOfficeNow() noexcept;

// Removes what killed Tevrano programs of this user left in the temporary folders (the
// temporary-folder root and the office's folder root): their run, office and deck folders,
// scratch files and the sockets of their offices (OfficeProcess.h, SweepOfficeLeftovers).
// For a program's start.
void SweepLeftovers();

}  // namespace tevrano::platform
