/*
 * Builds the fixed-size wizard window and moves it between its three pages. The constructor
 * creates and connects the controls but shows no page; Load then fills the step model, displays
 * the first page, looks for the help page and attaches the skin, so it has to run before the steps
 * can be used. Next and Back pass the speed check, then ShowStep checks the inputs and DisplayStep
 * swaps the pages around CurrentStep. A running conversion reports back through the host methods
 * at the end, and while run_ is set ShowStep refuses to move.
 */
#include "app/frmMain.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QShortcut>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#include <stdexcept>

#include "app/AppInfo.h"
#include "app/ConversionRun.h"
#include "convert/ConversionVideo.h"
#include "convert/ProgramSettings.h"
#include "platform/ProgramFolder.h"
#include "preview/PreviewServer.h"
#include "support/FileSystem.h"

namespace tevrano::app {

namespace {

// Design units: 15 twips per pixel.
constexpr int Px(int twips) {
    // Integer division drops a remainder: 1545 gives 103 exactly, and 1550 would give 103 as well.
    // Positions that are multiples of 15 keep the layout exact.
    return twips / 15;
}
QRect Twips(int left, int top, int width, int height) {
    // Each of the four values is converted on its own: Twips(1680, 60, 6615, 345) becomes x 112, y
    // 4, width 441, height 23.
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

QFont TahomaFont(double points, bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    // The size is set as a fraction because the window's base font is 8.25 points, which the
    // integer setter cannot hold.
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

template <typename W>
W* Make(QWidget* parent, const char* name, const QRect& geometry) {
    // The Qt parent owns the widget and deletes it, so the returned pointer, and the member it is
    // stored in, must not be deleted by hand.
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                  Qt::Alignment alignment) {
    auto* label = Make<QLabel>(parent, name, geometry);
    // Plain text keeps QLabel from reading a caption as markup. This matters for lblStage, whose
    // text can come from the conversion.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAlignment(alignment);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QString& tooltip, const QRect& geometry) {
    auto* button = Make<QPushButton>(parent, name, geometry);
    button->setText(caption);
    button->setToolTip(tooltip);
    button->setAutoDefault(false);
    return button;
}

QFrame* MakeFrame(QWidget* parent, const char* name, const QRect& geometry, QFrame::Shape shape,
                  QFrame::Shadow shadow) {
    auto* frame = Make<QFrame>(parent, name, geometry);
    frame->setFrameShape(shape);
    frame->setFrameShadow(shadow);
    frame->setLineWidth(1);
    return frame;
}

}  // namespace

// The order in the body matters: options get their defaults first, the controls exist before they
// are connected, and drops are switched off last, when every child is there to be found.
frmMain::frmMain(const frmMainOptions& options)
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      programFolder_(options.programFolder),
      messages_(options.messages),
      createSkinEngine_(options.createSkinEngine),
      convert_(options.convert) {
    // Every later use of messages_ dereferences it without a check, so a null sink is refused
    // before any control is made.
    if (!messages_) {
        throw std::invalid_argument("frmMain needs a message sink.");
    }
    if (programFolder_.isEmpty()) {
        programFolder_ = QString::fromStdString(platform::ProgramFolder());
    }
    if (!createSkinEngine_) {
        createSkinEngine_ = [] { return std::make_unique<ui::SkinEngine>(); };
    }
    setObjectName(QStringLiteral("frmMain"));
    // The size is in pixels, so children placed by Twips must fit within 581 by 374. For example,
    // Exit ends at x 472 + 81 = 553.
    setFixedSize(kClientWidth, kClientHeight);
    // Children inherit this font unless they set their own, as lblStage and the three commands of
    // the last page do. SelectNewSkin also hands it to the skin.
    setFont(TahomaFont(8.25, false));
    QIcon icon;
    icon.addFile(QStringLiteral(":/assets/icon16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/assets/icon32.png"), QSize(32, 32));
    setWindowIcon(icon);
    CreateControls();
    ConnectCommands();
    // Drops are the window's: no box inserts a dragged name as text.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAcceptDrops(false);
    // A drop that a child does not accept goes on to its parent, and so reaches the window's own
    // drag handlers. A control created after this point would need its drops switched off too.
    setAcceptDrops(true);
}

// Defined here, where ConversionRun and PreviewServer are complete types: the header only forward
// declares them, and the unique_ptr members need the full types to delete them.
frmMain::~frmMain() {
    // Only a window that goes away without closing still has a run: it is stopped.
    run_.reset();
}

// Each page is a child of the window, each frame a child of its page and the step's controls
// children of the frame, so showing or hiding one picTab switches a whole step. Every pointer
// returned by VideoInputs and FocusOrder must be set before those lists are used below.
void frmMain::CreateControls() {
    const auto right = Qt::AlignRight | Qt::AlignTop;

    picWizard = Make<QLabel>(this, "picWizard", Twips(60, 60, 1545, 4275));
    picWizard->setFrameShape(QFrame::Box);
    picWizard->setFrameShadow(QFrame::Plain);
    picWizard->setLineWidth(1);
    picWizard->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picWizard->setPixmap(QPixmap(QStringLiteral(":/assets/side.jpg")));

    lblStage = MakeLabel(this, "lblStage", QString(), Twips(1680, 60, 6615, 345),
                         Qt::AlignLeft | Qt::AlignVCenter);
    lblStage->setFont(TahomaFont(12, true));
    // A label does not paint its Window colour by itself; without this the grey bar set through
    // the palette below would not show.
    lblStage->setAutoFillBackground(true);
    {
        QPalette palette = lblStage->palette();
        const QColor greyText = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
        palette.setColor(QPalette::Window, greyText);
        palette.setColor(QPalette::WindowText, QColor(0, 0, 192));
        lblStage->setPalette(palette);
    }

    for (int i = 0; i < 3; ++i) {
        // The buffer lives only for this pass of the loop, which is enough because Make copies the
        // name into a QString.
        const QByteArray name = "picTab" + QByteArray::number(i);
        picTab[i] = MakeFrame(this, name.constData(), Twips(1680, 420, 6615, 3915), QFrame::Box,
                              QFrame::Plain);
        // All pages share one rectangle, so they start hidden and DisplayStep shows one at a time.
        picTab[i]->setVisible(false);
    }

    // Step 0: presentation and output folder.
    Frame4 = MakeFrame(picTab[0], "Frame4", Twips(0, 0, 6615, 3915), QFrame::Box, QFrame::Sunken);
    // Only members 2 and 3 of lblInfo are filled; 0 and 1 stay null, so a loop over the array has
    // to skip them.
    lblInfo[3] = MakeLabel(Frame4, "lblInfo3", QStringLiteral("PowerPoint File:"),
                           Twips(150, 420, 1335, 255), right);
    txtHelpFile = Make<QLineEdit>(Frame4, "txtHelpFile", Twips(1530, 390, 4545, 285));
    cmdPick =
        MakeButton(Frame4, "cmdPick", QStringLiteral("..."),
                   QStringLiteral("Select a .ppt file to convert "), Twips(6090, 390, 315, 285));
    lblInfo[2] = MakeLabel(Frame4, "lblInfo2", QStringLiteral("Output Folder:"),
                           Twips(270, 960, 1185, 255), right);
    txtOutput = Make<QLineEdit>(Frame4, "txtOutput", Twips(1530, 960, 4545, 285));
    cmdPickDirectory =
        MakeButton(Frame4, "cmdPickDirectory", QStringLiteral("..."),
                   QStringLiteral("Select output folder"), Twips(6090, 960, 315, 285));

    // Step 1: display speed; the export size boxes are hidden and disabled.
    Frame3 = MakeFrame(picTab[1], "Frame3", Twips(0, 0, 6615, 3915), QFrame::Box, QFrame::Sunken);
    Label3 = MakeLabel(Frame3, "Label3", QStringLiteral("Display Speed(20-90):"),
                       Twips(210, 1410, 2295, 255), right);
    txtT = Make<QLineEdit>(Frame3, "txtT", Twips(2670, 1380, 1125, 285));
    txtT->setText(QStringLiteral("50"));
    chkWebPlayer = Make<QCheckBox>(Frame3, "chkWebPlayer", Twips(2670, 1860, 3600, 285));
    chkWebPlayer->setText(QStringLiteral("Include a web player"));
    chkWebPlayer->setToolTip(
        QStringLiteral("Also copy the movie player Ruffle into the output folder and write a "
                       "page that plays the movie from any web server"));
    chkVideo = Make<QCheckBox>(Frame3, "chkVideo", Twips(2670, 2280, 2055, 285));
    chkVideo->setText(QStringLiteral("Also make a video"));
    chkVideo->setToolTip(
        QStringLiteral("Also play the movie into a video (MP4) with a page that plays it in "
                       "any browser, each slide held for the seconds beside"));
    lblHold =
        MakeLabel(Frame3, "lblHold", QStringLiteral("Hold:"), Twips(4830, 2310, 555, 255), right);
    spnHold = Make<QDoubleSpinBox>(Frame3, "spnHold", Twips(5430, 2280, 975, 285));
    // The spin box holds its value within the range, so the limits come before the value. One
    // decimal place is the least that can represent the lower limit of 0.1; a step up from 3 gives
    // 3.5.
    spnHold->setRange(0.1, 3600);
    spnHold->setDecimals(1);
    spnHold->setSingleStep(0.5);
    spnHold->setValue(3);
    spnHold->setSuffix(QStringLiteral(" s"));
    spnHold->setToolTip(QStringLiteral("Seconds the video holds each slide"));
    lblVideoSize = MakeLabel(Frame3, "lblVideoSize", QStringLiteral("Video size:"),
                             Twips(4230, 2730, 1155, 255), right);
    cboVideoSize = Make<QComboBox>(Frame3, "cboVideoSize", Twips(5430, 2700, 975, 285));
    // Each entry shows the name and carries the height as its data, so the choice can be read as a
    // number without parsing the text.
    for (const convert::VideoSizeChoice& size : convert::VideoSizeChoices())
        cboVideoSize->addItem(QString::fromStdString(size.name), size.height);
    // The starting entry is found by the default height of VideoRequest, not by position, so
    // reordering the sizes does not change the default. If no entry had that height, findData
    // would return -1 and nothing would be selected.
    cboVideoSize->setCurrentIndex(cboVideoSize->findData(convert::VideoRequest{}.height));
    cboVideoSize->setToolTip(
        QStringLiteral("The video's height; its width follows the slides' proportions"));
    chkCaptions = Make<QCheckBox>(Frame3, "chkCaptions", Twips(2670, 3120, 3600, 285));
    chkCaptions->setText(QStringLiteral("Speaker notes as captions"));
    chkCaptions->setChecked(true);
    chkCaptions->setToolTip(
        QStringLiteral("The slides' speaker notes as the video's captions: in the video, in its "
                       "page and in a .vtt file beside it"));
    // chkVideo starts unticked and toggled fires only on a change, so the starting state has to be
    // set by hand. All five inputs must exist by now.
    for (QWidget* video : VideoInputs())
        video->setEnabled(false);
    // Ticking the box enables the inputs only when no run is under way; unticking it always
    // disables them.
    connect(chkVideo, &QCheckBox::toggled, this, [this](bool on) {
        for (QWidget* video : VideoInputs())
            video->setEnabled(on && !Converting());
    });
    // These boxes are never shown, but their texts still give the size of the request: 720 by 540
    // unless code changes them.
    txtW = Make<QLineEdit>(Frame3, "txtW", Twips(2670, 480, 1125, 285));
    txtW->setText(QStringLiteral("720"));
    txtH = Make<QLineEdit>(Frame3, "txtH", Twips(2670, 960, 1125, 285));
    txtH->setText(QStringLiteral("540"));
    for (QLineEdit* box : {txtW, txtH}) {
        box->setVisible(false);
        // Disabled and without a focus policy, the hidden boxes cannot be reached by keyboard;
        // they are left out of FocusOrder as well.
        box->setEnabled(false);
        box->setFocusPolicy(Qt::NoFocus);
    }

    // Step 2: the conversion and the result commands.
    Frame5 = MakeFrame(picTab[2], "Frame5", Twips(0, 0, 6615, 3915), QFrame::Box, QFrame::Sunken);
    cmdCreate = MakeButton(Frame5, "cmdCreate", QStringLiteral("Start to Convert"), QString(),
                           Twips(1980, 1050, 2445, 435));
    cmdViewRtf = MakeButton(Frame5, "cmdViewRtf", QStringLiteral("View SWF File"), QString(),
                            Twips(1980, 1770, 2445, 435));
    cmdOpenFolder = MakeButton(Frame5, "cmdOpenFolder", QStringLiteral("Open the folder"),
                               QString(), Twips(1980, 2550, 2445, 435));
    for (QPushButton* command : {cmdCreate, cmdViewRtf, cmdOpenFolder}) {
        command->setFont(TahomaFont(9, true));
    }
    // The progress of a run, under the three commands and as wide; hidden until the first.
    prgConvert = Make<QProgressBar>(Frame5, "prgConvert", Twips(1980, 3210, 2445, 255));
    prgConvert->setTextVisible(false);
    prgConvert->setVisible(false);

    // The separator line from (60, 4440) to (8280, 4440), one pixel high.
    linSep = Make<QFrame>(this, "linSep", QRect(Px(60), Px(4440), Px(8280) - Px(60) + 1, 1));
    // The line is the widget's filled background, not a frame. It runs from x 4 to x 552 with both
    // ends included, hence the + 1 in its width: 549 pixels.
    linSep->setFrameShape(QFrame::NoFrame);
    linSep->setAutoFillBackground(true);
    {
        QPalette palette = linSep->palette();
        palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Dark));
        linSep->setPalette(palette);
    }

    cmdHelp = MakeButton(this, "cmdHelp", QStringLiteral("Help"), QStringLiteral("Help"),
                         Twips(60, 4560, 1215, 435));
    cmdHelp->setCursor(Qt::WhatsThisCursor);
    // Stays off until RefreshCaption finds the help page on disk.
    cmdHelp->setEnabled(false);
    cmdBack = MakeButton(this, "cmdBack", QStringLiteral("< &Back"),
                         QStringLiteral("Go to previous step"), Twips(4530, 4560, 1215, 435));
    cmdNext = MakeButton(this, "cmdNext", QStringLiteral("&Next >"),
                         QStringLiteral("Go to next step"), Twips(5790, 4560, 1215, 435));
    cmdCancel = MakeButton(this, "cmdCancel", QStringLiteral("Exit"),
                           QStringLiteral("Exit Tevrano"), Twips(7080, 4560, 1215, 435));

    // Skin pictures: hidden, no border, sized to their pictures.
    const char* resourceNames[] = {"picResource0", "picResource1"};
    const QString resourceFiles[] = {QStringLiteral(":/assets/skin1.bmp"),
                                     QStringLiteral(":/assets/skin2.bmp")};
    const QPoint resourcePlaces[] = {QPoint(Px(720), Px(2160)), QPoint(Px(1620), Px(510))};
    for (int i = 0; i < 2; ++i) {
        // A picture that fails to load gives a null pixmap of size 0 by 0, so the label is then
        // empty and no error is raised here.
        const QPixmap picture(resourceFiles[i]);
        picResource[i] =
            Make<QLabel>(this, resourceNames[i], QRect(resourcePlaces[i], picture.size()));
        picResource[i]->setFrameShape(QFrame::NoFrame);
        picResource[i]->setPixmap(picture);
        // The labels only hold the pictures: SelectNewSkin reads them back through pixmap() for
        // the caption and the border.
        picResource[i]->setVisible(false);
    }

    // The controls are chained in pairs from first to last: Back to Next, Next to Exit, and so on.
    // The pairs must be set in this order, since each call places the second control right after
    // the first.
    const QList<QWidget*> order = FocusOrder();
    for (qsizetype i = 1; i < order.size(); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

// The labels are included so that they grey out with their boxes. chkVideo is not, because it has
// to stay usable to switch the others on.
QList<QWidget*> frmMain::VideoInputs() const {
    return {lblHold, spnHold, lblVideoSize, cboVideoSize, chkCaptions};
}

// The list serves twice: as the tab order, and in Load as the search order for the first focus.
// Moving an entry can therefore change which control starts with the focus.
QList<QWidget*> frmMain::FocusOrder() const {
    return {cmdBack,      cmdNext,     cmdCancel, cmdHelp,      cmdOpenFolder,    cmdViewRtf,
            cmdCreate,    txtHelpFile, txtOutput, cmdPick,      cmdPickDirectory, txtT,
            chkWebPlayer, chkVideo,    spnHold,   cboVideoSize, chkCaptions};
}

QString frmMain::RuffleFolder() const {
    return QString::fromStdString(convert::RuffleFolderOf(programFolder_.toStdString()));
}

void frmMain::ConnectCommands() {
    connect(cmdNext, &QPushButton::clicked, this, [this] { cmdNext_Click(); });
    connect(cmdBack, &QPushButton::clicked, this, [this] { cmdBack_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdCreate, &QPushButton::clicked, this, [this] { cmdCreate_Click(); });
    // Escape presses Exit wherever the focus is.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    // The shortcut goes through click(), which does nothing on a disabled button, so Escape
    // follows the state of Exit.
    connect(escape, &QShortcut::activated, cmdCancel, &QPushButton::click);
    ConnectInputs();
#if QT_CONFIG(sessionmanager)
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager& session) {
                    // The answer decides whether QueryEndSession may put its question to the user.
                    // When interaction is granted it must be given back with release(), which is
                    // why the result is kept.
                    const bool mayAsk = session.allowsInteraction();
                    const bool end = QueryEndSession(mayAsk);
                    // Released once the question is settled, so that other programs can have their
                    // turn with the user, and before a cancel is sent.
                    if (mayAsk)
                        session.release();
                    if (!end)
                        session.cancel();
                });
    }
#endif
}

// The step model must be filled before ShowStep: with StepCount still 0, the move to step 0 would
// be refused as out of range and no page would appear.
void frmMain::Load() {
    CurrentStep = -1;
    // Must not exceed the size of picTab, since DisplayStep indexes that array without a check.
    StepCount = 3;
    StageCaptions = {QStringLiteral(" Select PowerPoint file and output folder"),
                     QStringLiteral(" Set convert options"),
                     QStringLiteral(" Ready to convert,Go! Go! Go!")};
    // From -1 this moves to step 0. The input check is skipped on this first display, when the
    // boxes are still empty.
    ShowStep(1);
    RefreshCaption();

    // Stack the pages and their frames on the rectangle of the first page.
    for (QFrame* page : picTab) {
        page->setGeometry(picTab[0]->geometry());
    }
    // The frames are placed relative to their page, so they start at 0, 0 and the same rectangle
    // fits all three pages.
    Frame4->setGeometry(0, 0, picTab[0]->width(), picTab[0]->height());
    Frame3->setGeometry(Frame4->geometry());
    Frame5->setGeometry(Frame4->geometry());

    resultCommandsOn_ = false;
    cmdOpenFolder->setEnabled(false);
    cmdViewRtf->setEnabled(false);

    // An installed program has no "temp" folder: its folder belongs to the system.
    const std::string temp = platform::LocateKit(programFolder_.toStdString()).TempFolder();
    // An empty path skips the creation, and a folder that already exists is left as it is.
    if (!temp.empty() && !support::FolderExists(temp)) {
        support::CreateFolder(temp);
    }

    SelectNewSkin();

    // Inside the class the plain name means the member, so the type needs its ui:: prefix. An
    // object that is already set is kept and only given its options and window again.
    if (!WindowAddOn) {
        WindowAddOn = std::make_unique<ui::WindowAddOn>();
    }
    WindowAddOn->SetOptions(3);
    WindowAddOn->SetWindow(*this);

    // The first control in the tab order that can take the focus gets it.
    for (QWidget* control : FocusOrder()) {
        // isVisibleTo is asked because the window may not be on screen yet, when isVisible would
        // be false for every control. On step 0 Back is disabled, so Next gets the focus.
        if (control->isEnabled() && control->isVisibleTo(this)) {
            control->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

void frmMain::RefreshCaption() {
    setWindowTitle(QStringLiteral("Tevrano V") + QString::number(kProgramVersion.major) +
                   QStringLiteral(".") + QString::number(kProgramVersion.minor));
    const QString help = QString::fromStdString(
        platform::LocateKit(programFolder_.toStdString()).Path(platform::KitFile::HelpPage));
    // Without the page on disk, Help stays disabled and HelpFilePath stays empty.
    if (support::FileExists(help.toStdString())) {
        cmdHelp->setEnabled(true);
        HelpFilePath = help;
    }
}

// The new engine is first held in a local, so a factory that throws or returns null leaves the
// present skin in place; either failure passes on to the caller of Load.
void frmMain::SelectNewSkin() {
    std::unique_ptr<ui::SkinEngine> engine = createSkinEngine_();
    if (!engine) {
        throw ui::SkinError("The skin engine cannot be created.");
    }
    // An earlier engine is destroyed here, before the settings it was attached with are replaced
    // on the next line.
    Skinner = std::move(engine);
    SkinSettings = std::make_unique<ui::SkinSettings>();

    ui::SkinSettings& s = *SkinSettings;
    s.SetSkinName(QStringLiteral("Neo Classic"));
    s.SetActiveCaptionTextColour(ui::SkinRgb(255, 255, 255));
    s.SetActiveCaptionColour(ui::SkinRgb(47, 122, 151));
    s.SetTipTextColour(0);
    s.SetInactiveCaptionTextColour(ui::SkinRgb(255, 255, 255));
    s.SetInactiveCaptionColour(ui::SkinRgb(47, 122, 151));
    s.SetTipColour(ui::SkinRgb(123, 189, 214));
    s.SetCaptionFont(font());
    s.SetTextFont(font());
    s.SetCaptionPicture(picResource[0]->pixmap().toImage());
    s.SetBorderPicture(picResource[1]->pixmap().toImage());
    s.SetCaptionHeight(19);
    s.SetCaptionButtonWidth(20);
    s.SetCaptionButtonHeight(20);
    s.SetCloseButtonLeft(140);
    s.SetMaximizeButtonLeft(240);
    s.SetMinimizeButtonLeft(400);
    s.SetBorderPieceCount(7);

    // Attached last, once every setting is filled in. The settings live in a member, so they
    // remain after this call returns.
    Skinner->Attach(*this, *SkinSettings);
}

void frmMain::ShowStep(int direction) {
    // One step for the whole of a run: the steps do not change under it.
    if (Converting())
        return;
    if (CurrentStep != -1) {
        QString message;
        // The check runs on the way back as well, so a file or folder that has vanished since also
        // holds the user on the present step.
        if (!ValidateInputs(message)) {
            messages_->ShowMessage(message);
            return;
        }
    }
    // With three steps, forward from 2 gives 3 and back from 0 gives -1; both fall outside 0 to 2
    // and are dropped by the test below.
    const int next = direction == -1 ? CurrentStep - 1 : CurrentStep + 1;
    // Back and Next are enabled only where a step lies in their direction; a call from
    // anywhere else that would leave the steps changes nothing.
    if (next < 0 || next >= StepCount) {
        return;
    }
    DisplayStep(next);
}

// The index must lie within 0 to StepCount - 1. Nothing is checked here, so callers other than
// ShowStep have to see to the range themselves.
void frmMain::DisplayStep(int index) {
    if (CurrentStep != -1) {
        // Hiding comes before showing, so displaying the current step again still leaves its page
        // visible.
        picTab[CurrentStep]->setVisible(false);
    }
    picTab[index]->setFrameShape(QFrame::NoFrame);
    picTab[index]->setVisible(true);
    CurrentStep = index;
    lblStage->setText(StageCaptions.value(CurrentStep));
    // Step 0 allows only Next, step 1 both directions and step 2 only Back.
    cmdBack->setEnabled(CurrentStep > 0);
    cmdNext->setEnabled(CurrentStep < StepCount - 1);
    // A full bar left by a completed run goes away with the step it belonged to.
    prgConvert->setVisible(false);
}

// The file is checked first, so when both inputs are wrong only its message is given. On success
// message is left untouched. Only existence is tested, not whether the file is a presentation.
bool frmMain::ValidateInputs(QString& message) const {
    if (!support::FileExists(txtHelpFile->text().toStdString())) {
        message = QStringLiteral("Please choose a PowerPoint file for convert!");
        return false;
    }
    if (!support::FolderExists(txtOutput->text().toStdString())) {
        message = QStringLiteral("Must choose a folder for output.");
        return false;
    }
    return true;
}

void frmMain::cmdNext_Click() {
    // A refused speed ends the move here, so ShowStep does not add a second message about the file
    // or folder.
    if (!SpeedCheckBeforeMove())
        return;
    ShowStep(1);
}
void frmMain::cmdBack_Click() {
    if (!SpeedCheckBeforeMove())
        return;
    ShowStep(-1);
}
void frmMain::cmdCancel_Click() {
    // Going through close() sends Exit and Escape down the same path as the title bar's close
    // button, where closeEvent can ask about a run.
    close();
}

// Like the other host methods this ends in the window's user interface, so it must be called on
// the window's thread even though the conversion works on another. The texts are read as UTF-8.
void frmMain::ShowMessage(const std::string& text, const std::string& cause) {
    messages_->ShowMessage(QString::fromStdString(text), QString::fromStdString(cause));
}

// Calls nest: true, true, false leaves a depth of 1 and the pointer still busy, and one more false
// restores it. A surplus false is ignored, so the depth never goes below 0 and a later true still
// works.
void frmMain::SetBusy(bool busy) {
    if (busy) {
        ++busyDepth_;
    } else if (busyDepth_ > 0) {
        --busyDepth_;
    }
    // The hourglass over the window only, not over its message boxes; Exit, which stays
    // usable, keeps the arrow (Help has a pointer of its own).
    if (busyDepth_ > 0) {
        setCursor(Qt::WaitCursor);
        cmdCancel->setCursor(Qt::ArrowCursor);
    } else {
        unsetCursor();
        cmdCancel->unsetCursor();
    }
}

void frmMain::SetStageCaption(const std::string& caption) {
    lblStage->setText(QString::fromStdString(caption));
    // Records whether the caption came during a run; one set at any other time clears the mark.
    captionSetByRun_ = Converting();
}

// Only records that results are there and leaves the buttons to RefreshCommands, because this can
// be called while the run is still going and the two commands have to wait for its end.
void frmMain::EnableResultCommands() {
    resultCommandsOn_ = true;
    RefreshCommands();
}

}  // namespace tevrano::app
