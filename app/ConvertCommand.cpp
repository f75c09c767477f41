// "Start to Convert": the Click event of cmdCreate runs one whole conversion through the
// conversion driver, on a thread of its own: the request read once from the window's inputs
// (frmMain::ReadRequest), the window as its host (messages, the busy pointer, progress, the
// stage caption and the result commands). One run at a time: the command and the ways off the
// step are disabled until it has ended, and the handler refuses a second start whatever calls
// it; the inputs and the result commands are disabled too.
//
// Closing the window during a run (the close box, Exit, Escape, logging out) asks whether
// to stop it. Stopping ends the processes the run started, keeps anything new out of the
// output folder and closes the window once the run has ended; the window stays live all
// the while.
#include <QCloseEvent>
#include <QEventLoop>

#include <initializer_list>
#include <optional>

#include "app/ConversionRun.h"
#include "app/frmMain.h"
#include "convert/ConversionDriver.h"
#include "convert/ProgramSettings.h"

namespace tevrano::app {

namespace {

// The banner's text for a phase of the run.
QString ProgressCaption(const convert::ConversionProgress& progress) {
    switch (progress.phase) {
        case convert::ConversionPhase::WaitingForLock:
            return QStringLiteral("Waiting for another conversion to finish");
        case convert::ConversionPhase::Staging:
            return QStringLiteral("Preparing the interpreter");
        case convert::ConversionPhase::Opening:
            return QStringLiteral("Opening the presentation");
        case convert::ConversionPhase::Exporting:
            return QStringLiteral("Exporting slide %1 of %2")
                .arg(progress.slide)
                .arg(progress.slideCount);
        case convert::ConversionPhase::WritingScript:
            return QStringLiteral("Writing the script");
        case convert::ConversionPhase::Building:
            return QStringLiteral("Building the movie");
        case convert::ConversionPhase::WritingPage:
            return QStringLiteral("Writing the page");
        case convert::ConversionPhase::Video:
            if (progress.slideCount > 0) {
                return QStringLiteral("Making the video: frame %1 of %2")
                    .arg(progress.slide)
                    .arg(progress.slideCount);
            }
            return QStringLiteral("Making the video");
    }
    return QString();
}

// The bar in thousandths: the slides exported fill nine tenths, then the build and the page.
// With a video they fill the first half, and the video's frames the second.
constexpr int kBarEnd = 1000;
struct BarMarks {
    int exported;
    int built;
};
BarMarks Marks(bool video) {
    return video ? BarMarks{450, 490} : BarMarks{900, 980};
}
constexpr int kBarVideo = 500;

}  // namespace

const QString frmMain::kStopQuestion = QStringLiteral(
    "A conversion is running. Stop it and close Tevrano?\n\n"
    "The movie and the page in the output folder stay as they were.");
const QString frmMain::kStopAnswer = QStringLiteral("Stop and close");
const QString frmMain::kKeepAnswer = QStringLiteral("Keep converting");

void frmMain::cmdCreate_Click() {
    if (Converting())
        return;
    // The inputs are read now, on this thread, and once.
    const std::optional<convert::ConversionRequest> request = ReadRequest();
    if (!request)
        return;
    ConversionRun::Convert convert;
    if (convert_) {
        convert = [request = *request, given = convert_](convert::ConversionHost& host,
                                                         std::stop_token stop) {
            return given(request, host, std::move(stop));
        };
    } else {
        convert = [request = *request,
                   settings = convert::ProgramConversionSettings(ProgramFolder().toStdString())](
                      convert::ConversionHost& host, std::stop_token stop) {
            return convert::RunConversion(request, host, settings, std::move(stop));
        };
    }
    captionBeforeRun_ = lblStage->text();
    captionSetByRun_ = false;
    videoRun_ = request->video.make;
    prgConvert->setRange(0, 0);  // busy until the slides are counted
    prgConvert->setVisible(true);
    run_ = std::make_unique<ConversionRun>(
        *this, *this, std::move(convert),
        [this](const convert::ConversionOutcome& outcome) { RunFinished(outcome); });
    RefreshCommands();
}

void frmMain::Progress(const convert::ConversionProgress& progress) {
    if (!Converting() || run_->Stopping())
        return;
    lblStage->setText(ProgressCaption(progress));
    const BarMarks marks = Marks(videoRun_);
    switch (progress.phase) {
        case convert::ConversionPhase::WaitingForLock:
        case convert::ConversionPhase::Staging:
        case convert::ConversionPhase::Opening:
            prgConvert->setRange(0, 0);
            break;
        case convert::ConversionPhase::Exporting:
            prgConvert->setRange(0, kBarEnd);
            prgConvert->setValue(progress.slideCount > 0
                                     ? marks.exported * (progress.slide - 1) / progress.slideCount
                                     : 0);
            break;
        case convert::ConversionPhase::WritingScript:
        case convert::ConversionPhase::Building:
            prgConvert->setRange(0, kBarEnd);
            prgConvert->setValue(marks.exported);
            break;
        case convert::ConversionPhase::WritingPage:
            prgConvert->setRange(0, kBarEnd);
            prgConvert->setValue(marks.built);
            break;
        case convert::ConversionPhase::Video:
            prgConvert->setRange(0, kBarEnd);
            prgConvert->setValue(progress.slideCount > 0
                                     ? kBarVideo + (kBarEnd - kBarVideo) * progress.slide /
                                                       progress.slideCount
                                     : kBarVideo);
            break;
    }
}

void frmMain::RunFinished(const convert::ConversionOutcome& outcome) {
    run_.reset();  // its thread has done all it had to
    while (busyDepth_ > 0)
        SetBusy(false);
    // A run that did not complete leaves the banner as it was before the click.
    if (!captionSetByRun_)
        lblStage->setText(captionBeforeRun_);
    if (outcome.Completed()) {
        prgConvert->setRange(0, kBarEnd);
        prgConvert->setValue(kBarEnd);
    } else {
        prgConvert->setVisible(false);
    }
    cmdCancel->setEnabled(true);
    RefreshCommands();
    emit ConversionFinished(outcome.Completed());
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        close();
    }
}

void frmMain::RefreshCommands() {
    const bool idle = !Converting();
    cmdBack->setEnabled(idle && CurrentStep > 0);
    cmdNext->setEnabled(idle && CurrentStep < StepCount - 1);
    cmdCreate->setEnabled(idle);
    // The inputs stay as the run read them (a presentation handed over by a second copy is
    // refused meanwhile).
    for (QWidget* input : std::initializer_list<QWidget*>{
             txtHelpFile, txtOutput, cmdPick, cmdPickDirectory, txtT, chkWebPlayer, chkVideo})
        input->setEnabled(idle);
    for (QWidget* video : VideoInputs())
        video->setEnabled(idle && chkVideo->isChecked());
    // The result commands would show the earlier result while the run replaces it.
    cmdViewRtf->setEnabled(idle && resultCommandsOn_);
    cmdOpenFolder->setEnabled(idle && resultCommandsOn_);
}

void frmMain::StopConversionAndClose() {
    closeAfterRun_ = true;
    run_->Stop();
    lblStage->setText(QStringLiteral("Stopping the conversion"));
    cmdCancel->setEnabled(false);
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (Converting()) {
        event->ignore();
        if (closeAfterRun_)
            return;  // stopping already: the window closes when the run has ended
        if (!messages_->AskQuestion(kStopQuestion, kStopAnswer, kKeepAnswer))
            return;
        if (Converting()) {
            StopConversionAndClose();
            return;
        }
        // The run ended while the question was open: this close goes ahead.
    }
    QWidget::closeEvent(event);
}

bool frmMain::QueryEndSession(bool mayAsk) {
    if (!Converting() || closeAfterRun_)
        return true;
    if (mayAsk && !messages_->AskQuestion(kStopQuestion, kStopAnswer, kKeepAnswer))
        return !Converting();
    if (Converting()) {
        // The session goes on once the run has let go of everything; the window stays live.
        QEventLoop wait;
        connect(this, &frmMain::ConversionFinished, &wait, &QEventLoop::quit);
        StopConversionAndClose();
        wait.exec();
    } else {
        close();
    }
    return true;
}

}  // namespace tevrano::app
