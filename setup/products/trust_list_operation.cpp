/*
 * Builds a list of the installed suite products and puts each one on the trust list. Prepare logs
 * the job and builds the list. Execute marks every listed product available and selected, then
 * calls AddToTrustList on it. When the program runs as trustadd.exe, Execute afterwards removes
 * its own file, now or at reboot.
 */
#include "setup/products/trust_list_operation.h"

#include "setup/core/setup_logger.h"
#include "setup/core/setup_options.h"
#include "setup/core/setup_strings.h"
#include "setup/core/setup_text.h"
#include "setup/core/system_utilities.h"
#include "setup/products/product_main.h"
#include "setup/products/product_support.h"

namespace olvex::setup {

TrustListOperation::TrustListOperation(const OperationContext& context)
    : SetupOperation(context, kModeTrustList) {}

uint32_t TrustListOperation::Prepare() {
    context().logger.Info(msg::kInstallJob);
    BuildProducts();
    return result();
}

uint32_t TrustListOperation::SelectProducts() {
    return result();
}

// A suite object of its own: the process's one belongs to install and
// uninstall runs.
void TrustListOperation::BuildProducts() {
    auto suite = std::make_unique<ProductMain>();
    if (suite->HasInstalledFiles()) {
        AddProduct(std::move(suite));
    }
    // Each member kind joins only when Create returns a product and that product reports itself
    // installed.
    for (const ProductKind kind : kMemberOrder) {
        std::unique_ptr<Product> product = context().products.Create(kind);
        if (product && product->IsInstalled(true)) {
            AddProduct(std::move(product));
        }
    }
}

// Every product of the list was found installed when it was built.
uint32_t TrustListOperation::Execute() {
    for (Product* product : products()) {
        product->SetAvailable(true);
        product->SetSelected(true);
        // A non-zero result is reported under the product's display name, and the loop goes on
        // with the next product.
        if (product->AddToTrustList(true, true) != 0) {
            ReportProductMessage(msg::kTrustListFailed, product->GetDisplayName());
        }
    }
    // The module name is compared without case. The self-deletion runs only after every product
    // has been handled.
    if (EqualsNoCase(context().host.ModuleFileName(), u"trustadd.exe")) {
        util::DeleteFileNowOrAtReboot(util::GetCurrentAppPath());
    }
    return result();
}

void TrustListOperation::ClearProducts() {
    DeleteProducts();
}

}  // namespace olvex::setup
