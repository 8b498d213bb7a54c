#include "setup/controller/setup_operation.h"

#include <algorithm>
#include <array>

#include "setup/controller/operations.h"
#include "setup/core/setup_logger.h"
#include "setup/core/setup_options.h"
#include "setup/core/setup_strings.h"

namespace olvex::setup {
namespace {

ProductFactory* g_factory = nullptr;
std::unique_ptr<SetupOperation> g_operation;

constexpr uint32_t kFirstReportedCode = 9002;
constexpr uint32_t kLastReportedCode = 9043;
constexpr int32_t kYesNoBox = 4;
constexpr int32_t kYes = 6;

// One entry of a combined report.
MessageEntry Entry(uint32_t id, std::optional<std::u16string_view> argument, uint32_t blank_lines) {
    MessageEntry entry;
    entry.id = id;
    if (argument) {
        entry.argument = std::u16string(*argument);
    }
    entry.blank_lines = blank_lines;
    return entry;
}

}  // namespace

std::unique_ptr<SetupOperation> ProductFactory::CreateTrustListOperation(const OperationContext&) {
    return nullptr;
}

void SetProductFactory(ProductFactory* factory) {
    g_factory = factory;
}

ProductFactory& Products() {
    return *g_factory;
}

SetupOperation::SetupOperation(const OperationContext& context, int32_t mode)
    : context_(context), mode_(mode), restart_work_before_(context.host.RestartWork()) {}

SetupOperation::~SetupOperation() = default;

uint32_t SetupOperation::ExitCode() const {
    const uint32_t code = result();
    if (code != 0 || first_product_failure_ != 0) {
        return code != 0 ? code : first_product_failure_;
    }
    // An uninstall always leaves its clean-up for the restart; only an
    // install that waits on one is not plain success.
    return mode_ == kModeInstall && RestartNeeded() ? kResultRestartNeeded : 0;
}

void SetupOperation::NoteResult(uint32_t code) {
    uint32_t none = 0;
    result_.compare_exchange_strong(none, code);
}

int32_t SetupOperation::display_level() const {
    return context_.logger.display_level();
}

void SetupOperation::AddProduct(std::unique_ptr<Product> product) {
    if (!product) {
        return;
    }
    products_.push_back(product.get());
    owned_.push_back(std::move(product));
}

void SetupOperation::AddSuite(SuiteProduct& suite) {
    products_.push_back(&suite);
}

void SetupOperation::DeleteProducts() {
    // The suite outlives the products: it must not keep pointing at one.
    suite().SetPrimaryProduct(nullptr);
    products_.clear();
    owned_.clear();
}

int32_t SetupOperation::CountSelected() const {
    int32_t selected = 0;
    for (const Product* product : products_) {
        selected += product->selected() ? 1 : 0;
    }
    return selected;
}

void SetupOperation::ReportPreparation(uint32_t noted) {
    std::u16string text;
    const uint32_t checks = suite().CheckRequirements(text);
    const bool suite_text = checks != 0 && noted == 0;
    if (suite_text) {
        noted = checks;
    }
    if (noted != 0) {
        ReportResult(noted, suite_text ? std::optional<std::u16string_view>(text) : std::nullopt,
                     SuiteName(), kReportFatal);
    }
}

void SetupOperation::CheckSelectedProducts(int32_t offered, bool unselect_refused) {
    for (Product* product : products()) {
        if (!product->selected()) {
            continue;
        }
        std::u16string text;
        const uint32_t code = product->CheckRequirements(text);
        if (code != 0) {
            if (unselect_refused) {
                product->SetSelected(false);
            }
            ReportResult(code, text, product->GetDisplayName(), offered == 1 ? 1 : 2);
        } else {
            ++count;
            product->SetInstallable(true);
        }
        if (result() != 0) {
            break;
        }
    }
}

std::u16string SetupOperation::SuiteName() {
    return suite().GetDisplayName();
}

void SetupOperation::ReportResult(uint32_t code, std::optional<std::u16string_view> text,
                                  std::optional<std::u16string_view> name, int32_t level) {
    if (code < kFirstReportedCode || code > kLastReportedCode) {
        return;
    }
    if (level < 0 || level > 4) {
        level = 1;
    }
    SetupLogger& logger = context_.logger;
    const auto error = [&](uint32_t id) { logger.Error(id, code); };
    const auto report = [&](std::initializer_list<MessageEntry> entries) {
        ReportMessage(logger, level, level, code,
                      std::span<const MessageEntry>(entries.begin(), entries.size()));
    };
    switch (code) {
        case 9002:
            error(msg::kComLibraryFailed);
            break;
        case 9003:
        case 9004:
            error(msg::kFrameworkNotLoaded);
            break;
        case 9005:
            error(msg::kNothingToInstall);
            break;
        case 9006:
            context_.host.ShowComponentDownload(window_);
            break;
        case 9007:
            report({Entry(msg::kOtherUsersLoggedOn, std::nullopt, 2),
                    Entry(msg::kAskOthersToLogOff, std::nullopt, 0)});
            break;
        case 9008:
            error(msg::kRichEditNotLoaded);
            break;
        case 9009:
            report({Entry(msg::kSystemNotSupported, text, 2),
                    Entry(msg::kProductNotInstallable, name, 0)});
            break;
        case 9010:
            error(msg::kNothingInstallable);
            break;
        case 9011:
            report({Entry(msg::kRightsMissing, name, 2), Entry(msg::kRegistryNotWritable, text, 2),
                    Entry(msg::kLogOnAsAdministrator, std::nullopt, 0)});
            break;
        case 9012:
            report({Entry(msg::kRightsMissing, name, 2), Entry(msg::kFolderNotWritable, text, 2),
                    Entry(msg::kLogOnAsAdministrator, std::nullopt, 0)});
            break;
        case 9013:
            report({Entry(msg::kInternetLibraryOld, name, 0)});
            break;
        case 9014:
            context_.host.ShowWinsockDownload(window_, name.value_or(std::u16string_view{}));
            break;
        case 9015:
            report({Entry(msg::kNewerVersionInstalled, name, 2),
                    Entry(msg::kNoDowngrade, std::nullopt, 2), Entry(msg::kLeftAsItIs, name, 0)});
            break;
        case 9016:
            error(msg::kSetupNotFinished);
            break;
        case 9017:
            logger.Info(msg::kCancelled);
            break;
        case 9018:
            logger.Info(msg::kLicenseDeclined);
            break;
        case 9023:
            error(msg::kProgramStillRunning);
            break;
        case 9024:
        case 9025:
            report({Entry(msg::kInstallFilesMissing, name, 0)});
            break;
        case 9026:
            report({Entry(
                mode_ == kModeInstall ? msg::kInstallerNotStarted : msg::kUninstallerNotStarted,
                name, 0)});
            break;
        case 9027:
            report({Entry(msg::kInstallIncomplete, name, 0)});
            break;
        case 9029:
        case 9030:
            report({Entry(msg::kUninstallEntryNotWritten, name, 0)});
            break;
        case kResultTrustList:
            // The trust list never stops or fails a run.
            return;
        case 9037:
            error(msg::kNothingInstalled);
            break;
        case 9038:
            error(msg::kNothingRemovable);
            break;
        case 9039:
            report({Entry(msg::kStillInstalledAfterUninstaller, name, 0)});
            break;
        case 9041:
            report({Entry(msg::kNoConfigFolder, name, 0)});
            break;
        case 9042:
            report({Entry(msg::kConfigNotWritten, name, 0)});
            break;
        case 9043:
            report({Entry(msg::kFolderNotWritable, text, 0)});
            break;
        default:
            // The step that produced the code reported it already.
            break;
    }
    if (level == 1) {
        NoteResult(code);
    } else if (level == 2 && first_product_failure_ == 0) {
        first_product_failure_ = code;
    }
}

void SetupOperation::AskReboot(uint32_t text_id) {
    if (display_level() < 2) {
        return;
    }
    context_.host.MakeTopmost(window_);
    if (!context_.options.reboot || !RestartNeeded()) {
        return;
    }
    // Escape and the close button answer No.
    if (context_.host.MessageBoxById(window_, text_id, msg::kRestartCaption, kYesNoBox) == kYes) {
        reboot_ = true;
    }
}

bool SetupOperation::RestartNeeded() const {
    if (restart_requested_) {
        return true;
    }
    const std::vector<std::u16string> now = context_.host.RestartWork();
    return std::any_of(now.begin(), now.end(), [&](const std::u16string& item) {
        return std::find(restart_work_before_.begin(), restart_work_before_.end(), item) ==
               restart_work_before_.end();
    });
}

SetupOperation* CreateOperation(int32_t mode, const OperationContext& context) {
    g_operation.reset();
    switch (mode) {
        case kModeUninstall:
            g_operation = std::make_unique<UninstallOperation>(context);
            break;
        case kModeCleanup:
            g_operation = std::make_unique<CleanupOperation>(context);
            break;
        case kModeTrustList:
            g_operation = context.products.CreateTrustListOperation(context);
            break;
        default:
            g_operation = std::make_unique<InstallOperation>(context);
            break;
    }
    return g_operation.get();
}

void DestroyOperation() {
    g_operation.reset();
}

SetupOperation* GetCurrentOperation() {
    return g_operation.get();
}

}  // namespace olvex::setup
