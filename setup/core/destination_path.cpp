#include "setup/core/destination_path.h"

#include "setup/core/path_text.h"
#include "setup/core/setup_logger.h"
#include "setup/core/setup_strings.h"
#include "setup/core/setup_text.h"

namespace olvex::setup {
namespace {

bool IsLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsBareRoot(std::u16string_view path) {
    return path == u"\\" || (path.size() == 2 && IsLetter(path[0]) && path[1] == u':') ||
           (path.size() == 3 && IsLetter(path[0]) && path[1] == u':' && path[2] == u'\\');
}

// The folder as Windows will name it: full, without "." and ".." parts,
// short names in their long form. nullopt when it is no drive path or holds
// a part Windows would read under another name.
struct Normalized {
    std::u16string full;    // before the long form
    std::u16string folder;  // what is checked and recorded
};

std::optional<Normalized> Normalize(std::u16string_view folder, const DestinationContext& context) {
    std::optional<std::u16string> full = util::NormalizeDrivePath(folder);
    if (!full) {
        return std::nullopt;
    }
    Normalized normalized{*full, *full};
    if (context.long_form) {
        // A long form that is no clean drive path again is not taken.
        if (auto long_form = context.long_form(*full);
            long_form && util::NormalizeDrivePath(*long_form) == long_form) {
            normalized.folder = std::move(*long_form);
        }
    }
    return normalized;
}

DestinationCheck Refused(DestinationCode code) {
    return DestinationCheck{code, {}};
}

}  // namespace

DestinationCheck ValidateDestinationPath(std::optional<std::u16string_view> given,
                                         bool check_other_products,
                                         const DestinationContext& context) {
    if (!given) {
        return Refused(kDestinationEmpty);
    }
    const std::u16string_view path = *given;
    if (path.size() >= kMaxDestinationText) {
        return Refused(kDestinationTooLong);
    }
    size_t start = 0;
    const bool quoted = !path.empty() && path[0] == u'"';
    if (quoted) {
        if (path.size() == 1) {
            return Refused(kDestinationSyntax);
        }
        if (path[1] == u'"') {
            return Refused(path.size() == 2 ? kDestinationEmpty : kDestinationSyntax);
        }
        start = 1;
    }
    if (path.empty()) {
        return Refused(kDestinationEmpty);
    }

    bool closed = false;
    bool network = false;
    bool long_prefix = false;
    bool has_percent = false;
    std::optional<char16_t> drive;
    char16_t previous = 0;
    size_t body_end = path.size();
    for (size_t i = start; i < path.size(); ++i) {
        const char16_t c = path[i];
        const size_t position = i - start;
        if (closed || c < u' ') {
            return Refused(kDestinationSyntax);
        }
        switch (c) {
            case u'"':
                closed = true;
                body_end = i;
                break;
            case u'%':
                has_percent = true;
                break;
            case u'*':
            case u'/':
            case u';':
            case u'<':
            case u'>':
            case u'|':
                return Refused(kDestinationSyntax);
            case u':':
                if (position == 1 && IsLetter(previous)) {
                    drive = previous;
                } else if (position == 5 && IsLetter(previous) &&
                           path.substr(start, 4) == u"\\\\?\\") {
                    drive = previous;
                    network = false;
                } else {
                    return Refused(kDestinationSyntax);
                }
                break;
            case u'?':
                if (!(position == 2 && path.substr(start, 2) == u"\\\\")) {
                    return Refused(kDestinationSyntax);
                }
                break;
            case u'\\':
                if (previous == u'\\') {
                    if (position != 1) {
                        return Refused(kDestinationSyntax);
                    }
                    network = true;
                } else if (previous == u'?') {
                    long_prefix = true;
                }
                break;
            default:
                break;
        }
        previous = c;
    }
    if (quoted != closed) {
        return Refused(kDestinationSyntax);
    }

    std::u16string_view folder = path.substr(start, body_end - start);
    if (long_prefix) {
        folder.remove_prefix(4);
    }
    if (folder.empty()) {
        return Refused(kDestinationSyntax);
    }
    if (IsBareRoot(folder)) {
        return Refused(kDestinationBareRoot);
    }
    // Every place below is judged where Windows will put the folder, not by
    // its text: "C:\Suite\..\WINDOWS" is the Windows folder.
    const std::optional<Normalized> normalized = Normalize(folder, context);
    const std::u16string_view checked =
        normalized ? std::u16string_view(normalized->folder) : folder;
    if (IsBareRoot(checked)) {
        return Refused(kDestinationBareRoot);
    }
    const auto lies_in = [&](const std::u16string& reference) {
        return util::ComparePaths(checked, reference, false, context.lookups);
    };
    const auto is = [&](const std::u16string& reference) {
        return util::ComparePaths(checked, reference, true, context.lookups);
    };
    if (lies_in(context.windows_folder)) {
        return Refused(kDestinationInWindows);
    }
    if (!context.program_files_folder.empty()) {
        const std::u16string& program_files = context.program_files_folder;
        if (is(program_files) || is(program_files + u"\\") || is(program_files + u"\\.")) {
            return Refused(kDestinationProgramFiles);
        }
    }
    if (lies_in(context.common_documents_folder) || lies_in(context.user_documents_folder)) {
        return Refused(kDestinationInDocuments);
    }
    // "\\?\C:\x" names a local folder but passes the name to the device
    // as it is: the products' own installers and the later checks read it
    // differently. Refused like the other device and network forms.
    if (network || long_prefix) {
        return Refused(kDestinationNotLocalFixed);
    }
    if (drive && (!context.drive_type || context.drive_type(*drive) != kDriveFixed)) {
        return Refused(kDestinationNotLocalFixed);
    }
    if (has_percent) {
        return Refused(kDestinationHasMacro);
    }
    // A relative path ("Suite\X", "\Suite", "C:Suite") would land wherever
    // setup runs, or wherever it last was on that drive.
    if (!drive || folder.size() < 3 || folder[2] != u'\\') {
        return Refused(kDestinationNotLocalFixed);
    }
    if (!normalized) {
        return Refused(kDestinationSyntax);
    }
    // "C:\Suite\CON" is the console, not a folder.
    if (util::HasDevicePart(normalized->folder)) {
        return Refused(kDestinationNotLocalFixed);
    }
    if (context.full_path) {
        std::optional<std::u16string> full = context.full_path(folder);
        if (full && full->size() > 3) {
            util::TrimTrailingBackslashes(*full);
        }
        if (!full || !EqualsNoCase(*full, normalized->full)) {
            return Refused(kDestinationSyntax);
        }
    }
    if (context.ansi_round_trip && !context.ansi_round_trip(normalized->folder)) {
        return Refused(kDestinationSyntax);
    }
    // The products' folders and files go below the destination in buffers
    // of 260 characters.
    if (normalized->folder.size() + context.reserve >= util::kMaxPath) {
        return Refused(kDestinationTooLong);
    }
    if (check_other_products) {
        for (const std::u16string& installed : context.installed_folders) {
            if (installed.empty()) {
                continue;
            }
            const std::u16string reference =
                util::NormalizeDrivePath(installed).value_or(installed);
            if (is(reference)) {
                return Refused(kDestinationOtherProduct);
            }
        }
    }
    return DestinationCheck{kDestinationAccepted, normalized->folder};
}

DestinationCheck ValidateDestinationPath(std::optional<std::u16string_view> path,
                                         bool check_other_products,
                                         const DestinationContext& context, SetupLogger& logger) {
    DestinationCheck check = ValidateDestinationPath(path, check_other_products, context);
    if (check.code != kDestinationAccepted) {
        const MessageEntry entry{msg::kDestinationRefused,
                                 std::u16string(path.value_or(std::u16string_view{})), 0};
        ReportMessage(logger, 3, 3, check.code, {&entry, 1});
    }
    return check;
}

}  // namespace olvex::setup
