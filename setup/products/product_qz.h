// This product as a member of the suite: the engine, the main program,
// background protection and the update programs, installed by its own
// Windows Installer package into the folder the suite chooses. The handler
// keeps the package's own registration out of Add/Remove Programs while the
// suite's uninstaller stands in for it, and restores it whenever the
// package must run again; its folder is only the one the package recorded.
#pragma once

#include <optional>

#include "setup/products/installed_folder.h"
#include "setup/products/product_handler.h"

namespace olvex::setup {

class ProductQZ : public ProductHandler {
  public:
    ProductQZ();

    // Only the package's own record of the folder, or a registered folder
    // that passes the destination check.
    bool GetInstalledFilesPath(std::u16string& path, uint32_t& flag) override;
    // A repair or upgrade goes on only into the folder the package put the
    // product into.
    uint32_t CheckPrerequisites(std::u16string& text) override;
    // An upgrade or repair first closes the product's programs.
    uint32_t PrepareInstall(std::u16string& text) override;
    uint32_t Install() override;
    // Then the first update, the protection started with Windows, and the
    // programs the user had running started again.
    uint32_t FinishInstall() override;
    // The removal first takes away what lives outside the package.
    uint32_t PrepareUninstall() override;
    // The package's removal, built from the product's code.
    uint32_t Uninstall() override;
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
