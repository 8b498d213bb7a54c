/*
 * Implements the base shared by every setup operation. It keeps the product list: handlers added
 * through AddProduct are owned, while the suite is only pointed at. It records the run's result
 * with a first-wins atomic and turns a failure code into a log line, message box or download
 * dialog, chosen by the code's result table row. ExitCode combines the fatal result, the first
 * warning-level product failure and any restart work that appeared after construction.
 * CreateOperation keeps one operation at a time in a file-level pointer, and SetProductFactory
 * must run before Products() is used.
 */
#include "setup/controller/setup_operation.h"

#include <algorithm>
#include <array>
#include <vector>

#include "setup/controller/operations.h"
#include "setup/core/setup_logger.h"
#include "setup/core/setup_options.h"
#include "setup/core/setup_strings.h"

namespace olvex::setup {
namespace {

// Products() dereferences this without a check, so SetProductFactory has to be called first.
ProductFactory* g_factory = nullptr;
// The one live operation. CreateOperation replaces it, and DestroyOperation and
// GetCurrentOperation work on it.
std::unique_ptr<SetupOperation> g_operation;

// The box type passed to MessageBoxById in AskReboot and the answer it is compared with; any other
// answer, including -1 when no box could be shown, counts as No.
constexpr int32_t kYesNoBox = 4;
constexpr int32_t kYes = 6;

// One entry of a combined report.
MessageEntry Entry(uint32_t id, std::optional<std::u16string_view> argument, uint32_t blank_lines) {
    // Copies the argument into an owned string so the entry outlives the caller's view; with no
    // argument the field keeps its default.
    MessageEntry entry;
    entry.id = id;
    if (argument) {
        entry.argument = std::u16string(*argument);
    }
    entry.blank_lines = blank_lines;
    return entry;
}

}  // namespace

// The default for factories without a trust list operation: CreateOperation then holds no
// operation and returns null.
std::unique_ptr<SetupOperation> ProductFactory::CreateTrustListOperation(const OperationContext&) {
    return nullptr;
}

void SetProductFactory(ProductFactory* factory) {
    g_factory = factory;
}

ProductFactory& Products() {
    return *g_factory;
}

// Snapshots the work already waiting for the restart, so RestartNeeded counts only items added
// while this operation lives.
SetupOperation::SetupOperation(const OperationContext& context, int32_t mode)
    : context_(context), mode_(mode), restart_work_before_(context.host.RestartWork()) {}

SetupOperation::~SetupOperation() = default;

// A fatal result beats the first warning failure. For example, result 0 with first failure 9011
// exits 9011, and result 9017 exits 9017 whatever failed before.
uint32_t SetupOperation::ExitCode() const {
    const uint32_t code = result();
    if (code != 0 || first_product_failure_ != 0) {
        return code != 0 ? code : first_product_failure_;
    }
    // An uninstall always leaves its clean-up for the restart; only an
    // install that waits on one is not plain success.
    return mode_ == kModeInstall && RestartNeeded() ? kResultRestartNeeded : 0;
}

// The exchange succeeds only while the result is still 0, so the first code noted from any thread
// sticks and later ones are dropped; noting 0 changes nothing.
void SetupOperation::NoteResult(uint32_t code) {
    uint32_t none = 0;
    result_.compare_exchange_strong(none, code);
}

int32_t SetupOperation::display_level() const {
    return context_.logger.display_level();
}

// Null is ignored. products_ keeps the raw pointer used for iteration, and owned_ keeps the
// handler alive until DeleteProducts.
void SetupOperation::AddProduct(std::unique_ptr<Product> product) {
    if (!product) {
        return;
    }
    products_.push_back(product.get());
    owned_.push_back(std::move(product));
}

// The suite goes into products_ only, so DeleteProducts never frees it.
void SetupOperation::AddSuite(SuiteProduct& suite) {
    products_.push_back(&suite);
}

void SetupOperation::DeleteProducts() {
    // The suite outlives the products: it must not keep pointing at one.
    suite().SetPrimaryProduct(nullptr);
    products_.clear();
    owned_.clear();
}

// Counts every listed entry whose selected() is true, including the suite when it was added.
int32_t SetupOperation::CountSelected() const {
    int32_t selected = 0;
    for (const Product* product : products_) {
        selected += product->selected() ? 1 : 0;
    }
    return selected;
}

// noted is an earlier step's failure; the suite's own check replaces it, with its text, only when
// noted is 0. For example, noted 0 and checks 9009 reports 9009 with the suite's text, while noted
// 9005 and checks 9009 reports 9005 without text. Nothing is reported when both are 0.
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

// With exactly one product offered a failure is reported at level 1, so it becomes the result and
// the loop stops. Otherwise it goes at level 2: only the first such code is kept for the exit
// code, and checking goes on.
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
            // The public count, read later as the number of products that passed.
            ++count;
            product->SetInstallable(true);
        }
        // Any result set so far, by this report or elsewhere, ends the loop.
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
    // Codes outside the table's range are neither shown nor kept as the result.
    if (code < kFirstReportedResult || code > kLastReportedResult) {
        return;
    }
    // Levels outside 0 to 4, including kReportFatal, become 1, which is fatal.
    if (level < 0 || level > 4) {
        level = 1;
    }
    SetupLogger& logger = context_.logger;
    const ResultRow* row = FindResultRow(code);
    // A code with no row is shown by nothing here, but the level below still decides whether it is
    // kept.
    switch (row ? row->report : ResultReport::kByItsStep) {
        case ResultReport::kByItsStep:
            break;
        case ResultReport::kError:
            logger.Error(row->messages[0].id, code);
            break;
        case ResultReport::kInformation:
            logger.Info(row->messages[0].id);
            break;
        case ResultReport::kMessage: {
            std::vector<MessageEntry> entries;
            for (const ResultMessage& message : row->messages) {
                // A row's message list ends at its first zero id.
                if (message.id == 0) {
                    break;
                }
                // Outside an install, a row with uninstall_first shows that id for its first entry
                // instead of the first message's id.
                const uint32_t id = entries.empty() && mode_ != kModeInstall && row->uninstall_first
                                        ? row->uninstall_first
                                        : message.id;
                const std::optional<std::u16string_view> argument =
                    message.argument == ResultArgument::kText   ? text
                    : message.argument == ResultArgument::kName ? name
                                                                : std::nullopt;
                entries.push_back(Entry(id, argument, message.blank_lines));
            }
            ReportMessage(logger, level, level, code, entries);
            break;
        }
        case ResultReport::kComponentDownload:
            context_.host.ShowComponentDownload(window_);
            break;
        case ResultReport::kWinsockDownload:
            context_.host.ShowWinsockDownload(window_, name.value_or(std::u16string_view{}));
            break;
        // Returns before the level bookkeeping, so such a code never becomes the result or the
        // first failure.
        case ResultReport::kNever:
            return;
    }
    // Level 1 sets the result (first wins) and level 2 keeps only the first warning; levels 0, 3
    // and 4 record nothing.
    if (level == 1) {
        NoteResult(code);
    } else if (level == 2 && first_product_failure_ == 0) {
        first_product_failure_ = code;
    }
}

void SetupOperation::AskReboot(uint32_t text_id) {
    // Below display level 2 the window is not raised and nobody is asked.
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

// An explicit request wins. Otherwise any current item that was not in the snapshot taken at
// construction means a restart is needed; items that were already waiting don't count.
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

// The old operation is destroyed before the new one is built, so two never exist together. The
// trust list factory may return null and leave none.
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
