// One conversion on a thread of its own, with the main window as its host.
//
// What to convert is in the request that the conversion was given (frmMain::ReadRequest reads
// it before the run starts). Every call that the conversion makes of its host reaches the
// window through the window's event queue, in the order the conversion made it; a message
// holds the conversion until the window has shown it and the user has closed it (or a stop
// was asked). Nothing on the window's thread waits for
// the conversion: when it has ended, `finished` is called there with its outcome.
//
// Each run has a private temporary folder, the TMPDIR of every process it starts (the
// office, the interpreter); whatever they leave there, stopped or not, is removed with the
// folder when the run ends.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "convert/ConversionDriver.h"
#include "convert/ConversionHost.h"

namespace tevrano::app {

class ConversionRun {
  public:
    // The conversion itself, run on the run's thread with the host that forwards to the
    // window and the run's stop.
    using Convert = std::function<convert::ConversionOutcome(convert::ConversionHost& host,
                                                             std::stop_token stop)>;
    using Finished = std::function<void(const convert::ConversionOutcome& outcome)>;

    // Starts the run. `receiver` is the window's object, `window` its host; both live on the
    // calling (interface) thread and outlive the run.
    ConversionRun(QObject& receiver, convert::ConversionHost& window, Convert convert,
                  Finished finished);
    // Asks the stop and waits for the thread: only for a window that goes away.
    ~ConversionRun();
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;

    // Asks the conversion to stop; returns at once. `finished` follows when it has.
    void Stop() { stop_.request_stop(); }
    bool Stopping() const { return stop_.stop_requested(); }

  private:
    class QueuedHost;
    void Run(Convert convert, Finished finished);

    QObject* receiver_;
    std::stop_source stop_;
    std::unique_ptr<QueuedHost> host_;
    std::thread thread_;
};

}  // namespace tevrano::app
