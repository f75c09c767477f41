#include "ui/OpenFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace tevrano::shell {

namespace {

OpenFileDialogDriver& Driver() {
    static OpenFileDialogDriver driver;
    return driver;
}

class OpenDialog : public QFileDialog {
  public:
    OpenDialog(QWidget* owner, std::uint32_t flags) : QFileDialog(owner), flags_(flags) {}

    void accept() override {
        const QStringList files = selectedFiles();
        if ((flags_ & kOpenPathMustExist) != 0 && !files.isEmpty()) {
            const QFileInfo typed(files.first());
            if (!typed.isDir() && !QFileInfo(typed.absolutePath()).isDir()) {
                // Window-modal and not waited for, so the dialog stays usable by a driver.
                auto* box =
                    new QMessageBox(QMessageBox::Warning, windowTitle(),
                                    QString::fromUtf8(kPathMissingWarning).arg(typed.fileName()),
                                    QMessageBox::Ok, this);
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->open();
                return;
            }
        }
        QFileDialog::accept();
    }

  private:
    std::uint32_t flags_;
};

}  // namespace

std::string ShowOpenFileDialog(const OpenFileRequest& request) {
    OpenDialog dialog(request.owner, request.flags);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((request.flags & kOpenFileMustExist) != 0 ? QFileDialog::ExistingFile
                                                                 : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails, request.hideFilterDetails);
    dialog.setWindowTitle(QString::fromStdString(request.title));
    if (!request.nameFilter.empty())
        dialog.setNameFilter(QString::fromStdString(request.nameFilter));
    dialog.setDirectory(request.initialDir.empty() ? QDir::homePath()
                                                   : QString::fromStdString(request.initialDir));
    if (Driver()) {
        QPointer<OpenDialog> self(&dialog);
        QTimer::singleShot(0, &dialog, [self] {
            if (self && Driver())
                Driver()(*self);
        });
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? std::string() : files.first().toStdString();
}

OpenFileDialogDriver SetOpenFileDialogDriver(OpenFileDialogDriver driver) {
    std::swap(Driver(), driver);
    return driver;
}

}  // namespace tevrano::shell
