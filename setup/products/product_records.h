// What a product handler knows and keeps of its product, applied from its
// row (product_rows.h): the installed state its registration and uninstall
// entries tell, its identity from its product DLL, the uninstall entry of
// the suite's uninstaller, the folders recorded for the clean-up, and
// everything its removal and the clean-up take away. The operations of the
// handler (product_handler.h) build on it. The suite's own handler
// (product_main.h) is a SuiteProduct as well and says so when it is made:
// the suite's rules then apply.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "setup/controller/product.h"
#include "setup/products/product_row.h"
#include "setup/products/product_support.h"
#include "setup/products/read_back_rules.h"

namespace olvex::setup {

class ProductRecords : public virtual Product {
  public:
    // as_suite: the object itself when it is the suite's handler; null for
    // a member.
    explicit ProductRecords(const ProductRow& row, SuiteProduct* as_suite = nullptr);

    // --- The product's installed state, from its row ---
    bool IsInstalled(bool all) override;
    bool GetInstalledVersion(std::u16string& version) override;
    bool GetInstalledPath(std::u16string& path, uint32_t& flag) override;
    bool GetInstalledFilesPath(std::u16string& path, uint32_t& flag) override;
    bool GetInstalledGroup(std::u16string& group) override;
    bool GetSetupFilePath(std::u16string& path, std::optional<std::u16string_view> file) override;

    // --- Identity ---
    bool IsAvailable() override;
    uint32_t GetProductCode() override;
    std::u16string GetDisplayName() override;
    std::u16string LoadProductString(uint32_t id) override;
    // The version being installed: "ProductVersion" of the product DLL in
    // the setup source, or the file version of the row's version file.
    std::u16string GetInstallationVersion();

    // --- Removal and clean-up ---
    uint32_t RemoveFiles() override;
    uint32_t RemoveLeftovers() override;
    uint32_t FinishUninstall() override;
    uint32_t Cleanup() override;
    // The subfolders of the product's folder that its cleanup leaves where
    // they are (names, without regard to case); none by default.
    virtual std::vector<std::u16string> KeptFolders(std::u16string_view folder);
    // What the product puts into its folder, by paths relative to it: a
    // clean-up deletes these and nothing else there.
    OwnedEntries OwnedFolderEntries();
    // The file names of the shortcuts CreateShortcuts puts into the
    // product's program group, whether or not it made each of them this
    // time: an uninstall or cleanup removes these and no other file there.
    std::vector<std::u16string> ShortcutFileNames();

    const ProductRow& row() const { return row_; }
    const std::u16string& destination() const { return destination_; }
    const std::u16string& program_group() const { return program_group_; }
    const std::u16string& own_uninstall_key() const { return own_uninstall_key_; }
    const std::u16string& suite_uninstall_key() const { return suite_uninstall_key_; }
    const std::u16string& settings_key() const { return settings_key_; }

  protected:
    // Whether this is the suite's handler.
    bool is_suite() const { return as_suite_ != nullptr; }
    // The help's folder below the row's help folder; none by default.
    virtual std::u16string HelpSubfolder(bool installing) {
        (void)installing;
        return {};
    }
    // Whether this object is the process's suite object.
    bool IsProcessSuite() const;
    // The product stands alone: it is the suite, or the suite is neither
    // handled as one nor installed.
    bool Alone();
    // The installed files and program folders; empty when unknown.
    std::u16string FilesFolder();
    std::u16string ProgramFolder();
    // A folder of the row's kinds; empty when unknown.
    std::u16string FolderOf(ProductFolder folder);
    // The folder the help goes into.
    std::u16string HelpFolder(bool installing);
    // The value as the product's own registration gives it; outside install
    // mode, when that is empty, the one the settings key recorded.
    std::u16string OrRecorded(std::u16string value, std::u16string_view recorded_name);
    // The first non-empty value of the places, or the recorded one.
    std::u16string FirstOrRecorded(std::span<const RegistryPlace> places,
                                   std::u16string_view recorded_name);
    // A folder read back from a registry value, checked (ReadBackFolders).
    std::u16string CheckedFolder(std::u16string value) { return read_back_.Checked(value); }
    // Fills Path, Files and Group of the settings key where missing.
    void KeepFoldersForCleanup();
    // After the product's own uninstaller ended with result: 9039 when it
    // reported success yet the product still names an installed version (no
    // version, as when only the suite's entry for it is left, counts as
    // removed).
    uint32_t ResultAfterUninstaller(uint32_t result);
    // The command line of a program in a folder of the product: 9029
    // without that folder, 9030 when the line cannot be made.
    uint32_t ProgramCommand(ProductFolder folder, std::u16string_view program,
                            std::u16string_view switches, std::u16string& command);
    // 9026 when the command cannot start; with wait, its exit code.
    uint32_t RunProcess(std::u16string_view command, bool wait, uint32_t* exit_code = nullptr);
    uint32_t RemoveShortcutFolders(bool common);
    uint32_t WriteUninstallEntry();
    uint32_t RemoveUninstallEntries();
    uint32_t DeleteSharedFiles();
    // Shows a progress text (a string with the product's name).
    void ShowProgress(uint32_t id);
    // A shortcut title of the row.
    std::u16string ShortcutTitle(const ShortcutRow& shortcut);
    // Deletes what the product put into the folder a cleanup found under a
    // settings value (the suite: its own files), then the folder when
    // nothing else is left. A folder that fails the destination check or is
    // reached through a link is left alone.
    void RemoveRecordedFolder(std::u16string_view folder, bool walk_up);

    const ProductRow& row_;
    SuiteProduct* const as_suite_;
    std::u16string display_name_;
    std::u16string destination_;
    std::u16string program_group_;
    std::u16string own_uninstall_key_;
    std::u16string suite_uninstall_key_;
    std::u16string uninstall_string_;
    std::u16string settings_key_;
    std::u16string version_before_;
    std::u16string version_after_;
    // The installed files folder before this install.
    std::u16string previous_files_path_;
    size_t competitor_cursor_ = 0;
    ReadBackFolders read_back_;
};

}  // namespace olvex::setup
