// The folder dialog's rules without any widget: places, the OK rule, typed names and the
// messages exchanged with the client's callback.
#include "ui/FolderDialogRules.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tevrano::ui {
namespace {

namespace fs = std::filesystem;

// An arbitrary handle. The callback checks that the rules pass it back unchanged.
constexpr WindowHandle kDialog = 77;
constexpr std::uint32_t kFsOnly = kBrowseReturnOnlyFsDirs | kBrowseReturnFsAncestors;

// The client's side of the protocol: records every callback and answers as told.
struct Client {
    std::vector<std::string> calls;
    // Set by the fixture's Make. Send dereferences it, so no message can be sent before the rules
    // exist.
    FolderDialogRules* rules = nullptr;
    std::function<void()> onInitialized;
    std::function<void(const std::string&)> onSelection;
    // Its answer decides what happens to a refused name: non-zero keeps the dialog open, zero lets
    // it close without a result. With no handler set the answer is zero.
    std::function<std::int32_t(const std::string&)> onInvalid;

    // Static because the protocol takes a plain function pointer; the client itself travels in
    // userData.
    static std::int32_t Callback(WindowHandle dialog, std::uint32_t message, std::intptr_t value,
                                 std::intptr_t userData) {
        auto& client = *reinterpret_cast<Client*>(userData);
        EXPECT_EQ(dialog, kDialog);
        switch (message) {
            case kBrowseInitialized:
                client.calls.push_back("initialized");
                if (client.onInitialized)
                    client.onInitialized();
                return 0;
            case kBrowseSelChanged: {
                std::string path;
                const ItemId id = static_cast<ItemId>(value);
                // A place without a path, such as the Computer place, is logged by its display
                // name with "virtual " in front, so that tests can compare plain strings.
                const std::string what =
                    GetPathFromItem(id, path) ? path : "virtual " + DisplayNameOfItem(id);
                // Logged before the handler runs, so that reports caused by messages the handler
                // sends come after this one.
                client.calls.push_back("selection " + what);
                if (client.onSelection)
                    client.onSelection(what);
                return 0;
            }
            case kBrowseValidateFailed: {
                // For this message the value is a pointer to the typed text, not an item
                // identifier.
                const std::string typed = reinterpret_cast<const char*>(value);
                client.calls.push_back("invalid " + typed);
                return client.onInvalid ? client.onInvalid(typed) : 0;
            }
            default:
                ADD_FAILURE() << "unknown callback message " << message;
                return 0;
        }
    }

    void Send(std::uint32_t message, std::intptr_t wParam, std::intptr_t lParam) {
        rules->Receive(message, wParam, lParam);
    }
    void SendText(std::uint32_t message, const std::string& text) {
        // For a selection, wParam tells how to read lParam: 1 means a path text, 0 an item
        // identifier. The text pointer holds only for the length of the call.
        Send(message, message == kSetSelection ? 1 : 0,
             reinterpret_cast<std::intptr_t>(text.c_str()));
    }
};

// Gives each test a small folder tree, a recording client and at most one set of rules at a time.
// A test makes the rules with Make or Started, acts on them, then reads their state, the client's
// log or Result.
class FolderDialogRulesTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string base = (fs::temp_directory_path() / "tevrano-rules-XXXXXX").string();
        ASSERT_NE(::mkdtemp(base.data()), nullptr);
        top_ = base;
        // Parents stand before their children, since create_directory makes one level at a time.
        for (const char* folder : {"home", "home/docs", "home/docs/deep", "home/music", "other"})
            fs::create_directory(top_ / folder);
        std::ofstream(top_ / "home/notes.txt") << "not a folder";
        // The count before the test, so that TearDown can tell identifiers leaked by this test
        // from those that were alive already.
        baseline_ = LiveItemCount();
    }
    void TearDown() override {
        // The rules go first because they may still own a chosen item that nobody took; counting
        // before that would report it as a leak.
        rules_.reset();
        EXPECT_EQ(LiveItemCount(), baseline_) << "item identifiers left allocated";
        fs::remove_all(top_);
    }

    std::string P(const std::string& relative) const { return (top_ / relative).string(); }

    // Makes the rules for these flags (and a root, when given), not yet started.
    FolderDialogRules& Make(std::uint32_t flags, const std::string& root = {},
                            const std::string& home = {}) {
        BrowseInfo info;
        info.flags = flags;
        info.callback = &Client::Callback;
        info.userData = reinterpret_cast<std::intptr_t>(&client_);
        // Zero stands for no root.
        ItemId rootId = 0;
        if (!root.empty()) {
            // Parsing also succeeds for a file, which lets a test pass a root that is not a
            // folder.
            EXPECT_EQ(ParseDisplayName(root, rootId), 0) << root;
        }
        info.root = rootId;
        // Replaces the rules of an earlier call, so a reference returned by that call is dead from
        // here on.
        rules_.emplace(info, kDialog, home.empty() ? P("home") : home);
        ShellAllocator().Free(rootId);  // the rules keep the root's path, not its identifier
        // Must be set before Start, because the client may answer the initialised message by
        // sending messages of its own.
        client_.rules = &*rules_;
        return *rules_;
    }
    FolderDialogRules& Started(std::uint32_t flags, const std::string& root = {}) {
        FolderDialogRules& rules = Make(flags, root);
        rules.Start();
        return rules;
    }
    // The chosen item's path ("virtual <name>" for a place without one, "" for none).
    std::string Result() {
        // Taking the result hands over its ownership, so it is freed below, after the path or name
        // has been read from it. Zero means that nothing was chosen.
        const ItemId id = rules_->TakeResult();
        std::string path;
        std::string what = id == 0                     ? std::string()
                           : GetPathFromItem(id, path) ? path
                                                       : "virtual " + DisplayNameOfItem(id);
        ShellAllocator().Free(id);
        return what;
    }

    fs::path top_;
    std::size_t baseline_ = 0;
    Client client_;
    // Declared after the client so that it is destroyed first, while the client its callback
    // points to is still alive.
    std::optional<FolderDialogRules> rules_;
};

TEST_F(FolderDialogRulesTest, InitialisedFirstThenTheStartFolderOnce) {
    // A selection sent during the initialised message moves it silently; the first report
    // comes after it, and the status line holds what the client put there.
    client_.onInitialized = [&] {
        client_.SendText(kSetSelection, P("other"));
        client_.SendText(kSetStatusText, "hello");
    };
    FolderDialogRules& rules = Make(0);
    EXPECT_EQ(rules.SelectedPath(), P("home"));
    EXPECT_TRUE(client_.calls.empty()) << "nothing is reported before Start";
    rules.Start();
    // The home folder was selected before Start but is missing from the log: the client moved the
    // selection before the first report was due.
    EXPECT_EQ(client_.calls, (std::vector<std::string>{"initialized", "selection " + P("other")}));
    EXPECT_EQ(rules.ShownFolder(), P("other"));
    EXPECT_EQ(rules.StatusText(), "hello");
    EXPECT_TRUE(rules.OkEnabled());
}

TEST_F(FolderDialogRulesTest, StartFolderIsTheRootOrHome) {
    // A usable root wins over home. Without one the dialog starts at home, with any trailing slash
    // dropped, and at "/" when home does not exist.
    const struct {
        std::string root, home, start;
    } cases[] = {
        {"", P("home"), P("home")},
        {"", P("home") + "/", P("home")},
        {"", P("missing"), "/"},
        {P("other"), P("home"), P("other")},
        {P("home/notes.txt"), P("home"), P("home")},  // a root that is no folder: none
        {"/", P("home"), "/"},
    };
    for (const auto& c : cases) {
        // Start is not called, since the start folder is already settled when the rules are made.
        FolderDialogRules& rules = Make(0, c.root, c.home);
        EXPECT_EQ(rules.ShownFolder(), c.start) << c.root << " " << c.home;
        EXPECT_EQ(rules.SelectedPath(), c.start) << c.root << " " << c.home;
    }
}

TEST_F(FolderDialogRulesTest, PlacesAfterEachAction) {
    struct Case {
        const char* what;
        std::function<void(FolderDialogRules&)> act;
        std::string shown, selected;
        bool computer;
    };
    const std::string home = P("home");
    // Opening a folder both shows and selects it, while selecting one shows its parent with the
    // folder picked in it. Selecting home/docs/deep therefore shows home/docs. The top has no
    // parent, so selecting it shows the Computer place, written as an empty path, with "/" picked
    // there. A target that is no folder changes nothing.
    const Case cases[] = {
        {"open a folder", [&](auto& r) { r.Open(P("home/docs")); }, P("home/docs"), P("home/docs"),
         false},
        {"open a file", [&](auto& r) { r.Open(P("home/notes.txt")); }, home, home, false},
        {"open nothing", [&](auto& r) { r.Open(P("home/gone")); }, home, home, false},
        {"open a folder with a trailing slash", [&](auto& r) { r.Open(P("other") + "//"); },
         P("other"), P("other"), false},
        {"select a name", [&](auto& r) { r.Select("music"); }, home, P("home/music"), false},
        {"select a path elsewhere", [&](auto& r) { r.Select(P("home/docs/deep")); }, P("home/docs"),
         P("home/docs/deep"), false},
        {"select a name with ..", [&](auto& r) { r.Select("docs/../music"); }, home,
         P("home/music"), false},
        {"select a file", [&](auto& r) { r.Select("notes.txt"); }, home, home, false},
        {"select the top", [&](auto& r) { r.Select("/"); }, "", "/", false},
        {"the Computer place", [&](auto& r) { r.OpenComputer(); }, "", "", true},
        {"a name in the Computer place",
         [&](auto& r) {
             r.OpenComputer();
             // Names in the Computer place count from the top of the file system, so the leading
             // slash is taken off: "tmp/x" there selects "/tmp/x".
             r.Select(top_.relative_path().string());
         },
         top_.parent_path().string(), top_.string(), false},
        {"a file in the Computer place",
         [&](auto& r) {
             r.OpenComputer();
             r.Select(P("home/notes.txt").substr(1) + "x");
         },
         "", "", true},
    };
    for (const auto& c : cases) {
        // Fresh rules for each case, so that no case starts from where the last one ended.
        FolderDialogRules& rules = Started(0);
        c.act(rules);
        EXPECT_EQ(rules.ShownFolder(), c.shown) << c.what;
        EXPECT_EQ(rules.SelectedPath(), c.selected) << c.what;
        EXPECT_EQ(rules.ComputerSelected(), c.computer) << c.what;
    }
}

TEST_F(FolderDialogRulesTest, NothingOutsideTheRoot) {
    const std::string root = P("home");
    // A step that would leave the root is ignored and leaves both the shown and the selected
    // folder as they were.
    const struct {
        const char* what;
        std::function<void(FolderDialogRules&)> act;
        std::string shown, selected;
    } cases[] = {
        {"open the top", [](auto& r) { r.Open("/"); }, root, root},
        {"open a sibling", [&](auto& r) { r.Open(P("other")); }, root, root},
        {"select upwards", [](auto& r) { r.Select(".."); }, root, root},
        {"the Computer place", [](auto& r) { r.OpenComputer(); }, root, root},
        {"a folder inside", [&](auto& r) { r.Select("docs/deep"); }, P("home/docs"),
         P("home/docs/deep")},
        {"the root itself, picked",
         [&](auto& r) {
             // Goes down first, so that picking the root is a real move. The root is then shown
             // itself, not its parent as with other selected folders, because the parent lies
             // outside.
             r.Open(P("home/docs"));
             r.Select(root);
         },
         root, root},
    };
    for (const auto& c : cases) {
        FolderDialogRules& rules = Started(0, root);
        c.act(rules);
        EXPECT_EQ(rules.ShownFolder(), c.shown) << c.what;
        EXPECT_EQ(rules.SelectedPath(), c.selected) << c.what;
        EXPECT_FALSE(rules.ComputerSelected()) << c.what;
    }
}

TEST_F(FolderDialogRulesTest, OkRuleAtEverySelectionAndTheClientsVeto) {
    for (const bool fsOnly : {false, true}) {
        FolderDialogRules& rules = Started(fsOnly ? kFsOnly : 0);
        rules.OpenComputer();
        // The Computer place has no file-system path, so OK is off there when the client accepts
        // only file-system folders.
        EXPECT_EQ(rules.OkEnabled(), !fsOnly) << "the Computer place, fsOnly " << fsOnly;
        // Picking a real folder must work the rule out again, or OK would stay off after the
        // Computer place.
        rules.Select("/");
        EXPECT_TRUE(rules.OkEnabled()) << "a folder, fsOnly " << fsOnly;
    }
    // The client disables OK for one folder; picking that folder again is no new selection,
    // so the veto stays, and the next folder gets the dialog's own rule.
    client_.calls.clear();
    // This runs inside the selection report, so the dialog has to apply its own rule before
    // reporting; done afterwards, it would overwrite the veto.
    client_.onSelection = [&](const std::string& path) {
        if (path == P("home/docs"))
            client_.Send(kEnableOk, 0, 0);
    };
    FolderDialogRules& rules = Started(0);
    rules.Select("docs");
    EXPECT_FALSE(rules.OkEnabled());
    // The trailing slash makes the text differ but not the folder, so paths must be compared after
    // being cleaned up. The log below holds home/docs once.
    rules.Select(P("home/docs") + "/");
    EXPECT_FALSE(rules.OkEnabled());
    rules.PressOk();
    EXPECT_FALSE(rules.Finished()) << "a disabled OK does nothing";
    rules.Select("music");
    EXPECT_TRUE(rules.OkEnabled());
    EXPECT_EQ(client_.calls, (std::vector<std::string>{"initialized", "selection " + P("home"),
                                                       "selection " + P("home/docs"),
                                                       "selection " + P("home/music")}));
    rules.PressOk();
    EXPECT_EQ(Result(), P("home/music"));
}

TEST_F(FolderDialogRulesTest, TypedNamesAtOk) {
    const std::uint32_t edit = kBrowseEditBox;
    const std::uint32_t validate = kBrowseEditBox | kBrowseValidate;
    // A typed folder wins over the selection. Text that names no folder within the root falls back
    // to the selection, unless validation is asked for: then it is reported and, as this client
    // answers zero, the dialog closes with an empty result. Blank text counts as nothing typed, so
    // it is not reported even with validation.
    const struct {
        const char* what;
        std::uint32_t flags;
        std::string root, typed, result;
        bool refused;  // reported as invalid
    } cases[] = {
        {"a name", edit, "", "docs", P("home/docs"), false},
        {"a path", edit, "", P("other"), P("other"), false},
        {"a name with .. and a slash", validate, "", "docs/../music/", P("home/music"), false},
        {"blank: the selection", validate, "", "  ", P("home"), false},
        {"no folder, unchecked: the selection", edit, "", "nothing", P("home"), false},
        {"a file, unchecked: the selection", edit, "", "notes.txt", P("home"), false},
        {"no folder, checked", validate, "", "nothing", "", true},
        {"a file, checked", validate, "", "notes.txt", "", true},
        {"outside the root, checked", validate, P("home"), P("other"), "", true},
        {"outside the root, unchecked", edit, P("home"), "..", P("home"), false},
        {"without an edit box the text is not read", 0, "", "docs", P("home"), false},
    };
    for (const auto& c : cases) {
        // The check on the last call below must see only this case's calls.
        client_.calls.clear();
        FolderDialogRules& rules = Started(c.flags, c.root);
        rules.Type(c.typed);
        rules.PressOk();
        EXPECT_TRUE(rules.Finished()) << c.what;
        EXPECT_EQ(Result(), c.result) << c.what;
        // Works in both directions: a refused name must be the last call, word for word as typed,
        // and an accepted one must not be. The log is not empty, since starting reports at least
        // two calls.
        EXPECT_EQ(client_.calls.back() == "invalid " + c.typed, c.refused) << c.what;
    }
}

TEST_F(FolderDialogRulesTest, ARefusedNameKeptOpenDisablesOkUntilTyping) {
    // The client's usual answer: disable OK and show why, then keep the dialog open.
    client_.onInvalid = [&](const std::string& typed) {
        client_.Send(kEnableOk, 0, 0);
        client_.SendText(kSetStatusText, "Path invalid: " + typed);
        // Non-zero keeps the dialog open, so the user can correct the name.
        return 1;
    };
    FolderDialogRules& rules = Started(kBrowseEditBox | kBrowseValidate | kFsOnly);
    rules.Type("nothing");
    rules.PressOk();
    EXPECT_FALSE(rules.Finished());
    EXPECT_FALSE(rules.OkEnabled());
    EXPECT_EQ(rules.StatusText(), "Path invalid: nothing");
    // New text makes the refusal out of date, so typing turns OK back on without a message from
    // the client.
    rules.Type("music");
    EXPECT_TRUE(rules.OkEnabled());
    rules.PressOk();
    EXPECT_EQ(Result(), P("home/music"));

    // In the Computer place with file-system folders only, emptying the box leaves OK off.
    FolderDialogRules& again = Started(kBrowseEditBox | kFsOnly);
    again.OpenComputer();
    // Typed text might name a folder, so OK comes on whatever is selected; whether it does is
    // settled when OK is pressed.
    again.Type("x");
    EXPECT_TRUE(again.OkEnabled());
    // A blank box puts the choice back on the selection, which is still the Computer place and has
    // no path to return.
    again.Type(" ");
    EXPECT_FALSE(again.OkEnabled());
}

TEST_F(FolderDialogRulesTest, MessagesFromTheClient) {
    FolderDialogRules& rules = Started(0);
    client_.SendText(kSetStatusText, "status");
    EXPECT_EQ(rules.StatusText(), "status");
    // A null text clears the status line.
    client_.Send(kSetStatusText, 0, 0);
    EXPECT_EQ(rules.StatusText(), "");
    client_.Send(kEnableOk, 0, 0);
    EXPECT_FALSE(rules.OkEnabled());
    // The switch is in lParam: zero disables OK, non-zero enables it.
    client_.Send(kEnableOk, 0, 1);
    EXPECT_TRUE(rules.OkEnabled());

    // The current folder belongs to the whole process, so it is put back right after the message.
    const fs::path before = fs::current_path();
    fs::current_path(P("home"));
    client_.SendText(kSetSelection, "docs/deep");  // a path text, resolved where we stand
    fs::current_path(before);
    EXPECT_EQ(rules.SelectedPath(), P("home/docs/deep"));
    // A selection sent by the client shows the chosen folder itself, unlike Select, which shows
    // its parent.
    EXPECT_EQ(rules.ShownFolder(), P("home/docs/deep"));

    const ItemId computer = AllocateVirtualItem(kComputerDisplayName);
    client_.Send(kSetSelection, 0, static_cast<std::intptr_t>(computer));
    // Freed as soon as the message returns, so the rules must take what they need from the
    // identifier during the call.
    ShellAllocator().Free(computer);
    EXPECT_TRUE(rules.ComputerSelected());
    ItemId music = 0;
    ASSERT_EQ(ParseDisplayName(P("home/music"), music), 0);
    client_.Send(kSetSelection, 0, static_cast<std::intptr_t>(music));
    ShellAllocator().Free(music);
    EXPECT_EQ(rules.SelectedPath(), P("home/music"));
    client_.Send(kSetSelection, 0, 0);  // a zero identifier: nothing moves
    // The text form with a null pointer must be ignored just as the zero identifier is.
    client_.Send(kSetSelection, 1, 0);
    EXPECT_EQ(rules.SelectedPath(), P("home/music"));
    EXPECT_EQ(rules.Receive(0x999, 1, 2), 0);
    // Neither the empty selections nor the unknown message may cause a report, so the last one is
    // still the move to home/music.
    EXPECT_EQ(client_.calls.back(), "selection " + P("home/music"));
}

TEST_F(FolderDialogRulesTest, OkTakesTheSelectionAndCancelTakesNothing) {
    FolderDialogRules& rules = Started(0);
    rules.OpenComputer();
    rules.PressOk();
    // Without the file-system flags a place that has no path is a valid choice.
    EXPECT_EQ(Result(), "virtual Computer");

    int changes = 0;
    FolderDialogRules& cancelled = Started(0);
    cancelled.OnChange([&] { ++changes; });
    cancelled.Cancel();
    EXPECT_TRUE(cancelled.Finished());
    // Closing tells the listener exactly once.
    EXPECT_EQ(changes, 1);
    const std::size_t calls = client_.calls.size();
    // From here each action would change the selection, the text or the result if the dialog were
    // still open. All of them must be ignored, so the selection stays at home and OK cannot bring
    // back a result after the cancel.
    cancelled.Open(P("other"));
    cancelled.Select("docs");
    cancelled.Type("docs");
    cancelled.PressOk();
    EXPECT_EQ(client_.calls.size(), calls) << "a finished dialog reports nothing more";
    EXPECT_EQ(cancelled.SelectedPath(), P("home"));
    EXPECT_EQ(Result(), "");

    // A chosen item that nobody takes is released with the rules (checked in TearDown).
    FolderDialogRules& untaken = Started(0);
    untaken.PressOk();
    EXPECT_TRUE(untaken.Finished());
}

TEST_F(FolderDialogRulesTest, NewFolders) {
    // The plain name is tried first, then numbers from 2 upwards, and the first free one is taken.
    // With the plain name, (2) and (4) present, the gap at (3) is filled.
    const struct {
        std::vector<std::string> present;
        std::string name;
    } cases[] = {
        {{}, "New Folder"},
        {{"New Folder"}, "New Folder (2)"},
        {{"New Folder", "New Folder (2)", "New Folder (4)"}, "New Folder (3)"},
    };
    for (const auto& c : cases) {
        const fs::path folder = top_ / "new";
        // Clears what the case before left, since its names would count as taken.
        fs::remove_all(folder);
        fs::create_directory(folder);
        for (const auto& name : c.present)
            std::ofstream(folder / name) << "taken, though a file";
        // Needs no dialog, only the folder's path. Files block a name just as folders do.
        EXPECT_EQ(FolderDialogRules::NewFolderName(folder.string()), c.name);
    }
    FolderDialogRules& plain = Started(0);
    // Making folders is offered only with the new dialog style.
    EXPECT_FALSE(plain.CanMakeFolder());
    FolderDialogRules& rules = Started(kBrowseNewDialogStyle);
    EXPECT_TRUE(rules.CanMakeFolder());
    rules.OpenComputer();
    // The Computer place is no directory, so there is nowhere to put a new folder even with that
    // style.
    EXPECT_FALSE(rules.CanMakeFolder());
}

}  // namespace
}  // namespace tevrano::ui
