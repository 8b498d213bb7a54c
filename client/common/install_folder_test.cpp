#include "client/common/install_folder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <vector>

namespace olvex {
namespace {

const MultiByteText kSingle = MultiByteText::SingleByte();
// Where the product's package recorded its main program.
constexpr const char* kPackageFolder = "C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch";

// A verdict as the tests read it: the folder taken ("" when refused) and
// why not ("" when taken).
struct Answer {
    std::string folder;
    std::string refusal;
};
Answer Confine(std::string_view value, const InstallFolderMachine& machine) {
    const auto verdict = ConfineInstallFolder(value, machine, kSingle);
    if (!verdict)
        return {{}, verdict.reason()};
    return {*verdict, {}};
}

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
    // What a user's folder may hold: another engine build, a file named
    // like a program. None of it makes the folder an install.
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
    machine.package_folder = []() -> std::optional<std::string> { return kPackageFolder; };
    return machine;
}

TEST(InstallFolder, ThePackagesFolderIsTakenInItsLongForm) {
    for (const char* value : {
             "C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch\\",
             "c:\\progra~1\\kelvan~1\\kelvan~1",
             "C:\\Program Files\\Kelvan Suite\\.\\Kelvan Gorsewatch\\..\\Kelvan Gorsewatch",
             "C:\\PROGRAM FILES\\KELVAN SUITE\\KELVAN GORSEWATCH",
         }) {
        SCOPED_TRACE(value);
        const Answer verdict = Confine(value, Machine());
        EXPECT_EQ(verdict.refusal, "");
        EXPECT_EQ(verdict.folder, kPackageFolder);
    }
}

// No file vouches for a folder: not another engine build as "olvex.dll",
// not a file named like the program (a text file will do), wherever they
// lie. Only the package's record or the program's own folder does.
TEST(InstallFolder, NoFileMakesAFolderTheInstall) {
    const struct {
        const char* value;
        std::optional<std::string> package;
        std::string refusal;
    } cases[] = {
        {"C:\\plant", kPackageFolder,
         "nor the folder the product's package recorded (" + std::string(kPackageFolder) + ")"},
        {"C:\\Program Files\\Damaged", kPackageFolder, "package recorded"},
        {"Z:\\work\\build\\test install", kPackageFolder, "package recorded"},
        {"C:\\Documents and Settings\\me\\Stuff", kPackageFolder, "package recorded"},
        // Installed some other way, the package records nothing.
        {"C:\\Program Files\\Kelvan Suite\\Kelvan Gorsewatch", std::nullopt,
         "the product's package records no install folder"},
        {"C:\\plant", std::nullopt, "records no install folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        InstallFolderMachine machine = Machine();
        machine.package_folder = [package = c.package] { return package; };
        const Answer verdict = Confine(c.value, machine);
        EXPECT_FALSE(verdict.refusal.empty());
        EXPECT_EQ(verdict.folder, "");
        EXPECT_NE(verdict.refusal.find(c.refusal), std::string::npos) << verdict.refusal;
    }
    // A machine that cannot tell (no Installer) vouches for nothing either.
    InstallFolderMachine unknown = Machine();
    unknown.package_folder = nullptr;
    EXPECT_NE(Confine(kPackageFolder, unknown).refusal.find("records no install folder"),
              std::string::npos);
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
        // A folder of the suite, above the package's.
        {"C:\\Program Files\\Kelvan Suite", "package recorded"},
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
        const Answer verdict = Confine(c.value, Machine());
        EXPECT_FALSE(verdict.refusal.empty());
        EXPECT_EQ(verdict.folder, "");
        EXPECT_NE(verdict.refusal.find(c.refusal), std::string::npos) << verdict.refusal;
    }
    // Even the package's record is refused where a folder the system keeps
    // lies in it: the programs write into their install folder.
    InstallFolderMachine above = Machine();
    above.package_folder = []() -> std::optional<std::string> { return "C:\\plant"; };
    EXPECT_EQ(Confine("C:\\plant", above).refusal, "");
    above.reserved = [reserved = Machine().reserved] {
        std::vector<ReservedFolder> folders = reserved();
        folders.push_back({"C:\\plant\\profiles", "the folder of the user profiles"});
        return folders;
    };
    EXPECT_EQ(Confine("C:\\plant", above).refusal, "holds the folder of the user profiles");
}

// The folder the program runs from is taken without asking the machine for
// its reserved folders or the package's record (each a lookup): were it
// refused, the program would run from there all the same. Any other value
// still asks for them, and a hostile spelling of the program's own folder is
// refused as before.
TEST(InstallFolder, TheProgramsOwnFolderIsTakenWithoutLookingFurther) {
    int reserved_asked = 0;
    int package_asked = 0;
    InstallFolderMachine machine = Machine();
    machine.reserved = [&reserved_asked, reserved = Machine().reserved] {
        ++reserved_asked;
        return reserved();
    };
    machine.package_folder = [&package_asked]() -> std::optional<std::string> {
        ++package_asked;
        return kPackageFolder;
    };
    machine.own_folder = "Z:\\work\\build\\test install";
    const struct {
        const char* value;
        const char* folder;
        const char* refusal;
        int asked;  // each lookup
    } cases[] = {
        {"z:\\work\\build\\test install\\", "Z:\\work\\build\\test install", "", 0},
        {"Z:\\WORK\\build\\.\\test install", "Z:\\work\\build\\test install", "", 0},
        {"\\\\?\\Z:\\work\\build\\test install", "", "network or device", 0},
        {"C:\\progra~1\\kelvan~1\\kelvan~1\\", kPackageFolder, "", 1},
        {"C:\\plant", "", "package recorded", 1},
        {"C:\\Windows\\System32", "", "is the system folder", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        reserved_asked = 0;
        package_asked = 0;
        const Answer verdict = Confine(c.value, machine);
        EXPECT_EQ(verdict.folder, c.folder);
        EXPECT_NE(verdict.refusal.find(c.refusal), std::string::npos) << verdict.refusal;
        // A reserved folder is refused before the package is asked.
        EXPECT_EQ(reserved_asked, c.asked == -1 ? 1 : c.asked);
        EXPECT_EQ(package_asked, c.asked == -1 ? 0 : c.asked);
    }
    // A program that runs from a folder the system keeps is not refused its
    // own folder: it runs there either way.
    machine.own_folder = "C:\\WINDOWS\\system32";
    EXPECT_EQ(Confine("C:\\Windows\\System32", machine).refusal, "");
    // The suite's folder is never the program's own: always checked, and
    // never by the product's package.
    machine.marker_file_name = "trombo.exe";
    machine.own_folder = "C:\\Program Files\\Kelvan Suite";
    reserved_asked = 0;
    package_asked = 0;
    EXPECT_EQ(Confine("C:\\Program Files\\Kelvan Suite", machine).refusal, "");
    EXPECT_EQ(reserved_asked, 1);
    EXPECT_EQ(package_asked, 0);
}

// The suite's folder is marked by the suite's program alone: the same
// rule, another mark.
TEST(InstallFolder, TheSuitesFolderIsTheOneThatHoldsTheSuitesProgram) {
    InstallFolderMachine suite = Machine();
    suite.marker_file_name = "trombo.exe";
    EXPECT_EQ(Confine("C:\\PROGRA~1\\Kelvan Suite\\", suite).folder,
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
        const Answer verdict = Confine(c.value, suite);
        EXPECT_FALSE(verdict.refusal.empty());
        EXPECT_NE(verdict.refusal.find(c.refusal), std::string::npos) << verdict.refusal;
    }
}

}  // namespace
}  // namespace olvex
