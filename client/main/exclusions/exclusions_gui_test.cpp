// The Manage Exclusions dialog of Gorsewatch5.exe (/showexclusions) under
// Wine with the real engine: exclusions made through the real excluder, the
// trees and buttons it shows, removal of exactly the ticked exclusions, Add
// File/Folder with its log line, the excluder's errors and the report. The
// test build answers the folder browser and the Save As dialog from files.
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "client/main/shared/main_test_support.h"
#include "client/main/shared/test_hook_names.h"
#include "olvex/com/com_ptr.h"
#include "olvex/olvex.h"

namespace olvex::testing {
namespace {

// These constants repeat the dialog's window title and the resource ids from
// exclusions_dialog_ids.h, because the test drives the running program's windows.
constexpr wchar_t kExclusionsTitle[] = L"Kelvan Gorsewatch -- Manage Exclusions";
constexpr int kPestTree = 1079;
constexpr int kSelectPests = 1080;
constexpr int kRemovePests = 1076;
constexpr int kPathTree = 1083;
constexpr int kSelectPaths = 1084;
constexpr int kAddPath = 1085;
constexpr int kRemovePaths = 1086;
constexpr int kSaveReport = 1074;
constexpr int kHelp = 1088;

// The engine DLL of the build, used in this process the way another client
// program uses its excluder.
class Excluder {
  public:
    // Opens the engine's excluder on the given data folder in this process; ready() is false when
    // the object cannot be made or Initialize answers false.
    explicit Excluder(const fs::path& data_folder) {
        CoInitialize(nullptr);
        excluder_ = Make<IExcluder>(CLSID_Excluder);
        if (!excluder_)
            return;
        BSTR folder = SysAllocString(data_folder.wstring().c_str());
        VARIANT_BOOL ok = VARIANT_FALSE;
        excluder_->Initialize(folder, &ok);
        SysFreeString(folder);
        ready_ = ok != VARIANT_FALSE;
    }
    // The excluder is released before CoUninitialize; engine_, declared before excluder_, is
    // destroyed after it.
    ~Excluder() {
        excluder_.Reset();
        CoUninitialize();
    }

    bool ready() const { return ready_; }

    // Stores the text exactly as given through SetString, so a fixture can write any combination
    // of attributes; each char is widened on its own.
    bool Add(const std::string& text) {
        auto item = Make<IExcludedItem>(CLSID_ExcludedItem);
        if (!item || !ready_)
            return false;
        BSTR stored = SysAllocString(std::wstring(text.begin(), text.end()).c_str());
        item->SetString(stored);
        SysFreeString(stored);
        VARIANT_BOOL ok = VARIANT_FALSE;
        excluder_->AddExclusion(item.Get(), &ok);
        return ok != VARIANT_FALSE;
    }

    // The stored texts, in the excluder's order.
    std::vector<std::string> List() {
        std::vector<std::string> texts;
        com::ComPtr<IExcludedItem> item;
        HRESULT result = excluder_->GetFirstExclusion(item.Put());
        while (SUCCEEDED(result) && item) {
            BSTR text = nullptr;
            item->GetString(&text);
            // A null BSTR reads as an empty text.
            const std::wstring wide = text == nullptr ? L"" : text;
            SysFreeString(text);
            texts.emplace_back(wide.begin(), wide.end());
            result = excluder_->GetNextExclusion(item.Put());
        }
        return texts;
    }

  private:
    template <typename Interface>
    com::ComPtr<Interface> Make(REFCLSID clsid) {
        // Asks the loaded engine for its class factory and creates one instance; the pointer stays
        // empty when no factory is returned.
        com::ComPtr<Interface> object;
        IClassFactory* factory = nullptr;
        if (SUCCEEDED(engine_.GetClassObject(clsid, IID_IClassFactory,
                                             reinterpret_cast<void**>(&factory)))) {
            factory->CreateInstance(nullptr, __uuidof(Interface), object.PutVoid());
            factory->Release();
        }
        return object;
    }

    LoadedEngine engine_;
    com::ComPtr<IExcluder> excluder_;
    bool ready_ = false;
};

// Returns only the root items' texts, in the tree's order; children are ignored.
std::vector<std::wstring> TreeTexts(HWND tree) {
    std::vector<std::wstring> texts;
    for (const gui::TreeItem& item : gui::ReadTree(tree)) {
        if (item.depth == 0)
            texts.push_back(item.text);
    }
    return texts;
}

bool Enabled(HWND dialog, int id) {
    return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE;
}

// The report with its date line taken out.
std::string WithoutDate(std::string text) {
    // Removes everything between the marker and the next CR LF but keeps the marker itself, so the
    // date line becomes just the marker followed by CR LF; the file on disk has CR LF line ends.
    const std::string marker = "This report was generated on: ";
    const std::size_t at = text.find(marker);
    if (at != std::string::npos)
        text.erase(at + marker.size(), text.find("\r\n", at) - at - marker.size());
    return text;
}

// Reads an expected report file from the build's test data.
std::string Golden(const char* name) {
    return ReadText(BuildPath(OLVEX_MAIN_TESTDATA_DIR) / name);
}

// Reads the activity log's lines from the product's data folder.
std::vector<std::string> LogLines() {
    return gui::ReadLines((ProductDataFolder() / "QZv5Log.txt").wstring());
}

class ExclusionsTest : public ::testing::Test {
  protected:
    // These variables tell the test build which files answer the folder browser and the Save As
    // dialog, and where to record the files it opens; TearDown removes them so they do not reach
    // later tests.
    void SetUp() override {
        SetEnvironmentVariableW(kTestFolderChoiceVariable, folder_choice_.wstring().c_str());
        SetEnvironmentVariableW(kTestSaveChoiceVariable, save_choice_.wstring().c_str());
        SetEnvironmentVariableW(kTestShellLogVariable, shell_log_.wstring().c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableW(kTestFolderChoiceVariable, nullptr);
        SetEnvironmentVariableW(kTestSaveChoiceVariable, nullptr);
        SetEnvironmentVariableW(kTestShellLogVariable, nullptr);
    }

    // The exclusion file lives in the install's core folder, which both this process's Excluder
    // and the program use.
    fs::path DataFolder() const { return install_.folder() / "core"; }

    // Starts the program asking for the dialog; the dialog, screenshot taken.
    HWND OpenDialog(const std::string& screenshot) {
        // The /showexclusions switch opens the dialog at start-up; the test waits up to 60 s for
        // it among the program's shown windows.
        if (!program_.Start(install_, L"/showexclusions"))
            return nullptr;
        if (program_.WaitForMainWindow() == nullptr)
            return nullptr;
        const HWND dialog = FindShownWindow(kExclusionsTitle, program_.id(), 60000);
        if (dialog != nullptr && !screenshot.empty())
            ScreenshotWhenDrawn(dialog, screenshot);
        return dialog;
    }
    // Each choice is one line, written to the file the test build reads when the chooser or Save
    // As would open.
    void Choose(const std::string& line) const { WriteText(folder_choice_, line); }
    void SaveAs(const fs::path& path) const { WriteText(save_choice_, path.string()); }
    // Served: the dialog's thread has handled what was posted before.
    static void Served(HWND dialog) { gui::WaitUntilServed(dialog); }

    // scratch_ is declared before the three paths that use it, so it already exists when they are
    // built.
    TestInstall install_{{.test_build = true}};
    ScratchDir scratch_;
    fs::path folder_choice_ = scratch_.path() / "folder-choice.txt";
    fs::path save_choice_ = scratch_.path() / "save-choice.txt";
    fs::path shell_log_ = scratch_.path() / "opened.txt";
    Gorsewatch5Process program_;
};

// Ten fixture texts: a numeric id, an id "NONE", two path spellings, two entries without PestId or
// PestName, two identical twins, and one name used by both a pest and a path.
TEST_F(ExclusionsTest, TreesFollowPestIdAndRemoveTakesExactlyTheTickedExclusions) {
    const std::vector<std::string> fixture = {
        "PestId \"12\" PestName \"Alpha Pest\"",
        "PestId \"NONE\" PestName \"Capital None\"",
        "PestId \"None\" PestName \"c:\\fixture\\one\" Path \"c:\\fixture\\one\"",
        "PestId \"none\" PestName \"c:\\fixture\\two\" Path \"c:\\fixture\\two\"",
        "Path \"c:\\fixture\\only path\"",
        "Category \"Adware\"",
        "PestId \"7\" PestName \"Twin Pest\"",
        "PestId \"7\" PestName \"Twin Pest\"",
        "PestId \"None\" PestName \"Shared Name\" Path \"Shared Name\"",
        "PestId \"15\" PestName \"Shared Name\"",
    };
    {
        // The Excluder is scoped so that it is released before the program is started.
        Excluder excluder(DataFolder());
        ASSERT_TRUE(excluder.ready());
        for (const std::string& text : fixture)
            ASSERT_TRUE(excluder.Add(text)) << text;
        // Every fixture text is stored, twins included.
        ASSERT_EQ(excluder.List().size(), fixture.size());
    }
    const HWND dialog = OpenDialog("exclusions-opened");
    ASSERT_NE(dialog, nullptr);
    const HWND pests = GetDlgItem(dialog, kPestTree);
    const HWND paths = GetDlgItem(dialog, kPathTree);

    // Hidden entries (Path only, Category only) appear in neither tree; "Capital None" is a pest
    // because only "None" and "none" mark paths.
    EXPECT_EQ(TreeTexts(pests),
              (std::vector<std::wstring>{L"Alpha Pest", L"Capital None", L"Shared Name",
                                         L"Twin Pest", L"Twin Pest"}));
    EXPECT_EQ(TreeTexts(paths), (std::vector<std::wstring>{L"c:\\fixture\\one", L"c:\\fixture\\two",
                                                           L"Shared Name"}));
    // The dialog holds the pest-activity signal, as a scan does.
    const HANDLE activity = OpenMutexA(SYNCHRONIZE, FALSE, "GorsewatchV5PestActivity");
    EXPECT_NE(activity, nullptr);
    if (activity != nullptr)
        CloseHandle(activity);
    // So the command-line scanner started meanwhile gives way: it ends
    // without scanning (the scan history stays as it was).
    const fs::path history = ProductDataFolder() / "qzscanhistory.txt";
    const std::string history_before = fs::exists(history) ? ReadText(history) : "";
    fs::copy_file(BuildPath(OLVEX_MARVOLT_PATH), install_.folder() / "Marvolt.exe");
    gui::RunningProgram scanner;
    ASSERT_TRUE(
        scanner.Start(gui::Quote((install_.folder() / "Marvolt.exe").wstring()) + L" /ignore"));
    EXPECT_TRUE(gui::WaitUntil([&] { return !scanner.running(); }, 60000));
    EXPECT_EQ(fs::exists(history) ? ReadText(history) : "", history_before);
    // Freshly filled: nothing is ticked, and Select All is enabled in both trees because neither
    // is empty.
    EXPECT_FALSE(Enabled(dialog, kRemovePests));
    EXPECT_FALSE(Enabled(dialog, kRemovePaths));
    EXPECT_TRUE(Enabled(dialog, kSelectPests));
    EXPECT_TRUE(Enabled(dialog, kSelectPaths));

    // One item's box: Remove follows it; clearing the last clears Select All.
    const HTREEITEM alpha = gui::FindTreeItem(pests, {L"Alpha Pest"});
    // The sequence: tick Alpha (Remove on); set Select All, then clear it (all boxes cleared,
    // Remove off); tick Alpha again (Remove on); clear it (Remove off) while Select All stays
    // clear.
    ASSERT_TRUE(gui::ToggleTreeItemByClick(pests, alpha));
    EXPECT_TRUE(gui::WaitUntil([&] { return Enabled(dialog, kRemovePests); }, 5000));
    ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, kSelectPests)));
    EXPECT_TRUE(gui::WaitUntil([&] { return gui::GetCheck(GetDlgItem(dialog, kSelectPests)) == 1; },
                               10000));
    ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, kSelectPests)));
    EXPECT_TRUE(gui::WaitUntil([&] { return !Enabled(dialog, kRemovePests); }, 10000));
    ASSERT_TRUE(gui::ToggleTreeItemByClick(pests, alpha));
    EXPECT_TRUE(gui::WaitUntil([&] { return Enabled(dialog, kRemovePests); }, 5000));
    ASSERT_TRUE(gui::ToggleTreeItemByClick(pests, alpha));
    EXPECT_TRUE(gui::WaitUntil([&] { return !Enabled(dialog, kRemovePests); }, 5000));
    EXPECT_EQ(gui::GetCheck(GetDlgItem(dialog, kSelectPests)), 0);

    // Select All and Remove take every pest exclusion, both twins too; the
    // path exclusion of the same name stays.
    ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, kSelectPests)));
    // Served lets the dialog finish handling Select All before Remove is pressed.
    Served(dialog);
    ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, kRemovePests)));
    // Remove is followed by a full refill, so the pests tree is polled until it is empty.
    EXPECT_TRUE(gui::WaitUntil([&] { return TreeTexts(pests).empty(); }, 10000));
    Served(dialog);
    ScreenshotWhenDrawn(dialog, "exclusions-pests-removed");
    EXPECT_EQ(TreeTexts(paths), (std::vector<std::wstring>{L"c:\\fixture\\one", L"c:\\fixture\\two",
                                                           L"Shared Name"}));
    // The empty pests tree leaves Remove and Select All disabled and Select All clear.
    EXPECT_FALSE(Enabled(dialog, kRemovePests));
    EXPECT_FALSE(Enabled(dialog, kSelectPests));
    EXPECT_EQ(gui::GetCheck(GetDlgItem(dialog, kSelectPests)), 0);
    {
        // A fresh excluder reading the file finds exactly fixture[2], [3], [4], [5] and [8]: the
        // paths and the two hidden entries remain, the pest "Shared Name" is gone and the path of
        // that name is kept.
        Excluder fresh(DataFolder());
        EXPECT_EQ(fresh.List(), (std::vector<std::string>{fixture[2], fixture[3], fixture[4],
                                                          fixture[5], fixture[8]}));
    }
    // The dialog is closed through IDCANCEL, then the program itself is closed.
    gui::PostWindowMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(gui::WaitForWindowGone(dialog, 10000));
    EXPECT_TRUE(program_.Close());
}

// Keyboard only: the focus, the boxes and Remove are read after every key.
// Space ticks or clears the selected item exactly once, and Remove follows
// at once as after a click; what an earlier key did is read again after the
// later keys, so a box that changed afterwards shows. Remove disables itself
// as it works and hands the focus on, so Tab and Esc still work.
TEST_F(ExclusionsTest, TheKeyboardAloneTicksRemovesAndCloses) {
    {
        Excluder excluder(DataFolder());
        ASSERT_TRUE(excluder.ready());
        ASSERT_TRUE(excluder.Add("PestId \"12\" PestName \"Alpha Pest\""));
        ASSERT_TRUE(excluder.Add("PestId \"13\" PestName \"Beta Pest\""));
    }
    // No screenshot is taken at opening; the first control, the pests tree, must have the focus.
    const HWND dialog = OpenDialog("");
    ASSERT_NE(dialog, nullptr);
    const HWND pests = GetDlgItem(dialog, kPestTree);
    const auto focus_is = [&](HWND control) {
        return gui::WaitUntil([&] { return gui::FocusedWindow(dialog) == control; }, 5000);
    };
    ASSERT_TRUE(focus_is(pests)) << "the first control has the focus as the dialog opens";
    // The test waits until the dialog has finished opening before the first key is pressed.
    Served(dialog);
    // The items' boxes in the tree's order (Alpha, Beta) and whether Remove
    // is enabled.
    const auto state = [&] {
        // The state text has one x or - per item, then whether Remove is enabled, for example "x-
        // remove".
        std::string shown;
        for (const auto& item : gui::ReadTree(pests))
            shown += item.check == 1 ? "x" : "-";
        return shown + (Enabled(dialog, kRemovePests) ? " remove" : " no-remove");
    };
    struct Step {
        UINT key;
        const char* what;
        const char* state;
    };
    // Each key must leave the focus in the tree and lead to the listed state; the last step shows
    // Remove staying on while Alpha is still ticked.
    const Step steps[] = {
        {VK_SPACE, "Space ticks Alpha", "x- remove"},
        {VK_SPACE, "Space clears it again", "-- no-remove"},
        {VK_SPACE, "Space ticks it once more", "x- remove"},
        {VK_DOWN, "Down moves to Beta", "x- remove"},
        {VK_SPACE, "Space ticks Beta", "xx remove"},
        {VK_SPACE, "Space clears Beta; Alpha keeps Remove", "x- remove"},
    };
    // The state a key leads to is waited for (a busy machine handles the
    // key late); each later step's state holds the earlier ticks again.
    const auto state_is = [&](const std::string& expected) {
        return gui::WaitUntil([&] { return state() == expected; }, 5000);
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        gui::PressKeys(dialog, {step.key});
        EXPECT_TRUE(focus_is(pests));
        EXPECT_TRUE(state_is(step.state)) << state();
    }
    ScreenshotWhenDrawn(dialog, "exclusions-keyboard-ticked");

    // Tab moves through Select All to Remove without changing any box.
    gui::PressKeys(dialog, {VK_TAB});
    EXPECT_TRUE(focus_is(GetDlgItem(dialog, kSelectPests)));
    EXPECT_EQ(state(), "x- remove");
    gui::PressKeys(dialog, {VK_TAB});
    ASSERT_TRUE(focus_is(GetDlgItem(dialog, kRemovePests)));
    EXPECT_EQ(state(), "x- remove");
    // Space on Remove removes Alpha; afterwards the focused window must be a child of the dialog
    // other than the now disabled Remove.
    gui::PressKeys(dialog, {VK_SPACE});
    EXPECT_TRUE(gui::WaitUntil([&] { return !Enabled(dialog, kRemovePests); }, 10000));
    Served(dialog);
    const HWND after_remove = gui::FocusedWindow(dialog);
    EXPECT_NE(after_remove, nullptr) << "Remove disabled itself and left nothing focused";
    EXPECT_TRUE(after_remove == nullptr || IsChild(dialog, after_remove));
    EXPECT_NE(after_remove, GetDlgItem(dialog, kRemovePests));
    ScreenshotWhenDrawn(dialog, "exclusions-keyboard-removed");

    // Esc must still close the dialog after the removal.
    gui::PressKeys(dialog, {VK_ESCAPE});
    EXPECT_TRUE(gui::WaitForWindowGone(dialog, 10000)) << "Esc closes the dialog";
    EXPECT_TRUE(program_.Close());
}

// An exclusion made while the program runs, by the command-line scanner's
// /exclude of a planted sample pest, is listed when Manage Exclusions opens
// next, though the program's excluder had read the file long before.
TEST_F(ExclusionsTest, ListsAnExclusionTheCommandLineScannerMadeWhileTheProgramRan) {
    // A sample pest is copied under Program Files in an OlvexTest folder, which must not exist
    // yet; Cleanup removes it on every exit from the test.
    const fs::path pests = ShellFolder(CSIDL_PROGRAM_FILES) / "OlvexTest";
    ASSERT_FALSE(fs::exists(pests)) << "left behind by an earlier run";
    struct Cleanup {
        fs::path pests;
        ~Cleanup() {
            std::error_code ignored;
            fs::remove_all(pests, ignored);
        }
    } cleanup{pests};
    fs::create_directories(pests);
    fs::copy_file(fs::path(Narrow(WindowsPath(OLVEX_SAMPLE_PESTS_DIR))) / "OlvexTest" / "alpha.exe",
                  pests / "alpha.exe");

    // The program is started without a switch and left idle, so its excluder reads the exclusion
    // file before the scanner changes it.
    ASSERT_TRUE(program_.Start(install_));
    const HWND frame = program_.WaitForMainWindow();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(program_.WaitUntilIdle());
    // Opens the dialog from the main window, by a message and a click on a page control, and waits
    // up to 30 s for it.
    const auto open_dialog = [&] {
        gui::SendWindowMessage(frame, 1028, 3, 0);
        if (!gui::ClickControl(program_.PageControl(1044)))
            return static_cast<HWND>(nullptr);
        return FindShownWindow(kExclusionsTitle, program_.id(), 30000);
    };
    HWND dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    // The first opening lists no pests.
    EXPECT_TRUE(TreeTexts(GetDlgItem(dialog, kPestTree)).empty());
    gui::PostWindowMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    // The dialog is closed so that the next opening fills the trees again.
    ASSERT_TRUE(gui::WaitForWindowGone(dialog, 10000));

    fs::copy_file(BuildPath(OLVEX_MARVOLT_PATH), install_.folder() / "Marvolt.exe");
    gui::RunningProgram scanner;
    // The scanner's /exclude run adds one exclusion to the file while the program keeps running.
    ASSERT_TRUE(
        scanner.Start(gui::Quote((install_.folder() / "Marvolt.exe").wstring()) + L" /exclude"));
    ASSERT_TRUE(gui::WaitUntil([&] { return !scanner.running(); }, 120000));
    {
        Excluder check(DataFolder());
        const std::vector<std::string> made = check.List();
        // The text is checked without case because the stored text is lower case.
        ASSERT_EQ(made.size(), 1u);
        // The engine keeps it in lower case.
        std::string lower = made[0];
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_NE(lower.find("pestid \"1001\""), std::string::npos) << made[0];
    }

    // The second opening must list the scanner's exclusion, compared without case.
    dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    const std::vector<std::wstring> listed = TreeTexts(GetDlgItem(dialog, kPestTree));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(_wcsicmp(listed[0].c_str(), L"OlvexTest.Adware.Alpha"), 0) << listed[0];
    EXPECT_TRUE(Enabled(dialog, kSelectPests));
    ScreenshotWhenDrawn(dialog, "exclusions-made-by-the-scanner");
    gui::PostWindowMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(gui::WaitForWindowGone(dialog, 10000));
    EXPECT_TRUE(program_.Close());
}

TEST_F(ExclusionsTest, AddExcludesAFolderOnceLogsItOnceAndReportsBothLists) {
    // A real folder with a subfolder, created on C: and removed at the end of the test.
    const fs::path chosen = "C:\\fixture add";
    fs::create_directories(chosen / "sub");
    const HWND dialog = OpenDialog({});
    ASSERT_NE(dialog, nullptr);
    const HWND paths = GetDlgItem(dialog, kPathTree);
    // An empty paths tree leaves Select All disabled.
    EXPECT_FALSE(Enabled(dialog, kSelectPaths));

    // Nothing to report yet.
    ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, kSaveReport)));
    // With both trees empty, Save Report shows only the no-exclusions message, which the test
    // answers.
    EXPECT_EQ(program_.AnswerMessage("exclusions-nothing-to-report"), L"No exclusions found");

    // Cancelled: nothing.
    Choose("");
    // An empty choice line adds nothing to the tree.
    ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, kAddPath)));
    Served(dialog);
    EXPECT_TRUE(TreeTexts(paths).empty());

    // The activity log must gain exactly one line for the added folder, with action Excluded, pest
    // None and category (File/Folder).
    const std::size_t lines_before = LogLines().size();
    Choose(chosen.string());
    ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, kAddPath)));
    // The tree is polled until it shows the one path, since the dialog handles the click on its
    // own thread.
    ASSERT_TRUE(gui::WaitUntil([&] { return TreeTexts(paths).size() == 1; }, 10000));
    EXPECT_TRUE(Enabled(dialog, kSelectPaths));
    ScreenshotWhenDrawn(dialog, "exclusions-folder-added");
    auto lines = LogLines();
    ASSERT_EQ(lines.size(), lines_before + 1);
    EXPECT_NE(lines.back().find(",Excluded,None,(File/Folder),0,C:\\fixture add,-1,"),
              std::string::npos)
        << lines.back();

    // Its subfolder is excluded already: nothing added, nothing logged.
    Choose((chosen / "sub").string());
    // The subfolder is already covered by the folder, so the tree, the log and the exclusion file
    // all stay the same.
    ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, kAddPath)));
    Served(dialog);
    EXPECT_EQ(TreeTexts(paths).size(), 1u);
    EXPECT_EQ(LogLines().size(), lines_before + 1);
    {
        Excluder fresh(DataFolder());
        EXPECT_EQ(fresh.List().size(), 1u);
    }

    // The report of the files-only case, saved as a doubled extension.
    const fs::path report = scratch_.path() / "exclusions.txt";
    // The name is typed with a second, upper-case extension, and the file is expected at
    // exclusions.txt.
    SaveAs(report.string() + ".TXT");
    ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, kSaveReport)));
    ASSERT_TRUE(gui::WaitUntil([&] { return fs::exists(report); }, 10000));
    Served(dialog);
    EXPECT_EQ(WithoutDate(ReadText(report)), Golden("exclusions-report-paths.txt"));

    // A failing add (another program holds the exclusion file) logs nothing
    // and says why.
    gui::RunningProgram locker;
    // file_locker holds the exclusion file for up to 120 s, so AddExclusion fails and the shown
    // message must not be empty.
    ASSERT_TRUE(gui::StartWhenReady(
        locker, gui::Quote(gui::GuiProgramPath(L"file_locker.exe")) + L" " +
                    gui::Quote((DataFolder() / "qzexc_en.dat").wstring()) + L" --seconds 120"));
    Choose("C:\\fixture other");
    fs::create_directories("C:\\fixture other");
    ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, kAddPath)));
    // The test waits up to 15 s for the message and takes its text.
    const auto message = program_.AnswerMessage("exclusions-add-failed", 15000);
    ASSERT_TRUE(message.has_value());
    EXPECT_FALSE(message->empty());
    EXPECT_EQ(LogLines().size(), lines_before + 1);
    // After the locker ends, the tree still shows only the first folder.
    locker.End();
    Served(dialog);
    EXPECT_EQ(TreeTexts(paths).size(), 1u);

    gui::PostWindowMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(gui::WaitForWindowGone(dialog, 10000));
    EXPECT_TRUE(program_.Close());
    // The folders made on C: are removed, and errors are ignored.
    std::error_code ignored;
    fs::remove_all(chosen, ignored);
    fs::remove_all("C:\\fixture other", ignored);
}

TEST_F(ExclusionsTest, ReportListsBothTreesNumbered) {
    {
        Excluder excluder(DataFolder());
        ASSERT_TRUE(excluder.ready());
        // Two pests and one path, checked against a stored report with the date removed.
        for (const char* text :
             {"PestId \"3\" PestName \"Beta Pest\"", "PestId \"4\" PestName \"Alpha Pest\"",
              "PestId \"None\" PestName \"c:\\fixture\\one\" Path \"c:\\fixture\\one\""})
            ASSERT_TRUE(excluder.Add(text));
    }
    const HWND dialog = OpenDialog({});
    ASSERT_NE(dialog, nullptr);
    const fs::path report = scratch_.path() / "both.txt";
    SaveAs(report);
    ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, kSaveReport)));
    ASSERT_TRUE(gui::WaitUntil([&] { return fs::exists(report); }, 10000));
    Served(dialog);
    EXPECT_EQ(WithoutDate(ReadText(report)), Golden("exclusions-report-both.txt"));

    // Help opens the install folder's help file.
    ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, kHelp)));
    // Opening Help is seen in the shell log kept by the test build: one line naming KvQZHelp.chm
    // in the install folder.
    EXPECT_TRUE(gui::WaitUntil(
        [&] {
            return gui::ReadLines(shell_log_.wstring()) ==
                   std::vector<std::string>{install_.folder().string() + "\\KvQZHelp.chm"};
        },
        10000))
        << ReadText(shell_log_);

    // The real folder browser opens, and a cancel adds nothing.
    fs::remove(folder_choice_);
    // With the choice file removed, the folder browser really opens; it is found as any other
    // visible dialog of the program, then cancelled, and the paths tree keeps its one item.
    ASSERT_TRUE(gui::ClickButton(GetDlgItem(dialog, kAddPath)));
    HWND browser = nullptr;
    ASSERT_TRUE(gui::WaitUntil(
        [&] {
            for (const HWND window : DialogsOf(program_.id())) {
                if (window != dialog && IsWindowVisible(window))
                    browser = window;
            }
            return browser != nullptr;
        },
        20000));
    ScreenshotWhenDrawn(browser, "exclusions-folder-browser");
    gui::PostWindowMessage(browser, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(gui::WaitForWindowGone(browser, 10000));
    Served(dialog);
    EXPECT_EQ(TreeTexts(GetDlgItem(dialog, kPathTree)).size(), 1u);

    gui::PostWindowMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(gui::WaitForWindowGone(dialog, 10000));
    EXPECT_TRUE(program_.Close());
}

TEST_F(ExclusionsTest, AnUnusableDataFolderShowsTheExcludersError) {
    // A folder where the exclusion file belongs: the excluder cannot start.
    fs::create_directories(DataFolder() / "qzexc_en.dat");
    // Both start-up and the dialog's fill report the excluder failure; the two messages must have
    // the same text, starting with the init-failed prefix, and the pests tree stays empty.
    ASSERT_TRUE(program_.Start(install_, L"/showexclusions"));
    ASSERT_NE(program_.WaitForMainWindow(), nullptr);
    // Start-up tells it first; the dialog tells it again as it fills.
    const auto first = program_.AnswerMessage();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->rfind(L"Error! Excluder init failed (Error ", 0), 0u) << *first;
    const auto second = program_.AnswerMessage("exclusions-excluder-failed");
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, *first);
    const HWND dialog = FindShownWindow(kExclusionsTitle, program_.id(), 30000);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(TreeTexts(GetDlgItem(dialog, kPestTree)).empty());
    gui::PostWindowMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(gui::WaitForWindowGone(dialog, 10000));
    EXPECT_TRUE(program_.Close());
}

}  // namespace
}  // namespace olvex::testing
