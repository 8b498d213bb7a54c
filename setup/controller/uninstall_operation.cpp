/*
 * Runs an uninstall job as Prepare, SelectProducts, Execute and ClearProducts, which the caller
 * invokes in that order. Prepare builds the products and preselects each available, installed one.
 * SelectProducts either shows the selection dialog or asks a yes/no question. Execute runs the
 * three uninstall steps for every selected product, and removes the suite once no member is left
 * installed. result() holds the first reported code, so each later phase skips its work when it is
 * non-zero. registered_only_ is filled by BuildProducts and read by Execute.
 */
#include <algorithm>

#include "setup/controller/operations.h"
#include "setup/core/path_text.h"
#include "setup/core/setup_logger.h"
#include "setup/core/setup_options.h"
#include "setup/core/setup_strings.h"
#include "setup/core/setup_text.h"

namespace olvex::setup {
namespace {

constexpr int32_t kYes = 6;
constexpr int32_t kYesNo = 4;

// Which member a single-member package holds.
std::optional<ProductKind> MemberOfPackage(uint32_t code) {
    // Any code not listed, including the suite codes, gives nullopt, so BuildProducts makes no
    // member available for it.
    switch (code) {
        case kCodeAntivirus:
        case 128:
        case 133:
        case 134:
        case 135:
            return ProductKind::kAntivirus;
        case kCodeFirewallUpgrade:
            return ProductKind::kFirewallUpgrade;
        case kCodeFirewall:
            return ProductKind::kFirewall;
        case kCodeAntiSpam:
            return ProductKind::kAntiSpam;
        case kCodeAntiSpyware:
            return ProductKind::kAntiSpyware;
        default:
            return std::nullopt;
    }
}

}  // namespace

// A parsed value of 0 is read as the suite, so "0" yields kCodeSuite while "133" stays 133.
uint32_t PackageCode(std::u16string_view text) {
    const uint32_t code = util::ParseDecimal(text);
    return code == 0 ? kCodeSuite : code;
}

// Holds when the version cannot be read, is empty, or equals "0" in any case.
bool IsVersionZero(Product& product) {
    std::u16string version;
    return !product.GetInstalledVersion(version) || version.empty() || EqualsNoCase(version, u"0");
}

UninstallOperation::UninstallOperation(const OperationContext& context)
    : SetupOperation(context, kModeUninstall) {}

// Creates products in kMemberOrder and skips kinds the factory does not return. Each raw pointer
// is taken before ownership moves into AddProduct, so the pointers in built stay usable for the
// rest of this method.
void UninstallOperation::BuildProducts() {
    std::vector<std::pair<ProductKind, Product*>> built;
    for (const ProductKind kind : kMemberOrder) {
        std::unique_ptr<Product> product = context().products.Create(kind);
        if (product) {
            built.emplace_back(kind, product.get());
            AddProduct(std::move(product));
        }
    }
    const uint32_t code =
        PackageCode(context().logger.host().LoadText(product_string::kPackageCode, 64));
    // For a suite package, a member becomes available only if it is installed and its stored
    // product code matches the one it reports.
    if (code == kCodeSuite || code == kCodeSuiteEarlier) {
        suite().SetSuiteSelected(true);
        suite().SetProductCode(code);
        for (const auto& [kind, product] : built) {
            if (product->IsInstalled(true) &&
                product->product_code() == product->GetProductCode()) {
                // A member whose version reads "0" is installed in name
                // only: its registration goes without its uninstaller.
                if (IsVersionZero(*product)) {
                    registered_only_.push_back(product);
                } else {
                    product->SetAvailable(true);
                }
            }
        }
        return;
    }
    const std::optional<ProductKind> member = MemberOfPackage(code);
    // For a single-member package, only that member is made available, so Prepare selects nothing
    // else. Unknown codes leave every product unavailable.
    for (const auto& [kind, product] : built) {
        if (member && *member == kind) {
            product->SetAvailable(true);
        }
    }
}

uint32_t UninstallOperation::Prepare() {
    SetupLogger& logger = context().logger;
    logger.Info(msg::kUninstallJob);
    if (result() == 0) {
        uint32_t noted = 0;
        // A framework failure is logged and kept in noted, but products are still built and
        // counted.
        const uint32_t framework = context().host.InitializeFramework();
        if (framework != 0) {
            logger.InfoValue(msg::kFrameworkNotLoaded, framework);
            noted = framework;
        }
        BuildProducts();
        // Counts products that are both available and installed. Each one starts selected and
        // offered.
        installed_count_ = 0;
        for (Product* product : products()) {
            if (product->IsAvailable() && product->IsInstalled(true)) {
                ++installed_count_;
                product->SetSelected(true);
                product->SetOffered(true);
            }
        }
        // Nothing is removable only when no member was counted and the suite is not both active
        // and installed. An earlier framework code takes precedence over kResultNothingInstalled.
        if (installed_count_ == 0 && !(suite().suite_active() && suite().IsInstalled(false))) {
            logger.Info(msg::kNothingInstalled);
            noted = noted ? noted : kResultNothingInstalled;
        }
        ReportPreparation(noted);
    }
    if (result() == 0) {
        // A product that failed its checks is left alone, as the selection
        // dialog leaves it unticked.
        CheckSelectedProducts(installed_count_, true);
        if (result() == 0 && installed_count_ > 1 && count == 0) {
            ReportResult(kResultNoneRemovable);
        }
    }
    return result();
}

// Asks about the suite when it is active, otherwise about the first available, installed product.
// At display level 1 or below no question is shown and 0 is returned.
uint32_t UninstallOperation::ConfirmRemoval() {
    Product* confirm = nullptr;
    if (suite().suite_active()) {
        confirm = &suite();
    } else {
        const auto found = std::find_if(products().begin(), products().end(), [](Product* product) {
            return product->IsAvailable() && product->IsInstalled(true);
        });
        confirm = found != products().end() ? *found : nullptr;
    }
    if (!confirm) {
        return kResultNothingInstalled;
    }
    if (display_level() <= 1) {
        return 0;
    }
    const std::u16string name = confirm->GetDisplayName();
    // The display name fills both arguments of the question text.
    std::u16string question = SubstituteArguments(
        context().logger.host().LoadText(msg::kRemovalQuestion, 384), {name, name});
    // The user decides knowing what stays and where.
    if (const std::u16string notice = confirm->RemovalNotice(); !notice.empty()) {
        question += u"\n\n" + notice;
    }
    // Only the kYes answer proceeds. Any other answer becomes kResultCancelled.
    return context().host.ShowMessageBox(window(), question, name, kYesNo) == kYes
               ? 0
               : kResultCancelled;
}

uint32_t UninstallOperation::SelectProducts() {
    if (result() != 0) {
        return result();
    }
    // The selection dialog is used only for an active suite with at least one installed member.
    // Otherwise a single confirmation is asked.
    const uint32_t code = suite().suite_active() && installed_count_ != 0
                              ? context().host.ShowProductSelection(window())
                              : ConfirmRemoval();
    if (code != 0) {
        ReportResult(code);
    }
    return result();
}

uint32_t UninstallOperation::Execute() {
    selected_count = done_count = failed_count = 0;
    OperationHost& host = context().host;
    if (result() == 0) {
        selected_count = CountSelected();
        // The progress range is the selected count plus 5 extra steps.
        host.StartProgress(window(), selected_count + 5);
        for (Product* product : products()) {
            if (product->selected()) {
                // Each step runs only if the previous one returned 0, and the first non-zero code
                // is reported.
                uint32_t code = product->PrepareUninstall();
                if (code == 0) {
                    code = product->Uninstall();
                }
                if (code == 0) {
                    code = product->FinishUninstall();
                }
                if (code != 0) {
                    ++failed_count;
                    // With 3 selected, after 2 done, a failure makes 3 == 2 + 1 and passes 1. An
                    // earlier failure passes 2.
                    const bool last = selected_count == done_count + failed_count;
                    ReportResult(code, std::nullopt, product->GetDisplayName(), last ? 1 : 2);
                } else {
                    ++done_count;
                }
            } else if (std::find(registered_only_.begin(), registered_only_.end(), product) !=
                           registered_only_.end() &&
                       product->IsInstalled(true) && IsVersionZero(*product)) {
                // A registered-only member the user did not select, and which is still installed
                // at version "0", gets only FinishUninstall, and its result is ignored.
                product->SetSelected(true);
                product->FinishUninstall();
            }
        }
        if (result() == 0) {
            const bool any_installed =
                std::any_of(products().begin(), products().end(),
                            [](Product* product) { return product->IsInstalled(true); });
            if (!any_installed) {
                // The suite is removed only when no failure was reported and no member is still
                // installed.
                suite().SetSuiteSelected(true);
                uint32_t code = suite().PrepareUninstall();
                if (code == 0) {
                    code = suite().Uninstall();
                }
                if (code == 0) {
                    code = suite().FinishUninstall();
                }
                if (code != 0) {
                    ReportResult(code, std::nullopt, SuiteName(), kReportFatal);
                }
            }
        }
    }
    host.StopProgress();
    return result();
}

void UninstallOperation::ClearProducts() {
    // registered_only_ holds pointers to the products, so it is emptied before the products are
    // released. The reboot question is asked only on success, and the framework is unloaded in
    // every case.
    registered_only_.clear();
    DeleteProducts();
    if (result() == 0) {
        AskReboot(msg::kRestartAfterRemoval);
    }
    context().host.UnloadFramework();
}

}  // namespace olvex::setup
