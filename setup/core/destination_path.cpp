#include "setup/core/destination_path.h"

#include "setup/core/path_text.h"
#include "setup/core/read_back_path.h"
#include "setup/core/setup_logger.h"
#include "setup/core/setup_strings.h"
#include "setup/core/setup_text.h"
#include "win/path_rule.h"

namespace olvex::setup {
namespace {

// The long-path prefix "\\?\": a local folder's name passed to the device
// as it is.
constexpr std::u16string_view kLongPathPrefix = u"\\\\?\\";

bool IsLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsBareRoot(std::u16string_view path) {
    return path == u"\\" || (path.size() == 2 && IsLetter(path[0]) && path[1] == u':') ||
           (path.size() == 3 && IsLetter(path[0]) && path[1] == u':' && path[2] == u'\\');
}

// The text without its quotes: quoted whole or not at all.
win::Verdict<std::u16string_view, DestinationCode> Unquoted(std::u16string_view path) {
    if (path.empty() || path == u"\"\"") {
        return win::Refuse(kDestinationEmpty);
    }
    if (path.front() != u'"') {
        if (path.find(u'"') != std::u16string_view::npos) {
            return win::Refuse(kDestinationSyntax);
        }
        return path;
    }
    const std::u16string_view inner = path.substr(1, path.size() > 1 ? path.size() - 2 : 0);
    if (path.size() < 3 || path.back() != u'"' || inner.find(u'"') != std::u16string_view::npos) {
        return win::Refuse(kDestinationSyntax);
    }
    return inner;
}

// What the text's characters tell before anything else is judged.
struct DestinationText {
    std::u16string_view folder;      // without the long-path prefix
    bool network_or_device = false;  // begins with two backslashes
    std::optional<char16_t> drive;   // the letter before the drive's colon
    bool has_macro = false;          // a '%'
};

// Every character a destination holds must be one a name may hold
// (win::NameCharacterFault), but the backslashes between names and the
// network prefix ("\\" leading, "\\?" before a network name), the drive's
// colon, and no ';'; a '%' is noted.
win::Verdict<DestinationText, DestinationCode> ReadText(std::u16string_view text) {
    DestinationText read;
    read.network_or_device = text.starts_with(u"\\\\");
    const size_t prefix = text.starts_with(kLongPathPrefix) ? kLongPathPrefix.size() : 0;
    read.folder = text.substr(prefix);
    for (size_t i = prefix; i < text.size(); ++i) {
        const char16_t c = text[i];
        const char16_t previous = i > 0 ? text[i - 1] : 0;
        switch (c) {
            case u'\\':
                if (previous == u'\\' && i != 1) {
                    return win::Refuse(kDestinationSyntax);
                }
                continue;
            case u':':
                if (i != prefix + 1 || !IsLetter(previous)) {
                    return win::Refuse(kDestinationSyntax);
                }
                read.drive = previous;
                continue;
            case u'?':
                if (i != 2 || !read.network_or_device) {
                    return win::Refuse(kDestinationSyntax);
                }
                continue;
            case u';':
                return win::Refuse(kDestinationSyntax);
            case u'%':
                read.has_macro = true;
                continue;
            default:
                if (win::NameCharacterFault(c)) {
                    return win::Refuse(kDestinationSyntax);
                }
        }
    }
    if (read.folder.empty()) {
        return win::Refuse(kDestinationSyntax);
    }
    return read;
}

// A refusal of the read-back rule, once the places are judged: a device is
// no folder of a fixed drive; a name Windows would shorten is a syntax
// fault.
DestinationCode CodeOfReadBack(win::PathFault fault) {
    switch (fault) {
        case win::PathFault::kRootOnly:
            return kDestinationBareRoot;
        case win::PathFault::kNetworkOrDevice:
        case win::PathFault::kNotFull:
        case win::PathFault::kDevice:
            return kDestinationNotLocalFixed;
        default:
            return kDestinationSyntax;
    }
}

}  // namespace

DestinationCheck ValidateDestinationPath(std::optional<std::u16string_view> given,
                                         bool check_other_products,
                                         const DestinationContext& context) {
    if (!given) {
        return win::Refuse(kDestinationEmpty);
    }
    if (given->size() >= kMaxDestinationText) {
        return win::Refuse(kDestinationTooLong);
    }
    const auto unquoted = Unquoted(*given);
    if (!unquoted) {
        return win::Refuse(unquoted.reason());
    }
    const auto text = ReadText(*unquoted);
    if (!text) {
        return win::Refuse(text.reason());
    }
    const std::u16string_view folder = text->folder;
    if (IsBareRoot(folder)) {
        return win::Refuse(kDestinationBareRoot);
    }
    // Every place below is judged where Windows will put the folder, not by
    // its text: "C:\Suite\..\WINDOWS" is the Windows folder.
    const ReadBackPath whole = NormalizeReadBackPath(folder);
    if (!whole && whole.reason() == win::PathFault::kRootOnly) {
        return win::Refuse(kDestinationBareRoot);
    }
    std::u16string checked = whole.value_or(std::u16string(folder));
    if (whole && context.long_form) {
        // A long form that is no whole path again is not taken.
        if (auto long_form = context.long_form(*whole);
            long_form && NormalizeReadBackPath(*long_form) == *long_form) {
            checked = std::move(*long_form);
        }
    }
    const auto lies_in = [&](const std::u16string& reference) {
        return util::ComparePaths(checked, reference, false, context.lookups);
    };
    const auto is = [&](const std::u16string& reference) {
        return util::ComparePaths(checked, reference, true, context.lookups);
    };
    if (lies_in(context.windows_folder)) {
        return win::Refuse(kDestinationInWindows);
    }
    if (!context.program_files_folder.empty()) {
        const std::u16string& program_files = context.program_files_folder;
        if (is(program_files) || is(program_files + u"\\") || is(program_files + u"\\.")) {
            return win::Refuse(kDestinationProgramFiles);
        }
    }
    if (lies_in(context.common_documents_folder) || lies_in(context.user_documents_folder)) {
        return win::Refuse(kDestinationInDocuments);
    }
    // "\\?\C:\x" names a local folder but passes the name to the device
    // as it is: the products' own installers and the later checks read it
    // differently. Refused like the other device and network forms.
    if (text->network_or_device) {
        return win::Refuse(kDestinationNotLocalFixed);
    }
    if (text->drive && (!context.drive_type || context.drive_type(*text->drive) != kDriveFixed)) {
        return win::Refuse(kDestinationNotLocalFixed);
    }
    if (text->has_macro) {
        return win::Refuse(kDestinationHasMacro);
    }
    if (!whole) {
        return win::Refuse(CodeOfReadBack(whole.reason()));
    }
    if (context.full_path) {
        std::optional<std::u16string> full = context.full_path(folder);
        if (full && full->size() > 3) {
            util::TrimTrailingBackslashes(*full);
        }
        if (!full || !EqualsNoCase(*full, *whole)) {
            return win::Refuse(kDestinationSyntax);
        }
    }
    if (context.ansi_round_trip && !context.ansi_round_trip(checked)) {
        return win::Refuse(kDestinationSyntax);
    }
    // The products' folders and files go below the destination in buffers
    // of 260 characters.
    if (checked.size() + context.reserve >= util::kMaxPath) {
        return win::Refuse(kDestinationTooLong);
    }
    if (check_other_products) {
        for (const std::u16string& installed : context.installed_folders) {
            if (installed.empty()) {
                continue;
            }
            if (is(NormalizeReadBackPath(installed).value_or(installed))) {
                return win::Refuse(kDestinationOtherProduct);
            }
        }
    }
    return checked;
}

DestinationCheck ValidateDestinationPath(std::optional<std::u16string_view> path,
                                         bool check_other_products,
                                         const DestinationContext& context, SetupLogger& logger) {
    DestinationCheck check = ValidateDestinationPath(path, check_other_products, context);
    if (!check) {
        const MessageEntry entry{msg::kDestinationRefused,
                                 std::u16string(path.value_or(std::u16string_view{})), 0};
        ReportMessage(logger, 3, 3, check.reason(), {&entry, 1});
    }
    return check;
}

}  // namespace olvex::setup
