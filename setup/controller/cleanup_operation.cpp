/*
 * Chooses the suite members that are no longer installed and cleans them up. BuildProducts, run
 * from Prepare, creates each member through the factory and adds only the uninstalled ones; the
 * suite itself is added and selected only when no member is installed. Execute cleans each added
 * product still not installed, plus the suite, and ClearProducts deletes them all.
 */
#include "setup/controller/operations.h"
#include "setup/core/setup_logger.h"
#include "setup/core/setup_options.h"
#include "setup/core/setup_strings.h"
#include "setup/core/setup_text.h"

namespace olvex::setup {

CleanupOperation::CleanupOperation(const OperationContext& context)
    : SetupOperation(context, kModeCleanup) {}

// Cleanup works on members that are not installed any more; the suite's
// own leftovers go only when no member is installed.
void CleanupOperation::BuildProducts() {
    ProductFactory& factory = context().products;
    // Set by any installed member; it alone decides whether the suite's own leftovers are cleaned.
    bool any_installed = false;
    // Added when not installed. A member this program has no handler for
    // was never installed by it and holds nothing back.
    const auto add_when_gone = [&](ProductKind kind, bool (ProductFactory::*standalone)()) {
        std::unique_ptr<Product> product = factory.Create(kind);
        if (!product) {
            return;
        }
        if (product->IsInstalled(true)) {
            any_installed = true;
            return;
        }
        // With a standalone check given, a member whose standalone form is installed is left out,
        // yet it does not count as installed, so the suite can still be cleaned.
        if (standalone == nullptr || !(factory.*standalone)()) {
            AddProduct(std::move(product));
        }
    };
    add_when_gone(ProductKind::kAntiSpyware, nullptr);
    add_when_gone(ProductKind::kAntiSpam, &ProductFactory::IsStandaloneAntiSpamInstalled);
    add_when_gone(ProductKind::kAntivirus, nullptr);

    std::unique_ptr<Product> firewall = factory.Create(ProductKind::kFirewall);
    std::unique_ptr<Product> upgrade = factory.Create(ProductKind::kFirewallUpgrade);
    const bool firewall_installed = firewall && firewall->IsInstalled(true);
    const bool upgrade_installed = upgrade && upgrade->IsInstalled(true);
    // The firewall and its upgrade go as a pair: both must be uninstalled, and the standalone
    // engine absent, for either to be cleaned; either one installed keeps the suite.
    if (!firewall_installed && !upgrade_installed) {
        if (!factory.IsStandaloneFirewallEngineInstalled()) {
            AddProduct(std::move(firewall));
            AddProduct(std::move(upgrade));
        }
    } else {
        any_installed = true;
    }

    if (!any_installed) {
        suite().SetSuiteSelected(true);
        AddSuite(suite());
    }
}

uint32_t CleanupOperation::Prepare() {
    context().logger.Info(msg::kCleanupJob);
    BuildProducts();
    return result();
}

uint32_t CleanupOperation::SelectProducts() {
    return result();
}

uint32_t CleanupOperation::Execute() {
    for (Product* product : products()) {
        // Installation is checked again here, so a member found installed now is skipped; the
        // suite is cleaned whatever its own state.
        if (product == &suite() || !product->IsInstalled(true)) {
            product->SetAvailable(true);
            product->SetSelected(true);
            product->RemoveLeftovers();
            product->Cleanup();
        }
    }
    // The prefix test ignores case.
    if (StartsWithNoCase(context().host.ModuleFileName(), u"xjcu_")) {
        context().host.RemoveCleanupCopies();
    }
    return result();
}

void CleanupOperation::ClearProducts() {
    DeleteProducts();
}

}  // namespace olvex::setup
