// The engine swap's command line from hostile bytes, read as the swap stub
// reads its own and a client start reads the RunOnce value "qzupdstub": the
// words split from it, each word as a path, and every pair of them against
// the swap's places. A path that passes is full and plain and passes again
// unchanged; a pair that passes names the product's engine DLL in one of its
// folders. Half of the runs read the bytes in a double-byte code page.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client/common/swap_command.h"
#include "olvex/core/ascii_case.h"

namespace {

// Stops the run at the first broken promise, saying where.
void Check(bool condition, int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

void CheckPath(const std::string& path, const olvex::MultiByteText& mb) {
    const auto normal = olvex::NormalizeFullPath(path, mb);
    if (!normal) {
        Check(!normal.reason().empty());
        return;
    }
    Check(normal->size() >= 4 && normal->size() <= 259);
    Check(normal->at(0) >= 'A' && normal->at(0) <= 'Z' && normal->at(1) == ':' &&
          normal->at(2) == '\\');
    Check(normal->find('\0') == std::string::npos);
    Check(normal->find('/') == std::string::npos || mb.HasLeadBytes());
    Check(mb.Find(*normal, ':', 2) == std::string::npos);
    // Plain already: the rule changes it no further.
    Check(olvex::NormalizeFullPath(*normal, mb) == normal);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const olvex::MultiByteText single = olvex::MultiByteText::SingleByte();
    static const olvex::MultiByteText japanese = olvex::MultiByteText::ForCodePage(932);
    const olvex::MultiByteText& mb = (data[0] & 1) != 0 ? japanese : single;
    const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto words = olvex::SplitSwapCommandLine(line, mb);
    Check(!words.empty());
    std::size_t bytes = 0;
    for (const std::string& word : words)
        bytes += word.size();
    Check(bytes <= line.size());

    static const olvex::SwapPlaces places{
        {"C:\\Program Files\\Kelvan Gorsewatch", "C:\\Program Files\\Kelvan Gorsewatch\\core",
         "C:\\Program Files\\Common Files\\Scanner"},
        "C:\\Documents and Settings\\me\\Local Settings\\Temp"};
    for (const std::string& word : words)
        CheckPath(word, mb);
    for (std::size_t i = 1; i + 1 < words.size() && i < 4; ++i) {
        const auto older = olvex::NormalizeFullPath(words[i], mb);
        const auto newer = olvex::NormalizeFullPath(words[i + 1], mb);
        if (!older || !newer)
            continue;
        for (const bool exists : {false, true}) {
            const auto pair = olvex::CheckSwapPair(*older, *newer, exists, places, mb);
            if (!pair)
                continue;
            Check(pair->older == *older && pair->newer == *newer);
            // Only the engine DLL of the product's folders is ever replaced.
            Check(olvex::EqualsIgnoringAsciiCase(olvex::FullPathName(*older, mb), "olvex.dll"));
            bool among = false;
            for (const std::string& folder : places.engine_folders)
                among = among ||
                        olvex::EqualsIgnoringAsciiCase(olvex::FullPathFolder(*older, mb), folder);
            Check(among);
        }
    }
    return 0;
}
