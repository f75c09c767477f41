#include "app/ConversionRun.h"

#include <QMetaObject>

#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>

#include "platform/Process.h"
#include "support/TempFolder.h"

namespace tevrano::app {

class ConversionRun::QueuedHost final : public convert::ConversionHost {
  public:
    QueuedHost(QObject& receiver, convert::ConversionHost& window, std::stop_token stop)
        : receiver_(receiver),
          window_(window),
          stop_(std::move(stop)),
          presentation_(window.PresentationPath()),
          output_(window.OutputFolder()),
          speed_(window.SpeedText()),
          width_(Read([&] { return window.ExportWidth(); })),
          height_(Read([&] { return window.ExportHeight(); })) {}

    std::string PresentationPath() const override { return presentation_; }
    std::string OutputFolder() const override { return output_; }
    std::string SpeedText() const override { return speed_; }
    // The window's size, or what reading it threw, again.
    std::int16_t ExportWidth() const override { return Value(width_); }
    std::int16_t ExportHeight() const override { return Value(height_); }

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
    // A size read from the window as the conversion starts; the conversion takes it (or its
    // failure) only once the interpreter kit is staged.
    struct Size {
        std::int16_t value = 0;
        std::exception_ptr failure;
    };
    template <typename Reading>
    static Size Read(const Reading& reading) {
        try {
            return {reading(), nullptr};
        } catch (const std::exception&) {
            return {0, std::current_exception()};
        }
    }
    static std::int16_t Value(const Size& size) {
        if (size.failure)
            std::rethrow_exception(size.failure);
        return size.value;
    }

    // Calls made from one thread to one receiver run there in the order they were made.
    void Post(std::function<void()> call) {
        QMetaObject::invokeMethod(&receiver_, std::move(call), Qt::QueuedConnection);
    }

    QObject& receiver_;
    convert::ConversionHost& window_;
    const std::stop_token stop_;
    const std::string presentation_;
    const std::string output_;
    const std::string speed_;
    const Size width_;
    const Size height_;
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
