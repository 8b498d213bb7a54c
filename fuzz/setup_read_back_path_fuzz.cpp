// A path setup reads back from the registry or from a command it did not
// write: any UTF-16 text. A path the rule takes is a full drive path, plain
// already (no ".", "..", empty, device or stream part, nothing Windows would
// read another way), that the rule takes again unchanged, and that the
// engine's twin rule (olvex/core/full_path.h) takes as the same path where
// it can read it, for both guard the same kinds of place. Lying within and
// below a folder stop at a part's end.
//
// Input: one byte chooses a second path's share, then the two paths.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/setup_fuzz_support.h"
#include "olvex/core/full_path.h"
#include "olvex/core/plain_file_name.h"
#include "setup/core/path_text.h"
#include "setup/core/read_back_path.h"
#include "setup/core/setup_text.h"

using namespace olvex::setup;

namespace {

// Stops the run at the first broken promise, saying where.
void Check(bool condition, int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

// The text as the Windows-1252 bytes the engine would read, where every
// character is one of Latin-1's (they are the same there, but for 0x80 to
// 0x9F, which both rules let pass).
std::optional<std::string> AsSingleBytes(std::u16string_view text) {
    std::string bytes;
    for (const char16_t c : text) {
        if (c > 0xFF)
            return std::nullopt;
        bytes.push_back(static_cast<char>(c));
    }
    return bytes;
}

void CheckPlain(const std::u16string& path, const std::u16string& whole) {
    Check(whole.size() > 3 && whole.size() <= path.size());
    Check(whole[1] == u':' && whole[2] == u'\\' && whole.back() != u'\\');
    Check(whole[0] == path[0]);
    std::size_t start = 3;
    for (;;) {
        const std::size_t end = std::min(whole.find(u'\\', start), whole.size());
        const std::u16string_view part = std::u16string_view(whole).substr(start, end - start);
        Check(!part.empty() && part != u"." && part != u"..");
        Check(part.back() != u'.' && part.back() != u' ');
        Check(!olvex::win::IsDeviceName(part));
        for (const char16_t c : part) {
            Check(c >= u' ' && c != 0x7F);
            Check(std::u16string_view(u"\"*?<>|/:").find(c) == std::u16string_view::npos);
        }
        if (end == whole.size())
            break;
        start = end + 1;
    }
    const auto again = NormalizeReadBackPath(whole);
    Check(again && *again == whole);

    // The engine's twin takes the place this rule names as the same path,
    // but for what is too long for its ANSI calls; where it reads the path
    // as given too, it makes the same of it. (It refuses a ".." above the
    // drive, and a device part a later ".." takes away, where Windows and
    // this rule take the steps.)
    const auto bytes = AsSingleBytes(path);
    const auto whole_bytes = AsSingleBytes(whole);
    if (!bytes || !whole_bytes)
        return;
    const auto same = [&](const std::string& engine) {
        return whole_bytes->substr(1) == engine.substr(1) &&
               FoldCase(whole[0]) == FoldCase(static_cast<char16_t>(engine[0]));
    };
    const auto engine = olvex::NormalizeFullPath(*whole_bytes, olvex::MultiByteText::SingleByte());
    if (engine)
        Check(same(*engine));
    else
        Check(engine.reason() == "is too long" || engine.reason().ends_with("that is too long"));
    if (const auto as_given = olvex::NormalizeFullPath(*bytes, olvex::MultiByteText::SingleByte()))
        Check(same(*as_given));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto share = input.ConsumeIntegral<std::uint8_t>();
    const std::u16string folder = fuzzing::ConsumeText(input, share);
    const std::u16string path = fuzzing::ConsumeText(input, 600);

    const auto whole = NormalizeReadBackPath(path);
    if (whole)
        CheckPlain(path, *whole);
    const auto whole_folder = NormalizeReadBackPath(folder);
    if (whole_folder)
        CheckPlain(folder, *whole_folder);

    if (whole) {
        Check(PathLiesWithin(*whole, *whole) && !PathLiesBelow(*whole, *whole));
        Check(PathLiesBelow(*whole + u"\\x", *whole));
        Check(!PathLiesWithin(*whole + u"x", *whole));
    }
    // Lying below is lying within, and not being the folder; two plain
    // paths that lie within each other are one.
    for (const bool swap : {false, true}) {
        const std::u16string& a = swap ? folder : path;
        const std::u16string& b = swap ? path : folder;
        if (PathLiesBelow(a, b))
            Check(PathLiesWithin(a, b));
    }
    if (whole && whole_folder && PathLiesWithin(*whole, *whole_folder)) {
        Check(PathLiesWithin(*whole_folder, *whole) == EqualsNoCase(*whole, *whole_folder));
        Check(PathLiesBelow(*whole, *whole_folder) != EqualsNoCase(*whole, *whole_folder));
    }
    return 0;
}
