// The setup messages by name, and the English texts that the setup
// resources carry for them: both from the one table, setup_strings.inc.
#pragma once

#include <cstdint>
#include <string_view>

namespace olvex::setup {

// Every setup message by its name, from its line of the table: msg::kFolderKept
// is 25058, "Setup leaves in place what it did not put into the folder: %s".
namespace msg {
#define SETUP_STRING(id, name, text) inline constexpr uint32_t name = id;
#include "setup/core/setup_strings.inc"
#undef SETUP_STRING
}  // namespace msg

// Strings of a product DLL that setup reads (each member's package carries
// one, xjvprod.dll, and so does the suite's), by name. Their string 20144,
// the program group, is msg::kSuiteGroupName: the setup table carries it too.
namespace product_string {
inline constexpr uint32_t kPublisher = 20145;
// The title and window class of the package's main window.
inline constexpr uint32_t kWindowTitle = 22000;
inline constexpr uint32_t kWindowClass = 22001;
inline constexpr uint32_t kAboutAddress = 22003;
inline constexpr uint32_t kProductName = 22006;
// The suite's folder name below the Program Files folder.
inline constexpr uint32_t kSuiteFolderName = 22013;
inline constexpr uint32_t kLicenseTitle = 22078;
inline constexpr uint32_t kLanguage = 22208;
// The code of the package (kCode... in setup/controller/product.h).
inline constexpr uint32_t kPackageCode = 22237;
// The firewall member's tutorial shortcut ("%s Tutorial").
inline constexpr uint32_t kFirewallTutorialShortcut = 24509;
}  // namespace product_string

// The English text of a setup message; empty for an id the table lacks.
std::u16string_view EnglishSetupString(uint32_t id);

}  // namespace olvex::setup
