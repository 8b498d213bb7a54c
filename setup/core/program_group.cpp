#include "setup/core/program_group.h"

#include "setup/core/path_text.h"

namespace olvex::setup {
namespace {

bool IsAcceptablePart(std::u16string_view part) {
    // Windows drops trailing dots and blanks: ". ." or "..." would be a
    // way up, "name." another name than the one written.
    if (part.empty() || part.back() == u'.' || part.back() == u' ') {
        return false;
    }
    return !util::IsDeviceName(part);
}

}  // namespace

bool IsAcceptableProgramGroup(std::u16string_view group) {
    if (group.empty() || group.front() == u'\\') {
        return false;
    }
    for (const char16_t c : group) {
        if (c < 0x20) {
            return false;
        }
        switch (c) {
            case u':':
            case u'/':
            case u'*':
            case u'?':
            case u'"':
            case u'<':
            case u'>':
            case u'|':
                return false;
            default:
                break;
        }
    }
    size_t start = 0;
    while (true) {
        const size_t end = group.find(u'\\', start);
        if (!IsAcceptablePart(group.substr(start, end - start))) {
            return false;
        }
        if (end == std::u16string_view::npos) {
            return true;
        }
        start = end + 1;
    }
}

bool ProgramGroupFits(std::u16string_view programs_folder, std::u16string_view group) {
    while (!programs_folder.empty() && programs_folder.back() == u'\\') {
        programs_folder.remove_suffix(1);
    }
    return programs_folder.size() + 1 + group.size() + kProgramGroupReserve < util::kMaxPath;
}

}  // namespace olvex::setup
