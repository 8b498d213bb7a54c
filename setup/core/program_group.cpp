#include "setup/core/program_group.h"

#include "setup/core/path_text.h"
#include "win/path_rule.h"

namespace olvex::setup {

win::Verdict<std::u16string_view, win::PathFault> CheckProgramGroup(std::u16string_view group) {
    // Each part a plain name (win/path_rule.h): no drive or stream, no empty
    // part (a leading backslash, a root), no way up, no device, and no name
    // Windows would read as another (". ." or "..." a way up, "name."
    // another name than the one written).
    size_t start = 0;
    while (true) {
        const size_t end = group.find(u'\\', start);
        // No bound on a part's length here: the group's room is judged
        // whole.
        if (const auto fault =
                win::NameFault(group.substr(start, end - start), win::EveryUnitACharacter{}, 0)) {
            return win::Refuse(*fault);
        }
        if (end == std::u16string_view::npos) {
            return group;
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
