// The local update database "lfinfo.dat" from hostile bytes, loaded as the
// updater loads it: every path line expanded and then confined to the
// channel's folder. Whatever the file says, each entry kept names a file of
// that folder (a bare plain name, or the folder and one), each refusal says
// why, and what is written reads back the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "olvex/core/file_io.h"
#include "olvex/core/plain_file_name.h"
#include "olvex/update/local_update_database.h"
#include "olvex/update/local_update_path.h"

namespace {

constexpr std::string_view kChannel = "C:\\App";

// Stops the run at the first broken promise, saying where.
void Check(bool condition, int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// One variable that names the channel's folder, one that climbs out of it,
// and one that cannot be expanded.
std::optional<std::string> Expand(const std::string& line) {
    if (line.find("%broken%") != std::string::npos)
        return std::nullopt;
    std::string out = line;
    for (const auto& [variable, value] :
         {std::pair<std::string_view, std::string_view>{"%app%", kChannel},
          {"%windir%", "C:\\Windows"},
          {"%up%", "..\\.."}}) {
        for (std::size_t at = 0; (at = out.find(variable, at)) != std::string::npos;
             at += value.size())
            out.replace(at, variable.size(), value);
    }
    return out;
}

// A machine where the channel's folder, the Windows folder and the root
// exist, and "qzsrin~1.dat" is the alias of "qzsrindex.dat" in the channel.
std::optional<std::string> LongPath(const std::string& path) {
    const std::string lower = Lower(path);
    if (lower == Lower(kChannel))
        return std::string(kChannel);
    if (lower == "c:\\windows" || lower == "c:\\")
        return path;
    if (lower == Lower(kChannel) + "\\qzsrin~1.dat")
        return std::string(kChannel) + "\\qzsrindex.dat";
    return std::nullopt;
}

// The file the bytes are loaded from, one per process, removed at its end.
const std::string& ScratchFile() {
    struct Scratch {
        std::string path;
        Scratch() {
            char name[] = "/tmp/fuzz_lfinfo_XXXXXX";
            const int fd = mkstemp(name);
            Check(fd >= 0);
            close(fd);
            path = name;
        }
        ~Scratch() { unlink(path.c_str()); }
    };
    static const Scratch scratch;
    return scratch.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = ScratchFile();
    Check(olvex::WriteWholeFile(path, std::span<const std::uint8_t>(data, size)) ==
          olvex::FileError::kNone);
    const olvex::RecordPathRule rule = [](const std::string& expanded) {
        return olvex::ConfineRecordPath(expanded, kChannel, LongPath,
                                        olvex::MultiByteText::SingleByte());
    };
    olvex::LocalUpdateDatabase database;
    const int count = database.Load(path, Expand, rule);
    if (size > olvex::kMaxLocalUpdateDatabaseBytes) {
        Check(count == -1 && database.entries().empty());
        return 0;
    }
    Check(count == static_cast<int>(database.entries().size()));
    const std::string in_channel = std::string(kChannel) + "\\";
    for (const auto& entry : database.entries()) {
        Check(!entry.path.empty() && entry.path.size() <= olvex::kMaxLocalUpdatePathChars);
        const std::string_view name = entry.path.starts_with(in_channel)
                                          ? std::string_view(entry.path).substr(in_channel.size())
                                          : std::string_view(entry.path);
        // Nothing that leaves the folder or that Windows reads otherwise.
        Check(olvex::IsPlainFileName(name));
        Check(Lower(name) != "qzsrin~1.dat");
    }
    for (const auto& refused : database.refusals())
        Check(!refused.reason.empty() && !refused.line.empty());
    // What is written reads back the same, and obeys the rule again.
    const std::string text = olvex::FormatLocalUpdateDatabase(database.entries());
    std::vector<olvex::RecordPathRefusal> again_refused;
    const auto again = olvex::ParseLocalUpdateDatabase(text, {}, rule, &again_refused);
    Check(again_refused.empty());
    // The same files, with or without the rule (the update utility reads the
    // record without it); the record lower-cases what it reads, so only the
    // case of what the expansion or the long names gave may differ.
    const auto plain = olvex::ParseLocalUpdateDatabase(text);
    const auto& entries = database.entries();
    Check(plain.size() == entries.size() && again.size() == entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Check(Lower(again[i].path) == Lower(entries[i].path));
        Check(plain[i].path == Lower(entries[i].path));
        Check(plain[i].version == entries[i].version && again[i].version == entries[i].version);
    }
    return 0;
}
