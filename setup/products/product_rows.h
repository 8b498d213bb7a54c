// The suite and its members as rows of constant data: this product, the
// anti-spam, antivirus and firewall members, the firewall upgrade package
// and the suite itself. The handlers apply them; the table test checks
// them natively.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "setup/products/product_row.h"

namespace olvex::setup {

const ProductRow& AntiSpywareRow();
const ProductRow& AntiSpamRow();
const ProductRow& AntivirusRow();
const ProductRow& FirewallRow();
const ProductRow& FirewallUpgradeRow();
const ProductRow& SuiteRow();
// Every row, the suite last.
std::span<const ProductRow* const> ProductRows();

// The suite's program files, copied from the setup source's "sc" folder
// and removed by this one table.
inline constexpr std::u16string_view kSuiteProgramFiles[] = {
    names::kSuiteProgramFile.u16(), u"trombo.exe.manifest", u"trombodt.exe", u"trombo.dat",
    u"trombores.dll"};
// What the suite puts into its folder beside its programs.
inline constexpr std::u16string_view kSuiteSharedFiles[] = {
    u"license.txt", u"xjvprod.dll",  u"ulmfrm.dll",  u"ulmres.dll",
    u"unicows.dll", u"xjuninst.exe", u"trustadd.exe"};
// What setup copies into a member's folder beside the member's own files.
inline constexpr std::u16string_view kMemberSharedFiles[] = {
    u"frayle.dll",  u"xjvprod.dll", u"xjvres.dll",   u"ulmfrm.dll",  u"ulmres.dll",
    u"license.txt", u"unicows.dll", u"trustadd.exe", u"xjuninst.exe"};
// The suite channel's update record, which this product's updater writes
// into the suite's folder: it goes with the suite's files.
inline constexpr char16_t kSuiteUpdateRecord[] = u"lfinfo.dat";

namespace qz {

// This product's package code, and the earlier edition's and this one's
// packed as the Installer keeps them.
inline constexpr std::u16string_view kProductCode = names::kPackageProductCode.u16();
inline constexpr char16_t kEarlierPacked[] = u"F38B505523EB0F142A5468718E851FBB";
inline constexpr char16_t kCurrentPacked[] = u"0CE38396BA7237147AC7F2F20B435EF7";
// The Installer's registration of a packed product code.
std::u16string InstallerProductKey(std::u16string_view packed);

// The programs and the engine the package installs into the product's
// folder.
inline constexpr std::u16string_view kPackagePrograms[] = {
    names::kMainProgramFile.u16(),          names::kProtectionProgramFile.u16(),
    names::kScannerProgramFile.u16(),       names::kUpdaterProgramFile.u16(),
    names::kUpdateUtilityProgramFile.u16(), u"olvex.dll"};

// A program's file name in lower case, made from its name at compile time.
// Setup has always written this product's program files so where a name
// goes out as text (trust-list entries, command lines and their log lines,
// the still-running report), and keeps doing so.
template <std::size_t N>
class LowerCaseFile {
  public:
    consteval explicit LowerCaseFile(const names::Name<N>& name) {
        const std::u16string_view text = name.u16();
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            text_[i] = c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
        }
    }
    constexpr std::u16string_view u16() const { return {text_, N - 1}; }

  private:
    char16_t text_[N]{};
};
inline constexpr LowerCaseFile kMainProgramText{names::kMainProgramFile};
inline constexpr LowerCaseFile kProtectionProgramText{names::kProtectionProgramFile};
inline constexpr LowerCaseFile kScannerProgramText{names::kScannerProgramFile};
inline constexpr LowerCaseFile kUpdaterProgramText{names::kUpdaterProgramFile};
inline constexpr LowerCaseFile kUpdateUtilityProgramText{names::kUpdateUtilityProgramFile};

}  // namespace qz

}  // namespace olvex::setup
