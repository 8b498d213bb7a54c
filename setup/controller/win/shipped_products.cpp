// The product handlers of the shipped program: the suite, this product,
// the anti-spam and antivirus members and the firewall (with its upgrade
// package).
#include <windows.h>

#include "setup/controller/product.h"
#include "setup/controller/win/tramlet.h"
#include "setup/products/product_av.h"
#include "setup/products/product_fw.h"
#include "setup/products/product_main.h"
#include "setup/products/product_qz.h"
#include "setup/products/product_rows.h"
#include "setup/products/product_support.h"
#include "setup/products/trust_list_operation.h"

namespace olvex::setup {
namespace {

// Supplies the setup controller with this program's product handlers: a new handler for each
// product kind on request, and one shared suite instance.
class ShippedProducts : public ProductFactory {
  public:
    SuiteProduct& Suite() override { return ProductMain::Instance(); }
    std::unique_ptr<Product> Create(ProductKind kind) override {
        switch (kind) {
            case ProductKind::kAntiSpyware:
                return std::make_unique<ProductQZ>();
            case ProductKind::kAntiSpam:
                // The anti-spam member is a generic MemberProduct built from its row rather than a
                // class of its own.
                return std::make_unique<MemberProduct>(AntiSpamRow());
            case ProductKind::kAntivirus:
                return std::make_unique<ProductAV>();
            case ProductKind::kFirewall:
                return std::make_unique<ProductFW>();
            case ProductKind::kFirewallUpgrade:
                // The firewall upgrade uses the same ProductFW class as the firewall, built with
                // the upgrade package's row.
                return std::make_unique<ProductFW>(FirewallUpgradeRow());
            default:
                // Any kind not listed here has no handler and yields nullptr.
                return nullptr;
        }
    }
    bool IsStandaloneAntiSpamInstalled() override { return setup::IsStandaloneAntiSpamInstalled(); }
    bool IsStandaloneFirewallEngineInstalled() override {
        return setup::IsStandaloneTessalyInstalled();
    }
    // Each call builds a new trust-list operation bound to the given context.
    std::unique_ptr<SetupOperation> CreateTrustListOperation(
        const OperationContext& context) override {
        return std::make_unique<TrustListOperation>(context);
    }
};

}  // namespace
}  // namespace olvex::setup

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Static so the factory outlives the whole run, including the caption callback that RunTramlet
    // gives a reference to it.
    static olvex::setup::ShippedProducts products;
    return olvex::setup::RunTramlet(products);
}
