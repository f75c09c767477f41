// The one way the window shows a message box: OK only, no icon, caption "Tevrano".
// The window and the start-up code talk to a MessageSink; the program uses QtMessageSink,
// tests use RecordingMessageSink and read the exact texts.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace tevrano {

class MessageSink {
  public:
    virtual ~MessageSink() = default;
    // Shows the text and returns when the user has closed the message.
    virtual void ShowMessage(const QString& text) = 0;
};

// Modal QMessageBox, owned by the given window (application-modal when there is none).
class QtMessageSink : public MessageSink {
  public:
    explicit QtMessageSink(QWidget* owner = nullptr) : owner_(owner) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }
    void ShowMessage(const QString& text) override;

    // The box as ShowMessage shows it: caption "Tevrano", no icon, an OK button only, and
    // the text shown literally (never read as markup).
    static std::unique_ptr<QMessageBox> Build(QWidget* owner, const QString& text);

  private:
    QPointer<QWidget> owner_;
};

// Keeps every text instead of showing it.
class RecordingMessageSink : public MessageSink {
  public:
    void ShowMessage(const QString& text) override {
        messages.append(text);
        if (onShow) {
            onShow(text);
        }
    }
    QStringList messages;
    // Called after each message is recorded, for tests that act while the box "is open".
    std::function<void(const QString&)> onShow;
};

}  // namespace tevrano
