/*
 * Runs a modal folder chooser built around Qt's own file dialog and talks to its caller in
 * messages. BrowseForFolder sends the callback an initialised message, then one for each change of
 * selection, and returns an item the caller owns. Messages to the dialog come in through
 * SendDialogMessage, which finds the browser by its window handle. Navigation and clicks lead to
 * SelectionMaybeChanged, which records and reports the selection; OK leads through OkClicked to
 * Finish, which stores the result before closing. A driver function can operate the dialog in
 * place of a user.
 */
#include "platform/shell/FolderDialog.h"

#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/shell/Window.h"

namespace tevrano::shell {

namespace {

// Returned by reference so that SetFolderDialogDriver can swap it in place. It starts as an empty
// function, which means nothing but the user operates the dialog.
FolderDialogDriver& Driver() {
    static FolderDialogDriver driver;
    return driver;
}

DialogMessageObserver& Observer() {
    static DialogMessageObserver observer;
    return observer;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Compares text only, so both paths need the same normalised form. The separator test keeps
// siblings out: for root "/a/b", "/a/b/c" is inside, but "/a/bc" has 'c' at index 4 where '/' is
// needed. Empty text is inside no root, not even "/".
bool IsInside(const std::string& path, const std::string& root) {
    if (root.empty() || root == "/")
        return !path.empty();
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

class FolderBrowser;

// The file dialog shown inside the folder browser: its own buttons are hidden, and its
// accept, reject and Enter/Escape keys go to the browser.
class EmbeddedFileDialog : public QFileDialog {
  public:
    EmbeddedFileDialog(QWidget* parent, std::function<void()> onAccept,
                       std::function<void()> onReject)
        : QFileDialog(parent), onAccept_(std::move(onAccept)), onReject_(std::move(onReject)) {}

    void accept() override { onAccept_(); }
    void reject() override { onReject_(); }
    // QDialog::done would hide the embedded widget; passing the result on leaves closing to the
    // browser.
    void done(int result) override {
        if (result == QDialog::Accepted)
            onAccept_();
        else
            onReject_();
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        // An ignored key event travels on to the parent widget, which is how Enter reaches the
        // browser's default button and Escape its reject().
        switch (event->key()) {
            case Qt::Key_Enter:
            case Qt::Key_Return:
            case Qt::Key_Escape:
                event->ignore();  // the browser's own buttons handle these
                return;
            default:
                QFileDialog::keyPressEvent(event);
        }
    }

  private:
    std::function<void()> onAccept_;
    std::function<void()> onReject_;
};

class FolderBrowser : public QDialog, public FolderDialogControl {
  public:
    FolderBrowser(const BrowseInfo& info, QWidget* owner);
    ~FolderBrowser() override;

    // Runs the dialog; returns the chosen item or 0.
    ItemId Run();
    std::intptr_t Receive(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam);

    // FolderDialogControl
    QWidget* Widget() override { return this; }
    std::string WindowTitle() const override { return windowTitle().toStdString(); }
    std::string Title() const override { return title_->text().toStdString(); }
    std::string ShownFolder() const override { return model_->rootPath().toStdString(); }
    std::string SelectedPath() const override { return selectedPath_; }
    std::string SelectedDisplayName() const override;
    std::string StatusText() const override { return status_->text().toStdString(); }
    std::string EditText() const override { return edit_->text().toStdString(); }
    bool StatusVisible() const override { return !status_->isHidden(); }
    bool EditBoxVisible() const override { return !edit_->isHidden(); }
    bool NewFolderButtonVisible() const override {
        return newFolder_ != nullptr && !newFolder_->isHidden();
    }
    // setFixedSize in the constructor makes the two limits equal, and that marks a dialog of fixed
    // size.
    bool Resizable() const override { return minimumSize() != maximumSize(); }
    bool OkEnabled() const override { return ok_->isEnabled(); }
    void Open(const std::string& path) override;
    void Click(const std::string& nameOrPath) override;
    void OpenComputer() override;
    void TypeName(const std::string& text) override;
    bool PressOk() override;
    void PressCancel() override { reject(); }
    bool IsOpen() const override { return isVisible() && !finished_; }

  protected:
    // accept() and reject() both end here, so finished_ is already set when QDialog hides the
    // dialog and whatever runs during the close can see it.
    void done(int result) override {
        finished_ = true;
        QDialog::done(result);
    }

  private:
    bool Has(std::uint32_t flag) const { return (info_.flags & flag) != 0; }
    std::int32_t Call(std::uint32_t message, std::intptr_t value);
    void Navigate(const std::string& path);
    void SelectionMaybeChanged();
    void OkClicked();
    void Finish(ItemId result);

    BrowseInfo info_;
    WindowHandle handle_ = 0;
    std::string rootPath_;  // "" when there is no root
    // Qt's parent-child tree owns the widgets and the model, so the destructor leaves them alone;
    // model_ to newFolder_ point at parts inside files_.
    QLabel* title_ = nullptr;
    EmbeddedFileDialog* files_ = nullptr;
    QFileSystemModel* model_ = nullptr;
    QListView* list_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QLabel* editLabel_ = nullptr;
    QToolButton* newFolder_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* ok_ = nullptr;
    // While this is true, selection changes are neither recorded nor reported.
    bool initialising_ = true;
    bool finished_ = false;
    bool selectionKnown_ = false;
    bool selectedVirtual_ = false;
    // Empty while selectedVirtual_ is true; the two change together in SelectionMaybeChanged.
    std::string selectedPath_;
    // Owned by the dialog from Finish until Run hands it out; 0 means nothing was chosen.
    ItemId result_ = 0;
};

FolderBrowser::FolderBrowser(const BrowseInfo& info, QWidget* owner) : QDialog(owner), info_(info) {
    setWindowTitle(QString::fromUtf8(kFolderDialogCaption));
    handle_ = HandleOf(this);
    std::string rootItemPath;
    // A root item without a file-system path leaves rootPath_ empty, and browsing is then
    // unrestricted.
    if (info_.root != 0 && GetPathFromItem(info_.root, rootItemPath))
        rootPath_ = rootItemPath;

    auto* layout = new QVBoxLayout(this);
    title_ = new QLabel(QString::fromStdString(info_.title), this);
    title_->setWordWrap(true);
    title_->setVisible(!info_.title.empty());
    layout->addWidget(title_);

    files_ = new EmbeddedFileDialog(
        this, [this] { OkClicked(); }, [this] { reject(); });
    // A QFileDialog is a top-level window by default; this turns it into a plain child the layout
    // can hold.
    files_->setWindowFlags(Qt::Widget);
    files_->setSizeGripEnabled(false);
    // The look-ups further down need Qt's own widgets, which a native platform dialog would not
    // have.
    files_->setOption(QFileDialog::DontUseNativeDialog, true);
    files_->setFileMode(QFileDialog::Directory);
    files_->setOption(QFileDialog::ShowDirsOnly, true);
    files_->setViewMode(QFileDialog::List);
    files_->setLabelText(QFileDialog::FileName, QStringLiteral("Folder:"));
    if (!rootPath_.empty()) {
        files_->setSidebarUrls({QUrl::fromLocalFile(QString::fromStdString(rootPath_))});
    } else {
        files_->setSidebarUrls(
            {QUrl(QStringLiteral("file:")), QUrl::fromLocalFile(QDir::homePath())});
    }
    layout->addWidget(files_, 1);
    // The parts are found by the object names Qt gives them inside its dialog, so these strings
    // have to match Qt's.
    model_ = files_->findChild<QFileSystemModel*>();
    list_ = files_->findChild<QListView*>(QStringLiteral("listView"));
    edit_ = files_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    editLabel_ = files_->findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    newFolder_ = files_->findChild<QToolButton*>(QStringLiteral("newFolderButton"));
    if (auto* box = files_->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
        box->hide();
    for (const char* name : {"fileTypeLabel", "fileTypeCombo"}) {
        if (auto* widget = files_->findChild<QWidget*>(QString::fromLatin1(name)))
            widget->hide();
    }
    // Without the flag the edit box is only hidden and may still hold text; OkClicked reads it
    // only when the flag is set.
    edit_->setVisible(Has(kBrowseEditBox));
    editLabel_->setVisible(Has(kBrowseEditBox));
    if (newFolder_ != nullptr)
        newFolder_->setVisible(Has(kBrowseNewDialogStyle));

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusText"));
    status_->setWordWrap(true);
    status_->setVisible(Has(kBrowseStatusText));
    layout->addWidget(status_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setDefault(true);
    connect(ok_, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // What the user does in the list arrives in several steps (a deselection, then a
    // selection); the selection is looked at once the step is over.
    const auto later = [this] { QTimer::singleShot(0, this, [this] { SelectionMaybeChanged(); }); };
    connect(model_, &QFileSystemModel::rootPathChanged, this, later);
    connect(files_, &QFileDialog::directoryEntered, this, later);
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, later);
    // Typing a new name makes OK usable again after a refused name.
    connect(edit_, &QLineEdit::textEdited, this, [this] {
        // OK is off only when the computer is selected, kBrowseReturnOnlyFsDirs is set and the
        // text is blank: any other text may still name a real folder.
        if (!finished_)
            ok_->setEnabled(!(selectedVirtual_ && Has(kBrowseReturnOnlyFsDirs)) ||
                            !edit_->text().trimmed().isEmpty());
    });

    // initialising_ is still true here, so the start folder is shown without the callback hearing
    // of it; Run reports it later.
    Navigate(rootPath_.empty() ? QDir::homePath().toStdString() : rootPath_);
    // The size is set first because setFixedSize below freezes whatever size the dialog has by
    // then.
    resize(560, 420);
    if (Has(kBrowseNewDialogStyle)) {
        setSizeGripEnabled(true);
        setMinimumSize(360, 300);
    } else {
        setFixedSize(size());
    }
}

FolderBrowser::~FolderBrowser() {
    // A chosen item that nobody took (the dialog was torn down early) is released here.
    if (result_ != 0)
        ShellAllocator().Free(result_);
}

// Goes through a temporary item so that the name comes from DisplayNameOfItem, as the one
// BrowseForFolder gives its caller does.
std::string FolderBrowser::SelectedDisplayName() const {
    if (selectedVirtual_)
        return kComputerDisplayName;
    const ItemId id = selectedPath_.empty() ? 0 : AllocateFileSystemItem(selectedPath_);
    std::string name = DisplayNameOfItem(id);
    ShellAllocator().Free(id);
    return name;
}

// Having no callback counts as an answer of 0, which after a refused name closes the dialog
// without a result.
std::int32_t FolderBrowser::Call(std::uint32_t message, std::intptr_t value) {
    if (info_.callback == nullptr)
        return 0;
    return info_.callback(handle_, message, value, info_.userData);
}

// Looks at the selection at once, not waiting for the deferred signals. When those arrive later
// they find the same selection and report nothing twice.
void FolderBrowser::Navigate(const std::string& path) {
    files_->setDirectory(QString::fromStdString(path));
    SelectionMaybeChanged();
}

// The selection is the first picked row, or else the shown folder: with "/home/u" shown it is
// "/home/u", and after picking "music" it is "/home/u/music". An empty root path with no row
// picked stands for the computer. The computer also counts as outside any root, so it is left
// again when a root is set.
void FolderBrowser::SelectionMaybeChanged() {
    const std::string shown = model_->rootPath().toStdString();
    if (!rootPath_.empty() && !IsInside(shown, rootPath_)) {
        // Navigation stays under the root: go back there once the current event is done.
        QTimer::singleShot(0, this, [this] { Navigate(rootPath_); });
        return;
    }
    bool isVirtual = shown.empty();
    std::string path = shown;
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    if (!rows.isEmpty()) {
        const QString picked = rows.first().data(QFileSystemModel::FilePathRole).toString();
        if (!picked.isEmpty()) {
            path = picked.toStdString();
            isVirtual = false;
        }
    }
    // One user step can lead here several times; only a real difference gets past this point.
    // While initialising, nothing is recorded either, so that the call in Run still finds the
    // selection new.
    if (initialising_ ||
        (selectionKnown_ && isVirtual == selectedVirtual_ && path == selectedPath_))
        return;
    // Recorded before the callback runs, because the callback may send kSetSelection and so
    // re-enter this method; the nested call has to compare with the new selection, not the old
    // one.
    selectionKnown_ = true;
    selectedVirtual_ = isVirtual;
    selectedPath_ = isVirtual ? std::string() : path;
    // Set before the callback, so that a kEnableOk sent from inside it has the last word.
    ok_->setEnabled(!(isVirtual && Has(kBrowseReturnOnlyFsDirs)));
    const ItemId id =
        isVirtual ? AllocateVirtualItem(kComputerDisplayName) : AllocateFileSystemItem(path);
    // The item lives only as long as this call; a callback that wants to keep it needs a copy.
    Call(kBrowseSelChanged, static_cast<std::intptr_t>(id));
    ShellAllocator().Free(id);
}

// Typed text goes before the list selection, but only with the edit box flag. A typed name that is
// a folder under the root ends the dialog; a refused one is either put to the callback or dropped
// in favour of the selection.
void FolderBrowser::OkClicked() {
    // A second OK after the end would overwrite result_ and lose the item it holds.
    if (!ok_->isEnabled() || finished_)
        return;
    if (Has(kBrowseEditBox)) {
        const QString typed = edit_->text();
        if (!typed.trimmed().isEmpty()) {
            const QString shown =
                model_->rootPath().isEmpty() ? QStringLiteral("/") : model_->rootPath();
            // filePath joins relative names only: with "/home/u" shown, "music" becomes
            // "/home/u/music" while "/tmp" stays "/tmp".
            const QString joined = QDir(shown).filePath(typed);
            std::string full;
            if (ResolveFullPath(joined.toStdString(), full) == 0 && IsFolder(full) &&
                (rootPath_.empty() || IsInside(full, rootPath_))) {
                Finish(AllocateFileSystemItem(full));
                return;
            }
            if (Has(kBrowseValidate)) {
                const std::string text = typed.toStdString();
                // The callback gets a pointer into `text`, valid only during the call. A non-zero
                // answer keeps the dialog open for another try; 0 closes it with no item, which
                // the caller of BrowseForFolder cannot tell from Cancel.
                if (Call(kBrowseValidateFailed, reinterpret_cast<std::intptr_t>(text.c_str())) != 0)
                    return;
                Finish(0);
                return;
            }
            // Without validation a name that is no folder is ignored.
        }
    }
    if (selectedVirtual_) {
        Finish(AllocateVirtualItem(kComputerDisplayName));
    } else if (!selectedPath_.empty()) {
        Finish(AllocateFileSystemItem(selectedPath_));
    }
}

// The result is stored first because accept() closes the dialog, and Run reads result_ once exec()
// returns.
void FolderBrowser::Finish(ItemId result) {
    result_ = result;
    accept();
}

ItemId FolderBrowser::Run() {
    // The callback may already move the selection from inside this message. Since initialising_ is
    // cleared only afterwards, such moves stay silent, and the first selection report carries the
    // folder they ended on.
    Call(kBrowseInitialized, 0);
    initialising_ = false;
    SelectionMaybeChanged();
    if (Driver()) {
        // The timer fires inside exec(), when the dialog is already visible. The driver is tested
        // again because it may have been taken away in between.
        QPointer<FolderBrowser> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && Driver())
                Driver()(*self);
        });
    }
    exec();
    const ItemId result = result_;
    // Ownership passes to the caller; without this the destructor would free the item just
    // returned.
    result_ = 0;
    return result;
}

void FolderBrowser::Open(const std::string& path) {
    if (IsFolder(path)) {
        Navigate(path);
    } else {
        // A file: show its folder with the file picked.
        const auto slash = path.rfind('/');
        // "/a/b.txt" leads to "/a". For "/b.txt" the slash is at 0 and substr would give empty
        // text, which means the computer, so "/" is passed instead.
        Navigate(slash == 0 ? std::string("/") : path.substr(0, slash));
        Click(path);
    }
}

void FolderBrowser::Click(const std::string& nameOrPath) {
    const QString name = QString::fromStdString(nameOrPath);
    const QString full = name.startsWith(u'/') ? name : QDir(model_->rootPath()).filePath(name);
    files_->selectFile(full);
    SelectionMaybeChanged();
}

// An empty directory leaves the model's root path empty, which SelectionMaybeChanged takes for the
// computer.
void FolderBrowser::OpenComputer() {
    files_->setDirectory(QString());
    SelectionMaybeChanged();
}

void FolderBrowser::TypeName(const std::string& text) {
    edit_->setFocus();
    // insert() replaces selected text, so the old name has to be selected first.
    edit_->selectAll();
    edit_->insert(QString::fromStdString(text));  // as typing: the edit signals go out
}

// True means that the button was pressed, not that the dialog closed: a refused name can keep it
// open.
bool FolderBrowser::PressOk() {
    if (!ok_->isEnabled())
        return false;
    ok_->click();
    return true;
}

std::intptr_t FolderBrowser::Receive(std::uint32_t message, std::intptr_t wParam,
                                     std::intptr_t lParam) {
    switch (message) {
        case kSetStatusText:
            status_->setText(
                lParam == 0 ? QString() : QString::fromUtf8(reinterpret_cast<const char*>(lParam)));
            return 0;
        case kEnableOk:
            // Holds until the next recorded selection or edit of the name works out the state of
            // OK again.
            ok_->setEnabled(lParam != 0);
            return 0;
        case kSetSelection: {
            std::string path;
            // wParam tells how to read lParam: non-zero means a pointer to path text, 0 means an
            // item id. A path that does not resolve changes nothing.
            if (wParam != 0) {
                if (lParam == 0 ||
                    ResolveFullPath(reinterpret_cast<const char*>(lParam), path) != 0)
                    return 0;
            } else {
                const ItemId id = static_cast<ItemId>(lParam);
                if (!GetPathFromItem(id, path)) {
                    // Of the items without a path only the computer, known by its display name,
                    // can be shown; others are ignored.
                    if (id != 0 && DisplayNameOfItem(id) == kComputerDisplayName)
                        OpenComputer();
                    return 0;
                }
            }
            Open(path);
            return 0;
        }
        default:
            return 0;
    }
}

}  // namespace

// The caller has to free the returned item through the shell allocator; 0 means that nothing was
// chosen.
ItemId BrowseForFolder(const BrowseInfo& info) {
    if (info.displayName != nullptr)
        info.displayName->clear();
    FolderBrowser browser(info, WidgetOf(info.owner));
    const ItemId chosen = browser.Run();
    if (info.displayName != nullptr)
        *info.displayName = DisplayNameOfItem(chosen);
    return chosen;
}

std::intptr_t SendDialogMessage(WindowHandle dialog, std::uint32_t message, std::intptr_t wParam,
                                std::intptr_t lParam) {
    // A handle of some other kind of window gives null here, and its message is answered with 0
    // without reaching the observer.
    auto* browser = dynamic_cast<FolderBrowser*>(WidgetOf(dialog));
    if (browser == nullptr)
        return 0;
    // The observer runs before the browser acts, so it still sees the dialog in its old state.
    if (Observer())
        Observer()(message, wParam, lParam);
    return browser->Receive(message, wParam, lParam);
}

FolderDialogDriver SetFolderDialogDriver(FolderDialogDriver driver) {
    // After the swap the parameter holds the previous driver, so a caller can keep the returned
    // value and put it back later.
    std::swap(Driver(), driver);
    return driver;
}

DialogMessageObserver SetDialogMessageObserver(DialogMessageObserver observer) {
    std::swap(Observer(), observer);
    return observer;
}

}  // namespace tevrano::shell
