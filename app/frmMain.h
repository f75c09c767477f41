// The main window: the three wizard steps, the navigation buttons and the result commands.
//
// Controls carry their names as object names (picWizard, lblStage, picTab0..picTab2,
// lblInfo2, lblInfo3, picResource0, picResource1, ...), and the public members below are the
// same widgets. The slideshow script template is embedded as a resource of the conversion,
// so the window has no hidden template box.
//
// Construction builds the controls at their design positions; Load() runs the load
// sequence (step display, caption and help, stacking of the pages, the "temp" folder, the
// skin) and throws on any failure, so that the caller can report it before showing the
// window.
//
// "Start to Convert" runs the conversion on a thread of its own (ConversionRun), so the
// window stays live: while it runs, the pointer over the window is busy, Back, Next, "Start
// to Convert" and the inputs are disabled (Help and Exit stay usable), lblStage names the
// phase and the progress bar under the three commands fills. "View SWF File" and "Open the
// folder" wait for the run too: they come back as the run leaves them (enabled after a
// completed run, as they were before it otherwise). Closing the window during a run asks
// whether to stop it; a stopped run leaves the output folder as it was, and the window closes
// once it has ended.
//
// A presentation dragged onto the window from a file manager is taken as a pick and the
// first step is shown, as for one handed over by a second copy (OpenPresentation). Anything
// else dropped (a folder, several files, a file that is not a presentation), and any drop
// during a run or while a dialog is open, is refused and changes nothing; the window's own
// boxes take no drops.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "app/MessageSink.h"
#include "convert/ConversionDriver.h"
#include "convert/ConversionHost.h"
#include "convert/ConversionRequest.h"
#include "ui/SkinEngine.h"
#include "ui/SkinSettings.h"
#include "ui/WindowAddOn.h"

namespace tevrano::preview {
class PreviewServer;
}

namespace tevrano::app {

class ConversionRun;

struct frmMainOptions {
    // The program's folder, from which the window finds "help.html" and the "temp" folder
    // (platform::LocateKit). Empty: the folder of the running executable.
    QString programFolder;
    // Every message box of the window goes here. Required.
    MessageSink* messages = nullptr;
    // Makes the skin engine; empty: the platform's SkinEngine. A factory that throws or
    // returns null makes Load() fail, as a skin engine that cannot be created.
    std::function<std::unique_ptr<ui::SkinEngine>()> createSkinEngine;
    // The conversion behind "Start to Convert", run off the window's thread with the request
    // read from the inputs (frmMain::ReadRequest) and the host and stop it is given. Empty:
    // the real conversion (RunConversion with this platform's folders and the slideshow
    // template).
    std::function<convert::ConversionOutcome(const convert::ConversionRequest& request,
                                             convert::ConversionHost& host, std::stop_token stop)>
        convert;
};

class frmMain : public QWidget, public convert::ConversionHost {
    Q_OBJECT
  public:
    // Client area in pixels (8715 x 5610 twips at 15 twips per pixel).
    static constexpr int kClientWidth = 581;
    static constexpr int kClientHeight = 374;

    explicit frmMain(const frmMainOptions& options);
    ~frmMain() override;

    // The load sequence. Throws std::exception on failure.
    void Load();

    // Step model. CurrentStep is -1 until the first page is shown. StageCaptions holds the
    // caption of step i at index i.
    int CurrentStep = -1;
    int StepCount = 0;
    QStringList StageCaptions;

    // -1 moves back, any other value forward. After the first display every move first
    // runs ValidateInputs and, when it fails, shows its message and changes nothing.
    void ShowStep(int direction);
    // True when the presentation file and the output folder exist; otherwise false, with
    // the text to show in message.
    bool ValidateInputs(QString& message) const;

    // Creates the skin engine and its settings and attaches the skin to the window.
    void SelectNewSkin();

    // Base name of the presentation in txtHelpFile (BaseNameOfPath of its text), however the
    // box was filled: picked, typed, handed over or dropped. "View SWF File" opens the page
    // of that name, which is the one the conversion writes.
    QString BaseName;
    // Full path of the program's "help.html" when it exists, else empty.
    QString HelpFilePath;
    // The folder the window treats as the program's.
    const QString& ProgramFolder() const { return programFolder_; }
    MessageSink& Messages() const { return *messages_; }

    std::unique_ptr<ui::SkinEngine> Skinner;
    std::unique_ptr<ui::SkinSettings> SkinSettings;
    std::unique_ptr<ui::WindowAddOn> WindowAddOn;

    // What "Start to Convert" asks of the conversion, read once from the inputs
    // (frmMainInputs.cpp): the presentation and output boxes as they stand (the steps checked
    // them), the speed of txtT, the size of the hidden boxes txtW and txtH, the web player and
    // the video. A speed that txtT's check refuses is said as that check says it, and gives no
    // request. A size that is no 16-bit whole number goes into the request as its failure: the
    // conversion ends with that message once the interpreter kit is staged.
    std::optional<convert::ConversionRequest> ReadRequest();

    // ConversionHost: the conversion reports through the window.
    void ShowMessage(const std::string& text, const std::string& cause) override;
    void SetBusy(bool busy) override;
    void SetStageCaption(const std::string& caption) override;
    void EnableResultCommands() override;
    void Progress(const convert::ConversionProgress& progress) override;

    // True from "Start to Convert" until the run has ended.
    bool Converting() const { return run_ != nullptr; }
    // Logging out: during a run, asks (when `mayAsk`) whether to stop it as closing does;
    // stopping waits, with the window live, until the run has ended and closes the window.
    // False when the user keeps the run going, which should cancel the logout.
    bool QueryEndSession(bool mayAsk);

    // Controls.
    QLabel* picWizard = nullptr;
    QLabel* lblStage = nullptr;
    std::array<QFrame*, 3> picTab{};
    QFrame* Frame4 = nullptr;
    std::array<QLabel*, 4> lblInfo{};  // members 2 and 3
    QLineEdit* txtHelpFile = nullptr;
    QPushButton* cmdPick = nullptr;
    QLineEdit* txtOutput = nullptr;
    QPushButton* cmdPickDirectory = nullptr;
    QFrame* Frame3 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* txtT = nullptr;
    // "Include a web player" (off at start): the conversion then also writes the web player
    // page and copies Ruffle into the output folder (convert/WebPlayer.h).
    QCheckBox* chkWebPlayer = nullptr;
    // "Also make a video" (off at start): the conversion then also plays the movie into
    // "<base name>.mp4" with its poster and page (convert/ConversionVideo.h), holding every
    // slide for spnHold's seconds (0.1 to 3600, 3 at start; usable while the box is ticked).
    QCheckBox* chkVideo = nullptr;
    QLabel* lblHold = nullptr;
    QDoubleSpinBox* spnHold = nullptr;
    // "Video size": the video's frame height (video/VideoSize.h: 720p to 2160p, 1080p at
    // start; usable while "Also make a video" is ticked).
    QLabel* lblVideoSize = nullptr;
    QComboBox* cboVideoSize = nullptr;
    // The slides' speaker notes as the video's captions (ticked at start; usable while
    // chkVideo is ticked).
    QCheckBox* chkCaptions = nullptr;
    QLineEdit* txtW = nullptr;
    QLineEdit* txtH = nullptr;
    QFrame* Frame5 = nullptr;
    QPushButton* cmdCreate = nullptr;
    QPushButton* cmdViewRtf = nullptr;
    QPushButton* cmdOpenFolder = nullptr;
    // Under the three commands: shown while a run goes and, full, after a completed one,
    // until the step changes.
    QProgressBar* prgConvert = nullptr;
    QFrame* linSep = nullptr;
    QPushButton* cmdHelp = nullptr;
    QPushButton* cmdBack = nullptr;
    QPushButton* cmdNext = nullptr;
    QPushButton* cmdCancel = nullptr;
    std::array<QLabel*, 2> picResource{};

    // Tab order of the window's controls, first to last.
    QList<QWidget*> FocusOrder() const;
    // The inputs that shape the video, usable only while "Also make a video" is ticked.
    QList<QWidget*> VideoInputs() const;

    // Command events.
    void cmdNext_Click();
    void cmdBack_Click();
    void cmdCancel_Click();
    // "Start to Convert" (ConvertCommand.cpp).
    void cmdCreate_Click();

    // Inputs, pickers and result commands (frmMainInputs.cpp).
    void cmdPick_Click();
    // Takes fileName as the open-file dialog's answer, as cmdPick_Click does after the dialog
    // ("Open with" and a file handed over by a second copy come this way).
    void PickPresentation(const QString& fileName);
    // A presentation from outside the window (handed over by a second copy, dropped on the
    // window): taken as a pick, then the first step is shown, where the boxes are, whatever
    // step the window was on. No input check runs on the way back.
    void OpenPresentation(const QString& fileName);
    void cmdPickDirectory_Click();
    // The speed check, run when the focus leaves txtT; true when the speed is accepted.
    bool txtT_LostFocus();
    void cmdViewRtf_Click();
    void cmdOpenFolder_Click();
    void cmdHelp_Click();

    // The texts of the question asked when the window is closed during a run.
    static const QString kStopQuestion;
    static const QString kStopAnswer;
    static const QString kKeepAnswer;

  signals:
    // A run has ended (its host calls have all reached the window).
    void ConversionFinished(bool completed);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void CreateControls();
    void ConnectCommands();
    void RefreshCaption();
    // Shows the page at `index` with its caption and the navigation it allows (no check).
    void DisplayStep(int index);
    // frmMainInputs.cpp: connects the input and result commands and watches txtT.
    void ConnectInputs();
    // Runs a speed check still due (or due now because txtT has the focus) before Next or
    // Back moves; false when the speed was refused and the step must not change.
    bool SpeedCheckBeforeMove();
    void RunPendingSpeedCheck();
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool speedCheckPending_ = false;
    bool speedCheckRunning_ = false;

    // ConvertCommand.cpp: the run and what the window does around it.
    void RunFinished(const convert::ConversionOutcome& outcome);
    void StopConversionAndClose();
    // Back, Next, "Start to Convert", the inputs and the result commands as the step, the
    // run and the last result allow.
    void RefreshCommands();
    // The presentation of a drag, when it is one the window takes now (no run, no modal
    // dialog open); else empty.
    QString DroppablePresentation(const QMimeData* data) const;
    // The result commands' own state: set by a completed run, cleared by a pick.
    bool resultCommandsOn_ = false;

    QString programFolder_;
    MessageSink* messages_;
    std::function<std::unique_ptr<ui::SkinEngine>()> createSkinEngine_;
    std::function<convert::ConversionOutcome(const convert::ConversionRequest&,
                                             convert::ConversionHost&, std::stop_token)>
        convert_;
    int busyDepth_ = 0;
    std::unique_ptr<ConversionRun> run_;
    // Serves the pages that "View SWF File" shows, from the first press until the window goes.
    std::unique_ptr<preview::PreviewServer> preview_;
    // Ruffle's folder among the program's data.
    QString RuffleFolder() const;
    QString captionBeforeRun_;  // lblStage when the run started, for a run that sets none
    bool captionSetByRun_ = false;
    // The run under way makes a video too: its frames take the second half of the bar.
    bool videoRun_ = false;
    bool closeAfterRun_ = false;  // a stop was asked on closing: close once the run has ended
};

}  // namespace tevrano::app
