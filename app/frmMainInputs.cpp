// The inputs of the wizard and the commands that use the shell: picking the presentation
// (in the open-file dialog, or dropped on the window) and the output folder, the speed check
// of txtT, the request that "Start to Convert" reads from the inputs, and "View SWF File",
// "Open the folder" and "Help".
//
// "View SWF File" opens the page named by the output box, "/", BaseName and ".htm", BaseName
// following the presentation box, so that it is the page the conversion wrote from the same
// boxes; when there is no such page (the output folder was changed, or the presentation box
// edited since the conversion), a message names the path instead of asking the desktop for
// nothing.
// The browser gets the page from the window's preview server, which adds Ruffle to it (a
// page opened from disk cannot load Ruffle's WebAssembly); the server runs from the first
// press until the window goes.
//
// The speed check runs when the focus leaves txtT, once the event that moved the focus is
// over. Next and Back also run it first when it is still due, when txtT has the focus
// (their access keys press them without moving the focus) or when the speed box holds a
// refused value; a refused speed keeps the wizard on its step.
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <optional>
#include <stdexcept>

#include "app/frmMain.h"
#include "convert/ExportSize.h"
#include "convert/SpeedRule.h"
#include "picker/cBrowseForFolder.h"
#include "preview/PreviewServer.h"
#include "support/BlankText.h"
#include "support/FileSystem.h"
#include "ui/OpenFileDialog.h"
#include "ui/ShellOpen.h"
#include "ui/Window.h"

namespace tevrano::app {

namespace {

// The open-file dialog's set-up: the read-only box hidden, the folder of a typed name must
// exist, and the overwrite prompt (which does nothing on an open dialog). The file itself
// need not exist.
constexpr std::uint32_t kPickFlags =
    ui::kOpenOverwritePrompt | ui::kOpenHideReadOnly | ui::kOpenPathMustExist;
static_assert(kPickFlags == 2054);

// The presentations LibreOffice opens that the picker offers and a drop may bring: the
// PowerPoint formats old and new (shows, templates) and OpenDocument's.
constexpr const char* kPresentationPatterns[] = {"*.ppt", "*.pptx", "*.pps", "*.ppsx",
                                                 "*.pot", "*.potx", "*.odp"};

// The dialog's filters, first the design's one: the description "PowerPoint Files (*.PPT)"
// with the pattern *.ppt; then every presentation, then every file. Only the descriptions are
// shown. The dialog matches patterns without regard to case, as the design expects.
QString PickFilter() {
    QStringList presentations;
    for (const char* pattern : kPresentationPatterns)
        presentations << QString::fromLatin1(pattern);
    return QStringLiteral("PowerPoint Files (*.PPT) (*.ppt);;All presentations (%1);;All files (*)")
        .arg(presentations.join(u' '));
}
constexpr const char* kPickTitle = "Select Windows Help File:";

// True when the file's name ends in the extension of a presentation the picker offers, in
// any case.
bool IsPresentationName(const QString& fileName) {
    for (const char* pattern : kPresentationPatterns) {
        const QLatin1String extension(pattern + 1);  // "*.ppt" -> ".ppt"
        if (fileName.size() > extension.size() && fileName.endsWith(extension, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// A drop never moves the file away from the file manager: a copy, else a link, else nothing.
bool TakeAsCopy(QDropEvent* event) {
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event->possibleActions().testFlag(action)) {
            event->setDropAction(action);
            event->accept();
            return true;
        }
    }
    event->ignore();
    return false;
}

// What the speed check says of a speed it refuses.
QString SpeedRefusal(convert::SpeedVerdict verdict) {
    return verdict == convert::SpeedVerdict::NotANumber
               ? QStringLiteral("Please input number!")
               : QStringLiteral("Please input number between 20-90!");
}

void ShellOpen(ui::WindowHandle owner, const QString& path) {
    ui::ShellOpenRequest request;
    request.owner = owner;
    request.file = path.toStdString();
    // The result is not examined: what the desktop cannot open is left to it.
    (void)ui::CurrentShellOpener().Execute(request);
}

}  // namespace

void frmMain::ConnectInputs() {
    connect(cmdPick, &QPushButton::clicked, this, [this] { cmdPick_Click(); });
    connect(cmdPickDirectory, &QPushButton::clicked, this, [this] { cmdPickDirectory_Click(); });
    connect(cmdViewRtf, &QPushButton::clicked, this, [this] { cmdViewRtf_Click(); });
    connect(cmdOpenFolder, &QPushButton::clicked, this, [this] { cmdOpenFolder_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });
    connect(txtHelpFile, &QLineEdit::textChanged, this, [this](const QString& text) {
        BaseName = QString::fromStdString(support::BaseNameOfPath(text.toStdString()));
    });
    txtT->installEventFilter(this);
}

void frmMain::cmdPick_Click() {
    // The dialog is set up anew for every opening; "c:\" of the design is the home folder.
    ui::OpenFileRequest cdgFile;
    cdgFile.owner = this;
    cdgFile.title = kPickTitle;
    cdgFile.initialDir = QDir::homePath().toStdString();
    cdgFile.nameFilter = PickFilter().toStdString();
    cdgFile.hideFilterDetails = true;
    cdgFile.flags = kPickFlags;
    // After a cancel the dialog reports no file name.
    PickPresentation(QString::fromStdString(ui::ShowOpenFileDialog(cdgFile)));
}

void frmMain::PickPresentation(const QString& fileName) {
    if (!support::HasOnlySpaces(fileName)) {
        txtHelpFile->setText(fileName);  // BaseName follows the box
        if (support::HasOnlySpaces(txtOutput->text()))
            txtOutput->setText(
                QString::fromStdString(support::FolderOfPath(fileName.toStdString())));
    }
    resultCommandsOn_ = false;
    RefreshCommands();
}

void frmMain::OpenPresentation(const QString& fileName) {
    PickPresentation(fileName);
    if (CurrentStep > 0 && !Converting())
        DisplayStep(0);
}

QString frmMain::DroppablePresentation(const QMimeData* data) const {
    if (Converting() || QApplication::activeModalWidget() != nullptr || data == nullptr ||
        !data->hasUrls())
        return QString();
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile())
        return QString();
    const QFileInfo file(urls.front().toLocalFile());
    if (!file.isFile() || !IsPresentationName(file.fileName()))
        return QString();
    return file.absoluteFilePath();
}

void frmMain::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void frmMain::dragMoveEvent(QDragMoveEvent* event) {
    if (DroppablePresentation(event->mimeData()).isEmpty())
        event->ignore();
    else
        TakeAsCopy(event);
}

void frmMain::dropEvent(QDropEvent* event) {
    const QString presentation = DroppablePresentation(event->mimeData());
    if (presentation.isEmpty() || !TakeAsCopy(event)) {
        event->ignore();
        return;
    }
    OpenPresentation(presentation);
    activateWindow();
}

void frmMain::cmdPickDirectory_Click() {
    picker::cBrowseForFolder picker;
    picker.hwndOwner(ui::HandleOf(this));
    picker.InitialDir(support::HasOnlySpaces(txtOutput->text()) ? QDir::homePath().toStdString()
                                                                : txtOutput->text().toStdString());
    picker.FileSystemOnly(true);
    try {
        const std::string path = picker.BrowseForFolder();
        if (!path.empty())
            txtOutput->setText(QString::fromStdString(path));
    } catch (const picker::PickerError& e) {
        // A start folder that cannot be resolved (the current folder is gone, say): the
        // dialog was not shown and the box stays as it was.
        Messages().ShowMessage(QString::fromStdString(e.description()));
    }
}

bool frmMain::txtT_LostFocus() {
    const convert::SpeedVerdict verdict = convert::CheckSpeedText(txtT->text().toStdString());
    if (verdict == convert::SpeedVerdict::Accepted)
        return true;
    speedCheckRunning_ = true;
    Messages().ShowMessage(SpeedRefusal(verdict));
    txtT->setText(QStringLiteral("10"));
    txtT->setFocus(Qt::OtherFocusReason);
    speedCheckRunning_ = false;
    return false;
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtT && event->type() == QEvent::FocusOut && !speedCheckRunning_) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Another window taking over (a message box, another program) is no leaving.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            !speedCheckPending_) {
            speedCheckPending_ = true;
            QTimer::singleShot(0, this, [this] { RunPendingSpeedCheck(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmMain::RunPendingSpeedCheck() {
    if (!speedCheckPending_)
        return;
    speedCheckPending_ = false;
    if (isVisible())
        txtT_LostFocus();
}

bool frmMain::SpeedCheckBeforeMove() {
    if (speedCheckPending_) {
        speedCheckPending_ = false;
        return txtT_LostFocus();
    }
    if (CurrentStep == 1 &&
        (txtT->hasFocus() ||
         convert::CheckSpeedText(txtT->text().toStdString()) != convert::SpeedVerdict::Accepted))
        return txtT_LostFocus();
    return true;
}

std::optional<convert::ConversionRequest> frmMain::ReadRequest() {
    convert::ConversionRequest request;
    request.presentation = txtHelpFile->text().toStdString();
    request.outputFolder = txtOutput->text().toStdString();
    const std::string speed = txtT->text().toStdString();
    const std::optional<convert::DisplaySpeed> accepted = convert::DisplaySpeed::OfText(speed);
    if (!accepted) {
        Messages().ShowMessage(SpeedRefusal(convert::CheckSpeedText(speed)));
        return std::nullopt;
    }
    request.speed = *accepted;
    try {
        request.exportSize =
            convert::ExportSizeOfTexts(txtW->text().toStdString(), txtH->text().toStdString());
    } catch (const std::runtime_error& e) {
        request.exportSizeFailure = e.what();
    }
    request.webPlayer = chkWebPlayer->isChecked();
    request.video.make = chkVideo->isChecked();
    request.video.hold = spnHold->value();
    request.video.captions = chkCaptions->isChecked();
    request.video.height = cboVideoSize->currentData().toInt();
    return request;
}

void frmMain::cmdViewRtf_Click() {
    const QString page =
        txtOutput->text() + QStringLiteral("/") + BaseName + QStringLiteral(".htm");
    if (!support::FileExists(page.toStdString())) {
        Messages().ShowMessage(QStringLiteral("The page \"%1\" does not exist.").arg(page));
        return;
    }
    if (!preview_)
        preview_ = std::make_unique<preview::PreviewServer>(RuffleFolder());
    QString error;
    // The browser is given a private page that sends it on to the preview's address, whose
    // token would otherwise stand on the browser's command line for every user to read.
    const QString opening =
        preview_->OpeningPageOf(txtOutput->text(), BaseName + QStringLiteral(".htm"), &error);
    if (opening.isEmpty()) {
        Messages().ShowMessage(QStringLiteral("The page cannot be shown: %1").arg(error));
        return;
    }
    ShellOpen(ui::HandleOf(this), opening);
}

void frmMain::cmdOpenFolder_Click() {
    ShellOpen(ui::HandleOf(this), txtOutput->text());
}

void frmMain::cmdHelp_Click() {
    ShellOpen(0, HelpFilePath);
}

}  // namespace tevrano::app
