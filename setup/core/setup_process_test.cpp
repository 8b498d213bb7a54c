/*
 * Tests the Windows logger host against real files and boxes, the process-wide singletons,
 * destination checks on this machine, and SetupFile's reads and writes at offsets. Each test
 * builds its own host or ScratchFolder, so only the process-wide logger and options are shared.
 */
#include "setup/core/setup_process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "setup/core/destination_check.h"
#include "setup/core/setup_file.h"
#include "setup/core/setup_strings.h"
#include "setup/core/setup_windows_test_support.h"
#include "setup/core/system_utilities.h"

namespace olvex::setup {
namespace {

using testing::Exists;
using testing::ReadFileText;
using testing::ScratchFolder;

TEST(SetupProcessTest, TheLogOnDiskInTheAnsiCodePage) {
    ScratchFolder dir;
    WindowsLoggerHost host;
    SetupLogger logger(host);
    logger.SetDisplayLevel(0);
    const std::u16string path = dir / u"trombolog.txt";
    ASSERT_TRUE(testing::WriteFileText(path, "an older run\r\n"));
    // Opening with true empties the file, which is why the older run's line must be gone below.
    logger.Open(path, true);
    // A marker set just before logging; any host step that failed to restore it would change what
    // GetLastError returns after Close.
    SetLastError(1234);
    logger.Info(msg::kUninstallJob);
    logger.Close(9044);
    // Writing the log leaves the caller's last-error value alone.
    EXPECT_EQ(GetLastError(), 1234u);

    const std::string text = ReadFileText(path);
    EXPECT_EQ(text.find("an older run"), std::string::npos);
    // Only the first ten characters are compared, so the clock moving on between the write and
    // this call does not fail the check.
    const std::string date = util::WideToNarrow(util::GetLocalTimeText()).substr(0, 10);
    EXPECT_EQ(text.substr(0, 10), date);
    // Each line carries its message id in parentheses; Close ends the run with the value and a
    // separator block.
    EXPECT_NE(text.find(" (25501) Started by the product library\r\n"), std::string::npos);
    EXPECT_NE(text.find(" (00000) "), std::string::npos);
    EXPECT_NE(text.find(" (25547) Uninstall\r\n"), std::string::npos);
    EXPECT_NE(
        text.find(" (25502) Setup finished - Value = 9044\r\n\r\n+++ --- +++ --- +++\r\n\r\n"),
        std::string::npos);

    // An unwritable log loses its lines quietly.
    WindowsLoggerHost lost;
    SetupLogger nowhere(lost);
    // The folders on this path do not exist, and OPEN_ALWAYS does not create them, so the open
    // fails and the line is dropped.
    nowhere.Open(dir / u"no\\such\\folder\\log.txt", true);
    nowhere.Info(msg::kUninstallJob);
    EXPECT_FALSE(Exists(dir / u"no"));
}

TEST(SetupProcessTest, BoxesGoThroughThePresenter) {
    WindowsLoggerHost host;
    std::vector<std::pair<std::u16string, std::u16string>> shown;
    // Returning IDOK makes ShowBox treat the box as shown, so MessageBoxW is never reached.
    host.SetBoxPresenter([&](HWND, const std::u16string& text, const std::u16string& caption) {
        shown.emplace_back(text, caption);
        return IDOK;
    });
    SetupLogger logger(host);
    ScratchFolder dir;
    logger.Open(dir / u"log.txt", false);
    logger.SetDisplayLevel(1);
    logger.Error(msg::kNothingToInstall, 9005);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first,
              u"Error E9005: This setup package holds no program that can be installed.");
    // The caption is the product's name (product_string::kProductName).
    EXPECT_EQ(shown[0].second, u"Test Suite Personal");

    // From here the caption comes from this function instead of the product name resource.
    host.SetCaptionSource([] { return std::u16string(u"Kelvan Suite Personal"); });
    logger.Warning(msg::kNothingToInstall, 9005);
    EXPECT_EQ(shown.size(), 1u);  // display level 1: errors only
    logger.SetDisplayLevel(2);
    logger.Warning(msg::kNothingToInstall, 9005);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].second, u"Kelvan Suite Personal");
}

TEST(SetupProcessTest, TheProcessWideObjects) {
    // Compared by address through the LoggerHost base: the singleton logger must hold the very
    // host ProcessLoggerHost returns.
    EXPECT_EQ(&SetupLogger::Instance().host(), static_cast<LoggerHost*>(&ProcessLoggerHost()));
    EXPECT_EQ(SetupOptions::Instance().mode, kModeInstall);
    // With an uninstaller's module name, parsing this process's own command line returns 0 and
    // leaves the mode kModeUninstall.
    SetupOptions options(u"xjuninst.exe");
    EXPECT_EQ(ParseProcessCommandLine(options, SetupLogger::Instance()), 0);
    EXPECT_EQ(options.mode, kModeUninstall);
}

TEST(SetupProcessTest, DestinationsOnThisMachine) {
    const auto validate = [](std::u16string_view path, std::vector<std::u16string> installed = {}) {
        return CodeOf(ValidateDestinationPath(path, true, std::move(installed)));
    };
    EXPECT_EQ(validate(u"C:\\Program Files\\Kelvan Suite Personal"), kDestinationAccepted);
    EXPECT_EQ(validate(u"C:\\Program Files"), kDestinationProgramFiles);
    // The short 8.3 form of Program Files is caught like the long one.
    EXPECT_EQ(validate(util::ShortPathForm(u"C:\\Program Files").value_or(u"")),
              kDestinationProgramFiles);
    EXPECT_EQ(validate(u"C:\\windows\\system32\\Suite"), kDestinationInWindows);
    EXPECT_EQ(validate(u"C:\\users\\Public\\Suite"), kDestinationInDocuments);
    // The installed folder is spelled in lower case and still matches.
    EXPECT_EQ(validate(u"C:\\Suite", {u"c:\\suite"}), kDestinationOtherProduct);
    // Spellings of the same places, as Windows resolves them.
    EXPECT_EQ(validate(u"C:\\Suite\\..\\windows"), kDestinationInWindows);
    EXPECT_EQ(validate(u"C:\\Program Files\\..\\windows\\system32"), kDestinationInWindows);
    EXPECT_EQ(validate(util::ShortPathForm(u"C:\\Program Files").value_or(u"") + u"\\..\\windows"),
              kDestinationInWindows);
    EXPECT_EQ(validate(u"C:Suite"), kDestinationNotLocalFixed);
    EXPECT_EQ(validate(u"C:\\Suite\\CON"), kDestinationNotLocalFixed);
    // Fullwidth full stops in place of ".." are refused as syntax rather than resolved into the
    // Windows folder.
    EXPECT_EQ(validate(u"C:\\\uFF0E\uFF0E\\windows"), kDestinationSyntax);
    const std::u16string short_program_files =
        util::ShortPathForm(u"C:\\Program Files").value_or(u"");
    // The rest needs a machine where Program Files has a distinct short name.
    ASSERT_NE(short_program_files, u"C:\\Program Files");
    const DestinationCheck check = ValidateDestinationPath(
        short_program_files + u"\\Suite\\..\\Kelvan", true, std::vector<std::u16string>{});
    EXPECT_EQ(check.value_or(u""), u"C:\\Program Files\\Kelvan")
        << "recorded with its long names, without \"..\"";
    // The earlier refusal of C:\Suite for another product reaches the process-wide log as message
    // 25025.
    EXPECT_NE(testing::ProcessLog().find(
                  "(25025) The folder cannot be used for the installation: C:\\Suite - Value = 10"),
              std::string::npos);
}

TEST(SetupFileTest, ReadsAndWritesAtOffsets) {
    ScratchFolder dir;
    const std::u16string path = dir / u"data.bin";
    SetupFile file;
    EXPECT_FALSE(file.Open(path, SetupFile::kRead));
    ASSERT_TRUE(file.Open(path, SetupFile::kWrite));
    EXPECT_TRUE(file.WriteAt(0, "hello", 5));
    // Writing at offset 10 of a 5-byte file extends it to 11 bytes.
    EXPECT_TRUE(file.WriteAt(10, "x", 1));
    uint64_t size = 0;
    EXPECT_TRUE(file.GetSize(size));
    EXPECT_EQ(size, 11u);
    char buffer[8] = {};
    DWORD read = 0;
    EXPECT_FALSE(file.ReadAt(0, buffer, 4, read));  // opened for writing only
    file.Close();
    EXPECT_FALSE(file.is_open());

    ASSERT_TRUE(file.Open(path, SetupFile::kReadWrite));
    EXPECT_TRUE(file.ReadAt(1, buffer, 4, read));
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(std::string(buffer, 4), "ello");
    // After cutting to "hel", an 8-byte read at offset 2 still succeeds but returns the one byte
    // left.
    EXPECT_TRUE(file.SetSize(3));
    EXPECT_TRUE(file.GetSize(size));
    EXPECT_EQ(size, 3u);
    EXPECT_TRUE(file.ReadAt(2, buffer, 8, read));
    EXPECT_EQ(read, 1u);
    file.Close();
    EXPECT_EQ(ReadFileText(path), "hel");

    SetupFile created;
    // kReadWrite creates a missing file, unlike kRead above.
    EXPECT_TRUE(created.Open(dir / u"new.bin", SetupFile::kReadWrite));
}

}  // namespace
}  // namespace olvex::setup
