// The one way the window shows a message box: OK only, no icon, caption "Tevrano"; and the
// one question it asks (stop a running conversion?), with its two answers. The window and
// the start-up code talk to a MessageSink; the program uses QtMessageSink, tests use
// RecordingMessageSink and read the exact texts.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

namespace tevrano::app {

class MessageSink {
  public:
    virtual ~MessageSink() = default;
    // Shows the text and returns when the user has closed the message. `details`, when not
    // empty, is what lies behind the message (a failure's cause), shown on request.
    virtual void ShowMessage(const QString& text, const QString& details = QString()) = 0;
    // Asks a question whose answer `yes` does something that cannot be undone; true when the
    // user chose it, false when they chose `no` or closed the box.
    virtual bool AskQuestion(const QString& text, const QString& yes, const QString& no) = 0;
};

// Modal QMessageBox, owned by the given window (application-modal when there is none).
class QtMessageSink : public MessageSink {
  public:
    explicit QtMessageSink(QWidget* owner = nullptr) : owner_(owner) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }
    void ShowMessage(const QString& text, const QString& details = QString()) override;
    bool AskQuestion(const QString& text, const QString& yes, const QString& no) override;

    // The box as ShowMessage shows it: caption "Tevrano", no icon, an OK button only, the
    // text shown literally (never read as markup), and the details behind "Show Details...".
    static std::unique_ptr<QMessageBox> Build(QWidget* owner, const QString& text,
                                              const QString& details = QString());

  private:
    QPointer<QWidget> owner_;
};

// Keeps every text instead of showing it.
class RecordingMessageSink : public MessageSink {
  public:
    void ShowMessage(const QString& text, const QString& details = QString()) override {
        messages.append(text);
        this->details.append(details);
        if (onShow) {
            onShow(text);
        }
    }
    bool AskQuestion(const QString& text, const QString& /*yes*/, const QString& /*no*/) override {
        questions.append(text);
        return onQuestion ? onQuestion(text) : false;
    }
    QStringList messages;
    QStringList details;  // one entry per message, empty when it had none
    QStringList questions;
    // Called after each message is recorded, for tests that act while the box "is open".
    std::function<void(const QString&)> onShow;
    // Answers each question (while the box "is open"); none: the answer is no.
    std::function<bool(const QString&)> onQuestion;
};

}  // namespace tevrano::app
