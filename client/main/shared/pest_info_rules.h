// The address of a pest's page on the product's pest-information site,
// which the Scan dialog and the Manage Quarantine dialog open.
#pragma once

#include <string>
#include <string_view>

namespace olvex {

// A pest's page name on the pest-information site: lower case, trimmed,
// every character but letters, digits and "@#$&-_" replaced by "_".
std::string PestInfoPageName(std::string_view pest_name);
// base + group + "/" + page name + ".asp"; the group is the page name's
// first letter, "other" for anything else (an empty name too).
std::string PestInfoAddress(std::string_view base, std::string_view pest_name);

}  // namespace olvex
