// The scanner's memory and registry scans under Wine, through IScanner:
// running stand-in pests found by their image in memory, by their file, and
// by a module they load; registry locations in the real registry, keys that
// refuse the user, and another user's hive mounted for an all-users scan.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "olvex/core/system_path_name.h"
#include "olvex/scan/registry_test_support.h"
#include "olvex/scan/scanner_scan_fixture.h"
#include "testing/image_first_page.h"
#include "testing/test_programs.h"

namespace olvex {
namespace {

using scan_test::Bstr;
using scan_test::FileSignature;
using scan_test::FixedOsVersion;
using scan_test::Hex;
using scan_test::TextOf;
using scan_test::UniqueCopy;
using scan_test::Wide;
using scan_test::WideLines;
using SystemScanTest = scan_test::ScannerScanTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// Builds the location text the scanner's events use for a running process: the id taken from the
// handle, then the file path widened. The tests compare whole event lines against it, so it must
// match that form exactly.
std::wstring ProcessLocation(HANDLE process, const std::string& exe) {
    return L"ProcessId \"" + std::to_wstring(GetProcessId(process)) + L"\" File \"" + Wide(exe) +
           L"\"";
}

const std::wstring kWithCheck = L"VerboseInformation IScanner::DetectWithExclusionCheck invoked.";

// --- Memory ----------------------------------------------------------------

TEST_F(SystemScanTest, ARunningPestIsReportedOnceByItsImageOrByItsFile) {
    // Two unique copies of one program: each has its own stamped header, so each has its own
    // memory and file signatures.
    const std::string by_memory = UniqueCopy(dir_, "test_pest.exe", "memory pest.exe");
    const std::string by_file = UniqueCopy(dir_, "test_pest.exe", "file pest.exe");
    // The memory signature is taken from the copy's file before it runs. The stamp makes it name
    // this copy's process and not the other copy's.
    const auto signature = testing::MemorySignatureOfFile(by_memory);
    ASSERT_TRUE(signature);
    // The memory pest's file is known as well: its memory decides, once.
    Define("memory 2001 " + Hex(*signature) + "\n" + FileSignature(2003, by_memory) +
           FileSignature(2002, by_file));
    // Keeps both processes running through the scan below.
    testing::PestProcesses pests;
    const HANDLE memory_pest = pests.Start(by_memory);
    const HANDLE file_pest = pests.Start(by_file);
    ASSERT_TRUE(memory_pest && file_pest);

    // Without modules, only each process's image and its file are judged.
    ASSERT_TRUE(ScanMemory(false));
    const std::wstring at_memory = ProcessLocation(memory_pest, by_memory);
    const std::wstring at_file = ProcessLocation(file_pest, by_file);
    // Exactly three events for the memory pest. The memory signature's pest 2001 is reported, and
    // the file signature of the same file (2003) is not, so the image decides and nothing is
    // reported twice.
    EXPECT_THAT(About(at_memory),
                ElementsAre(L"StartingItem " + at_memory, L"PestDetected 2001 " + at_memory,
                            L"FinishedItem " + at_memory));
    EXPECT_THAT(About(at_file),
                ElementsAre(L"StartingItem " + at_file, L"PestDetected 2002 " + at_file,
                            L"FinishedItem " + at_file));
    // Two detections in all: one for each pest, with no second report for the memory pest.
    EXPECT_EQ(sink_.Only(L"PestDetected").size(), 2u);
    const WideLines lines = sink_.Lines();
    // The scan is bracketed by the Memory section. Its last two events are the section's end and
    // then ScanComplete.
    EXPECT_EQ(lines.front(), L"StartingItem Memory");
    EXPECT_THAT(WideLines(lines.end() - 2, lines.end()),
                ElementsAre(L"FinishedItem Memory", L"ScanComplete"));
    // The scanner's own process is listed too, and is no pest.
    const std::wstring me = L"StartingItem ProcessId \"" + std::to_wstring(GetCurrentProcessId());
    // Matched by prefix because the file path follows the id. The test's own process must be
    // started exactly once and draw no other line that begins this way.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::wstring& line) { return line.starts_with(me); }),
              1);
}

// Pests running from folders whose names lie inside the code page and
// outside it (whole, or one letter of a longer name, and in the file's own
// name): each is found by its file and reported by the name the engine uses
// for it, which opens it.
TEST_F(SystemScanTest, APestRunningFromAFolderNamedOutsideTheCodePageIsFound) {
    // One case per pest: the id its file signature carries, the folder it runs from and its file
    // name there.
    const struct {
        std::int32_t pest;
        const wchar_t* folder;
        const wchar_t* file;
    } cases[] = {
        {2001, L"M\u00fcller caf\u00e9", L"pest.exe"},
        {2002, L"\u5bb3\u866b", L"pest.exe"},
        {2003, L"Pest\u5bb3 folder", L"pest \u866b.exe"},
    };
    std::string records;
    std::vector<std::wstring> copies;
    for (const auto& c : cases) {
        // The copy is made under a plain name, so FileSignature's narrow path calls can hash it.
        // The move keeps its bytes, so the record still matches at the new path.
        const std::string copy =
            UniqueCopy(dir_, "test_pest.exe", "copy" + std::to_string(c.pest) + ".exe");
        records += FileSignature(c.pest, copy);
        const std::wstring folder = dir_.path().wstring() + L"\\" + c.folder;
        // Wide calls, because these names cannot all be spelled in the ANSI code page.
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        copies.push_back(folder + L"\\" + c.file);
        ASSERT_TRUE(MoveFileW(Wide(copy).c_str(), copies.back().c_str()));
    }
    // All three records go into a single definition set.
    Define(records);
    testing::PestProcesses pests;
    std::vector<HANDLE> running;
    for (const auto& copy : copies) {
        // Started by its wide path, since no narrow spelling may exist for it.
        running.push_back(pests.StartWide(copy));
        ASSERT_TRUE(running.back());
    }

    ASSERT_TRUE(ScanMemory(false));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // The location must carry the narrow name the engine gives the file, not the wide path the
        // process was started from.
        const SystemName named = EngineSystemPath(copies[i]);
        ASSERT_TRUE(named);
        const std::wstring at = ProcessLocation(running[i], *named);
        EXPECT_THAT(About(at),
                    ElementsAre(L"StartingItem " + at,
                                L"PestDetected " + std::to_wstring(cases[i].pest) + L" " + at,
                                L"FinishedItem " + at));
        // Checks that the engine's narrow name really opens the file.
        EXPECT_NE(GetFileAttributesA(named->c_str()), INVALID_FILE_ATTRIBUTES) << *named;
    }
    // Names outside the code page must not surface as scan problems.
    EXPECT_TRUE(sink_.Only(L"VerboseInformation Scan problem").empty());
}

TEST_F(SystemScanTest, APestModuleIsReportedOnlyWithTheModulesFlag) {
    const std::string host = UniqueCopy(dir_, "test_pest.exe", "host.exe");
    const std::string module = UniqueCopy(dir_, "test_pest_module.dll", "pest module.dll");
    // Only the module's file is a pest. The host is a separately stamped copy, so its file does
    // not match.
    Define(FileSignature(2003, module));
    testing::PestProcesses pests;
    // The host loads the module itself, through its --load argument.
    const HANDLE process = pests.Start(host, "--load \"" + module + "\"");
    ASSERT_TRUE(process);
    // Module events name the module's file name and its full path.
    const std::wstring at_module = L"ModuleName \"pest module.dll\" File \"" + Wide(module) + L"\"";

    // Without the modules flag, no module is even started as an item, so nothing is detected.
    ASSERT_TRUE(ScanMemory(false));
    EXPECT_THAT(sink_.Only(L"StartingItem ModuleName"), IsEmpty());
    EXPECT_THAT(sink_.Only(L"PestDetected"), IsEmpty());
    // The host itself is no pest.
    EXPECT_THAT(About(ProcessLocation(process, host)),
                ElementsAre(L"StartingItem " + ProcessLocation(process, host)));

    // Cleared so that the second scan's events are judged alone. The host and its module are still
    // loaded.
    sink_.Clear();
    ASSERT_TRUE(ScanMemory(true));
    EXPECT_THAT(About(at_module),
                ElementsAre(L"StartingItem " + at_module, L"PestDetected 2003 " + at_module,
                            L"FinishedItem " + at_module));
    // Exactly one detection, the module's; the host stays clean.
    EXPECT_EQ(sink_.Only(L"PestDetected").size(), 1u);
    // The main image is not checked again as a module.
    EXPECT_THAT(sink_.Only(L"StartingItem ModuleName \"host.exe\""), IsEmpty());
}

// The scanner keeps what each process's file was found to be from one memory
// scan to the next, for files written long enough ago; the next scan must
// still find what a fresh read finds: a pest started since, and a pest now
// running from a file that was clean, rewritten in place or replaced by
// another file of the same size and last-write time.
TEST_F(SystemScanTest, TheNextMemoryScanFindsAPestStartedOrAFileChangedSince) {
    enum class Change { kRewrittenInPlace, kReplaced };
    const struct {
        const char* what;
        Change change;
    } cases[] = {
        {"rewritten in place", Change::kRewrittenInPlace},
        {"replaced by a file of the same size and time", Change::kReplaced},
    };
    // Written long before the scans: an answer for it is kept.
    const FILETIME long_ago{0xD53E8000, 0x01C9F3A0};  // 2009
    // Sets only the last-write time; the null pointers leave the creation and access times as they
    // are. A failed ASSERT in this lambda leaves only the lambda.
    const auto set_written = [](const std::string& path, const FILETIME& time) {
        const HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
        EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
        CloseHandle(file);
    };
    // The definitions load once: each case's files are made first.
    struct Files {
        // The program starts out clean and is changed between the scans; the pest supplies its new
        // content; late is started only before the second scan.
        std::string program, pest, late;
    };
    std::vector<Files> files;
    std::string records;
    for (const auto& c : cases) {
        const std::string name = c.change == Change::kReplaced ? "replaced" : "rewritten";
        // Every file is a separate unique copy, so the program, with no record of its own, is
        // clean until it changes.
        files.push_back({UniqueCopy(dir_, "test_pest.exe", name + " program.exe"),
                         UniqueCopy(dir_, "test_pest.exe", name + " pest.exe"),
                         UniqueCopy(dir_, "test_pest.exe", name + " late pest.exe")});
        // The pest file is recorded as 2002 and the late pest as 2003.
        records += FileSignature(2002, files.back().pest) + FileSignature(2003, files.back().late);
    }
    Define(records);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string name = c.change == Change::kReplaced ? "replaced" : "rewritten";
        const auto& [program, pest, late] = files[i];
        // Dated long ago so that the first scan's answer for the program is kept for the next
        // scan.
        set_written(program, long_ago);
        set_written(pest, long_ago);
        sink_.Clear();
        {
            testing::PestProcesses first;
            // The first scan sees only the clean program and keeps its answer.
            const HANDLE clean = first.Start(program);
            ASSERT_TRUE(clean);
            ASSERT_TRUE(ScanMemory(false));
            EXPECT_THAT(About(ProcessLocation(clean, program)),
                        ElementsAre(L"StartingItem " + ProcessLocation(clean, program)));
            EXPECT_THAT(sink_.Only(L"PestDetected"), IsEmpty());
        }  // the clean program ends, and its file changes
        // Both copies come from the same program and differ only in the stamp, so they have the
        // same length. Writing the pest's bytes over the program leaves its size unchanged while
        // its content becomes the pest's.
        if (c.change == Change::kRewrittenInPlace) {
            const auto bytes = ::olvex::testing::ReadFileBytes(pest);
            // Opened without sharing and without truncation; the write covers the whole file
            // because the lengths match.
            const HANDLE file =
                CreateFileA(program.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            DWORD written = 0;
            EXPECT_TRUE(
                WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
            CloseHandle(file);
        } else {
            // The pest's bytes are copied, dated like the program and moved over it. Size,
            // last-write time and volume then equal the old file's, and among FileVersion's fields
            // only the file index differs.
            const std::string copy = dir_.path().string() + "\\" + name + " copy.exe";
            ASSERT_TRUE(CopyFileA(pest.c_str(), copy.c_str(), FALSE));
            set_written(copy, long_ago);
            ASSERT_TRUE(MoveFileExA(copy.c_str(), program.c_str(), MOVEFILE_REPLACE_EXISTING));
        }
        sink_.Clear();
        testing::PestProcesses second;
        // The changed program is now the pest 2002, and the newly started late copy is 2003.
        const HANDLE changed = second.Start(program);
        const HANDLE started = second.Start(late);
        ASSERT_TRUE(changed && started);
        ASSERT_TRUE(ScanMemory(false));
        // Both must be found: the kept answer for the program's path must not hide the change.
        EXPECT_THAT(sink_.Only(L"PestDetected"),
                    ::testing::UnorderedElementsAre(
                        L"PestDetected 2002 " + ProcessLocation(changed, program),
                        L"PestDetected 2003 " + ProcessLocation(started, late)));
    }
}

TEST_F(SystemScanTest, OnWindows9xProcessesAreJudgedByTheirFilesAlone) {
    const std::string by_memory = UniqueCopy(dir_, "test_pest.exe", "memory pest.exe");
    const std::string by_file = UniqueCopy(dir_, "test_pest.exe", "file pest.exe");
    // The memory record is defined but must stay unused here.
    Define("memory 2001 " + Hex(*testing::MemorySignatureOfFile(by_memory)) + "\n" +
           FileSignature(2002, by_file));
    testing::PestProcesses pests;
    const HANDLE memory_pest = pests.Start(by_memory);
    const HANDLE file_pest = pests.Start(by_file);
    ASSERT_TRUE(memory_pest && file_pest);

    // A Windows-platform version 4.10, installed as the OS-version source for the seam's scope.
    const FixedOsVersion windows98(OsVersion{VER_PLATFORM_WIN32_WINDOWS, 4, 10});
    const ScopedOsVersionSource seam(windows98);
    ASSERT_TRUE(ScanMemory(false));
    // Only the file signature finds anything.
    EXPECT_THAT(sink_.Only(L"PestDetected"),
                ElementsAre(L"PestDetected 2002 " + ProcessLocation(file_pest, by_file)));
    // The memory pest is started as an item and let go, because its image is not judged.
    EXPECT_THAT(About(ProcessLocation(memory_pest, by_memory)),
                ElementsAre(L"StartingItem " + ProcessLocation(memory_pest, by_memory)));
}

TEST_F(SystemScanTest, WithoutCallbackAMemoryFindingWaitsInTheList) {
    const std::string exe = UniqueCopy(dir_, "test_pest.exe", "listed pest.exe");
    Define(FileSignature(2002, exe));
    testing::PestProcesses pests;
    const HANDLE process = pests.Start(exe);
    ASSERT_TRUE(process);
    // With the callback removed after initialisation, findings are kept in the scanner's list
    // instead of being reported.
    scanner_->put_Callback(nullptr);
    ASSERT_TRUE(ScanMemory(true));
    LONG id = 0;
    BSTR location = nullptr;
    // The first item is the one finding, with its pest id and its process location.
    ASSERT_EQ(scanner_->GetNextDetectedItem(&id, &location), S_OK);
    EXPECT_EQ(id, 2002);
    EXPECT_EQ(TextOf(location), ProcessLocation(process, exe));
    // The caller frees the returned string.
    SysFreeString(location);
    // The end of the list is S_OK with a null location, not an error.
    EXPECT_EQ(scanner_->GetNextDetectedItem(&id, &location), S_OK);
    EXPECT_EQ(location, nullptr);
}

// --- Registry ----------------------------------------------------------------

std::string KeyText(const char* root_word, const std::string& path) {
    // Example: KeyText("hkey_current_user", "Software\\X") gives hkey_current_user, a space, then
    // \Software\X. This is the form both the records and the events use.
    return std::string(root_word) + " \\" + path;
}

TEST_F(SystemScanTest, RegistryValueTests) {
    const testing::TestRegistryKey test_key;
    const std::string base = test_key.Path();
    scan_test::SetStringValue(HKEY_CURRENT_USER, base + "\\Key", "Text", "abc");
    scan_test::SetStringValue(HKEY_CURRENT_USER, base + "\\Key", "Path", "%SystemRoot%\\x.exe",
                              REG_EXPAND_SZ);
    // An empty name sets the key's default value.
    scan_test::SetStringValue(HKEY_CURRENT_USER, base + "\\Key", "", "http://home.example/");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (base + "\\Key").c_str(), 0, KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    const DWORD abcd = 0x64636261;  // the bytes of "abcd"
    RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&abcd), sizeof(abcd));
    RegCloseKey(key);

    // found tells whether a detection is expected; key defaults to the key written above.
    struct Case {
        const char* what;
        std::string value, data;
        bool found;
        std::string key = "Key";
    };
    // The DWORD matches its four bytes read as text; 1684234849, the decimal spelling of the same
    // number, does not.
    const Case cases[] = {
        {"key only", "", "", true},
        {"missing key", "", "", false, "Missing"},
        {"value present", "Text", "", true},
        {"value missing", "Other", "", false},
        {"data equal", "Text", "abc", true},
        {"data different", "Text", "abd", false},
        {"data longer", "Text", "abcd", false},
        {"expandable string as stored", "Path", "%SystemRoot%\\x.exe", true},
        {"DWORD against its bytes as text", "Number", "abcd", true},
        {"DWORD against a text of another length", "Number", "1684234849", false},
        {"default value", "", "http://home.example/", true},
        {"default value, other data", "", "http://other.example/", false},
    };
    std::string records;
    WideLines expected;
    // Each case gets its own pest id, 3000 plus its index, so that a detection names its case.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        records +=
            "pest " + std::to_string(3000 + i) + " \"Case " + std::to_string(i) + "\" \"Adware\"\n";
        const std::string key_text = KeyText("hkey_current_user", base + "\\" + c.key);
        records += "key " + std::to_string(3000 + i) + " \"" + key_text + "\"";
        std::wstring location = L"Key \"" + Wide(key_text) + L"\"";
        if (!c.value.empty() || !c.data.empty())
            records += " value \"" + c.value + "\"";
        if (!c.value.empty())
            location += L" value \"" + Wide(c.value) + L"\"";
        if (!c.data.empty()) {
            records += " data \"" + c.data + "\"";
            location += L" data \"" + Wide(c.data) + L"\"";
        }
        records += "\n";
        // Only expected finds are listed; the rest must produce no detection.
        if (c.found)
            expected.push_back(L"PestDetected " + std::to_wstring(3000 + i) + L" " + location);
    }
    Define(records);
    ASSERT_TRUE(ScanRegistry(false));
    EXPECT_THAT(sink_.Only(L"PestDetected"), UnorderedElementsAreArray(expected));
    const WideLines lines = sink_.Lines();
    // The common scan runs as one section, with ScanComplete as its last event.
    EXPECT_EQ(lines.front(), L"StartingItem Common Registry Locations");
    EXPECT_THAT(WideLines(lines.end() - 2, lines.end()),
                ElementsAre(L"FinishedItem Common Registry Locations", L"ScanComplete"));
    // Every key record is started and finished once, whether it is found or missing.
    EXPECT_EQ(sink_.Only(L"StartingItem Key").size(), std::size(cases));
    EXPECT_EQ(sink_.Only(L"FinishedItem Key").size(), std::size(cases));
}

TEST_F(SystemScanTest, RefusedKeysAreReadOnlyByTheAllUsersScanAndPutBackByteForByte) {
    const scan_test::RefusedKey user_key(HKEY_CURRENT_USER);
    const scan_test::RefusedKey machine_key(HKEY_LOCAL_MACHINE);
    // No other profiles, so the all-users scan mounts no hive but the current user's registry.
    const scan_test::FakeProfiles no_other_users;
    const std::string user_text = KeyText("hkey_current_user", user_key.Path());
    const std::string machine_text = KeyText("hkey_local_machine", machine_key.Path());
    // The user key is matched on a value and its data, the machine key on a value only.
    Define("key 2001 \"" + user_text + "\" value \"Marker\" data \"present\"\n" + "key 2002 \"" +
           machine_text + "\" value \"Marker\"\n");
    struct Saved {
        HKEY root;
        std::string path;
        std::vector<BYTE> bytes;
    };
    std::vector<Saved> saved;
    // The security descriptor bytes of each key and of its child are saved, so that each scan can
    // be shown to leave them exactly as they were.
    for (const auto* refused : {&user_key, &machine_key}) {
        for (const std::string& path : {refused->Path(), refused->Path() + "\\Child"}) {
            saved.push_back(
                {refused->Root(), path, scan_test::SecurityBytes(refused->Root(), path)});
            ASSERT_FALSE(saved.back().bytes.empty()) << path;
        }
    }
    const auto unchanged = [&] {
        for (const Saved& s : saved)
            EXPECT_EQ(scan_test::SecurityBytes(s.root, s.path), s.bytes) << s.path;
    };

    // The common scan passes them over and changes nothing.
    ASSERT_TRUE(ScanRegistry(false));
    EXPECT_THAT(sink_.Only(L"PestDetected"), IsEmpty());
    // Both keys are passed over, yet each is still started and finished.
    EXPECT_EQ(sink_.Only(L"FinishedItem Key").size(), 2u);
    unchanged();

    sink_.Clear();
    // The all-users scan reads the refused keys and finds both markers.
    ASSERT_TRUE(ScanRegistry(true));
    // The user key is reported under hkey_users by the current user's SID.
    const std::string me = scan_test::CurrentUserSidText();
    ASSERT_FALSE(me.empty());
    EXPECT_THAT(sink_.Only(L"PestDetected"),
                UnorderedElementsAreArray(WideLines{
                    L"PestDetected 2001 key \"hkey_users \\" + Wide(me + "\\" + user_key.Path()) +
                        L"\" value \"Marker\" data \"present\"",
                    L"PestDetected 2002 Key \"" + Wide(machine_text) + L"\" value \"Marker\"",
                }));
    const WideLines lines = sink_.Lines();
    // The all-users scan ends the same section as the common scan does.
    EXPECT_THAT(WideLines(lines.end() - 2, lines.end()),
                ElementsAre(L"FinishedItem Common Registry Locations", L"ScanComplete"));
    unchanged();
}

TEST_F(SystemScanTest, AllUsersScanMountsAnotherUsersHiveAndLeavesNoneBehind) {
    scan_test::FakeProfiles profiles;
    // Adds a profile whose hive holds the marker value, and returns that profile's SID.
    const std::string sid = profiles.Add("Software\\OlvexPest", "Marker", "from the hive");
    // A current-user record is matched against the mounted hive in the all-users scan.
    Define("key 2003 \"hkey_current_user \\Software\\OlvexPest\" value \"Marker\"\n");

    // Without all users, the hive is not looked at.
    ASSERT_TRUE(ScanRegistry(false));
    EXPECT_THAT(sink_.Only(L"PestDetected"), IsEmpty());

    sink_.Clear();
    ASSERT_TRUE(ScanRegistry(true));
    // The finding names the hive by its mount name under hkey_users.
    const std::wstring found = L"PestDetected 2003 key \"hkey_users \\XJHive_" + Wide(sid) +
                               L"\\Software\\OlvexPest\" value \"Marker\"";
    // The whole event sequence in order, including the continue check and the verbose line before
    // the detection.
    EXPECT_THAT(sink_.Lines(),
                ElementsAre(L"StartingItem Common Registry Locations", L"ShouldScanContinue",
                            L"StartingItem Key \"hkey_current_user \\Software\\OlvexPest\" value "
                            L"\"Marker\"",
                            L"VerboseInformation IScanner::DetectPest invoked.", found,
                            L"FinishedItem Key \"hkey_current_user \\Software\\OlvexPest\" value "
                            L"\"Marker\"",
                            L"FinishedItem Common Registry Locations", L"ScanComplete"));
    // The scan unloads every hive it mounted.
    EXPECT_THAT(scan_test::FakeProfiles::MountedFakeHives(), IsEmpty());
}

TEST_F(SystemScanTest, AllUsersScanNeedsAnNtSystem) {
    Define("key 2001 \"hkey_local_machine \\Software\\OlvexNothing\"\n");
    struct Case {
        std::optional<OsVersion> version;
        LONG code;
        const wchar_t* text;
    };
    // No version at all takes the undetermined branch. Both Windows-platform versions are refused
    // as unsupported, each with the code paired with its text.
    const Case cases[] = {
        {std::nullopt, 17, L"Couldn't determine OS version."},
        {OsVersion{VER_PLATFORM_WIN32_WINDOWS, 4, 0}, 22, L"Unsupported OS version."},
        {OsVersion{VER_PLATFORM_WIN32_WINDOWS, 4, 90}, 22, L"Unsupported OS version."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        sink_.Clear();
        const FixedOsVersion version(c.version);
        const ScopedOsVersionSource seam(version);
        EXPECT_FALSE(ScanRegistry(true));
        EXPECT_EQ(LastCode(), c.code);
        EXPECT_EQ(LastError(), c.text);
        // A refusal comes after the section has started and before it has finished, so only its
        // start and ScanComplete appear.
        EXPECT_THAT(sink_.Lines(),
                    ElementsAre(L"StartingItem Common Registry Locations", L"ScanComplete"));
        // The common scan does not ask.
        sink_.Clear();
        // The common scan does not depend on the OS version and succeeds under the same fake
        // version.
        EXPECT_TRUE(ScanRegistry(false));
        EXPECT_EQ(sink_.Lines().back(), L"ScanComplete");
    }
}

// Define is never called, so the scanner is uninitialised: every scan kind is refused with the
// same code.
TEST_F(SystemScanTest, ScansBeforeInitialisationAreRefused) {
    for (const bool all_users : {false, true}) {
        EXPECT_FALSE(ScanRegistry(all_users));
        EXPECT_EQ(LastCode(), 9);
    }
    EXPECT_FALSE(ScanMemory(false));
    EXPECT_EQ(LastError(), L"Not initialized.");
    // A refused scan reports no events at all, not even its section's start.
    EXPECT_THAT(sink_.Lines(), IsEmpty());
}

}  // namespace
}  // namespace olvex
