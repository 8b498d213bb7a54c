// The suite's firewall: the Tessaly engine, installed by the engine's own
// setup program from the source's "fw" folder, driven through a small file
// of OEM keys, and removed by the engine's uninstaller. Both programs show
// questions that the dialog watcher answers while they run. The firewall
// upgrade package (code 122) is the same handler over its own row; which of
// the two sees an installed engine depends on whether the engine is
// unified. What differs from the row is the engine: its key, its
// configuration file, its leftovers and when the trust list can be filled.
#pragma once

#include "setup/products/product_handler.h"
#include "setup/products/product_rows.h"

namespace olvex::setup {

class ProductFW : public ProductHandler {
  public:
    explicit ProductFW(const ProductRow& row = FirewallRow());

    bool IsInstalled(bool all) override;
    uint32_t Install() override;
    uint32_t FinishInstall() override;
    uint32_t WriteRegistrySettings() override;
    uint32_t Uninstall() override;
    uint32_t RemoveLeftovers() override;

    // Writes "fwconfig.txt" into a folder of setup's own that only
    // administrators may write (MakeSetupFolder); its path is left in
    // `path`. 9041 without a path, 9042 when it could not be written.
    uint32_t WriteInstallConfigFile(std::u16string& path);

  protected:
    // The help goes into the suite's help folder's name below the files.
    std::u16string HelpSubfolder(bool installing) override;
    // The engine's programs (and the uninstaller's copy) run while the
    // dialog watcher answers their questions.
    uint32_t RunProductProgram(std::u16string_view command, std::u16string_view handed_to) override;

  private:
    bool IsUpgrade() const { return product_code() == kCodeFirewallUpgrade; }
};

}  // namespace olvex::setup
