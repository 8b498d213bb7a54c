// The replacement journal "olxswap.lst" from hostile bytes: every engine load,
// update check and apply obeys what it accepts, so a journal that it reads
// may name nothing but plain files of its own folder, and reads back the
// same once written again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "olvex/core/file_set_replace.h"
#include "olvex/core/plain_file_name.h"

namespace {

// Stops the run at the first broken promise, saying where.
void Check(bool condition, int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto parse = olvex::ParseReplaceJournal(bytes);
    // Any text is also tried as one name.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!olvex::ReplaceNameFault(text))
        Check(olvex::IsPlainFileName(text));
    if (!parse.journal) {
        Check(!parse.refusal.empty());
        return 0;
    }
    Check(parse.refusal.empty());
    Check(size <= olvex::kMaxReplaceJournalBytes);
    for (const std::string& name : parse.journal->names) {
        Check(!olvex::ReplaceNameFault(name));
        Check(olvex::IsPlainFileName(name));
        Check(olvex::IsPlainFileName(name + std::string(olvex::kStagedFileSuffix)));
        // Nothing that leaves the folder or that Windows cuts short.
        Check(name.find_first_of(std::string_view("\\/:\0", 4)) == std::string::npos);
        Check(name != "." && name != "..");
    }
    const std::string again = olvex::FormatReplaceJournal(*parse.journal);
    const auto reread = olvex::ParseReplaceJournal(
        {reinterpret_cast<const std::uint8_t*>(again.data()), again.size()});
    Check(reread.journal && *reread.journal == *parse.journal);
    return 0;
}
