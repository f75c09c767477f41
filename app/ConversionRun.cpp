#include "app/ConversionRun.h"

#include <QMetaObject>

#include <chrono>
#include <future>
#include <memory>

#include "platform/Process.h"
#include "support/TempFolder.h"

namespace tevrano::app {

class ConversionRun::QueuedHost final : public convert::ConversionHost {
  public:
    QueuedHost(QObject& receiver, convert::ConversionHost& window, std::stop_token stop)
        : receiver_(receiver), window_(window), stop_(std::move(stop)) {}

    void ShowMessage(const std::string& text, const std::string& cause) override {
        // After a stop the window is closing: nothing more to say.
        if (stop_.stop_requested())
            return;
        auto closed = std::make_shared<std::promise<void>>();
        std::future<void> done = closed->get_future();
        Post([this, text, cause, closed] {
            if (!stop_.stop_requested())
                window_.ShowMessage(text, cause);
            closed->set_value();
        });
        while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready &&
               !stop_.stop_requested()) {
        }
    }
    void SetBusy(bool busy) override {
        Post([this, busy] { window_.SetBusy(busy); });
    }
    void SetStageCaption(const std::string& caption) override {
        Post([this, caption] { window_.SetStageCaption(caption); });
    }
    void EnableResultCommands() override {
        Post([this] { window_.EnableResultCommands(); });
    }
    void Progress(const convert::ConversionProgress& progress) override {
        Post([this, progress] { window_.Progress(progress); });
    }

  private:
    // Calls made from one thread to one receiver run there in the order they were made.
    void Post(std::function<void()> call) {
        QMetaObject::invokeMethod(&receiver_, std::move(call), Qt::QueuedConnection);
    }

    QObject& receiver_;
    convert::ConversionHost& window_;
    const std::stop_token stop_;
};

ConversionRun::ConversionRun(QObject& receiver, convert::ConversionHost& window, Convert convert,
                             Finished finished)
    : receiver_(&receiver),
      host_(std::make_unique<QueuedHost>(receiver, window, stop_.get_token())),
      thread_(&ConversionRun::Run, this, std::move(convert), std::move(finished)) {}

ConversionRun::~ConversionRun() {
    stop_.request_stop();
    if (thread_.joinable())
        thread_.join();
}

void ConversionRun::Run(Convert convert, Finished finished) {
    convert::ConversionOutcome outcome;
    // Without a folder of its own, the run's processes use the usual temporary folder.
    support::RunFolder folder("tevrano-run-");
    try {
        const platform::StopScope scope(stop_.get_token(), folder.path());
        outcome = convert(*host_, stop_.get_token());
    } catch (...) {
        // The driver reports its failures itself; anything else ends the run unfinished.
    }
    folder.Remove();
    QMetaObject::invokeMethod(
        receiver_, [finished, outcome] { finished(outcome); }, Qt::QueuedConnection);
}

}  // namespace tevrano::app
