#include "client/common/install_folder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <vector>

namespace olvex {
namespace {

const MultiByteText kSingle = MultiByteText::SingleByte();

std::string Lowered(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A small machine: its folders (reached by long or short name, in any case)
// and the files in them.
InstallFolderMachine Machine() {
    static const std::map<std::string, std::string> kFolders = {
        {"c:\\windows", "C:\\WINDOWS"},
        {"c:\\windows\\system32", "C:\\WINDOWS\\system32"},
        {"c:\\program files", "C:\\Program Files"},
        {"c:\\progra~1", "C:\\Program Files"},
        {"c:\\program files\\common files", "C:\\Program Files\\Common Files"},
        {"c:\\program files\\kelvan suite", "C:\\Program Files\\Kelvan Suite"},
        {"c:\\progra~1\\kelvan suite", "C:\\Program Files\\Kelvan Suite"},
        {"c:\\program files\\kelvan suite\\kelvan gorsewatch",
         "C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch"},
        {"c:\\progra~1\\kelvan~1\\kelvan~1", "C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch"},
        {"c:\\program files\\damaged", "C:\\Program Files\\Damaged"},
        {"c:\\documents and settings", "C:\\Documents and Settings"},
        {"c:\\docume~1", "C:\\Documents and Settings"},
        {"c:\\documents and settings\\me", "C:\\Documents and Settings\\me"},
        {"c:\\documents and settings\\me\\stuff", "C:\\Documents and Settings\\me\\Stuff"},
        {"c:\\documents and settings\\me\\my documents",
         "C:\\Documents and Settings\\me\\My Documents"},
        {"c:\\plant", "C:\\plant"},
        {"c:\\kelvan~1", "C:\\Kelvan Gorsewatch."},  // made through "\\?\"
        {"z:\\work\\build\\test install", "Z:\\work\\build\\test install"},
    };
    static const std::set<std::string> kFiles = {
        "c:\\program files\\kelvan suite\\kelvan gorsewatch\\olvex.dll",
        "c:\\program files\\damaged\\marvolt.exe",
        "c:\\plant\\olvex.dll",
        "c:\\windows\\system32\\olvex.dll",
        "c:\\program files\\olvex.dll",
        "z:\\work\\build\\test install\\olvex.dll",
        "c:\\program files\\kelvan suite\\trombo.exe",
    };
    InstallFolderMachine machine;
    machine.long_folder = [](const std::string& plain) -> std::optional<std::string> {
        const auto found = kFolders.find(Lowered(plain));
        if (found == kFolders.end())
            return std::nullopt;
        return found->second;
    };
    machine.holds_file = [](const std::string& folder, std::string_view name) {
        return kFiles.contains(Lowered(folder + "\\" + std::string(name)));
    };
    machine.reserved = [] {
        return std::vector<ReservedFolder>{
            {"C:\\WINDOWS", "the Windows folder"},
            {"C:\\WINDOWS\\system32", "the system folder"},
            {"C:\\Program Files", "the Program Files folder"},
            {"C:\\Program Files\\Common Files", "the common program-files folder"},
            {"C:\\Documents and Settings", "the folder of the user profiles"},
            {"C:\\Documents and Settings\\me", "a user profile"},
            {"C:\\Documents and Settings\\me\\My Documents", "a documents folder"},
            {"", "nothing (a folder the system did not name)"},
        };
    };
    machine.program_file_name = "Marvolt.exe";
    return machine;
}

TEST(InstallFolder, AnInstallOfTheProductIsTakenInItsLongForm) {
    const struct {
        const char* value;
        const char* folder;
    } cases[] = {
        {"C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch\\",
         "C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch"},
        {"c:\\progra~1\\kelvan~1\\kelvan~1", "C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch"},
        {"C:\\Program Files\\Kelvan Suite\\.\\Kelvan Gorsewatch\\..\\Kelvan Gorsewatch",
         "C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch"},
        // Its engine gone: the program's own file still marks the product.
        {"C:\\Program Files\\Damaged", "C:\\Program Files\\Damaged"},
        // A test install outside Program Files.
        {"Z:\\work\\build\\test install\\", "Z:\\work\\build\\test install"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const InstallFolderVerdict verdict = ConfineInstallFolder(c.value, Machine(), kSingle);
        EXPECT_EQ(verdict.refusal, "");
        EXPECT_EQ(verdict.folder, c.folder);
    }
}

TEST(InstallFolder, NoOtherFolderIsTaken) {
    const struct {
        std::string value;
        const char* refusal;
    } cases[] = {
        // What the system keeps for itself, in any spelling.
        {"C:\\WINDOWS\\system32\\", "is the system folder"},
        {"c:\\windows\\system32\\drivers\\..", "is the system folder"},
        {"C:\\Windows", "is the Windows folder"},
        {"C:\\Program Files\\Kelvan Suite\\..\\..\\Windows", "is the Windows folder"},
        {"C:\\PROGRA~1\\", "is the Program Files folder"},
        {"C:\\Program Files\\Common Files", "is the common program-files folder"},
        {"C:\\DOCUME~1", "is the folder of the user profiles"},
        {"C:\\Documents and Settings\\me", "is a user profile"},
        {"C:\\Documents and Settings\\me\\My Documents\\", "is a documents folder"},
        {"C:\\", "names only a drive's root"},
        {"C:\\.", "names only a drive's root"},
        {"C:\\Program Files\\..\\", "names only a drive's root"},
        // A user's folder, or anyone's, that holds no install.
        {"C:\\Documents and Settings\\me\\Stuff", "no install of the product"},
        {"C:\\Program Files\\Kelvan Suite", "no install of the product"},
        {"C:\\No Such Folder\\Kelvan Gorsewatch\\", "is no existing folder"},
        // Forms that name some other place, or no place, to Windows.
        {"\\\\?\\C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch", "network or device"},
        {"\\\\.\\C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch", "network or device"},
        {"\\\\server\\share\\Kelvan Gorsewatch", "network or device"},
        {"C:Suite", "is not a full path"},
        {"Kelvan Gorsewatch", "is not a full path"},
        {"\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch", "is not a full path"},
        {"C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch.", "ends with a dot or a blank"},
        {"C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch \\", "ends with a dot or a blank"},
        {"C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch:evil", "names a drive or a stream"},
        {"C:\\Program Files\\Kelvan Suite\\Kelvan*", "holds a character no file name has"},
        {"C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch\\CON", "names a device"},
        {"C:\\Program Files\\Kelvan Suite\\Kelvan\tGorsewatch", "holds a control character"},
        {"C:\\" + std::string(300, 'k'), "is too long"},
        {"", "is empty"},
        // A short name whose long form Windows would not give back.
        {"C:\\KELVAN~1", "has a long form that"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const InstallFolderVerdict verdict = ConfineInstallFolder(c.value, Machine(), kSingle);
        EXPECT_FALSE(verdict);
        EXPECT_EQ(verdict.folder, "");
        EXPECT_NE(verdict.refusal.find(c.refusal), std::string::npos) << verdict.refusal;
    }
    // Any other folder that holds the engine is taken (only an administrator
    // writes the key), unless a folder the system keeps lies in it.
    EXPECT_EQ(ConfineInstallFolder("C:\\plant", Machine(), kSingle).refusal, "");
    InstallFolderMachine above = Machine();
    above.reserved = [reserved = Machine().reserved] {
        std::vector<ReservedFolder> folders = reserved();
        folders.push_back({"C:\\plant\\profiles", "the folder of the user profiles"});
        return folders;
    };
    EXPECT_EQ(ConfineInstallFolder("C:\\plant", above, kSingle).refusal,
              "holds the folder of the user profiles");
}

// The folder the program runs from is taken without asking the machine for
// its reserved folders (each a lookup): were it refused, the program would
// run from there all the same. Any other value still asks for them, and a
// hostile spelling of the program's own folder is refused as before.
TEST(InstallFolder, TheProgramsOwnFolderIsTakenWithoutTheReservedFolders) {
    int asked = 0;
    InstallFolderMachine machine = Machine();
    machine.reserved = [&asked, reserved = Machine().reserved] {
        ++asked;
        return reserved();
    };
    machine.own_folder = "C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch";
    const struct {
        const char* value;
        const char* folder;
        const char* refusal;
        int asked;
    } cases[] = {
        {"c:\\progra~1\\kelvan~1\\kelvan~1\\", "C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch",
         "", 0},
        {"C:\\PROGRAM FILES\\Kelvan Suite\\Kelvan Gorsewatch",
         "C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch", "", 0},
        {"\\\\?\\C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch", "", "network or device", 0},
        {"C:\\plant", "C:\\plant", "", 1},
        {"C:\\Windows\\System32", "", "is the system folder", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        asked = 0;
        const InstallFolderVerdict verdict = ConfineInstallFolder(c.value, machine, kSingle);
        EXPECT_EQ(verdict.folder, c.folder);
        EXPECT_NE(verdict.refusal.find(c.refusal), std::string::npos) << verdict.refusal;
        EXPECT_EQ(asked, c.asked);
    }
    // A program that runs from a folder the system keeps is not refused its
    // own folder: it runs there either way.
    machine.own_folder = "C:\\WINDOWS\\system32";
    EXPECT_EQ(ConfineInstallFolder("C:\\Windows\\System32", machine, kSingle).refusal, "");
    // The suite's folder is never the program's own: always checked.
    machine.marker_file_name = "trombo.exe";
    machine.own_folder = "C:\\Program Files\\Kelvan Suite";
    asked = 0;
    EXPECT_EQ(ConfineInstallFolder("C:\\Program Files\\Kelvan Suite", machine, kSingle).refusal,
              "");
    EXPECT_EQ(asked, 1);
}

// The suite's folder is marked by the suite's program alone: the same
// rule, another mark.
TEST(InstallFolder, TheSuitesFolderIsTheOneThatHoldsTheSuitesProgram) {
    InstallFolderMachine suite = Machine();
    suite.marker_file_name = "trombo.exe";
    EXPECT_EQ(ConfineInstallFolder("C:\\PROGRA~1\\Kelvan Suite\\", suite, kSingle).folder,
              "C:\\Program Files\\Kelvan Suite");
    const struct {
        const char* value;
        const char* refusal;
    } cases[] = {
        // The engine marks the product's folder, not the suite's.
        {"C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch", "does not hold trombo.exe"},
        {"C:\\plant", "does not hold trombo.exe"},
        {"C:\\Documents and Settings\\me\\Stuff", "does not hold trombo.exe"},
        {"C:\\WINDOWS", "is the Windows folder"},
        {"\\\\?\\C:\\Program Files\\Kelvan Suite", "network or device"},
        {"C:Kelvan Suite", "is not a full path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const InstallFolderVerdict verdict = ConfineInstallFolder(c.value, suite, kSingle);
        EXPECT_FALSE(verdict);
        EXPECT_NE(verdict.refusal.find(c.refusal), std::string::npos) << verdict.refusal;
    }
}

}  // namespace
}  // namespace olvex
