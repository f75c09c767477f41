#include "app/MessageSink.h"

namespace tevrano {

std::unique_ptr<QMessageBox> QtMessageSink::Build(QWidget* owner, const QString& text) {
    auto box = std::make_unique<QMessageBox>(owner);
    box->setWindowTitle(QStringLiteral("Tevrano"));
    box->setIcon(QMessageBox::NoIcon);
    // Messages carry paths and failure descriptions: show them as they are.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    box->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

void QtMessageSink::ShowMessage(const QString& text) {
    auto box = Build(owner_, text);
    box->exec();
}

}  // namespace tevrano
