/*
 * Update server names must pass the plain file name rule.
 */
#include "olvex/update/update_file_name.h"

namespace olvex {

bool IsSafeUpdateFileName(std::string_view name) {
    return IsPlainFileName(name);
}

}  // namespace olvex
