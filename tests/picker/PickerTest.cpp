// The folder picker over the shell layer's real dialog, driven without a person.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "picker/cBrowseForFolder.h"
#include "ui/FolderDialog.h"
#include "ui/ShellItems.h"
#include "ui/Window.h"

namespace fs = std::filesystem;
using tevrano::picker::cBrowseForFolder;
using tevrano::picker::cBrowseForFolderEvents;
using tevrano::picker::PickerError;
using namespace tevrano::ui;

namespace {

// Tests cBrowseForFolder together with the real dialog, which a driver function operates in place
// of a person. The fixture gives the tests a work folder as the current folder and logs the
// messages sent to the dialog, so a test can check both what the picker returned and what it told
// the dialog. Recorder copies the dialog's state into a Seen before the test's own steps run, and
// RecordingListener logs the picker's events and passes them to optional hooks. A driver must be
// installed before BrowseForFolder is called and must close the dialog, since that call returns
// only afterwards.
struct SentMessage {
    std::uint32_t message;
    std::intptr_t wParam;
    std::intptr_t lParam;
    std::string text;  // for the status text message
};

class PickerTest : public testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::path(std::getenv("TEVRANO_TEST_ROOT")) / "work";
        fs::create_directories(root_);
        previousFolder_ = fs::current_path();
        // Relative names given to the picker resolve against the current folder, so the tests make
        // it the work folder.
        fs::current_path(root_);
        baselineItems_ = LiveItemCount();
        SetDialogMessageObserver([this](std::uint32_t message, std::intptr_t w, std::intptr_t l) {
            SentMessage sent{message, w, l, {}};
            // For this message lParam is a pointer to the text. The text is copied at once, so the
            // tests can compare it after the dialog has closed.
            if (message == kSetStatusText && l != 0)
                sent.text = reinterpret_cast<const char*>(l);
            sent_.push_back(sent);
        });
    }
    void TearDown() override {
        SetFolderDialogDriver({});
        // The observer captures this fixture, so it is removed before the fixture is destroyed.
        SetDialogMessageObserver({});
        // The current folder belongs to the whole process. One test even deletes the folder it
        // stands in, so later tests depend on this being put back.
        fs::current_path(previousFolder_);
        EXPECT_EQ(LiveItemCount(), baselineItems_) << "item identifiers left allocated";
    }

    // Existing folders are accepted, and the work folder is not emptied between tests. A name that
    // a test needs to be missing must therefore not be made by another one.
    std::string MakeFolder(const std::string& relative) {
        const fs::path path = root_ / relative;
        fs::create_directories(path);
        return path.string();
    }

    // Returns the logged messages of one kind in the order they were sent, which lets the tests
    // index them and take the front.
    std::vector<SentMessage> Sent(std::uint32_t message) const {
        std::vector<SentMessage> result;
        for (const auto& sent : sent_) {
            if (sent.message == message)
                result.push_back(sent);
        }
        return result;
    }

    fs::path root_;
    fs::path previousFolder_;
    std::size_t baselineItems_ = 0;
    std::vector<SentMessage> sent_;
};

// A driver that records what the dialog showed and then runs `act`.
struct Seen {
    bool shown = false;
    std::string shownFolder, selected, status, windowTitle, title;
    bool okEnabled = false, editVisible = false, statusVisible = false, newFolder = false,
         resizable = false;
    QWidget* parent = nullptr;
};

// The result keeps a reference to `seen` but a copy of `act`, so `seen` must live until the dialog
// has closed. The state is read first, because `act` usually closes the dialog or changes the
// selection.
FolderDialogDriver Recorder(Seen& seen, std::function<void(FolderDialogControl&)> act) {
    return [&seen, act](FolderDialogControl& dialog) {
        seen.shown = true;
        seen.shownFolder = dialog.ShownFolder();
        seen.selected = dialog.SelectedPath();
        seen.status = dialog.StatusText();
        seen.windowTitle = dialog.WindowTitle();
        seen.title = dialog.Title();
        seen.okEnabled = dialog.OkEnabled();
        seen.editVisible = dialog.EditBoxVisible();
        seen.statusVisible = dialog.StatusVisible();
        seen.newFolder = dialog.NewFolderButtonVisible();
        seen.resizable = dialog.Resizable();
        seen.parent = dialog.Widget()->parentWidget();
        act(dialog);
    };
}

// The hooks run after the event is logged and may change the flag passed by reference, which is
// how a test answers the picker. `picker` must be set before the dialog opens, because Initialized
// reads from it.
struct RecordingListener : cBrowseForFolderEvents {
    cBrowseForFolder* picker = nullptr;
    std::vector<std::string> events;
    std::function<void()> onInitialized;
    std::function<void(const std::string&, bool&)> onSelection;
    std::function<void(const std::string&, bool&)> onValidation;
    tevrano::ui::WindowHandle dialogAtInit = 0;
    bool showingAtInit = false;

    void Initialized() override {
        events.push_back("Initialized");
        dialogAtInit = picker->DialogWindow();
        showingAtInit = picker->IsShowing();
        if (onInitialized)
            onInitialized();
    }
    void SelectionChanged(const std::string& path, bool& allowOk) override {
        events.push_back("SelectionChanged " + path);
        // OK is allowed unless the listener objects, so the flag must arrive as true.
        EXPECT_TRUE(allowOk);
        if (onSelection)
            onSelection(path, allowOk);
    }
    void ValidationFailed(const std::string& path, bool& keepOpen) override {
        events.push_back("ValidationFailed " + path);
        // Here the default is the other way round: the dialog closes unless the listener asks to
        // keep it open.
        EXPECT_FALSE(keepOpen);
        if (onValidation)
            onValidation(path, keepOpen);
    }
};

TEST(PickerFlags, FlagWordFromTheFiveOptions) {
    struct Case {
        bool edit, status, fsOnly, validate, newUi;
        std::uint32_t flags;
    };
    // Each option is tried alone and then all five together. The values share no bits, so the last
    // row is their sum: 16 + 4 + 9 + 32 + 64 = 125. FileSystemOnly alone sets two bits, 8 and 1.
    const Case cases[] = {
        {false, false, false, false, false, 0}, {true, false, false, false, false, 16},
        {false, true, false, false, false, 4},  {false, false, true, false, false, 9},
        {false, false, false, true, false, 32}, {false, false, false, false, true, 64},
        {true, true, true, true, true, 125},
    };
    for (const auto& c : cases) {
        cBrowseForFolder picker;
        picker.EditBox(c.edit);
        picker.StatusText(c.status);
        picker.FileSystemOnly(c.fsOnly);
        picker.ValidateEditBox(c.validate);
        picker.UseNewUI(c.newUi);
        EXPECT_EQ(picker.BrowseFlags(), c.flags);
    }
}

TEST(PickerProperties, DefaultsAndValuesStoredUnchanged) {
    cBrowseForFolder picker;
    EXPECT_EQ(picker.Title(), "Choose Folder");
    EXPECT_EQ(picker.hwndOwner(), 0);
    EXPECT_EQ(picker.InitialDir(), "");
    EXPECT_EQ(picker.RootDir(), "");
    EXPECT_FALSE(picker.EditBox() || picker.StatusText() || picker.FileSystemOnly() ||
                 picker.ValidateEditBox() || picker.UseNewUI());
    EXPECT_EQ(picker.DisplayName(), "");
    EXPECT_FALSE(picker.IsShowing());
    EXPECT_EQ(picker.DialogWindow(), 0);
    // The setters store the text as given, with its blanks and dots. Paths are resolved only when
    // BrowseForFolder runs, so even a folder that does not exist is accepted here.
    picker.InitialDir(" rel/../x ");
    picker.RootDir("no/such");
    picker.Title("");
    picker.hwndOwner(42);
    EXPECT_EQ(picker.InitialDir(), " rel/../x ");
    EXPECT_EQ(picker.RootDir(), "no/such");
    EXPECT_EQ(picker.Title(), "");
    EXPECT_EQ(picker.hwndOwner(), 42);
}

TEST(FullPath, ResolvesAgainstTheCurrentFolderWithoutNeedingExistence) {
    const std::string cwd = fs::current_path().string();
    // The work is done on the text alone. A slash at the end is kept, so /x/y/ stays as it is,
    // while /x/y/. loses both the dot and the slash; going above the root stays at the root.
    const struct {
        std::string in, out;
    } cases[] = {
        {"temp", cwd + "/temp"},
        {"./a/../b", cwd + "/b"},
        {"/a//b/./c/..", "/a/b"},
        {"/..", "/"},
        {"/", "/"},
        {"/x/y/", "/x/y/"},
        {"/x/y/.", "/x/y"},
        {"sub/", cwd + "/sub/"},
    };
    for (const auto& c : cases) {
        std::string full;
        EXPECT_EQ(ResolveFullPath(c.in, full), 0) << c.in;
        EXPECT_EQ(full, c.out) << c.in;
    }
    // 602 characters, with two names of 300 each. Linux file systems commonly allow 255 bytes per
    // name, so this passes only if the path is neither looked up nor cut short.
    const std::string longPath = "/" + std::string(300, 'a') + "/" + std::string(300, 'b');
    std::string full;
    EXPECT_EQ(ResolveFullPath(longPath, full), 0);
    EXPECT_EQ(full, longPath);
    EXPECT_EQ(ResolveFullPath("", full), EINVAL);
    // The length is passed because a plain literal would end at the zero byte and give just "a". A
    // path holding a zero byte is refused, as an empty one is.
    EXPECT_EQ(ResolveFullPath(std::string("a\0b", 3), full), EINVAL);
}

TEST_F(PickerTest, RelativeStartFolderIsResolvedPreselectedAndWrittenBack) {
    const std::string temp = MakeFolder("temp");
    cBrowseForFolder picker;
    picker.FileSystemOnly(true);
    EXPECT_EQ(picker.BrowseFlags(), 9u);
    picker.InitialDir("temp");
    Seen seen;
    SetFolderDialogDriver(Recorder(seen, [](FolderDialogControl& d) { EXPECT_TRUE(d.PressOk()); }));
    const std::string result = picker.BrowseForFolder();
    ASSERT_TRUE(seen.shown);
    // BrowseForFolder replaces the relative path in the property with the full one it resolved.
    EXPECT_EQ(picker.InitialDir(), temp);
    EXPECT_EQ(seen.shownFolder, temp);
    EXPECT_EQ(seen.selected, temp);
    EXPECT_EQ(seen.status, temp);  // the selection's path, though StatusText is off
    EXPECT_FALSE(seen.statusVisible);
    EXPECT_EQ(seen.windowTitle, kFolderDialogCaption);
    EXPECT_EQ(seen.title, "Choose Folder");
    EXPECT_EQ(result, temp);
    EXPECT_EQ(picker.DisplayName(), "temp");
    EXPECT_FALSE(picker.IsShowing());
    EXPECT_EQ(picker.DialogWindow(), 0);
    // The identifier, the dialog's handle and the showing flag are valid only while the dialog
    // runs; they are back at zero once it has closed.
    EXPECT_EQ(picker.InitialFolderId(), 0u);
    // The start folder's identifier went to the dialog at initialisation.
    const auto selections = Sent(kSetSelection);
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].wParam, 0);
    // A zero identifier would mean that the start folder had not been parsed.
    EXPECT_NE(selections[0].lParam, 0);
}

TEST_F(PickerTest, CancelGivesEmptyResultAndDisplayNameAfterAnEarlierPick) {
    const std::string a = MakeFolder("a");
    cBrowseForFolder picker;
    // The first pick fills DisplayName with "a", so the later checks show that cancelling clears
    // it and that it was not merely empty from the start.
    picker.InitialDir(a);
    SetFolderDialogDriver([](FolderDialogControl& d) { d.PressOk(); });
    EXPECT_EQ(picker.BrowseForFolder(), a);
    EXPECT_EQ(picker.DisplayName(), "a");
    SetFolderDialogDriver([](FolderDialogControl& d) { d.PressCancel(); });
    EXPECT_EQ(picker.BrowseForFolder(), "");
    EXPECT_EQ(picker.DisplayName(), "");
    EXPECT_FALSE(picker.IsShowing());
    EXPECT_EQ(picker.DialogWindow(), 0);
    EXPECT_EQ(picker.InitialFolderId(), 0u);
}

TEST_F(PickerTest, MissingStartFolderMeansNoPreselectionAndNoError) {
    cBrowseForFolder picker;
    // Neither folder exists. The dots are resolved in the text, so "gone/../missing" becomes the
    // work folder's "missing" without "gone" being looked for.
    picker.InitialDir("gone/../missing");
    Seen seen;
    SetFolderDialogDriver(Recorder(seen, [](FolderDialogControl& d) { d.PressOk(); }));
    const std::string result = picker.BrowseForFolder();
    EXPECT_EQ(picker.InitialDir(), (root_ / "missing").string());
    // No start folder means no selection message at all, not one with a zero identifier. The
    // dialog then opens at the home folder, and OK returns it.
    EXPECT_TRUE(Sent(kSetSelection).empty());
    const std::string home = std::getenv("HOME");
    EXPECT_EQ(seen.shownFolder, home);
    EXPECT_EQ(result, home);
}

TEST_F(PickerTest, RootKeepsNavigationInsideAndMissingRootMeansNone) {
    const std::string top = MakeFolder("top");
    const std::string inner = MakeFolder("top/inner");
    {
        cBrowseForFolder picker;
        // The written-back root keeps the slash it was given, while the dialog reports the same
        // folder without one.
        picker.RootDir("./top/");
        std::string afterEscape;
        Seen seen;
        SetFolderDialogDriver(Recorder(seen, [&](FolderDialogControl& d) {
            // The file system's root lies outside the picker's root, so the request must have no
            // effect. Events are processed before reading, so a delayed move would still be
            // noticed.
            d.Open("/");
            QApplication::processEvents();
            afterEscape = d.ShownFolder();
            d.Open(inner);
            d.PressOk();
        }));
        EXPECT_EQ(picker.BrowseForFolder(), inner);
        EXPECT_EQ(picker.RootDir(), top + "/");
        EXPECT_EQ(seen.shownFolder, top);
        EXPECT_EQ(afterEscape, top);
    }
    {
        cBrowseForFolder picker;
        // A root that does not exist is still resolved and written back, but it does not confine
        // the dialog, which opens at home without raising an error.
        picker.RootDir("nowhere");
        Seen seen;
        SetFolderDialogDriver(Recorder(seen, [](FolderDialogControl& d) { d.PressCancel(); }));
        EXPECT_EQ(picker.BrowseForFolder(), "");
        EXPECT_EQ(picker.RootDir(), (root_ / "nowhere").string());
        EXPECT_EQ(seen.shownFolder, std::getenv("HOME"));
    }
}

TEST_F(PickerTest, SetStatusAndSetFolderOutsideTheDialogRaise26002) {
    cBrowseForFolder picker;
    // Runs one call and requires the error raised when the dialog is not on screen: its number,
    // text and source.
    const auto expectNotDisplayed = [&](const std::function<void()>& call) {
        try {
            call();
            // ADD_FAILURE records the failure without throwing, so the handler below sees only
            // errors from the call itself.
            ADD_FAILURE() << "no error";
        } catch (const PickerError& e) {
            EXPECT_EQ(e.number(), 26002);
            EXPECT_EQ(e.description(), "Operation invalid unless dialog is displayed.");
            EXPECT_EQ(e.source(), "test_picker.cBrowseForFolder");
        }
    };
    expectNotDisplayed([&] { picker.SetStatus("x"); });
    expectNotDisplayed([&] { picker.SetFolder("/tmp"); });
    SetFolderDialogDriver([](FolderDialogControl& d) { d.PressCancel(); });
    picker.BrowseForFolder();
    // Tried again after a finished dialog, because the picker must not go on using the handle of a
    // window that has closed.
    expectNotDisplayed([&] { picker.SetStatus("x"); });
    expectNotDisplayed([&] { picker.SetFolder("/tmp"); });
}

TEST_F(PickerTest, UnresolvablePathRaisesTheSystemErrorBeforeTheDialog) {
    const std::string top = MakeFolder("top");
    cBrowseForFolder picker;
    picker.RootDir(top);  // resolved and parsed first: its identifier must be freed too
    // The length 8 counts three letters, the zero byte and four more letters, so the byte reaches
    // the picker and the path cannot be resolved.
    picker.InitialDir(std::string("bad\0name", 8));
    bool shown = false;
    SetFolderDialogDriver([&](FolderDialogControl& d) {
        shown = true;
        d.PressCancel();
    });
    try {
        picker.BrowseForFolder();
        ADD_FAILURE() << "no error";
    } catch (const PickerError& e) {
        // The system's error number is added to a fixed base. EINVAL is 22 on Linux, which gives
        // -2147192482, or 0x8004715E when read as unsigned as in the next check.
        EXPECT_EQ(e.number(), -2147192504 + EINVAL);
        EXPECT_EQ(static_cast<std::uint32_t>(e.number()), 0x80047148u + EINVAL);
        EXPECT_EQ(e.description(), "Invalid argument");
        EXPECT_EQ(e.source(), "test_picker.cBrowseForFolder");
    }
    // The error comes before any window is made, so the driver must not have run and no state of a
    // shown dialog may remain.
    EXPECT_FALSE(shown);
    EXPECT_FALSE(picker.IsShowing());
    EXPECT_EQ(picker.InitialFolderId(), 0u);
}

TEST_F(PickerTest, RelativeFolderWithTheCurrentFolderGoneGivesItsSystemError) {
    const std::string doomed = MakeFolder("doomed");
    fs::current_path(doomed);
    // Linux allows removing the folder a process stands in. A relative path then has nothing to be
    // resolved against, and the system reports ENOENT.
    fs::remove(doomed);
    cBrowseForFolder picker;
    picker.InitialDir("temp");
    try {
        picker.BrowseForFolder();
        ADD_FAILURE() << "no error";
    } catch (const PickerError& e) {
        EXPECT_EQ(static_cast<std::uint32_t>(e.number()), 0x80047148u + ENOENT);
        EXPECT_EQ(e.description(), "No such file or directory");
    }
    // A path that failed to resolve is not written back, so the property still holds what the
    // caller set.
    EXPECT_EQ(picker.InitialDir(), "temp");
}

TEST_F(PickerTest, EventsCarryTheSelectionAndAListenerCanVetoOk) {
    const std::string start = MakeFolder("start");
    const std::string one = MakeFolder("start/one");
    const std::string two = MakeFolder("start/two");
    cBrowseForFolder picker;
    RecordingListener listener;
    listener.picker = &picker;
    picker.SetEventListener(&listener);
    picker.InitialDir(start);
    picker.StatusText(true);
    // SetStatus is valid from this event on, since the dialog already exists. The text does not
    // last, because the start folder's selection puts its path there next.
    listener.onInitialized = [&] { picker.SetStatus("hello"); };
    listener.onSelection = [&](const std::string& path, bool& allowOk) {
        if (path == one)
            allowOk = false;
    };
    // Both begin as the opposite of what is expected, so the checks fail if the driver never sets
    // them.
    bool okAtOne = true, okAtTwo = false;
    std::string statusAtOne;
    std::size_t enablesBeforeTwo = 0;
    Seen seen;
    SetFolderDialogDriver(Recorder(seen, [&](FolderDialogControl& d) {
        d.Click("one");
        okAtOne = d.OkEnabled();
        statusAtOne = d.StatusText();
        // Counted between the two clicks, to tell the message caused by the veto from one that the
        // second selection might cause.
        enablesBeforeTwo = Sent(kEnableOk).size();
        d.Click("two");
        okAtTwo = d.OkEnabled();
        d.PressOk();
    }));
    EXPECT_EQ(picker.BrowseForFolder(), two);
    EXPECT_TRUE(seen.statusVisible);
    EXPECT_NE(listener.dialogAtInit, 0);
    EXPECT_TRUE(listener.showingAtInit);
    EXPECT_EQ(seen.status, start);  // the selection's path replaced "hello"
    EXPECT_EQ(Sent(kSetStatusText).front().text, "hello");
    // The start folder's own selection is reported too, after Initialized and before the driver's
    // first click.
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"Initialized", "SelectionChanged " + start,
                                        "SelectionChanged " + one, "SelectionChanged " + two}));
    EXPECT_FALSE(okAtOne);
    EXPECT_EQ(statusAtOne, one);
    // One disable for the vetoed selection, and the picker sent no enable afterwards.
    const auto enables = Sent(kEnableOk);
    ASSERT_EQ(enables.size(), 1u);
    EXPECT_EQ(enables[0].lParam, 0);
    EXPECT_EQ(enablesBeforeTwo, 1u);
    EXPECT_TRUE(okAtTwo);  // the dialog's own rule for the new selection
    EXPECT_EQ(picker.DisplayName(), "two");
}

TEST_F(PickerTest, TypedInvalidNameIsReportedAndClosesUnlessKeptOpen) {
    const std::string start = MakeFolder("start");
    const std::string real = MakeFolder("start/real");
    // The same wrong name is typed twice, once with a listener that lets the dialog close and once
    // with one that keeps it open.
    for (const bool keepOpen : {false, true}) {
        cBrowseForFolder picker;
        RecordingListener listener;
        listener.picker = &picker;
        picker.SetEventListener(&listener);
        picker.InitialDir(start);
        picker.EditBox(true);
        picker.ValidateEditBox(true);
        listener.onValidation = [&](const std::string&, bool& keep) { keep = keepOpen; };
        bool openAfter = true, okAfter = true, okAfterRetype = false;
        std::string statusAfter;
        Seen seen;
        SetFolderDialogDriver(Recorder(seen, [&](FolderDialogControl& d) {
            d.TypeName("no such");
            // The press counts as accepted although the name is invalid: OK was enabled, and the
            // name is checked only once it is pressed.
            EXPECT_TRUE(d.PressOk());
            openAfter = d.IsOpen();
            statusAfter = d.StatusText();
            okAfter = d.OkEnabled();
            // Retyping makes sense only while the dialog is still open; in the other round it has
            // already closed without a choice.
            if (openAfter) {
                d.TypeName("real");
                okAfterRetype = d.OkEnabled();
                d.PressOk();
            }
        }));
        const std::string result = picker.BrowseForFolder();
        EXPECT_TRUE(seen.editVisible);
        // When the dialog closes, the failure is the last event. When it stays open, more events
        // may follow, so the next check only looks for it anywhere in the log.
        if (!keepOpen) {
            EXPECT_EQ(listener.events.back(), "ValidationFailed Path invalid: no such");
        }
        EXPECT_NE(std::find(listener.events.begin(), listener.events.end(),
                            "ValidationFailed Path invalid: no such"),
                  listener.events.end());
        EXPECT_EQ(statusAfter, "Path invalid: no such");
        EXPECT_EQ(openAfter, keepOpen);
        if (keepOpen) {
            // OK is disabled after the failure and enabled again by typing another name, so the
            // same wrong name cannot simply be confirmed twice.
            EXPECT_FALSE(okAfter);
            EXPECT_TRUE(okAfterRetype);
            EXPECT_EQ(result, real);
        } else {
            EXPECT_EQ(result, "");
            EXPECT_EQ(picker.DisplayName(), "");
        }
        // The log belongs to the fixture and not to the picker, so it is emptied before the next
        // round.
        sent_.clear();
    }
}

TEST_F(PickerTest, TypedNamesWithoutValidation) {
    const std::string start = MakeFolder("start");
    const std::string sub = MakeFolder("start/sub");
    cBrowseForFolder picker;
    picker.InitialDir(start);
    // Validation stays off here, so a wrong name is not reported and does not hold up the dialog.
    picker.EditBox(true);
    SetFolderDialogDriver([](FolderDialogControl& d) {
        d.TypeName("sub");
        d.PressOk();
    });
    EXPECT_EQ(picker.BrowseForFolder(), sub);
    EXPECT_EQ(picker.DisplayName(), "sub");
    // A name that is no folder is ignored: the selection is taken.
    SetFolderDialogDriver([](FolderDialogControl& d) {
        d.TypeName("nothing here");
        d.PressOk();
    });
    // The picker is reused with its start folder unchanged, so the selection taken is `start` and
    // not the earlier result `sub`.
    EXPECT_EQ(picker.BrowseForFolder(), start);
}

TEST_F(PickerTest, FileSystemOnlyRefusesTheComputerPlace) {
    for (const bool fsOnly : {true, false}) {
        cBrowseForFolder picker;
        picker.FileSystemOnly(fsOnly);
        bool okThere = !fsOnly;
        std::string selectedThere = "x";
        SetFolderDialogDriver([&](FolderDialogControl& d) {
            d.OpenComputer();
            okThere = d.OkEnabled();
            selectedThere = d.SelectedPath();
            // PressOk returns false when OK is disabled, as it is with FileSystemOnly. The dialog
            // is still open then, and cancelling closes it.
            if (!d.PressOk())
                d.PressCancel();
        });
        EXPECT_EQ(picker.BrowseForFolder(), "");
        EXPECT_EQ(okThere, !fsOnly);
        EXPECT_EQ(selectedThere, "");
        // The result is empty in both rounds, because the computer place has no path. Only the
        // display name tells an accepted place from a cancelled dialog.
        EXPECT_EQ(picker.DisplayName(), fsOnly ? "" : kComputerDisplayName);
    }
}

TEST_F(PickerTest, SetFolderFromAListenerSelectsAndFocuses) {
    const std::string target = MakeFolder("target");
    cBrowseForFolder picker;
    RecordingListener listener;
    listener.picker = &picker;
    picker.SetEventListener(&listener);
    listener.onInitialized = [&] {
        // SetFolder takes relative names too and resolves them against the current folder, here
        // the work folder.
        picker.SetFolder("target");
        picker.SetFolder("missing");  // parses to nothing: a zero identifier is sent
    };
    SetFolderDialogDriver([](FolderDialogControl& d) { d.PressOk(); });
    // The zero identifier sent second does not undo the first selection, so OK still returns
    // `target`.
    EXPECT_EQ(picker.BrowseForFolder(), target);
    const auto selections = Sent(kSetSelection);
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_NE(selections[0].lParam, 0);
    EXPECT_EQ(selections[1].lParam, 0);
}

TEST_F(PickerTest, ErrorEscapingAListenerIsThrownAfterTheDialogCloses) {
    cBrowseForFolder picker;
    RecordingListener listener;
    listener.picker = &picker;
    picker.SetEventListener(&listener);
    // A string of one zero byte cannot be resolved, so SetFolder throws while the dialog is still
    // starting up.
    listener.onInitialized = [&] { picker.SetFolder(std::string("\0", 1)); };
    bool driven = false;
    SetFolderDialogDriver([&](FolderDialogControl& d) {
        driven = true;
        d.PressCancel();
    });
    try {
        picker.BrowseForFolder();
        ADD_FAILURE() << "no error";
    } catch (const PickerError& e) {
        EXPECT_EQ(static_cast<std::uint32_t>(e.number()), 0x80047148u + EINVAL);
    }
    // The driver still ran, so the listener's error did not end the dialog. It is held back and
    // thrown by BrowseForFolder after the dialog has closed.
    EXPECT_TRUE(driven);
    EXPECT_FALSE(picker.IsShowing());
    EXPECT_TRUE(Sent(kSetSelection).empty());  // nothing was sent for the failed call
}

TEST_F(PickerTest, OptionsShapeTheDialogAndOwnerIsItsParent) {
    QWidget owner;
    // The three options are switched together, and each must show in its own part of the dialog.
    // UseNewUI accounts for two: the new folder button and the resizable window.
    for (const bool all : {false, true}) {
        cBrowseForFolder picker;
        picker.hwndOwner(HandleOf(&owner));
        picker.Title("Pick one");
        picker.EditBox(all);
        picker.StatusText(all);
        picker.UseNewUI(all);
        Seen seen;
        SetFolderDialogDriver(Recorder(seen, [](FolderDialogControl& d) { d.PressCancel(); }));
        picker.BrowseForFolder();
        // The handle given as the owner must lead back to the same widget, whichever options are
        // set.
        EXPECT_EQ(seen.parent, &owner);
        EXPECT_EQ(seen.title, "Pick one");
        EXPECT_EQ(seen.editVisible, all);
        EXPECT_EQ(seen.statusVisible, all);
        EXPECT_EQ(seen.newFolder, all);
        EXPECT_EQ(seen.resizable, all);
    }
}

TEST_F(PickerTest, PathsLongerThanTheOldBuffersAreKeptWhole) {
    // Four names of 90 letters joined by three slashes make 363 characters, before the work
    // folder's own path is added. Each name stays short enough to be created on disk.
    std::string relative;
    for (int i = 0; i < 4; ++i)
        relative += (i ? "/" : "") + std::string(90, static_cast<char>('a' + i));
    const std::string deep = MakeFolder(relative);
    ASSERT_GT(deep.size(), 360u);
    cBrowseForFolder picker;
    picker.InitialDir(relative);
    Seen seen;
    SetFolderDialogDriver(Recorder(seen, [](FolderDialogControl& d) { d.PressOk(); }));
    EXPECT_EQ(picker.BrowseForFolder(), deep);
    EXPECT_EQ(picker.InitialDir(), deep);
    EXPECT_EQ(seen.selected, deep);
    // The display name is the last part of the path, here the fourth name, made of the letter d.
    EXPECT_EQ(picker.DisplayName(), std::string(90, 'd'));
}

TEST_F(PickerTest, SpecialFolderLocationWithoutTheDialog) {
    cBrowseForFolder picker;
    // No driver is installed, because the lookup opens no dialog. The fixture still checks
    // afterwards that no item identifiers were left allocated.
    EXPECT_EQ(picker.SpecialFolderLocation(kSpecialProfile), std::getenv("HOME"));
    EXPECT_EQ(picker.SpecialFolderLocation(kSpecialLocalAppData), std::getenv("XDG_DATA_HOME"));
    EXPECT_EQ(picker.SpecialFolderLocation(kSpecialDrives), "");  // virtual
    EXPECT_EQ(picker.SpecialFolderLocation(kSpecialBitBucket), "");
    // An unknown number gives an empty path, just as a place without a folder does, and raises no
    // error.
    EXPECT_EQ(picker.SpecialFolderLocation(9999), "");
}

}  // namespace
