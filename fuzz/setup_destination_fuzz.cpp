// A destination folder comes from the command line or the user's typing.
// The check answers one of its codes, and the folder it accepts is a full
// local path, normalised (no "." or ".." part, no device, no name Windows
// would shorten), that leaves room for the products below it.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/setup_fuzz_support.h"
#include "setup/core/destination_path.h"
#include "setup/core/read_back_path.h"
#include "setup/core/setup_text.h"

using namespace olvex::setup;
using fuzzing::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    DestinationContext context;
    context.windows_folder = u"C:\\WINDOWS";
    context.program_files_folder = u"C:\\Program Files";
    context.common_documents_folder = u"%SystemDrive%\\Documents and Settings";
    context.user_documents_folder = fuzzing::ConsumeText(input, 64);
    const uint32_t fixed_drives = input.ConsumeIntegral<uint32_t>();
    context.drive_type = [fixed_drives](char16_t letter) -> uint32_t {
        const int index = FoldCase(letter) - u'a';
        return index >= 0 && index < 26 && (fixed_drives >> index & 1) ? kDriveFixed : 2;
    };
    context.lookups.expand = [](std::u16string_view text) -> std::optional<std::u16string> {
        std::u16string out(text);
        const std::u16string macro = u"%SystemDrive%";
        if (const size_t at = out.find(macro); at != std::u16string::npos) {
            out.replace(at, macro.size(), u"C:");
        }
        return out;
    };
    context.lookups.short_form = [](std::u16string_view text) -> std::optional<std::u16string> {
        if (text.size() % 3 == 0) {
            return std::nullopt;
        }
        return std::u16string(text.substr(0, text.size() / 2));
    };
    context.installed_folders = {fuzzing::ConsumeText(input, 32)};
    const bool check_others = input.ConsumeBool();
    const std::u16string path = fuzzing::ConsumeText(input, 1100);

    const DestinationCheck check = ValidateDestinationPath(path, check_others, context);
    Check(CodeOf(check) <= kDestinationOtherProduct);
    Check(check.has_value() == (CodeOf(check) == kDestinationAccepted));
    if (check) {
        const std::u16string& folder = *check;
        Check(folder.size() + kDestinationReserve < util::kMaxPath);
        Check(folder.find(u'%') == std::u16string::npos);
        Check(folder.find(u';') == std::u16string::npos);
        // "X:\" and parts below it, each an ordinary name: the read-back
        // rule changes it no further.
        Check(NormalizeReadBackPath(folder) == folder);
        Check(folder.size() > 3);
        size_t start = 3;
        while (start <= folder.size()) {
            const size_t end = std::min(folder.find(u'\\', start), folder.size());
            const std::u16string_view part = std::u16string_view(folder).substr(start, end - start);
            Check(part != u"." && part != u".." && !olvex::win::IsDeviceName(part));
            start = end + 1;
        }
    }
    fuzzing::NullHost host;
    SetupLogger logger(host);
    const DestinationCheck reported = ValidateDestinationPath(path, check_others, context, logger);
    Check(reported == check);
    return 0;
}
