/*
 * Shows modal message boxes and waits for each to be closed. Build makes the plain box with its OK
 * button; ShowMessage runs it as it is, while AskQuestion swaps that button for two answers first.
 */
#include "app/MessageSink.h"

#include <QPushButton>

namespace tevrano::app {

std::unique_ptr<QMessageBox> QtMessageSink::Build(QWidget* owner, const QString& text,
                                                  const QString& details) {
    auto box = std::make_unique<QMessageBox>(owner);
    box->setWindowTitle(QStringLiteral("Tevrano"));
    box->setIcon(QMessageBox::NoIcon);
    // Messages carry paths and failure descriptions: show them as they are.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    if (!details.isEmpty())
        box->setDetailedText(details);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    box->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

void QtMessageSink::ShowMessage(const QString& text, const QString& details) {
    auto box = Build(owner_, text, details);
    box->exec();
}

bool QtMessageSink::AskQuestion(const QString& text, const QString& yes, const QString& no) {
    auto box = Build(owner_, text);
    // Removes the OK button that Build made the default and escape button, so both roles are
    // assigned again below.
    box->setStandardButtons(QMessageBox::NoButton);
    QPushButton* yesButton = box->addButton(yes, QMessageBox::AcceptRole);
    QPushButton* noButton = box->addButton(no, QMessageBox::RejectRole);
    // Enter and Escape both take the answer that changes nothing.
    box->setDefaultButton(noButton);
    box->setEscapeButton(noButton);
    box->exec();
    // Closing the box from its title bar counts as clicking the escape button, so the result is
    // false then too.
    return box->clickedButton() == yesButton;
}

}  // namespace tevrano::app
