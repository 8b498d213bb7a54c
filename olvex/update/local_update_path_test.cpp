#include "olvex/update/local_update_path.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "olvex/update/local_update_database.h"

namespace olvex {
namespace {

constexpr const char* kChannel = "C:\\Program Files\\Kelvan\\core";

// A small machine: what exists, reached by its long path or a short alias.
std::optional<std::string> FakeLongPath(const std::string& path) {
    static const std::map<std::string, std::string> kExisting = {
        {"c:\\program files\\kelvan\\core", kChannel},
        {"c:\\progra~1\\kelvan\\core", kChannel},
        {"c:\\program files\\kelvan", "C:\\Program Files\\Kelvan"},
        {"c:\\program files\\kelvan\\core\\sub", "C:\\Program Files\\Kelvan\\core\\sub"},
        {"c:\\program files\\kelvan\\core\\qzfile.dat",
         "C:\\Program Files\\Kelvan\\core\\qzfile.dat"},
        {"c:\\program files\\kelvan\\core\\qzsrindex.dat",
         "C:\\Program Files\\Kelvan\\core\\qzsrindex.dat"},
        {"c:\\program files\\kelvan\\core\\qzsrin~1.dat",
         "C:\\Program Files\\Kelvan\\core\\qzsrindex.dat"},
        {"c:\\users\\me\\documents", "C:\\Users\\me\\Documents"},
        {"c:\\windows", "C:\\windows"},
        {"c:\\", "C:\\"},
    };
    std::string key = path;
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto found = kExisting.find(key);
    if (found == kExisting.end())
        return std::nullopt;
    return found->second;
}

RecordPathVerdict Confine(const std::string& expanded) {
    return ConfineRecordPath(expanded, kChannel, FakeLongPath, MultiByteText::SingleByte());
}

// A line as the record takes it: the path kept ("" when the entry is
// dropped) and what the log is told ("" when the line is taken as it is).
struct Taken {
    std::string path;
    std::string told;
};
Taken TakenOf(const RecordPathVerdict& verdict) {
    if (!verdict)
        return {{}, verdict.reason()};
    return {verdict->path, verdict->refused};
}

TEST(RecordPath, NamesInTheChannelsFolderAreKeptInTheirLongForm) {
    const std::string in_core = std::string(kChannel) + "\\";
    const struct {
        const char* line;
        std::string path;
    } cases[] = {
        {"qzfile.dat", "qzfile.dat"},
        {"notes.txt", "notes.txt"},  // need not exist
        {"qzsrin~1.dat", "qzsrindex.dat"},
        {"c:\\program files\\kelvan\\core\\qzfile.dat", in_core + "qzfile.dat"},
        {"C:\\PROGRAM FILES\\KELVAN\\CORE\\QZFILE.DAT", in_core + "qzfile.dat"},
        {"c:\\progra~1\\kelvan\\core\\langv5.dat", in_core + "langv5.dat"},
        {"c:\\program files\\kelvan\\core\\qzsrin~1.dat", in_core + "qzsrindex.dat"},
        // Steps and doubled separators Windows takes the same way.
        {"c:\\program files\\kelvan\\core\\.\\qzfile.dat", in_core + "qzfile.dat"},
        {"c:\\program files\\kelvan\\core\\\\qzfile.dat", in_core + "qzfile.dat"},
        {"c:\\program files\\kelvan\\core\\sub\\..\\qzfile.dat", in_core + "qzfile.dat"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Confine(c.line), RecordPathVerdict(RecordPath{c.path, {}})) << c.line;
    // The channel's folder written with a trailing backslash is the same folder.
    EXPECT_EQ(ConfineRecordPath("c:\\program files\\kelvan\\core\\qzloc.dat", in_core, FakeLongPath,
                                MultiByteText::SingleByte()),
              RecordPathVerdict(RecordPath{in_core + "qzloc.dat", {}}));
}

// Every path that leads anywhere but a file of the channel's own folder is
// refused: the entry falls back to the bare name (the default place in the
// folder), or is dropped when its last part is no file name.
TEST(RecordPath, PathsLeadingElsewhereAreRefused) {
    const struct {
        const char* line;
        const char* path;  // what is used instead ("" dropped)
        const char* rule;
    } cases[] = {
        // What was found on an installed product.
        {"c:\\users\\me\\documents\\qzfile.dat", "qzfile.dat", "lies outside"},
        {"c:\\windows\\qzinfo.dat", "qzinfo.dat", "lies outside"},  // %windir% expanded
        {"..\\..\\..\\..\\qzloc.dat", "qzloc.dat", "is not a full path"},
        // Above, below and beside the folder.
        {"c:\\program files\\kelvan\\qzfile.dat", "qzfile.dat", "lies outside"},
        {"c:\\program files\\kelvan\\core\\sub\\qzfile.dat", "qzfile.dat", "lies outside"},
        {"c:\\program files\\kelvan\\core2\\qzfile.dat", "qzfile.dat", "lies outside"},
        {"c:\\qzfile.dat", "qzfile.dat", "lies outside"},
        // Forms that Windows would resolve somewhere else.
        {"c:\\program files\\kelvan\\core\\..\\..\\..\\windows\\qzfile.dat", "qzfile.dat",
         "lies outside"},
        {"c:\\program files\\kelvan\\core\\..\\..\\..\\..\\qzfile.dat", "qzfile.dat",
         "leaves its drive"},
        {"c:\\program files\\kelvan\\core.\\qzfile.dat", "qzfile.dat", "ends with a dot"},
        {"c:\\program files\\kelvan\\core \\qzfile.dat", "qzfile.dat", "or a blank"},
        {"c:core\\qzfile.dat", "qzfile.dat", "is not a full path"},
        {"\\program files\\kelvan\\core\\qzfile.dat", "qzfile.dat", "is not a full path"},
        {"core\\qzfile.dat", "qzfile.dat", "is not a full path"},
        {"c:/program files/kelvan/core/qzfile.dat", "",
         "'c:/program files/kelvan/core/qzfile.dat'"},
        {"\\\\server\\share\\qzfile.dat", "qzfile.dat", "network or device"},
        {"\\\\?\\c:\\program files\\kelvan\\core\\qzfile.dat", "qzfile.dat", "network or device"},
        {"\\\\.\\c:\\program files\\kelvan\\core\\qzfile.dat", "qzfile.dat", "network or device"},
        {"c:\\program files\\kelvan\\core\\nul\\qzfile.dat", "qzfile.dat", "names a device"},
        {"c:\\program files\\kelvan\\core\\qzfile.dat:hidden", "", "names a drive or a stream"},
        {"c:\\program files\\kelvan\\core\\con", "", "names a device"},
        {"c:\\program files\\kelvan\\core\\qz\tfile.dat", "", "holds a control character"},
        {"c:\\program files\\kelvan\\core\\", "", "names a folder"},
        // Bare names that are no file names.
        {"c:qzfile.dat", "", "names a drive or a stream"},
        {"..", "", "ends with a dot"},
        {"lpt1.dat", "", "names a device"},
        {"qz*.dat", "", "holds a character no file name has"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Taken taken = TakenOf(Confine(c.line));
        EXPECT_EQ(taken.path, c.path);
        EXPECT_NE(taken.told.find(c.rule), std::string::npos) << taken.told;
        EXPECT_NE(taken.told.find(*c.path ? "is used instead" : "the entry is dropped"),
                  std::string::npos)
            << taken.told;
    }
}

// The channel's folder is looked up once for all the lines a reader
// confines. A channel's folder that is refused or not there confines
// nothing: every full path is refused for that reason, never as one that
// "lies outside", and the bare name stands in.
TEST(RecordPath, TheChannelsFolderIsLookedUpOnceAndARefusedOneConfinesNothing) {
    int channel_lookups = 0;
    const LongPathOf counting = [&](const std::string& path) {
        if (FakeLongPath(path) == std::optional<std::string>(kChannel))
            ++channel_lookups;
        return FakeLongPath(path);
    };
    const RecordPathConfiner confine(kChannel, counting, MultiByteText::SingleByte());
    EXPECT_EQ(confine("qzfile.dat"), RecordPathVerdict(RecordPath{"qzfile.dat", {}}));
    EXPECT_EQ(TakenOf(confine("c:\\windows\\qzinfo.dat")).path, "qzinfo.dat");
    EXPECT_EQ(TakenOf(confine("c:\\users\\me\\documents\\qzloc.dat")).path, "qzloc.dat");
    EXPECT_EQ(channel_lookups, 1);

    const struct {
        const char* channel;
        const char* line;
        const char* cause;
    } cases[] = {
        {"C:\\Program Files\\Kelvan\\gone", "c:\\program files\\kelvan\\gone\\qzfile.dat",
         "the channel's folder 'C:\\Program Files\\Kelvan\\gone' is refused: it does not exist"},
        {"core", "c:\\program files\\kelvan\\core\\qzfile.dat",
         "the channel's folder 'core' is refused: it is not a full path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        const Taken taken = TakenOf(
            ConfineRecordPath(c.line, c.channel, FakeLongPath, MultiByteText::SingleByte()));
        EXPECT_EQ(taken.path, "qzfile.dat");
        EXPECT_NE(taken.told.find(c.cause), std::string::npos) << taken.told;
        EXPECT_EQ(taken.told.find("lies outside"), std::string::npos) << taken.told;
    }
}

// The rule as the record's reader applies it: after the expansion, with each
// refusal told, and a refused pair still consuming its own version line.
TEST(RecordPath, TheRecordsReaderConfinesEveryPathAfterItsExpansion) {
    const PathExpander expand = [](const std::string& line) -> std::optional<std::string> {
        std::string out = line;
        for (const auto& [variable, value] :
             {std::pair<std::string, std::string>{"%windir%", "C:\\windows"},
              {"%core%", kChannel},
              {"%up%", "..\\.."}}) {
            if (const auto at = out.find(variable); at != std::string::npos)
                out.replace(at, variable.size(), value);
        }
        return out;
    };
    const RecordPathRule rule = [](const std::string& expanded) { return Confine(expanded); };
    const std::string text =
        "%WINDIR%\\qzfile.dat\n5\n"
        "%CORE%\\qzinfo.dat\n5\n"
        "%CORE%\\%UP%\\qzloc.dat\n5\n"
        "c:\\program files\\kelvan\\core\\con\n9\n"
        "langv5.dat\n3\n";
    std::vector<RecordPathRefusal> refused;
    const auto entries = ParseLocalUpdateDatabase(text, expand, rule, &refused);
    const std::string in_core = std::string(kChannel) + "\\";
    EXPECT_EQ(
        entries,
        (std::vector<LocalUpdateEntry>{
            {"qzfile.dat", 5}, {in_core + "qzinfo.dat", 5}, {"qzloc.dat", 5}, {"langv5.dat", 3}}));
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_EQ(refused[0].line, "%windir%\\qzfile.dat");
    EXPECT_EQ(refused[0].expanded, "C:\\windows\\qzfile.dat");
    EXPECT_NE(refused[0].reason.find("lies outside"), std::string::npos) << refused[0].reason;
    EXPECT_EQ(refused[1].expanded, in_core + "..\\..\\qzloc.dat");
    EXPECT_NE(refused[1].reason.find("lies outside"), std::string::npos) << refused[1].reason;
    EXPECT_NE(refused[2].reason.find("dropped"), std::string::npos) << refused[2].reason;
}

}  // namespace
}  // namespace olvex
