/*
 * Drives CProcessTerminator against copies of a test program started from a scratch folder. The NT
 * or 9x branch is chosen either by passing the platform id or, for the default constructor,
 * through a scoped OS-version source that reports Windows 98. The tests cover matching regardless
 * of case and by 8.3 spelling, and the result codes for an empty path, an unmatched path, the
 * calling process and an unsupported platform. They also cover the 9x-only rule that any loaded
 * module names its process, and the plain IsCriticalSystemImage check. PestProcesses starts the
 * programs and HasEnded inspects them afterwards.
 */
#include "olvex/remedy/process_terminator.h"

#include <gtest/gtest.h>

#include <cctype>

#include "olvex/core/os_utilities.h"
#include "testing/scratch_dir.h"
#include "testing/test_programs.h"

namespace olvex {
namespace {

using olvex::testing::HasEnded;
using olvex::testing::PestProcesses;
using olvex::testing::ScratchDir;
using olvex::testing::TestProgramPath;

// A copy of the stand-in pest under a long name of the test's own.
std::string CopyPest(const ScratchDir& dir, const std::string& name) {
    const auto path = dir.File(name);
    // EXPECT rather than ASSERT, because gtest's fatal assertions only compile in functions
    // returning void; a failed copy then surfaces when the caller's start of the program fails.
    EXPECT_TRUE(CopyFileA(TestProgramPath("test_pest.exe").c_str(), path.c_str(), FALSE));
    return path;
}

// Reports Windows 98 to the engine.
class Windows98 : public OsVersionSource {
  public:
    // Only platform_id is read by the default constructor, so the version numbers matter to
    // nothing shown here.
    std::optional<OsVersion> Query() const override {
        return OsVersion{VER_PLATFORM_WIN32_WINDOWS, 4, 10};
    }
};

std::string Upper(std::string text) {
    // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values,
    // which is undefined behaviour.
    for (auto& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(ProcessTerminator, EndsEveryCopyOfAPestAndMatchesPathsWithoutRegardToCase) {
    ScratchDir dir;
    const auto pest = CopyPest(dir, "Running Pest.exe");
    PestProcesses pests;
    const HANDLE first = pests.Start(pest);
    const HANDLE second = pests.Start(pest);
    ASSERT_TRUE(first && second);

    CProcessTerminator terminator(VER_PLATFORM_WIN32_NT);
    ASSERT_TRUE(terminator.IsReady());
    // An upper-cased spelling still matches, since paths are compared as places without regard to
    // case.
    EXPECT_EQ(terminator.TerminateProcessesByModulePath(Upper(pest)),
              CProcessTerminator::kTerminated);
    // Terminate walks every snapshot entry, so both processes running the same image are ended in
    // one call and counted twice.
    EXPECT_EQ(terminator.TerminatedCount(), 2);
    DWORD code = 1;
    EXPECT_TRUE(HasEnded(first, &code));
    // EndProcess passes exit code 0 to TerminateProcess, which is what each ended process reports.
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(HasEnded(second, &code));
    EXPECT_EQ(code, 0u);
    // Ended and waited for: the file can go at once.
    EXPECT_TRUE(DeleteFileA(pest.c_str()));
}

TEST(ProcessTerminator, AnswersEmptyNoMatchAndNotReady) {
    ScratchDir dir;
    const auto pest = CopyPest(dir, "Long Named Pest.exe");
    PestProcesses pests;
    const HANDLE running = pests.Start(pest);
    ASSERT_TRUE(running);
    char self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);

    // Passing the 9x id directly runs the Tool Help snapshot on the host, which must offer Tool
    // Help for IsReady to hold.
    for (const DWORD platform : {DWORD{VER_PLATFORM_WIN32_NT}, DWORD{VER_PLATFORM_WIN32_WINDOWS}}) {
        CProcessTerminator terminator(platform);
        ASSERT_TRUE(terminator.IsReady());
        // The empty path is refused before any snapshot is taken.
        EXPECT_EQ(terminator.TerminateProcessesByModulePath(""), CProcessTerminator::kNoPath);
        // A path that no snapshot entry lists ends nothing.
        EXPECT_EQ(terminator.TerminateProcessesByModulePath(dir.File("not running.exe")),
                  CProcessTerminator::kNoneTerminated);
        // Never the calling process.
        EXPECT_EQ(terminator.TerminateProcessesByModulePath(self),
                  CProcessTerminator::kNoneTerminated);
        // terminated_ is reset at the start of every call, so this reflects only the last call,
        // not the loop's total.
        EXPECT_EQ(terminator.TerminatedCount(), 0);
    }
    // The program started before the loop must still be running, since none of the paths named it.
    EXPECT_EQ(WaitForSingleObject(running, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // VER_PLATFORM_WIN32s matches neither branch of the constructor, so bound_ stays null and the
    // readiness check answers kNotReady before the path is even looked at.
    CProcessTerminator win32s(VER_PLATFORM_WIN32s);
    EXPECT_FALSE(win32s.IsReady());
    EXPECT_EQ(win32s.TerminateProcessesByModulePath(pest), CProcessTerminator::kNotReady);
}

// A place has one identity whatever its spelling: the 8.3 form of a long
// image names it, on both platforms, as the memory scan may report it so.
TEST(ProcessTerminator, AShortSpellingOfTheImageEndsItsProcess) {
    ScratchDir dir;
    const auto pest = CopyPest(dir, "Long Named Pest.exe");
    char short_path[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameA(pest.c_str(), short_path, MAX_PATH), 0u);
    // GetShortPathNameA hands back the long path when the volume has no short name, and then the
    // test would prove nothing.
    ASSERT_NE(std::string(short_path), pest);
    for (const DWORD platform : {DWORD{VER_PLATFORM_WIN32_NT}, DWORD{VER_PLATFORM_WIN32_WINDOWS}}) {
        // A fresh process per platform, since the first pass ends the one it was given.
        PestProcesses pests;
        const HANDLE running = pests.Start(pest);
        ASSERT_TRUE(running);
        CProcessTerminator terminator(platform);
        EXPECT_EQ(terminator.TerminateProcessesByModulePath(short_path),
                  CProcessTerminator::kTerminated)
            << platform;
        EXPECT_TRUE(HasEnded(running)) << platform;
    }
}

TEST(ProcessTerminator, ALoadedLibraryEndsItsProcessOnWindows9xOnly) {
    ScratchDir dir;
    const auto pest = CopyPest(dir, "host.exe");
    const auto library = dir.File("Pest Module.dll");
    ASSERT_TRUE(CopyFileA(TestProgramPath("test_pest_module.dll").c_str(), library.c_str(), FALSE));
    PestProcesses pests;
    // The library path is quoted so that the space in its name keeps it one argument.
    const HANDLE host = pests.Start(pest, "--load \"" + library + "\"");
    ASSERT_TRUE(host);

    CProcessTerminator nt(VER_PLATFORM_WIN32_NT);
    // The NT snapshot lists only each process's image, so a library path never matches there.
    EXPECT_EQ(nt.TerminateProcessesByModulePath(library), CProcessTerminator::kNoneTerminated);
    EXPECT_EQ(WaitForSingleObject(host, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // The Windows 9x branch, chosen through the engine's OS-version source.
    const Windows98 windows98;
    // While this lives, the default constructor's OS-version query reports Windows 98, so the 9x
    // branch is taken; it refers to windows98, which must outlive it.
    const ScopedOsVersionSource pretend(windows98);
    CProcessTerminator win9x;
    ASSERT_TRUE(win9x.IsReady());
    EXPECT_EQ(win9x.TerminateProcessesByModulePath(library), CProcessTerminator::kTerminated);
    // Only the host has the library among its modules.
    EXPECT_EQ(win9x.TerminatedCount(), 1);
    EXPECT_TRUE(HasEnded(host));
}

TEST(ProcessTerminator, KnowsTheCriticalSystemImages) {
    const std::string system = "C:\\WINDOWS\\system32";
    const struct {
        const char* image;
        bool critical;
    } cases[] = {
        {"C:\\WINDOWS\\system32\\csrss.exe", true},
        {"c:\\windows\\SYSTEM32\\Winlogon.EXE", true},
        {"C:\\WINDOWS\\system32\\svchost.exe", true},
        {"C:\\WINDOWS\\system32\\lsass.exe", true},
        {"C:\\WINDOWS\\system32\\pest.exe", false},
        {"C:\\WINDOWS\\svchost.exe", false},  // a pest posing as one, outside the system folder
        {"C:\\Temp\\system32\\csrss.exe", false},
        {"csrss.exe", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsCriticalSystemImage(c.image, system), c.critical) << c.image;
    // Trailing backslashes on the system folder are stripped before the comparison.
    EXPECT_TRUE(IsCriticalSystemImage("C:\\WINDOWS\\system32\\smss.exe", system + "\\"));
}

}  // namespace
}  // namespace olvex
