/*
 * Runs an install in four phases over one set of products. Prepare starts COM and the framework,
 * builds one product per member kind, selects every available one and checks them. SelectProducts
 * shows the agreement, reselects only installable members, settles the destination folder and
 * program group and, when the suite runs several products, shows the product selection. Execute
 * installs the suite, then each selected product, then finishes the suite, and ClearProducts
 * deletes the products, may ask for a restart and undoes what Prepare started. Prepare,
 * SelectProducts and Execute each skip their work once result() is nonzero, so the first fatal
 * result stops everything after it.
 */
#include <array>

#include "setup/controller/destination_choice.h"
#include "setup/controller/operations.h"
#include "setup/core/path_text.h"
#include "setup/core/program_group.h"
#include "setup/core/setup_logger.h"
#include "setup/core/setup_options.h"
#include "setup/core/setup_strings.h"

namespace olvex::setup {
namespace {

constexpr int32_t kComOk = 0;     // S_OK
constexpr int32_t kComFalse = 1;  // S_FALSE: already initialised on this thread
// The program group when the suite names none.
constexpr char16_t kDefaultGroup[] = u"Kelvan Security Suite";

}  // namespace

InstallOperation::InstallOperation(const OperationContext& context)
    : SetupOperation(context, kModeInstall) {}

// Products are added in kMemberOrder. The factory's result goes to AddProduct as returned,
// including for a kind the factory cannot make.
void InstallOperation::BuildProducts() {
    for (const ProductKind kind : kMemberOrder) {
        AddProduct(context().products.Create(kind));
    }
}

uint32_t InstallOperation::SelectForInstall(bool all) {
    // Counted anew on every call: a second selection must not see twice
    // the products there are.
    available_count_ = 0;
    // Ends as the last selected product in member order, and it becomes the suite's primary
    // product. For example, with QZ and AV available and only AV installable, a call with all
    // false gives a count of 2, the suite selected and AV as primary.
    Product* last = nullptr;
    for (Product* product : products()) {
        product->SetSelected(false);
        if (!product->IsAvailable()) {
            continue;
        }
        ++available_count_;
        if (all || product->installable()) {
            product->SetSelected(true);
            last = product;
        }
    }
    // A single available product runs without the suite's multi-product mode. Several products put
    // the suite into that mode and refresh its code from its own package. With none available, the
    // suite is left as it was.
    if (available_count_ == 1) {
        suite().SetSuiteSelected(false);
        suite().SetPrimaryProduct(last);
    } else if (available_count_ > 1) {
        suite().SetSuiteSelected(true);
        suite().SetPrimaryProduct(last);
        suite().SetProductCode(suite().GetProductCode());
    }
    // Available products that all failed their checks also give kResultNothingSelected here,
    // because none of them was selected.
    return last ? 0 : kResultNothingSelected;
}

uint32_t InstallOperation::Prepare() {
    SetupLogger& logger = context().logger;
    logger.Info(msg::kInstallJob);
    if (result() == 0) {
        // Keeps the first failure among COM, the framework and the selection. All three are still
        // tried and logged before ReportPreparation gets the code. If COM fails and the framework
        // gives 9003, noted stays kResultComFailed.
        uint32_t noted = 0;
        com_result_ = context().host.InitializeCom();
        // S_OK and S_FALSE both need a matching uninitialise later, so both mark COM as started
        // for ClearProducts.
        com_initialized_ = com_result_ == kComOk || com_result_ == kComFalse;
        if (!com_initialized_) {
            logger.InfoValue(msg::kComLibraryFailed, static_cast<uint32_t>(com_result_));
            noted = kResultComFailed;
        }
        const uint32_t framework = context().host.InitializeFramework();
        if (framework != 0) {
            logger.InfoValue(msg::kFrameworkNotLoaded, framework);
            noted = noted ? noted : framework;
        }
        // Products are built and selected even after a COM or framework failure, so the log also
        // says whether anything could be installed.
        BuildProducts();
        if (SelectForInstall(true) != 0) {
            logger.Info(msg::kNothingToInstall);
            noted = noted ? noted : kResultNothingSelected;
        }
        ReportPreparation(noted);
    }
    if (result() == 0) {
        CheckSelectedProducts(available_count_, false);
        // With several available products of which none passed, the run fails with
        // kResultNoneInstallable instead of any one product's code. A single available product is
        // not handled by this line.
        if (result() == 0 && available_count_ > 1 && count == 0) {
            ReportResult(kResultNoneInstallable);
        }
    }
    return result();
}

uint32_t InstallOperation::ChooseProgramGroup() {
    std::u16string installed;
    suite().GetInstalledGroup(installed);
    SetupOptions& options = context().options;
    std::u16string group = options.GetGroup();
    // Trailing separators go before the checks, so "Tools\Kelvan\" is checked and stored as
    // "Tools\Kelvan".
    util::TrimPathEnd(group);
    const auto refuse = [&](uint32_t message) {
        // The refusal quotes the group as the options hold it, before trimming.
        const std::array<MessageEntry, 1> entries{MessageEntry{message, options.GetGroup(), 0}};
        ReportMessage(context().logger, 1, 1, kResultDestinationRefused, entries);
        return kResultDestinationRefused;
    };
    // The group's folder is made, filled and later removed again below the
    // Programs folder: a name that leads elsewhere ("..", a drive, a root,
    // a device) is refused before anything is installed.
    if (!group.empty() && !CheckProgramGroup(group)) {
        return refuse(msg::kProgramGroupRefused);
    }
    // Only a group given in the options goes through CheckProgramGroup. The suite's group-name
    // string and kDefaultGroup, used in that order when none is given, are not checked.
    if (group.empty()) {
        group = suite().LoadProductString(msg::kSuiteGroupName);
    }
    if (group.empty()) {
        group = kDefaultGroup;
    }
    // The folder is made only after every product was installed: one too
    // long for either Programs folder is refused now, not at the end.
    for (const bool common : {true, false}) {
        const std::u16string programs = context().host.StartProgramsFolder(common);
        if (!programs.empty() && !ProgramGroupFits(programs, group)) {
            return refuse(msg::kProgramGroupTooLong);
        }
    }
    options.SetGroup(group);
    return 0;
}

uint32_t InstallOperation::ChooseDestinationAndGroup(DestinationChoice& choice) {
    // The group is chosen even when the destination was refused, so both refusals are logged. The
    // destination's code takes precedence.
    const uint32_t destination = choice.ComputeDefault();
    const uint32_t group = ChooseProgramGroup();
    return destination != 0 ? destination : group;
}

uint32_t InstallOperation::SelectProducts() {
    if (result() != 0) {
        return result();
    }
    OperationHost& host = context().host;
    const uint32_t rich_edit = host.LoadRichEdit();
    if (rich_edit != 0) {
        context().logger.InfoValue(msg::kRichEditNotLoaded, rich_edit);
        ReportResult(kResultNoRichEdit);
        return result();
    }
    DestinationChoice choice(*this);
    // Reports a nonzero code only while no fatal result exists and then answers from result().
    // Because ReportResult leaves some codes non-fatal, a reported code does not always stop the
    // chain.
    const auto step = [&](uint32_t code) {
        if (result() == 0 && code != 0) {
            ReportResult(code);
        }
        return result() == 0;
    };
    // Each step only while nothing failed.
    if (step(host.ShowAgreement(window())) && step(SelectForInstall(false)) &&
        step(ChooseDestinationAndGroup(choice)) && step(choice.Choose(window())) &&
        suite().suite_active()) {
        step(host.ShowProductSelection(window()));
    }
    // Reached whatever step failed, once the rich edit control was loaded.
    host.FreeRichEdit();
    return result();
}

uint32_t InstallOperation::Execute() {
    selected_count = done_count = failed_count = 0;
    OperationHost& host = context().host;
    if (result() == 0) {
        selected_count = CountSelected();
        // The range is the selected count plus five. With two selected products the host records
        // "StartProgress 7".
        host.StartProgress(window(), selected_count + 5);

        std::u16string text;
        uint32_t code = suite().PrepareInstall(text);
        if (code == 0) {
            code = suite().Install();
        }
        if (code != 0) {
            // A suite failure is fatal, and its text comes from the suite's PrepareInstall.
            // Because result() is then nonzero, no member is installed.
            ReportResult(code, text, SuiteName(), kReportFatal);
        }

        if (result() == 0) {
            for (Product* product : products()) {
                if (!product->selected()) {
                    continue;
                }
                std::u16string step_text;
                code = product->PrepareInstall(step_text);
                if (code == 0) {
                    code = product->Install();
                }
                if (code == 0) {
                    code = product->FinishInstall();
                }
                if (code != 0) {
                    ++failed_count;
                    // True when this failure is the last selected product to be processed. With
                    // three selected and the first failing, done 0 plus failed 1 is not 3, so the
                    // failure is reported at level 2. With the third failing after two successes,
                    // 2 plus 1 equals 3 and it is reported at level 1.
                    const bool last = selected_count == done_count + failed_count;
                    ReportResult(code, step_text, product->GetDisplayName(), last ? 1 : 2);
                } else {
                    ++done_count;
                }
            }
        }

        // Runs even after a member failed, because only a fatal result before the member loop
        // keeps members from installing.
        code = suite().FinishInstall();
        if (code != 0) {
            ReportResult(code, std::nullopt, SuiteName(), kReportFatal);
        }
    }
    // Stopped on every path, including when preparation failed and progress never started.
    host.StopProgress();
    return result();
}

void InstallOperation::ClearProducts() {
    DeleteProducts();
    if (result() == 0) {
        // The restart question is asked only for a run without a fatal result.
        AskReboot(msg::kRestartAfterInstall);
    }
    context().host.UnloadFramework();
    // COM is undone only when Prepare counted it as started. Clearing the flag keeps a second call
    // from uninitialising it again.
    if (com_initialized_) {
        context().host.UninitializeCom();
        com_initialized_ = false;
    }
}

}  // namespace olvex::setup
