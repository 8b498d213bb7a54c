// One product handler over a row of product_rows.h: the version guard,
// the requirement checks with their registry and folder write tests,
// competing products, the destination folder and program group, its own
// installer and uninstaller, its shared files and shortcuts, and its
// programs on the firewall's trust list; what it knows and keeps of the
// product is ProductRecords. A product that truly differs overrides only
// that (this product's package, the antivirus' closing sequence, the
// firewall's engine, the suite).
#pragma once

#include "setup/products/product_records.h"

namespace olvex::setup {

class ProductHandler : public ProductRecords {
  public:
    // as_suite: the object itself when it is the suite's handler.
    explicit ProductHandler(const ProductRow& row, SuiteProduct* as_suite = nullptr)
        : ProductRecords(row, as_suite) {}

    // --- Requirements ---
    uint32_t CheckVersion() override;
    uint32_t CheckOperatingSystem(std::u16string& text) override;
    uint32_t CheckRegistryPermissions(std::u16string& text) override;
    uint32_t CheckDirectoryPermissions(std::u16string& text) override;
    uint32_t CheckPrerequisites(std::u16string& text) override;
    uint32_t CheckUserSessions(std::u16string& text) override;
    uint32_t CheckRequirements(std::u16string& text) override;

    // --- Install, in the operation's order ---
    uint32_t PrepareInstall(std::u16string& text) override;
    uint32_t Install() override;
    uint32_t FinishInstall() override;
    uint32_t CreateShortcuts() override;
    uint32_t WriteRegistrySettings() override;
    uint32_t CopySharedFiles(std::vector<std::u16string>& failures) override;

    // --- Removal ---
    // Reports the removal, shows its progress text, records the product's
    // folders for a later cleanup and closes its programs (only when
    // selected).
    uint32_t PrepareUninstall() override;
    uint32_t Uninstall() override;
    uint32_t RemoveRegistrySettings() override;

    // 0, or 9036 when a row could not be handled; nothing with
    // /NoUpdateFirewall.
    uint32_t AddToTrustList(bool replace, bool retry) override;
    // Closes the programs that hold the product's files before its
    // installer or uninstaller runs: 0, or 9023 when one still runs. The
    // row's products have none of their own.
    virtual uint32_t CloseRunningPrograms() { return 0; }
    // Whether the product's files are on this machine: installed, as its
    // uninstall entries tell.
    virtual bool HasInstalledFiles() { return IsInstalled(true); }

  protected:
    // What follows the install steps and the trust list (the first update,
    // the first scan); nothing by default.
    virtual void AfterInstall() {}
    // Runs the product's own installer or uninstaller and waits for it and,
    // after a clean exit, for the copy it handed its work to (a process
    // name; empty: none); 9026 when it cannot start. Overridden where their
    // questions are to be answered.
    virtual uint32_t RunProductProgram(std::u16string_view command, std::u16string_view handed_to);
    // Runs the row's installer into the destination: 9024 without the
    // package folder, 9025 without a command, 9027 when the version it
    // left is older than the package's.
    uint32_t RunInstaller(std::u16string_view switches);
    uint32_t CheckPermissions(std::u16string& text);
    uint32_t RemoveCompetingProducts(std::u16string& text);
    bool SetupDestination();
    bool SetupProgramGroup();
    uint32_t CreateDestinationFolder(std::u16string& text);
    uint32_t CreateStartMenuFolder(std::u16string& folder);
    uint32_t CopyProductFiles(std::vector<std::u16string>& failures);
    // The steps that finish every member's install, in order: registry
    // settings, uninstall entry, product and shared files, shortcuts; each
    // failure noted.
    void FinishInstallSteps(StepFailures& failures);
    // The product's files and the shared files copied; failed copies are
    // noted with msg::kCopyFailed and their names.
    void CopyFilesNoted(StepFailures& failures);
    // The trust list after an install; a failure is logged (msg::kTrustListFailed).
    void AddToTrustListAfterInstall(bool retry);
    // How every member's install begins: reported (msg::kInstallingProduct) and shown
    // (msg::kInstallingProgress), its program group and destination chosen, the destination folder
    // made (text names what failed).
    void BeginInstall(std::u16string& text);
    // For a selected member: the program group (when set) into the row's
    // group value; 9040 when it cannot be written.
    uint32_t WriteProgramGroupValue();
    // The start of the shortcuts: logs msg::kCreatingShortcuts and creates the Start-menu
    // folder; its failure is reported with msg::kShortcutsNotCreated and returned.
    uint32_t OpenShortcutFolder(std::u16string& folder);
};

// A member that differs from its row in nothing (the anti-spam member).
using MemberProduct = ProductHandler;

}  // namespace olvex::setup
