/*
 * Builds the widgets of the folder dialog and keeps them in step with its rules. Input from the
 * tree, the side bar, the edit box and the buttons is passed to the rules; each change there comes
 * back through Sync, which rewrites the widgets and closes the dialog once the rules have
 * finished. syncing_ marks that rewriting, so that selection signals caused by Sync are not taken
 * for input. The control methods used by drivers mostly act on the widgets themselves, so they
 * follow the same path as a person.
 */
#include "ui/FolderDialogView.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "ui/Window.h"

namespace tevrano::ui {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A side-bar entry's folder; the Computer place has none.
constexpr int kPlacePathRole = Qt::UserRole;
constexpr int kPlaceIsComputerRole = Qt::UserRole + 1;

// Matches a component that starts with a dot, such as "/home/u/.config"; a dot inside a name, as
// in "/srv/a.b", does not count.
bool HasHiddenPart(const std::string& path) {
    return path.find("/.") != std::string::npos;
}

}  // namespace

// The rules only store the window handle at this point; the client's callback is first called from
// Start, when the widgets exist.
FolderDialogView::FolderDialogView(const BrowseInfo& info, QWidget* owner)
    : QDialog(owner), rules_(info, HandleOf(this), QDir::homePath().toStdString()) {
    setWindowTitle(QString::fromUtf8(kFolderDialogCaption));
    const QFileIconProvider icons;

    title_ = new QLabel(Q(rules_.Title()), this);
    title_->setWordWrap(true);
    title_->setVisible(!rules_.Title().empty());

    places_ = new QListWidget(this);
    places_->setIconSize(QSize(22, 22));
    places_->setSpacing(1);
    const auto addPlace = [this](const QIcon& icon, const QString& name, const std::string& path,
                                 bool computer) {
        auto* item = new QListWidgetItem(icon, name, places_);
        item->setData(kPlacePathRole, Q(path));
        item->setData(kPlaceIsComputerRole, computer);
        item->setToolTip(computer ? name : Q(path));
    };
    if (rules_.Root().empty()) {
        addPlace(icons.icon(QFileIconProvider::Computer), QString::fromUtf8(kComputerDisplayName),
                 {}, true);
        addPlace(icons.icon(QFileIconProvider::Folder), QStringLiteral("Home"),
                 QDir::homePath().toStdString(), false);
    } else {
        const QString name = QDir(Q(rules_.Root())).dirName();
        addPlace(icons.icon(QFileIconProvider::Folder), name.isEmpty() ? Q(rules_.Root()) : name,
                 rules_.Root(), false);
    }
    // Measured after the entries are added: the widest entry, the frame on both sides and 16
    // pixels of slack.
    places_->setFixedWidth(places_->sizeHintForColumn(0) + 2 * places_->frameWidth() + 16);

    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model_->setReadOnly(!rules_.Has(kBrowseNewDialogStyle));  // a new folder gets named
    // A root of "/" is treated like no root, so the tree shows "/" as an entry of its own. With
    // another root, that folder is the invisible top of the tree and its subfolders are the first
    // rows.
    treeTop_ = rules_.Root() == "/" ? std::string() : rules_.Root();
    model_->setRootPath(treeTop_.empty() ? QDir::rootPath() : Q(treeTop_));

    tree_ = new QTreeView(this);
    tree_->setModel(model_);
    tree_->setRootIndex(treeTop_.empty() ? QModelIndex() : model_->index(Q(treeTop_)));
    tree_->setHeaderHidden(true);
    // Column 0 holds the name; the model's other details are hidden.
    for (int column = 1; column < model_->columnCount(); ++column)
        tree_->hideColumn(column);
    tree_->setSortingEnabled(true);
    tree_->sortByColumn(0, Qt::AscendingOrder);
    tree_->setUniformRowHeights(true);
    tree_->setAnimated(false);
    tree_->setExpandsOnDoubleClick(false);  // a double click opens the folder instead
    // Keys and clicks do not start a rename; editing begins through the explicit edit call in
    // MakeNewFolder.
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);

    editLabel_ = new QLabel(QStringLiteral("&Folder:"), this);
    edit_ = new QLineEdit(this);
    editLabel_->setBuddy(edit_);
    editLabel_->setVisible(rules_.Has(kBrowseEditBox));
    edit_->setVisible(rules_.Has(kBrowseEditBox));

    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status_->setVisible(rules_.Has(kBrowseStatusText));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setDefault(true);
    // Without this style the pointer stays null, which is why its later uses test it first.
    if (rules_.Has(kBrowseNewDialogStyle))
        newFolder_ = new QPushButton(QStringLiteral("&Make New Folder"), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    auto* middle = new QHBoxLayout;
    middle->addWidget(places_);
    middle->addWidget(tree_, 1);
    layout->addLayout(middle, 1);
    auto* editRow = new QHBoxLayout;
    editRow->addWidget(editLabel_);
    editRow->addWidget(edit_, 1);
    layout->addLayout(editRow);
    layout->addWidget(status_);
    auto* buttonRow = new QHBoxLayout;
    if (newFolder_ != nullptr)
        buttonRow->addWidget(newFolder_);
    buttonRow->addStretch(1);
    buttonRow->addWidget(buttons);
    layout->addLayout(buttonRow);

    connect(ok_, &QPushButton::clicked, this, [this] { rules_.PressOk(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { rules_.Cancel(); });
    if (newFolder_ != nullptr)
        connect(newFolder_, &QPushButton::clicked, this, [this] { MakeNewFolder(); });
    // textEdited is sent for edits but not for setText, so the text written by Sync does not come
    // back as typing.
    connect(edit_, &QLineEdit::textEdited, this,
            [this](const QString& text) { rules_.Type(text.toStdString()); });
    // Sync also moves the current row; without the guard, marking a place there would open it.
    connect(places_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!syncing_)
            PlaceChosen(row);
    });
    // Becoming the current entry, by a click or an arrow key, selects a folder and leaves its
    // parent shown. Activation, connected below, opens it.
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!syncing_ && current.isValid())
                    rules_.Select(model_->filePath(current).toStdString());
            });
    connect(tree_, &QTreeView::activated, this, [this](const QModelIndex& index) {
        rules_.Open(model_->filePath(index).toStdString());
    });
    // Folders are listed in the background, sorted a moment later, and come and go while the
    // dialog is open (a busy /tmp): each change above the selection moves it down or up, out
    // of sight. Until the person uses the tree, the selection is brought back to the middle
    // after every such change.
    for (const auto changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model_, changed, this, [this] { KeepSelectionInSight(); });
    connect(model_, &QAbstractItemModel::layoutChanged, this, [this] { KeepSelectionInSight(); });
    connect(model_, &QFileSystemModel::directoryLoaded, this, [this] { KeepSelectionInSight(); });
    // Mouse and wheel events arrive at the viewport, keys at the tree, and drags at the scroll
    // bars, so each part is watched for signs that the person has taken over.
    for (QObject* part : {static_cast<QObject*>(tree_), static_cast<QObject*>(tree_->viewport()),
                          static_cast<QObject*>(tree_->verticalScrollBar()),
                          static_cast<QObject*>(tree_->horizontalScrollBar())})
        part->installEventFilter(this);
    // When the name typed for a new folder is accepted, the old path is gone, so the selection
    // moves to the new one.
    connect(model_, &QFileSystemModel::fileRenamed, this,
            [this](const QString& folder, const QString&, const QString& name) {
                rules_.Select(QDir(folder).filePath(name).toStdString());
            });

    // Registered once all widgets exist, because Sync touches nearly all of them. The rules chose
    // the starting folder before there was a listener, so the first Sync is called by hand.
    rules_.OnChange([this] { Sync(); });
    Sync();
    tree_->setFocus();

    resize(480, 440);
    if (rules_.Has(kBrowseNewDialogStyle)) {
        setSizeGripEnabled(true);
        setMinimumSize(360, 320);
    } else {
        // Without the new style the dialog is frozen at the size set just above.
        setFixedSize(size());
    }
}

FolderDialogView::~FolderDialogView() {
    // QWidget deletes the children after the rules are gone: nothing they signal may reach
    // the rules then.
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
}

void FolderDialogView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Scrolling done before the dialog was shown could not rely on the final height of the tree,
    // so the selection is centred again here.
    tree_->scrollTo(tree_->currentIndex(), QAbstractItemView::PositionAtCenter);
}

// Events are only observed: they go on to the base class, and the tree handles them as usual. Once
// cleared here, followSelection_ is not set again in this code.
bool FolderDialogView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            followSelection_ = false;  // the person has the tree now
            break;
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

// A burst of model changes leads to one scroll: the first call sets sightPending_ and later ones
// return until the timer has run.
void FolderDialogView::KeepSelectionInSight() {
    if (!followSelection_ || sightPending_)
        return;
    // Once the view has taken the model's change in.
    sightPending_ = true;
    QTimer::singleShot(0, this, [this] {
        sightPending_ = false;
        // Checked again because the person may have used the tree, or the selection may have gone,
        // between the request and the timer.
        if (followSelection_ && tree_->currentIndex().isValid())
            tree_->scrollTo(tree_->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
}

// This and the getters after it read the widgets and not the rules, so a driver sees what is
// actually displayed.
std::string FolderDialogView::WindowTitle() const {
    return windowTitle().toStdString();
}

std::string FolderDialogView::Title() const {
    return title_->text().toStdString();
}

std::string FolderDialogView::StatusText() const {
    return status_->text().toStdString();
}

std::string FolderDialogView::EditText() const {
    return edit_->text().toStdString();
}

bool FolderDialogView::StatusVisible() const {
    // isVisible would be false for every widget until the dialog itself is shown; isHidden tells
    // whether this one was hidden explicitly.
    return !status_->isHidden();
}

bool FolderDialogView::EditBoxVisible() const {
    return !edit_->isHidden();
}

bool FolderDialogView::NewFolderButtonVisible() const {
    return newFolder_ != nullptr && !newFolder_->isHidden();
}

bool FolderDialogView::OkEnabled() const {
    return ok_->isEnabled();
}

void FolderDialogView::Click(const std::string& nameOrPath) {
    std::string full;
    const QModelIndex index = ResolveFullPath(rules_.InShownFolder(nameOrPath), full) == 0
                                  ? IndexOf(full)
                                  : QModelIndex();
    // Making an entry current when it already is sends no signal, so that case goes to the rules
    // directly. So does a name without a tree entry, such as a file, which then selects the shown
    // folder.
    if (index.isValid() && index != tree_->currentIndex()) {
        tree_->setCurrentIndex(index);  // as a click on the tree's entry
    } else {
        rules_.Select(nameOrPath);
    }
}

void FolderDialogView::OpenComputer() {
    for (int row = 0; row < places_->count(); ++row) {
        if (places_->item(row)->data(kPlaceIsComputerRole).toBool()) {
            places_->setCurrentRow(row);  // as a click on the side bar's entry
            return;
        }
    }
    rules_.OpenComputer();  // no such entry under a root: the rules keep to the root
}

void FolderDialogView::TypeName(const std::string& text) {
    edit_->setFocus();
    // With everything selected, insert replaces the old text instead of adding to it.
    edit_->selectAll();
    edit_->insert(Q(text));  // as typing: the edit signals go out
}

bool FolderDialogView::PressOk() {
    if (!ok_->isEnabled())
        return false;
    ok_->click();
    // True means that the button was pressed, not that the dialog closed: a client can keep it
    // open after a name that fails validation.
    return true;
}

// Gives an invalid index for what has no row of its own: the Computer place, the top of a rooted
// tree, and paths that the model does not list as folders.
QModelIndex FolderDialogView::IndexOf(const std::string& path) const {
    if (path.empty() || path == treeTop_)
        return {};
    const QModelIndex index = model_->index(Q(path));
    return index.isValid() && model_->isDir(index) ? index : QModelIndex();
}

void FolderDialogView::PlaceChosen(int row) {
    // The list reports row -1 when no entry is current.
    const QListWidgetItem* item = row < 0 ? nullptr : places_->item(row);
    if (item == nullptr)
        return;
    if (item->data(kPlaceIsComputerRole).toBool()) {
        rules_.OpenComputer();
    } else {
        rules_.Open(item->data(kPlacePathRole).toString().toStdString());
    }
}

void FolderDialogView::MakeNewFolder() {
    if (!rules_.CanMakeFolder())
        return;
    const std::string parent = rules_.SelectedPath();
    // The top of a rooted tree is reached through the tree's root index. Without a root treeTop_
    // is empty and cannot equal the selected path, which CanMakeFolder has checked to be a folder.
    const QModelIndex parentIndex =
        parent == treeTop_ ? tree_->rootIndex() : model_->index(Q(parent));
    const QModelIndex made =
        model_->mkdir(parentIndex, Q(FolderDialogRules::NewFolderName(parent)));
    if (!made.isValid()) {
        // Window-modal and not waited for, so the dialog stays usable by a driver.
        auto* box =
            new QMessageBox(QMessageBox::NoIcon, windowTitle(),
                            QStringLiteral("A new folder could not be made in %1.").arg(Q(parent)),
                            QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
    }
    // Selecting first makes Sync expand the parents and scroll to the new entry, so that its
    // editor opens in view.
    rules_.Select(model_->filePath(made).toStdString());
    tree_->edit(made);  // the person names it; the rename selects the new name
}

// Runs after every change in the rules, including those caused by the widgets themselves, so it
// has to be harmless when little or nothing differs.
void FolderDialogView::Sync() {
    syncing_ = true;
    status_->setText(Q(rules_.StatusText()));
    ok_->setEnabled(rules_.OkEnabled());
    // Writing the same text again would move the cursor to the end while the person types in the
    // middle.
    if (edit_->text() != Q(rules_.EditText()))
        edit_->setText(Q(rules_.EditText()));
    if (newFolder_ != nullptr)
        newFolder_->setEnabled(rules_.CanMakeFolder());

    // Stays -1, which clears the mark, when the selection is not one of the places. Without a
    // root, row 0 is Computer and row 1 is Home, so selecting the home folder marks row 1 and
    // selecting a folder below it marks none.
    int placeRow = -1;
    for (int row = 0; row < places_->count(); ++row) {
        const QListWidgetItem* item = places_->item(row);
        const bool computer = item->data(kPlaceIsComputerRole).toBool();
        if (computer ? rules_.ComputerSelected()
                     : !rules_.ComputerSelected() &&
                           item->data(kPlacePathRole).toString() == Q(rules_.SelectedPath()))
            placeRow = row;
    }
    places_->setCurrentRow(placeRow);

    // Hidden folders are listed once the dialog is asked to show one.
    if ((HasHiddenPart(rules_.SelectedPath()) || HasHiddenPart(rules_.ShownFolder())) &&
        !model_->filter().testFlag(QDir::Hidden))
        model_->setFilter(model_->filter() | QDir::Hidden);
    // An opened folder is expanded and brought to the middle; a selection elsewhere is only
    // kept in sight.
    auto hint = QAbstractItemView::EnsureVisible;
    // Remembering the folder expanded last means that a later Sync, for a status text for example,
    // does not reopen it after the person has collapsed it.
    if (rules_.ShownFolder() != expanded_) {
        expanded_ = rules_.ShownFolder();
        // Walks from the folder up to the top, since an expanded folder stays out of sight while
        // one above it is collapsed.
        for (QModelIndex at = IndexOf(expanded_); at.isValid(); at = at.parent())
            tree_->expand(at);
        hint = QAbstractItemView::PositionAtCenter;
    }
    const QModelIndex current =
        rules_.ComputerSelected() ? QModelIndex() : IndexOf(rules_.SelectedPath());
    if (current.isValid()) {
        // Starts at the parent: a folder that is merely selected has to be visible but is not
        // expanded itself.
        for (QModelIndex at = current.parent(); at.isValid(); at = at.parent())
            tree_->expand(at);
        tree_->setCurrentIndex(current);
        tree_->scrollTo(current, hint);
    } else {
        // Clear removes the highlight along with the current entry. This is the case for the
        // Computer place and for the root folder, which has no row.
        tree_->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    }
    syncing_ = false;

    // A client message that arrives after the end can still run Sync, so closing_ makes sure that
    // done is called once from here. The code is Accepted after a cancel too; the outcome is read
    // from the rules' result.
    if (rules_.Finished() && !closing_) {
        closing_ = true;
        QDialog::done(QDialog::Accepted);
    }
}

}  // namespace tevrano::ui
