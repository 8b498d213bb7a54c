#include "client/common/engine_registrar.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "client/common/client_test_support.h"
#include "client/common/engine_version_record.h"
#include "olvex/core/file_stamp.h"
#include "olvex/registration_test_support.h"
#include "testing/scratch_dir.h"

namespace olvex::testing {
namespace {

constexpr wchar_t kFakeClassKey[] = L"CLSID\\{6F1C3B52-8A7D-4E21-9C55-0D3E7A9B1F40}";

constexpr std::uint64_t Version(std::uint64_t a, std::uint64_t b, std::uint64_t c,
                                std::uint64_t d) {
    return (a << 48) | (b << 32) | (c << 16) | d;
}
constexpr std::uint64_t kOld = Version(5, 0, 0, 1);
constexpr std::uint64_t kMid = Version(5, 6, 7, 4);
constexpr std::uint64_t kNew = Version(6, 0, 0, 0);
constexpr std::uint64_t kFailing = Version(7, 0, 0, 0);

std::string FakeFor(std::uint64_t version) {
    switch (version) {
        case kOld:
            return FakeEngine("old");
        case kMid:
            return FakeEngine("mid");
        case kNew:
            return FakeEngine("new");
        default:
            return FakeEngine("failing");
    }
}

DWORD RegisterCalls() {
    win::UniqueKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kFakeClassKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return 0;
    DWORD count = 0;
    DWORD size = sizeof(count);
    DWORD type = 0;
    if (RegQueryValueExW(key.get(), L"RegisterCalls", nullptr, &type,
                         reinterpret_cast<BYTE*>(&count), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        count = 0;
    return count;
}

bool SamePath(const std::string& a, const std::string& b) {
    return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) ==
           CSTR_EQUAL;
}

bool VersionKeyExists(const char* name) {
    return ClassesKeyExists(std::wstring(L"olvex\\") + Wide(name));
}

class EngineRegistrarTest : public ::testing::Test {
  protected:
    static std::vector<std::wstring> Keys() {
        auto keys = RegistrationKeys();
        keys.push_back(kFakeClassKey);
        return keys;
    }
    void SetUp() override {
        snapshot_ = std::make_unique<RegistrySnapshot>(HKEY_CLASSES_ROOT, Keys());
        StartAfresh();
    }
    void TearDown() override { snapshot_.reset(); }

    // No engine registered, no copies.
    void StartAfresh() {
        for (const auto& key : Keys())
            SHDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
        for (const auto* path : {&program_, &shared_, &registered_})
            std::filesystem::remove(*path);
        std::filesystem::create_directories(dir_.path() / "install" / "core");
        std::filesystem::create_directories(dir_.path() / "Common Files" / "Scanner");
    }

    static void Place(const std::string& from, const std::string& to) {
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    }

    ScratchDir dir_;
    std::unique_ptr<RegistrySnapshot> snapshot_;
    const std::string program_ = dir_.File("install\\olvex.dll");
    const std::string shared_ = dir_.File("Common Files\\Scanner\\olvex.dll");
    // An engine copy of the product that a swap may have registered: the
    // one in the install's "core" folder.
    const std::string registered_ = dir_.File("install\\core\\olvex.dll");
    CEngineRegistrar registrar_;
};

TEST_F(EngineRegistrarTest, ReadsFileVersionsAndTheRegisteredPath) {
    EXPECT_EQ(CEngineRegistrar::GetFileVersion64(FakeEngine("old")), kOld);
    EXPECT_EQ(CEngineRegistrar::GetFileVersion64(FakeEngine("new")), kNew);
    EXPECT_EQ(CEngineRegistrar::GetFileVersion64(RealEngine()), kMid);  // the project's version
    EXPECT_EQ(CEngineRegistrar::GetFileVersion64(dir_.File("missing.dll")), 0u);
    EXPECT_EQ(CEngineRegistrar::GetFileVersion64(dir_.Write("plain.dll", "no version")), 0u);

    EXPECT_EQ(CEngineRegistrar::GetRegisteredEnginePath(), "");
    // A class id that is no class id cannot lead the lookup elsewhere.
    ASSERT_TRUE(SetClassesString(L"olvex.Scanner\\CLSID", L"", L"..\\..\\Software"));
    EXPECT_EQ(CEngineRegistrar::GetRegisteredEnginePath(), "");
    SHDeleteKeyW(HKEY_CLASSES_ROOT, L"olvex.Scanner");

    Place(FakeEngine("mid"), registered_);
    ASSERT_TRUE(registrar_.RegisterDll(registered_));
    EXPECT_TRUE(SamePath(CEngineRegistrar::GetRegisteredEnginePath(), registered_));
    EXPECT_EQ(RegisterCalls(), 1u);
    // Unloaded again: the file can be replaced at once.
    EXPECT_TRUE(CopyFileA(FakeEngine("new").c_str(), registered_.c_str(), FALSE));
    EXPECT_FALSE(registrar_.RegisterDll(dir_.File("missing.dll")));
}

// The install-folder copy older, newer or missing against the common-files
// copy, with or without an engine registered already: the newest copy ends
// up registered and both copies follow it.
TEST_F(EngineRegistrarTest, TheNewestCopyEndsUpRegistered) {
    struct Case {
        const char* what;
        std::uint64_t program;     // 0: missing
        std::uint64_t shared;      // 0: missing
        std::uint64_t registered;  // 0: none registered
        bool ok;
        std::uint64_t expect_copies;    // version of both copies afterwards
        const char* expect_registered;  // "shared", "registered" or "none"
        DWORD expect_calls;
    };
    const Case cases[] = {
        {"nothing registered, no shared copy", kMid, 0, 0, true, kMid, "shared", 1},
        {"program copy older", kOld, kMid, 0, true, kMid, "shared", 1},
        {"program copy newer", kNew, kMid, 0, true, kNew, "shared", 1},
        {"program copy missing", 0, kMid, 0, true, kMid, "shared", 1},
        {"older engine registered", kNew, kNew, kOld, true, kNew, "shared", 2},
        {"newer engine registered", kOld, kMid, kNew, true, kNew, "registered", 1},
        {"same engine registered", kMid, kMid, kMid, true, kMid, "registered", 1},
        {"registration fails", kFailing, kMid, 0, false, kFailing, "none", 1},
        {"no copy at all", 0, 0, 0, false, 0, "none", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartAfresh();
        if (c.program)
            Place(FakeFor(c.program), program_);
        if (c.shared)
            Place(FakeFor(c.shared), shared_);
        if (c.registered) {
            Place(FakeFor(c.registered), registered_);
            ASSERT_TRUE(registrar_.RegisterDll(registered_));
        }

        EXPECT_EQ(registrar_.EnsureCurrentEngine(kProductVersionKeyName, program_, shared_), c.ok);
        EXPECT_EQ(CEngineRegistrar::GetFileVersion64(program_), c.expect_copies);
        EXPECT_EQ(CEngineRegistrar::GetFileVersion64(shared_), c.expect_copies);
        const std::string path = CEngineRegistrar::GetRegisteredEnginePath();
        const std::string expected_path = std::string(c.expect_registered) == "shared" ? shared_
                                          : std::string(c.expect_registered) == "registered"
                                              ? registered_
                                              : std::string();
        EXPECT_TRUE(SamePath(path, expected_path)) << path;
        EXPECT_EQ(RegisterCalls(), c.expect_calls);
        EXPECT_EQ(VersionKeyExists(kProductVersionKeyName), c.ok);
    }
}

// A check reads each file's version at most once; a later check reads none
// until a file changes, and then only that one, and decides as before on the
// new file.
TEST_F(EngineRegistrarTest, ALaterCheckReadsOnlyTheVersionsOfFilesThatChanged) {
    auto reads = [last = CEngineRegistrar::VersionBlocksRead()]() mutable {
        const unsigned long now = CEngineRegistrar::VersionBlocksRead();
        const unsigned long since = now - last;
        last = now;
        return since;
    };
    Place(FakeEngine("mid"), program_);
    ASSERT_TRUE(registrar_.EnsureCurrentEngine(kProductVersionKeyName, program_, shared_));
    EXPECT_EQ(reads(), 1u);  // the program's copy; the shared copy is made from it
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(registrar_.EnsureCurrentEngine(kProductVersionKeyName, program_, shared_));
        EXPECT_EQ(reads(), 0u) << round;
    }
    EXPECT_EQ(RegisterCalls(), 1u);

    // A newer program copy: read once and copied over the shared copy, whose
    // version is then known. The shared copy stays the registered file, as
    // it was (nothing to register again).
    Place(FakeEngine("new"), program_);
    ASSERT_TRUE(registrar_.EnsureCurrentEngine(kProductVersionKeyName, program_, shared_));
    EXPECT_EQ(reads(), 1u);
    EXPECT_EQ(CEngineRegistrar::GetFileVersion64(shared_), kNew);
    EXPECT_EQ(RegisterCalls(), 1u);
    reads();
    EXPECT_TRUE(registrar_.EnsureCurrentEngine(kProductVersionKeyName, program_, shared_));
    EXPECT_EQ(reads(), 0u);

    // A newer engine registered elsewhere: both copies follow it, nothing
    // is registered, and the next check reads nothing again.
    Place(FakeEngine("failing"), registered_);
    ASSERT_TRUE(SetClassesString(std::wstring(kFakeClassKey) + L"\\InprocServer32", L"",
                                 Wide(registered_.c_str())));
    ASSERT_TRUE(
        SetClassesString(L"olvex.Scanner\\CLSID", L"", L"{6F1C3B52-8A7D-4E21-9C55-0D3E7A9B1F40}"));
    ASSERT_TRUE(registrar_.EnsureCurrentEngine(kProductVersionKeyName, program_, shared_));
    EXPECT_EQ(reads(), 1u);
    EXPECT_EQ(CEngineRegistrar::GetFileVersion64(program_), kFailing);
    EXPECT_EQ(CEngineRegistrar::GetFileVersion64(shared_), kFailing);
    EXPECT_EQ(RegisterCalls(), 1u);
    reads();
    EXPECT_TRUE(registrar_.EnsureCurrentEngine(kProductVersionKeyName, program_, shared_));
    EXPECT_EQ(reads(), 0u);
    EXPECT_TRUE(SamePath(CEngineRegistrar::GetRegisteredEnginePath(), registered_));
}

// What the check depends on stays the same while nothing changes (so a
// program that checks again and again need not), and differs after each
// change that the check would answer otherwise: another copy, another
// registration, a missing version key.
TEST_F(EngineRegistrarTest, TheCheckInputsChangeExactlyWhenTheCheckMightFindOtherwise) {
    Place(FakeEngine("mid"), program_);
    const auto inputs = [&] {
        return CEngineRegistrar::CheckInputs(kProductVersionKeyName, program_, shared_);
    };
    ASSERT_TRUE(registrar_.CheckCurrentEngine(kProductVersionKeyName, program_, shared_));
    const EngineCheckInputs settled = inputs();
    EXPECT_TRUE(settled.program_copy && settled.shared_copy && settled.registered_dll);
    EXPECT_TRUE(settled.version_key);
    EXPECT_FALSE(settled.swap_pending);
    ASSERT_TRUE(registrar_.CheckCurrentEngine(kProductVersionKeyName, program_, shared_));
    EXPECT_EQ(inputs(), settled);

    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"a newer program copy", [&] { Place(FakeEngine("new"), program_); }},
        {"the shared copy replaced", [&] { Place(FakeEngine("old"), shared_); }},
        {"another DLL registered",
         [&] {
             Place(FakeEngine("mid"), registered_);
             ASSERT_TRUE(registrar_.RegisterDll(registered_));
         }},
        {"the version key deleted",
         [&] {
             SHDeleteKeyW(HKEY_CLASSES_ROOT,
                          (std::wstring(L"olvex\\") + Wide(kProductVersionKeyName)).c_str());
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        const EngineCheckInputs before = inputs();
        c.change();
        EXPECT_NE(inputs(), before);
        ASSERT_TRUE(registrar_.CheckCurrentEngine(kProductVersionKeyName, program_, shared_));
        // Settled again after one check (or the one after it, when the check
        // itself changed a file).
        const EngineCheckInputs after = inputs();
        ASSERT_TRUE(registrar_.CheckCurrentEngine(kProductVersionKeyName, program_, shared_));
        EXPECT_EQ(inputs(), after);
    }
}

// A registration of any DLL but the product's own engine copies is foreign:
// nothing is copied from it, however new it claims to be, the shared copy is
// registered in its place and one activity-log line says so. A registration
// that stays foreign after that fails the check.
TEST_F(EngineRegistrarTest, AForeignRegistrationIsNeverCopiedAndGivesWayToTheSharedCopy) {
    FakeFolders folders;
    folders.common_app_data = dir_.File("data");
    const std::filesystem::path product = dir_.path() / "data" / "XJ" / "KelvanGorsewatch";
    std::filesystem::create_directories(product);
    const ScopedClientFolders use(folders);
    std::filesystem::create_directories(dir_.path() / "plant");
    std::filesystem::create_directories(dir_.path() / "install2");
    const std::string planted = dir_.File("plant\\olvex.dll");
    const auto register_path = [&](const std::string& path) {
        ASSERT_TRUE(SetClassesString(std::wstring(kFakeClassKey) + L"\\InprocServer32", L"",
                                     Wide(path.c_str())));
        ASSERT_TRUE(SetClassesString(L"olvex.Scanner\\CLSID", L"",
                                     L"{6F1C3B52-8A7D-4E21-9C55-0D3E7A9B1F40}"));
    };
    const struct {
        const char* what;
        std::string path;  // as the registration names it
    } cases[] = {
        {"a planted DLL elsewhere", planted},
        {"the engine's name in a folder beside the install", dir_.File("install2\\olvex.dll")},
        {"another DLL of the install folder", dir_.File("install\\payload.dll")},
        {"a folder below the core folder", dir_.File("install\\core\\x\\olvex.dll")},
        {"out of the install folder by ..", dir_.File("install\\..\\plant\\olvex.dll")},
        {"a relative name", "olvex.dll"},
        {"drive-relative", "C:olvex.dll"},
        {"the shared copy as a device path", "\\\\?\\" + shared_},
        {"a network path", "\\\\localhost\\share\\olvex.dll"},
        {"a stream of the shared copy", shared_ + ":payload"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartAfresh();
        std::filesystem::remove(product / "QZv5Log.txt");
        Place(FakeEngine("mid"), program_);
        Place(FakeEngine("mid"), shared_);
        for (const std::string& higher :
             {planted, dir_.File("install2\\olvex.dll"), dir_.File("install\\payload.dll")})
            Place(FakeEngine("new"), higher);
        register_path(c.path);
        // Started in the planted DLL's folder: a relative name leads there.
        std::array<char, MAX_PATH> current{};
        GetCurrentDirectoryA(MAX_PATH, current.data());
        SetCurrentDirectoryA(dir_.File("plant").c_str());
        const RegisteredEngine before = CEngineRegistrar::ReadRegisteredEngine(program_, shared_);
        const bool ok = registrar_.EnsureCurrentEngine(kProductVersionKeyName, program_, shared_);
        SetCurrentDirectoryA(current.data());
        EXPECT_TRUE(before.foreign());
        EXPECT_EQ(before.named, c.path);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(CEngineRegistrar::ReadRegisteredEngine(program_, shared_).own);
        EXPECT_EQ(CEngineRegistrar::GetFileVersion64(program_), kMid);
        EXPECT_EQ(CEngineRegistrar::GetFileVersion64(shared_), kMid);
        EXPECT_EQ(CEngineRegistrar::GetFileVersion64(planted), kNew);
        EXPECT_TRUE(SamePath(CEngineRegistrar::GetRegisteredEnginePath(), shared_))
            << CEngineRegistrar::GetRegisteredEnginePath();
        EXPECT_EQ(RegisterCalls(), 1u);
        std::ifstream file(product / "QZv5Log.txt", std::ios::binary);
        const std::string log((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
        EXPECT_NE(log.find("Start-up problem"), std::string::npos) << log;
        EXPECT_NE(log.find(c.path), std::string::npos) << log;
        EXPECT_EQ(log.find("setup again"), std::string::npos) << "mended already: " << log;
    }

    // The product's own copies count in any spelling: a newer one in "core",
    // named by its short form, is followed by both copies.
    StartAfresh();
    Place(FakeEngine("mid"), program_);
    Place(FakeEngine("mid"), shared_);
    Place(FakeEngine("new"), registered_);
    std::array<char, MAX_PATH> short_core{};
    ASSERT_NE(GetShortPathNameA(registered_.c_str(), short_core.data(), MAX_PATH), 0u);
    register_path(short_core.data());
    EXPECT_TRUE(registrar_.EnsureCurrentEngine(kProductVersionKeyName, program_, shared_));
    EXPECT_EQ(CEngineRegistrar::GetFileVersion64(program_), kNew);
    EXPECT_EQ(CEngineRegistrar::GetFileVersion64(shared_), kNew);
    EXPECT_EQ(RegisterCalls(), 0u);
}

// The real engine keeps a registration of a newer version: registering our
// copy over a foreign one whose version key claims more changes nothing, and
// the check fails rather than leave the foreign DLL to be loaded. It names
// that DLL, and its log line the remedy.
TEST_F(EngineRegistrarTest, AForeignRegistrationThatStaysFailsTheCheck) {
    FakeFolders folders;
    folders.common_app_data = dir_.File("data");
    const std::filesystem::path product = dir_.path() / "data" / "XJ" / "KelvanGorsewatch";
    std::filesystem::create_directories(product);
    const ScopedClientFolders use(folders);
    Place(RealEngine(), program_);
    ASSERT_TRUE(registrar_.EnsureCurrentEngine(kProductVersionKeyName, program_, shared_));
    std::filesystem::create_directories(dir_.path() / "plant");
    const std::string planted = dir_.File("plant\\olvex.dll");
    Place(FakeEngine("new"), planted);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    CLSID scanner{};
    const HRESULT found = CLSIDFromProgID(L"olvex.Scanner", &scanner);
    CoUninitialize();
    ASSERT_EQ(found, S_OK);
    wchar_t class_id[64] = {};
    ASSERT_GT(StringFromGUID2(scanner, class_id, 64), 0);
    const std::wstring server = std::wstring(L"CLSID\\") + class_id + L"\\InprocServer32";
    ASSERT_TRUE(SetClassesString(server, L"", Wide(planted.c_str())));
    ASSERT_TRUE(SetClassesString(L"olvex", L"CurrentVersion", L"9.0.0.0"));

    const EngineCheck check =
        registrar_.CheckCurrentEngine(kProductVersionKeyName, program_, shared_);
    EXPECT_FALSE(check);
    EXPECT_TRUE(SamePath(check.foreign_dll, planted)) << check.foreign_dll;
    EXPECT_EQ(CEngineRegistrar::GetFileVersion64(program_), kMid);
    EXPECT_EQ(CEngineRegistrar::GetFileVersion64(shared_), kMid);
    std::ifstream file(product / "QZv5Log.txt", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Run the product's setup again to register its own engine"),
              std::string::npos)
        << log;
}

// Each start of a program is a process of its own: the check's record beside
// the version key spares the next start the version reads while the files
// stay as they were. Any change to a file's size or times, and any record
// that is damaged or hostile, costs only the reads; the decisions stay those
// made on the files themselves.
TEST_F(EngineRegistrarTest, ALaterStartReadsNoVersionUntilAFileChanges) {
    const std::string arguments = "check-engine " + std::string(kProductVersionKeyName) + " \"" +
                                  program_ + "\" \"" + shared_ + "\"";
    // The version blocks a new process read in its check; 100 more when the
    // check failed.
    const auto start = [&]() -> DWORD {
        const auto started = StartProgram(HelperProgram(), arguments);
        if (!started || WaitForSingleObject(started->process.get(), 60000) != WAIT_OBJECT_0)
            return 1000;
        DWORD code = 1000;
        GetExitCodeProcess(started->process.get(), &code);
        return code;
    };
    // The record lies in the machine's classes.
    const std::wstring record_key =
        std::wstring(L"SOFTWARE\\Classes\\olvex\\") + Wide(kProductVersionKeyName);
    const auto set_record = [&](DWORD type, const std::string& data) {
        win::UniqueKey key;
        ASSERT_EQ(
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, record_key.c_str(), 0, KEY_SET_VALUE, key.put()),
            ERROR_SUCCESS);
        RegSetValueExA(key.get(), "EngineCheck", 0, type,
                       reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
    };
    // Another write time, size and content kept.
    const auto touch = [](const std::string& path) {
        const win::UniqueHandle file(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                                 FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                                 nullptr));
        FILETIME time{};
        GetFileTime(file.get(), nullptr, nullptr, &time);
        time.dwLowDateTime += 10000000;  // a second later
        SetFileTime(file.get(), nullptr, nullptr, &time);
    };

    Place(FakeEngine("mid"), program_);
    EXPECT_EQ(start(), 1u) << "the program's copy; the shared copy is made from it";
    EXPECT_EQ(RegisterCalls(), 1u);
    EXPECT_EQ(start(), 0u) << "every file as recorded";
    EXPECT_EQ(start(), 0u);

    // Both copies read (the shared copy is the registered file) whichever
    // file changed.
    touch(program_);
    EXPECT_EQ(start(), 2u) << "the program's copy written again";
    EXPECT_EQ(start(), 0u);
    touch(shared_);
    EXPECT_EQ(start(), 2u) << "the shared copy written again";
    EXPECT_EQ(start(), 0u);

    // A newer engine over the program's copy (of the same size): read, and
    // copied over the shared copy as without a record.
    Place(FakeEngine("new"), program_);
    EXPECT_EQ(start(), 2u);
    EXPECT_EQ(CEngineRegistrar::GetFileVersion64(shared_), kNew);
    EXPECT_EQ(start(), 0u);

    struct Case {
        const char* what;
        DWORD type;
        std::string data;
    };
    const Case damaged[] = {
        {"not a record", REG_SZ, std::string("garbage", 8)},
        {"no terminator, nothing", REG_SZ, ""},
        {"another type", REG_BINARY, "1|2|3"},
        {"far too long", REG_SZ, std::string(100000, '7')},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.what);
        set_record(c.type, c.data);
        EXPECT_EQ(start(), 2u);
        EXPECT_EQ(start(), 0u) << "a sound record written in its place";
    }

    // A record of other files (another machine's, or a forged one) holds
    // for nothing here: read, and the older copy follows the newer.
    Place(FakeEngine("old"), shared_);
    set_record(REG_SZ,
               "1|C:\\OTHER\\OLVEX.DLL|1|2|3|C:\\OTHER\\SHARED.DLL|1|2|3|"
               "C:\\OTHER\\SHARED.DLL|1|2|3|1");
    EXPECT_EQ(start(), 2u);
    EXPECT_EQ(CEngineRegistrar::GetFileVersion64(program_), kNew);
    EXPECT_EQ(CEngineRegistrar::GetFileVersion64(shared_), kNew);
    EXPECT_EQ(start(), 0u);
    EXPECT_EQ(RegisterCalls(), 1u) << "the shared copy stayed the registered file";

    // A user's own classes show over the machine's through HKEY_CLASSES_ROOT
    // on Windows (Wine's shows the machine's alone), and any user may write
    // them: a record there, made for the files as they are now, holds for
    // nothing.
    touch(program_);
    const auto seen = [](const std::string& path) {
        std::array<char, MAX_PATH + 1> full{};
        const DWORD length =
            GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        std::string spelled(full.data(), length);
        CharUpperBuffA(spelled.data(), static_cast<DWORD>(spelled.size()));
        return EngineFileSeen{spelled, GetFileStamp(path).stamp};
    };
    const auto forged =
        FormatEngineVersionRecord({seen(program_), seen(shared_), seen(shared_), kNew});
    ASSERT_TRUE(forged);
    const std::wstring user_key = L"Software\\Classes\\olvex\\" + Wide(kProductVersionKeyName);
    struct UserKeyRemoved {
        ~UserKeyRemoved() { SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Classes\\olvex"); }
    } const remove_user_key;
    {
        win::UniqueKey key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, user_key.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, key.put(), nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key.get(), "EngineCheck", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(forged->c_str()),
                       static_cast<DWORD>(forged->size() + 1));
    }
    EXPECT_EQ(start(), 2u) << "the user's record is not the machine's";
}

// The RunOnce value "qzupdstub" starts the swap stub only where the engine
// writes it: "Swavel.exe" in the install folder or in its "core" folder,
// however the path is spelled, and the stub is given the pair as checked. A
// Swavel.exe anywhere else is not run and its value is left alone.
TEST_F(EngineRegistrarTest, OnlyTheEnginesOwnSwapStubIsRunFromRunOnce) {
    constexpr char kRunOnce[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
    const auto set_value = [&](const std::string& command) {
        win::UniqueKey key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRunOnce, 0, nullptr, 0, KEY_SET_VALUE,
                                  nullptr, key.put(), nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key.get(), "qzupdstub", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>(command.size() + 1));
    };
    const auto take_value = [&] {  // whether it was there; never left in the shared prefix
        win::UniqueKey key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunOnce, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                          key.put()) != ERROR_SUCCESS)
            return false;
        const bool there = RegQueryValueExA(key.get(), "qzupdstub", nullptr, nullptr, nullptr,
                                            nullptr) == ERROR_SUCCESS;
        RegDeleteValueA(key.get(), "qzupdstub");
        return there;
    };
    const std::filesystem::path install = dir_.path() / "install";
    const std::filesystem::path elsewhere = "C:\\elsewhere";
    struct Removed {
        std::filesystem::path folder;
        ~Removed() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } const remove_elsewhere{elsewhere};
    for (const auto& folder :
         {install / "core", install / "sub", dir_.path() / "elsewhere", elsewhere}) {
        std::filesystem::create_directories(folder);
        Place(HelperProgram(), (folder / "Swavel.exe").string());
    }
    Place(HelperProgram(), (install / "Swavel.exe").string());
    std::array<char, MAX_PATH> short_path{};
    ASSERT_NE(
        GetShortPathNameA((install / "Swavel.exe").string().c_str(), short_path.data(), MAX_PATH),
        0u);
    const std::string quoted = "\"" + (install / "Swavel.exe").string() + "\"";
    struct Case {
        std::string what;
        std::string program;  // as the value names it
        bool runs;
    };
    const Case cases[] = {
        {"the install folder", quoted, true},
        {"the install folder, short form", short_path.data(), true},
        {"the install folder, another case", "\"" + install.string() + "\\SWAVEL.EXE\"", true},
        {"the core folder", "\"" + (install / "core" / "Swavel.exe").string() + "\"", true},
        {"another folder", "\"C:\\elsewhere\\Swavel.exe\"", false},
        {"another folder, unquoted", "C:\\elsewhere\\Swavel.exe", false},
        {"out of the install folder by ..",
         "\"" + install.string() + "\\..\\elsewhere\\Swavel.exe\"", false},
        {"a folder inside the install folder",
         "\"" + (install / "sub" / "Swavel.exe").string() + "\"", false},
        {"no folder at all", "Swavel.exe", false},
        {"a relative path", "\".\\Swavel.exe\"", false},
    };
    std::array<char, MAX_PATH> current{};
    GetCurrentDirectoryA(MAX_PATH, current.data());
    SetCurrentDirectoryA(install.string().c_str());  // where a relative name would lead
    // A pair the stub may swap: the install's engine and its staged copy.
    const std::string pair = " \"" + program_ + "\" \"" + program_ + ".new\"";
    const auto ran = [&] {
        std::vector<std::string> records;
        for (const auto& folder :
             {install, install / "core", install / "sub", dir_.path() / "elsewhere", elsewhere}) {
            std::error_code ignored;
            if (std::filesystem::exists(folder / "ran.txt")) {
                records.push_back((folder / "ran.txt").string());
                std::filesystem::remove(folder / "ran.txt", ignored);
            }
        }
        return records;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ran();
        set_value(c.program + pair);
        CEngineRegistrar::FinishEngineSwap(program_);
        EXPECT_EQ(ran().size(), c.runs ? 1u : 0u);
        EXPECT_EQ(take_value(), !c.runs);  // Windows' to run at its next start
    }
    SetCurrentDirectoryA(current.data());
}

TEST_F(EngineRegistrarTest, RemovingAVersionKeepsTheEngineWhileAnotherProgramUsesIt) {
    Place(FakeEngine("mid"), program_);
    ASSERT_TRUE(registrar_.EnsureCurrentEngine(kProductVersionKeyName, program_, shared_));
    ASSERT_TRUE(registrar_.EnsureVersionKey("OtherProduct"));
    EXPECT_FALSE(registrar_.EnsureVersionKey("a\\b"));
    EXPECT_FALSE(registrar_.EnsureVersionKey(""));

    // Another program's key remains: only our key goes.
    EXPECT_FALSE(registrar_.RemoveEngineVersion(kProductVersionKeyName, shared_));
    EXPECT_FALSE(VersionKeyExists(kProductVersionKeyName));
    EXPECT_TRUE(VersionKeyExists("OtherProduct"));
    EXPECT_TRUE(std::filesystem::exists(shared_));
    EXPECT_TRUE(SamePath(CEngineRegistrar::GetRegisteredEnginePath(), shared_));

    // Another DLL than the registered one is never unregistered.
    EXPECT_FALSE(registrar_.RemoveEngineVersion("OtherProduct", program_));
    EXPECT_TRUE(std::filesystem::exists(program_));

    // The last program: unregistered and deleted ("CurrentVersion" is no program).
    ASSERT_TRUE(registrar_.EnsureVersionKey("OtherProduct"));
    ASSERT_TRUE(registrar_.EnsureVersionKey("CurrentVersion"));
    std::string other_spelling = shared_;  // the drive is not compared by its spelling
    other_spelling[0] = static_cast<char>(std::isupper(static_cast<unsigned char>(shared_[0]))
                                              ? std::tolower(shared_[0])
                                              : std::toupper(shared_[0]));
    EXPECT_TRUE(registrar_.RemoveEngineVersion("OtherProduct", other_spelling));
    EXPECT_FALSE(std::filesystem::exists(shared_));
    EXPECT_EQ(CEngineRegistrar::GetRegisteredEnginePath(), "");
    EXPECT_TRUE(std::filesystem::exists(program_));
}

TEST_F(EngineRegistrarTest, SharedFolderIsMadeInCommonProgramFiles) {
    FakeFolders folders;
    folders.common_program_files = (dir_.path() / "Common2").string();
    std::filesystem::create_directories(*folders.common_program_files);
    const ScopedClientFolders use(folders);
    for (int round = 0; round < 2; ++round) {
        const auto folder = MakeSharedEngineFolder();
        ASSERT_TRUE(folder.path) << round;
        EXPECT_EQ(*folder.path, *folders.common_program_files + "\\Scanner");
        EXPECT_TRUE(std::filesystem::is_directory(*folder.path));
    }
    folders.common_program_files = (dir_.path() / "install").string();
    dir_.Write("install\\Scanner", "a file");
    const auto blocked = MakeSharedEngineFolder();
    EXPECT_FALSE(blocked.path);
    EXPECT_NE(blocked.error, 0u);
    folders.common_program_files.reset();
    EXPECT_FALSE(MakeSharedEngineFolder().path);
}

// The real engine: registered from the shared copy and created through COM.
TEST_F(EngineRegistrarTest, RegistersTheRealEngineForCom) {
    Place(RealEngine(), program_);
    ASSERT_TRUE(registrar_.EnsureCurrentEngine(kProductVersionKeyName, program_, shared_));
    EXPECT_TRUE(SamePath(CEngineRegistrar::GetRegisteredEnginePath(), shared_));
    EXPECT_TRUE(VersionKeyExists(kProductVersionKeyName));

    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    CLSID scanner{};
    EXPECT_EQ(CLSIDFromProgID(L"olvex.Scanner", &scanner), S_OK);
    IDispatch* object = nullptr;
    EXPECT_EQ(CoCreateInstance(scanner, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    if (object)
        object->Release();
    CoUninitialize();

    EXPECT_TRUE(registrar_.RemoveEngineVersion(kProductVersionKeyName, shared_));
    EXPECT_FALSE(std::filesystem::exists(shared_));
    EXPECT_FALSE(ClassesKeyExists(L"olvex.Scanner"));
}

}  // namespace
}  // namespace olvex::testing
