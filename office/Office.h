// One office of the pool (OfficePool.h): a LibreOffice process, started headless with a
// private profile and a private pipe, kept running and reused for every presentation.
//
//   Office office;
//   office.StartInBackground();             // as early as possible
//   office.MakePdf(copy, pdfPath);          // each presentation, from its private copy
//   office.End();                           // the program exits: no process is left
//
// Work is done in goes (Go): the office loads a presentation and the caller writes what it
// needs of it (all slides, or ranges of them) within OfficeTimeLimit(). An office that ends or
// stops answering during a go is ended; the next go starts a new one. MakePdf tries a second
// go when the first lost its office, and reports a second failure. A stop of the calling
// thread's job (platform/Process.h, StopScope) or an Abort ends the office at once; a new one
// is started in the background for the next go. An office being started has the work's time
// limit to answer, at most a minute; once it answers it loads and writes a tiny presentation,
// so that the first real one does not pay for what the office sets up at its first load. The
// office never outlives this program (see OfficeProcess.h). Its private folder (profile,
// output) lies under the temporary folder root and goes when the office ends.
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

namespace tevrano::office {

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
    // that fails here is tried again by the next go.
    void StartInBackground();
    // Starts the office when it does not run and waits until it answers. Throws OfficeLost
    // (OfficeTimedOut when it did not answer in time) when it cannot.
    void WaitUntilReady();
    // True while the office runs or is being started.
    bool Started();

    // One go at `presentation` (a private copy): waits until the office answers, starting it
    // when it does not run, loads the presentation and hands it to `work`; the office is
    // ended when all that is not done within OfficeTimeLimit() (OfficeTimedOut). One go at a
    // time. Throws DocumentRefused as loading or `work` throws it, and OfficeLost when the
    // office was lost meanwhile, saying how it ended; the lost office is dropped, and `lost`
    // (when given) gets the id its process had, for what it left behind. A stop or Abort ends
    // the go with OfficeStopped.
    void Go(const std::string& presentation, const std::function<void(OfficeDocument&)>& work,
            pid_t* lost = nullptr);
    // Every slide into `pdf`, in a second go when the first one lost its office.
    void MakePdf(const std::string& presentation, const std::string& pdf) override;
    // Asks the office to end, waits a little, kills it, and removes its private folder.
    void End();
    // Ends the office at once, from any thread; a go under way fails with OfficeStopped and
    // starts a new office in the background for the next one.
    void Abort() noexcept;
    // Kills the office's process, waits until it is gone and removes its sockets; for a program
    // that ends because of a signal (see StopStartingOffices).
    void KillNow() noexcept;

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
    std::mutex work_;             // one go at a time
    std::mutex state_;            // what follows
    std::future<void> starting_;  // a start under way
    std::unique_ptr<OfficeProcess> process_;
    std::unique_ptr<OfficeConnection> connection_;
    std::string folder_;  // private folder: profiles, output
    std::atomic<pid_t> pid_{-1};
    std::atomic<int> starts_{0};
    std::atomic<bool> aborted_{false};
    bool ending_ = false;
};

// An office that was ended while it wrote `pdf` leaves the file's lock beside it, on which the
// next office's write of the same file fails, and scratch files of its own; this removes them
// and what it wrote of the PDF. `pid` is the id the lost office's process had. No other
// office may write into that folder meanwhile.
void RemoveWhatALostOfficeLeft(const std::string& pdf, pid_t pid);

// For a program that is about to end because of a signal: from now on no office starts, and a
// thread whose go loses its office waits where it is for the program to end, so that it
// reports nothing about the office it lost (as platform::StopChildren does for processes).
void StopStartingOffices() noexcept;

// Has `end` called at the program's exit, once the first office of the program has answered
// (so that it runs before the UNO run-time's own objects go, whoever ends the program).
void EndOfficesAtExit(void (*end)());

// Removes what killed Tevrano programs of this user left in the temporary folders (the
// temporary-folder root and the office's folder root): their run, office and deck folders,
// scratch files and the sockets of their offices (OfficeProcess.h, SweepOfficeLeftovers).
// For a program's start.
void SweepLeftovers();

}  // namespace tevrano::office
