#include "ui/OpenFileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <memory>

namespace tevrano::ui {

namespace {

OpenFileDialogDriver& Driver() {
    static OpenFileDialogDriver driver;
    return driver;
}

// Qt's dialog gives the detail view's columns widths taken from sample texts ("128.88 GB",
// "10/29/81 02:02PM"), narrower than what it then shows ("122.50 KiB", "18 Dec 2026 23:59:14",
// "Microsoft PowerPoint Presentation"), which it cuts. Here size, type and date are sized to
// what they show and the name takes the rest; whenever the list changes (a folder entered or
// listed, rows sorted or added) the dialog grows, as far as the screen allows, until the names
// fit too. It never shrinks by itself.
void FitColumnsToContents(QFileDialog& dialog) {
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (tree == nullptr || model == nullptr)
        return;
    QHeaderView* header = tree->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);

    QPointer<QFileDialog> guard(&dialog);
    auto pending = std::make_shared<bool>(false);
    const auto grow = [guard, tree, header, pending] {
        *pending = false;
        if (!guard || !guard->isVisible() || guard->isMaximized())
            return;
        int others = 0;
        for (int column = 1; column < header->count(); ++column)
            others += header->isSectionHidden(column) ? 0 : header->sectionSize(column);
        // QTreeView hides the function that the item view offers.
        const int wanted =
            static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(0) + others;
        const int missing = wanted - tree->viewport()->width();
        const QScreen* screen = guard->screen();
        if (missing <= 0 || screen == nullptr)
            return;
        const QRect space = screen->availableGeometry();
        const int more = std::min(missing, space.width() - guard->frameGeometry().width());
        if (more <= 0)
            return;
        // Half to each side, kept on the screen.
        QRect frame = guard->frameGeometry().adjusted(-more / 2, 0, more - more / 2, 0);
        frame.moveLeft(std::clamp(frame.left(), space.left(), space.right() - frame.width() + 1));
        guard->resize(guard->width() + more, guard->height());
        guard->move(frame.topLeft());
    };
    // Once the view has laid the change out; many changes at once make one check.
    const auto soon = [guard, pending, grow] {
        if (*pending)
            return;
        *pending = true;
        QTimer::singleShot(0, guard, grow);
    };
    QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog, soon);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &dialog, soon);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, &dialog, soon);
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, soon);
    soon();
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
    FitColumnsToContents(dialog);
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

}  // namespace tevrano::ui
