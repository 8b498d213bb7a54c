/*
 * Validates a braced product code and packs it into 32 uppercase hex digits. Picks a saved
 * uninstall command that fits a size limit and appends " /qr" and the properties. Tests whether a
 * command runs msiexec for a code. Splits a NUL-separated pending-rename list into name pairs,
 * which both restart queries read.
 */
#include "setup/products/installer_codes.h"

#include <algorithm>
#include <array>
#include <vector>

#include "setup/core/setup_text.h"

namespace olvex::setup {
namespace {

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

std::optional<std::u16string> PackProductCode(std::u16string_view code) {
    constexpr size_t kLength = 38;
    // Only the 38-character braced form passes; the loop then requires dashes at body offsets 8,
    // 13, 18 and 23 and hex digits elsewhere.
    if (code.size() != kLength || code.front() != u'{' || code.back() != u'}') {
        return std::nullopt;
    }
    const std::u16string_view body = code.substr(1, kLength - 2);
    constexpr std::array<size_t, 4> kDashes = {8, 13, 18, 23};
    for (size_t i = 0; i < body.size(); ++i) {
        const bool dash = std::find(kDashes.begin(), kDashes.end(), i) != kDashes.end();
        if (dash ? body[i] != u'-' : !IsHexDigit(body[i])) {
            return std::nullopt;
        }
    }
    std::u16string packed;
    // The three leading groups are numbers stored low byte first: reversed
    // whole.
    for (const auto& [start, length] : {std::pair<size_t, size_t>{0, 8}, {9, 4}, {14, 4}}) {
        std::u16string group(body.substr(start, length));
        std::reverse(group.begin(), group.end());
        packed += group;
    }
    // The last eight bytes are stored as they stand, each byte's two digits
    // swapped.
    std::u16string tail(body.substr(19, 4));
    tail += body.substr(24, 12);
    for (size_t i = 0; i + 1 < tail.size(); i += 2) {
        packed += tail[i + 1];
        packed += tail[i];
    }
    // After validation only a to f can be lowercase, so subtracting 32 uppercases them.
    std::transform(packed.begin(), packed.end(), packed.begin(),
                   [](char16_t c) { return c >= u'a' && c <= u'f' ? char16_t(c - 32) : c; });
    return packed;
}

std::optional<std::u16string> ChooseUninstallCommand(const SavedUninstallCommands& saved,
                                                     size_t size, std::u16string_view properties) {
    constexpr std::u16string_view kReduced = u" /qr";
    for (const std::u16string* command :
         {&saved.own_uninstall_product, &saved.suite_uninstall_product, &saved.own_modify_path}) {
        if (command->empty()) {
            continue;
        }
        // The extra one reserves a terminating character: 40 + 4 + 10 + 1 = 55 still fits a size
        // of 55.
        if (command->size() + kReduced.size() + properties.size() + 1 > size) {
            return std::nullopt;
        }
        return *command + std::u16string(kReduced) + std::u16string(properties);
    }
    return std::nullopt;
}

bool IsInstallerCommandFor(std::u16string_view command, std::u16string_view product_code) {
    while (!command.empty() && (command.front() == u' ' || command.front() == u'"')) {
        command.remove_prefix(1);
    }
    const size_t end = command.find_first_of(u" \"/");
    std::u16string_view program = command.substr(0, end);
    if (const size_t slash = program.rfind(u'\\'); slash != std::u16string_view::npos) {
        program.remove_prefix(slash + 1);
    }
    if (!EqualsNoCase(program, u"msiexec") && !EqualsNoCase(program, u"msiexec.exe")) {
        return false;
    }
    // The code may match anywhere in the command, case-insensitively.
    for (size_t i = 0; i + product_code.size() <= command.size(); ++i) {
        if (EqualsNoCase(command.substr(i, product_code.size()), product_code)) {
            return true;
        }
    }
    return false;
}

std::vector<PendingRename> PendingRenamePairs(std::u16string_view pending_renames) {
    std::vector<std::u16string_view> names;
    while (!pending_renames.empty()) {
        // Past the last NUL, find gives npos, which min clips to the remaining size; adjacent NULs
        // yield empty names.
        const size_t end = std::min(pending_renames.find(u'\0'), pending_renames.size());
        names.push_back(pending_renames.substr(0, end));
        pending_renames.remove_prefix(std::min(end + 1, pending_renames.size()));
    }
    std::vector<PendingRename> pairs;
    // Consecutive names form one pair; an unpaired last name is dropped.
    for (size_t i = 0; i + 1 < names.size(); i += 2) {
        pairs.push_back({names[i], names[i + 1]});
    }
    return pairs;
}

namespace {

std::u16string_view WithoutDevicePrefix(std::u16string_view name) {
    if (name.substr(0, 4) == u"\\??\\") {
        name.remove_prefix(4);
    }
    return name;
}

}  // namespace

bool IsReplacedAtRestart(std::u16string_view pending_renames, std::u16string_view path) {
    for (const PendingRename& rename : PendingRenamePairs(pending_renames)) {
        std::u16string_view target = rename.target;
        if (rename.source.empty()) {
            continue;  // a deletion
        }
        // A leading exclamation mark is stripped from the target; path itself is compared as
        // given.
        if (!target.empty() && target.front() == u'!') {
            target.remove_prefix(1);
        }
        if (EqualsNoCase(WithoutDevicePrefix(target), path)) {
            return true;
        }
    }
    return false;
}

bool IsDeletedAtRestart(std::u16string_view pending_renames, std::u16string_view path) {
    for (const PendingRename& rename : PendingRenamePairs(pending_renames)) {
        if (rename.target.empty() && EqualsNoCase(WithoutDevicePrefix(rename.source), path)) {
            return true;
        }
    }
    return false;
}

}  // namespace olvex::setup
