// This product as a member of the suite: the engine, the main program,
// background protection and the update programs, installed by its own
// Windows Installer package into the folder the suite chooses. The handler
// keeps the package's own registration out of Add/Remove Programs while the
// suite's uninstaller stands in for it, and restores it whenever the
// package must run again.
#pragma once

#include <optional>

#include "setup/products/installed_folder.h"
#include "setup/products/product_base.h"

namespace olvex::setup {

inline constexpr char16_t kProductQzKey[] = u"SOFTWARE\\Vorandel\\KelvanGorsewatch";
inline constexpr char16_t kProductQzCode[] = u"{69383EC0-27AB-4173-A77C-2F2FB034E57F}";

class ProductQZ : public ProductBase<Product> {
  public:
    ProductQZ();

    bool GetInstalledVersion(std::u16string& version) override;
    bool GetInstalledPath(std::u16string& path, uint32_t& flag) override;
    bool GetInstalledFilesPath(std::u16string& path, uint32_t& flag) override;
    bool GetInstalledGroup(std::u16string& group) override;
    uint32_t CheckOperatingSystem(std::u16string& text) override;
    uint32_t CheckRegistryPermissions(std::u16string& text) override;
    uint32_t CheckDirectoryPermissions(std::u16string& text) override;
    uint32_t CheckPrerequisites(std::u16string& text) override;
    uint32_t CheckUserSessions(std::u16string& text) override;
    uint32_t PrepareInstall(std::u16string& text) override;
    uint32_t Install() override;
    uint32_t FinishInstall() override;
    uint32_t CreateShortcuts() override;
    uint32_t WriteRegistrySettings() override;
    uint32_t CopySharedFiles(std::vector<std::u16string>& failures) override;
    uint32_t PrepareUninstall() override;
    uint32_t Uninstall() override;
    uint32_t RemoveRegistrySettings() override;
    uint32_t RemoveFiles() override;
    // The quarantine, while it holds a session, and the exclusions: the
    // user may want them back with a new installation.
    std::vector<std::u16string> KeptFolders(std::u16string_view folder) override;
    // What stays of the product after its removal: the quarantine's folder
    // when it holds a session, the settings and exclusions always.
    std::u16string RemovalNotice() override;

  private:
    // The installed folder's sources: the package's record and the
    // registered value with its check (others: other products' folders are
    // refused too; report: a refusal is logged).
    InstalledFolderFacts FolderFacts(bool check_others, bool report);
    // The package's record of the product's folder. Outside install mode it
    // is read once and kept: the package's removal takes the record away.
    std::optional<std::u16string> PackageFolder();
    // Starts the background protection with Windows as its settings say
    // (the Run value, as the settings windows write it); true when the
    // settings ask for it.
    bool ApplyStartWithWindows(const std::u16string& files);

    // The Windows Installer's registration shown (for the package's own
    // runs) or hidden (the suite's entry stands in).
    void ShowInstallerRegistration();
    void HideInstallerRegistration();
    // Runs the package into the destination and checks what it installed;
    // after an upgrade or repair, registers the engine it put in place.
    uint32_t RunPackage();

    // The programs an upgrade or repair closed that it starts again at its
    // end.
    std::vector<std::u16string> restarted_programs_;
    std::optional<std::u16string> package_folder_;
    bool package_folder_kept_ = false;
    // The registered folder was found untrusted and said so in the log.
    bool untrusted_logged_ = false;
};

}  // namespace olvex::setup
