// The window's controls: places, texts, fonts, colours, focus order and keys.
#include <QFontInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include "TestSupport.h"

namespace tevrano::test {
namespace {

// Builds the real window for each test and compares it with fixed expectations: two tables walked
// by object name, then literal values for fonts, colours, icons and window flags. The keyboard
// tests go further: they show the window, wait until it is active, and then drive it with clicks
// and simulated keys while reading CurrentStep or the focused widget. That wait matters because Qt
// reports no focus widget for an inactive application. A control that is renamed, moved to another
// parent or given another tab position has to be changed here as well.
struct Placement {
    const char* name;
    const char* parent;
    // Relative to the parent named in the row, not to the window. At 96 dots per inch a pixel is
    // 15 twips, and every value in the table is a multiple of 15, so the conversion loses nothing.
    int left, top, width, height;  // twips
};

// Design positions in twips, after the load sequence has stacked the pages.
const Placement kPlacements[] = {
    {"picWizard", "frmMain", 60, 60, 1545, 4275},
    {"lblStage", "frmMain", 1680, 60, 6615, 345},
    {"picTab0", "frmMain", 1680, 420, 6615, 3915},
    {"picTab1", "frmMain", 1680, 420, 6615, 3915},
    {"picTab2", "frmMain", 1680, 420, 6615, 3915},
    {"Frame4", "picTab0", 0, 0, 6615, 3915},
    {"lblInfo3", "Frame4", 150, 420, 1335, 255},
    {"txtHelpFile", "Frame4", 1530, 390, 4545, 285},
    {"cmdPick", "Frame4", 6090, 390, 315, 285},
    {"lblInfo2", "Frame4", 270, 960, 1185, 255},
    {"txtOutput", "Frame4", 1530, 960, 4545, 285},
    {"cmdPickDirectory", "Frame4", 6090, 960, 315, 285},
    {"Frame3", "picTab1", 0, 0, 6615, 3915},
    {"Label3", "Frame3", 210, 1410, 2295, 255},
    {"txtT", "Frame3", 2670, 1380, 1125, 285},
    {"txtW", "Frame3", 2670, 480, 1125, 285},
    {"txtH", "Frame3", 2670, 960, 1125, 285},
    {"chkVideo", "Frame3", 2670, 2280, 2055, 285},
    {"lblHold", "Frame3", 4830, 2310, 555, 255},
    {"spnHold", "Frame3", 5430, 2280, 975, 285},
    {"lblVideoSize", "Frame3", 4230, 2730, 1155, 255},
    {"cboVideoSize", "Frame3", 5430, 2700, 975, 285},
    {"chkCaptions", "Frame3", 2670, 3120, 3600, 285},
    {"Frame5", "picTab2", 0, 0, 6615, 3915},
    {"cmdCreate", "Frame5", 1980, 1050, 2445, 435},
    {"cmdViewRtf", "Frame5", 1980, 1770, 2445, 435},
    {"cmdOpenFolder", "Frame5", 1980, 2550, 2445, 435},
    {"cmdHelp", "frmMain", 60, 4560, 1215, 435},
    {"cmdBack", "frmMain", 4530, 4560, 1215, 435},
    {"cmdNext", "frmMain", 5790, 4560, 1215, 435},
    {"cmdCancel", "frmMain", 7080, 4560, 1215, 435},
    {"picResource0", "frmMain", 720, 2160, 9600, 750},
    {"picResource1", "frmMain", 1620, 510, 1050, 150},
};

class LayoutTest : public WindowTest {};

// The first missing control ends the test, because the later checks dereference it; a wrong parent
// or rectangle is only recorded and the walk goes on.
TEST_F(LayoutTest, EveryControlSitsAtItsDesignPlace) {
    auto window = MakeWindow();
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.name);
        auto* control = window->findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_NE(control, nullptr);
        ASSERT_NE(control->parentWidget(), nullptr);
        // The rectangle is measured from the parent's corner, so it means little unless the parent
        // is the right one too.
        EXPECT_EQ(control->parentWidget()->objectName().toStdString(), p.parent);
        // For cmdNext, 5790, 4560, 1215 and 435 twips become QRect(386, 304, 81, 29).
        EXPECT_EQ(control->geometry(), QRect(p.left / 15, p.top / 15, p.width / 15, p.height / 15));
    }
    // The separator runs from (60, 4440) to (8280, 4440) twips.
    EXPECT_EQ(window->linSep->geometry(), QRect(4, 296, 549, 1));
}

TEST_F(LayoutTest, WindowHasAFixedDialogFrameAndItsClientSize) {
    auto window = MakeWindow();
    EXPECT_EQ(window->size(), QSize(581, 374));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), QSize(581, 374));
    EXPECT_EQ(window->maximumSize(), QSize(581, 374));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tevrano V4.0"));
    // Both sizes must be in the one icon, so that neither has to be scaled from the other.
    const QList<QSize> sizes = window->windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
}

struct Texts {
    const char* name;
    const char* text;
    // An empty string means that the control must have no tooltip.
    const char* tooltip;
};

// Texts are the raw strings with their ampersands, since the ampersand is what gives a button its
// access key. The trailing space in the tooltip of cmdPick counts as well.
const Texts kTexts[] = {
    {"lblInfo3", "PowerPoint File:", ""},
    {"lblInfo2", "Output Folder:", ""},
    {"cmdPick", "...", "Select a .ppt file to convert "},
    {"cmdPickDirectory", "...", "Select output folder"},
    {"Label3", "Display Speed(20-90):", ""},
    {"cmdCreate", "Start to Convert", ""},
    {"cmdViewRtf", "View SWF File", ""},
    {"cmdOpenFolder", "Open the folder", ""},
    {"cmdHelp", "Help", "Help"},
    {"cmdBack", "< &Back", "Go to previous step"},
    {"cmdNext", "&Next >", "Go to next step"},
    {"cmdCancel", "Exit", "Exit Tevrano"},
};

TEST_F(LayoutTest, CaptionsAndTooltipsAreExact) {
    auto window = MakeWindow();
    for (const Texts& t : kTexts) {
        SCOPED_TRACE(t.name);
        auto* control = window->findChild<QWidget*>(QString::fromLatin1(t.name));
        ASSERT_NE(control, nullptr);
        // Stays empty for a control that is neither a label nor a push button. No row expects an
        // empty text, so such a control fails the comparison below.
        QString text;
        if (auto* label = qobject_cast<QLabel*>(control)) {
            text = label->text();
            // Applies to each label in the table; lblStage is not listed and so is not held to it.
            EXPECT_TRUE(label->alignment() & Qt::AlignRight);
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            text = button->text();
        }
        EXPECT_EQ(text.toStdString(), t.text);
        EXPECT_EQ(control->toolTip().toStdString(), t.tooltip);
    }
    EXPECT_EQ(window->txtHelpFile->text(), QString());
    EXPECT_EQ(window->txtOutput->text(), QString());
}

TEST_F(LayoutTest, FontsFollowTheDesign) {
    auto window = MakeWindow();
    const QFont base = window->font();
    // QFont::family() gives the family that was asked for, not the one found, so the check holds
    // on a machine without Tahoma.
    EXPECT_EQ(base.family(), QStringLiteral("Tahoma"));
    // The size is fractional, so it is read with pointSizeF(); pointSize() would give a whole
    // number.
    EXPECT_DOUBLE_EQ(base.pointSizeF(), 8.25);
    EXPECT_FALSE(base.bold());
    EXPECT_EQ(window->lblStage->font().family(), QStringLiteral("Tahoma"));
    EXPECT_DOUBLE_EQ(window->lblStage->font().pointSizeF(), 12);
    EXPECT_TRUE(window->lblStage->font().bold());
    for (QPushButton* command : {window->cmdCreate, window->cmdViewRtf, window->cmdOpenFolder}) {
        SCOPED_TRACE(command->objectName().toStdString());
        EXPECT_DOUBLE_EQ(command->font().pointSizeF(), 9);
        EXPECT_TRUE(command->font().bold());
    }
    // These stand for the controls that keep the window's base font. The casts give the braced
    // list a single element type, which the loop needs.
    for (QWidget* control :
         {static_cast<QWidget*>(window->txtHelpFile), static_cast<QWidget*>(window->cmdNext),
          static_cast<QWidget*>(window->lblInfo[3])}) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_DOUBLE_EQ(control->font().pointSizeF(), 8.25);
        EXPECT_FALSE(control->font().bold());
    }
}

TEST_F(LayoutTest, ColoursPicturesAndPointer) {
    auto window = MakeWindow();
    const QPalette stage = window->lblStage->palette();
    EXPECT_EQ(stage.color(QPalette::WindowText), QColor(0, 0, 192));
    // Compared with the application's palette and not with a literal, because this colour changes
    // with the style in use.
    EXPECT_EQ(stage.color(QPalette::Window),
              QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    // A label does not paint its Window colour unless this is on, so the colour checked above
    // would not show.
    EXPECT_TRUE(window->lblStage->autoFillBackground());
    EXPECT_EQ(window->linSep->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Dark));

    EXPECT_EQ(window->picWizard->pixmap().size(), QSize(100, 290));
    EXPECT_EQ(window->picWizard->frameShape(), QFrame::Box);
    // The picture is 290 pixels high and the label 4275 / 15 = 285, so the alignment decides which
    // edge is cut: the bottom one.
    EXPECT_EQ(window->picWizard->alignment(), Qt::AlignLeft | Qt::AlignTop);
    EXPECT_EQ(window->picResource[0]->pixmap().size(), QSize(640, 50));
    EXPECT_EQ(window->picResource[1]->pixmap().size(), QSize(70, 10));
    for (QLabel* resource : window->picResource) {
        // The window is never shown in this test, so isVisible() would be false for every control.
        // isHidden() tells whether the label itself was hidden.
        EXPECT_TRUE(resource->isHidden());
        EXPECT_EQ(resource->frameShape(), QFrame::NoFrame);
    }
    EXPECT_EQ(window->cmdHelp->cursor().shape(), Qt::WhatsThisCursor);
}

// Walks the focus with the Tab key from the current focus and returns the names met,
// until the start comes round again.
QStringList TabCycle(QWidget& window) {
    QStringList names;
    QWidget* start = QApplication::focusWidget();
    if (!start) {
        // An empty list tells the caller that nothing had the focus, usually because the window is
        // not active.
        return names;
    }
    names << start->objectName();
    // The limit ends the walk if the focus gets caught in a loop that does not include the start.
    for (int i = 0; i < 30; ++i) {
        // The key goes to whichever control has the focus now, so each step starts where the last
        // one ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        // The start is not added a second time. Losing the focus or leaving the window also ends
        // the walk, which keeps the next key from being sent to a null widget.
        if (!now || now == start || !window.isAncestorOf(now)) {
            break;
        }
        names << now->objectName();
    }
    return names;
}

TEST_F(LayoutTest, TabKeyFollowsTheFocusOrderOfEachPage) {
    auto window = MakeWindow();
    FillValidInputs(*window);
    window->show();
    // Without an active window focusWidget() is null and TabCycle would return an empty list.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // The first control that can take the focus has it: Back is disabled on the first page.
    EXPECT_EQ(QApplication::focusWidget(), window->cmdNext);
    // The order is not the reading order: both text boxes come before the two pick buttons beside
    // them.
    EXPECT_EQ(TabCycle(*window).join(' '),
              QStringLiteral("cmdNext cmdCancel cmdHelp txtHelpFile txtOutput cmdPick "
                             "cmdPickDirectory"));

    window->cmdNext->click();
    // TabCycle lists names from the current focus onwards, so the focus is set to a known control
    // before each walk.
    window->cmdBack->setFocus();
    EXPECT_EQ(TabCycle(*window).join(' '),
              QStringLiteral("cmdBack cmdNext cmdCancel cmdHelp txtT chkWebPlayer chkVideo"));
    // The hold, the video size and the captions box take the focus while a video is asked
    // for.
    window->chkVideo->setChecked(true);
    window->cmdBack->setFocus();
    EXPECT_EQ(TabCycle(*window).join(' '),
              QStringLiteral("cmdBack cmdNext cmdCancel cmdHelp txtT chkWebPlayer chkVideo "
                             "spnHold cboVideoSize chkCaptions"));

    window->cmdNext->click();
    // Called directly, without clicking cmdCreate, before the walk that expects cmdOpenFolder and
    // cmdViewRtf to take the focus.
    window->EnableResultCommands();
    window->cmdBack->setFocus();
    // cmdNext is missing here: it cannot take the focus on the last page.
    EXPECT_EQ(TabCycle(*window).join(' '),
              QStringLiteral("cmdBack cmdCancel cmdHelp cmdOpenFolder cmdViewRtf cmdCreate"));
}

TEST_F(LayoutTest, EscapeClosesTheWindowOnEveryPage) {
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        // Escape closes the window, so each page needs a new one.
        auto window = MakeWindow();
        FillValidInputs(*window);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        for (int i = 0; i < page; ++i) {
            window->cmdNext->click();
        }
        // Makes sure that the clicks really reached the page; otherwise Escape would be tested on
        // an earlier one.
        ASSERT_EQ(window->CurrentStep, page);
        // The focus in a text box where there is one, else on a button.
        QWidget* focus = page == 0   ? static_cast<QWidget*>(window->txtHelpFile)
                         : page == 1 ? static_cast<QWidget*>(window->txtT)
                                     : static_cast<QWidget*>(window->cmdCreate);
        focus->setFocus();
        // Sent to the focused child and not to the window, which shows that a text box does not
        // keep the key to itself.
        QTest::keyClick(focus, Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible());
        // Closing must not raise a message, even with the inputs filled in.
        EXPECT_TRUE(messages.messages.isEmpty());
    }
}

TEST_F(LayoutTest, AccessKeysPressNextAndBack) {
    auto window = MakeWindow();
    FillValidInputs(*window);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // An access key presses its button with a short animation: wait for the click.
    const auto press = [&](Qt::Key key, int expectedStep) {
        // Alt+N and Alt+B come from the ampersands in "&Next >" and "< &Back".
        QTest::keyClick(window.get(), key, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->CurrentStep == expectedStep; }, 2000));
    };
    // Each press starts from the page the one before it reached: 0 to 1, 1 to 2, then back to 1.
    // The wait inside press keeps the next key from arriving before the last click has happened.
    press(Qt::Key_N, 1);
    press(Qt::Key_N, 2);
    press(Qt::Key_B, 1);
}

TEST_F(LayoutTest, ExitClosesTheWindow) {
    auto window = MakeWindow();
    // Without this the final check would pass whatever the button did, as a window never shown is
    // not visible.
    window->show();
    window->cmdCancel->click();
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace tevrano::test
