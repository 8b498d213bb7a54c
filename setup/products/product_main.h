// The suite itself as a product: the security centre program and its
// resident helper, the suite's shared files, the uninstall program and the
// suite's registry key. Its row gives its checks, uninstall entries and
// shortcuts; what differs is that it is handled as one with the members
// (its own steps run before and after theirs, only while the suite is
// active). One object serves the process (Instance); the trust-list run
// makes one of its own.
#pragma once

#include "setup/products/product_handler.h"

namespace olvex::setup {

// A SuiteProduct for the operations and a ProductHandler over the suite's
// row; both share the one Product. The SuiteProduct comes first, so that it
// is whole before the handler, made as the suite's, is.
class ProductMain : public SuiteProduct, public ProductHandler {
  public:
    ProductMain();

    static ProductMain& Instance();

    // Its key names the folder, and the suite's generation in `flag`; an
    // earlier bundle's folder stands in for a suite before generation 2.
    bool GetInstalledFilesPath(std::u16string& path, uint32_t& flag) override;
    // The suite's programs are installed with any member: its key names
    // their folder even when no suite entry was written (one member alone).
    bool HasInstalledFiles() override;

    // Before the members: the suite's folder made and its programs closed;
    // its files, settings, shortcuts and entry then, each failure noted.
    uint32_t PrepareInstall(std::u16string& text) override;
    uint32_t Install() override;
    // After the members: the folder of an earlier install cleared.
    uint32_t FinishInstall() override;
    // The suite's key: its folder, group, version and generation, its
    // schedule and its resident helper's Run value.
    uint32_t WriteRegistrySettings() override;
    uint32_t RemoveRegistrySettings() override;
    // Its programs from the source's "sc" folder, its shared DLLs and the
    // uninstall program.
    uint32_t CopySharedFiles(std::vector<std::u16string>& failures) override;
    // Only a suite handled as one has shortcuts of its own.
    uint32_t CreateShortcuts() override;
    // After the members: its programs closed, then its files and shortcuts.
    uint32_t PrepareUninstall() override;
    uint32_t Uninstall() override;
    uint32_t RemoveLeftovers() override;

    // Asks the suite's programs to end ("-k") and checks that they did:
    // 0, or 9023 when one still runs.
    uint32_t CloseRunningPrograms() override;

  private:
    std::u16string previous_path_;
};

}  // namespace olvex::setup
