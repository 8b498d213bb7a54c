// What the operations' native tests share: an operation host that records
// what it was asked and answers as the test chooses, the fake products, and
// the logger and options of one test run.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "setup/controller/destination_choice.h"
#include "setup/controller/fake_products.h"
#include "setup/controller/setup_operation.h"
#include "setup/core/destination_path.h"
#include "setup/core/setup_options.h"
#include "setup/core/setup_strings.h"
#include "setup/core/setup_test_support.h"

namespace olvex::setup::testing {

// Each overridden call appends its name, with its arguments where it has any, to the shared calls
// list and answers with the matching public field, which a test sets before the run. The list is
// held by reference and must outlive the host.
class RecordingOperationHost : public OperationHost {
  public:
    explicit RecordingOperationHost(std::vector<std::string>& calls) : calls_(calls) {}

    int32_t InitializeCom() override { return Call("InitializeCom", com_result); }
    void UninitializeCom() override { Call("UninitializeCom", 0); }
    uint32_t InitializeFramework() override { return Call("InitializeFramework", framework); }
    void UnloadFramework() override { Call("UnloadFramework", 0); }
    uint32_t LoadRichEdit() override { return Call("LoadRichEdit", rich_edit); }
    void FreeRichEdit() override { Call("FreeRichEdit", 0); }
    uint32_t ShowAgreement(void*) override { return Call("ShowAgreement", agreement); }
    // The test's hook runs before the call is recorded, so anything the hook records comes first
    // in the list.
    uint32_t ShowProductSelection(void*) override {
        if (on_selection) {
            on_selection();
        }
        return Call("ShowProductSelection", selection);
    }
    int32_t ShowDestinationDialog(void*, DestinationChoice& choice) override {
        Call("ShowDestinationDialog", 0);
        // Without a test's own answer the user takes the folder offered.
        if (on_destination_dialog) {
            return on_destination_dialog(choice);
        }
        // Otherwise the offered folder goes through AcceptFromDialog; its 0 (accepted) becomes 1,
        // which Choose reads as the dialog confirmed, and a refusal becomes 0, which Choose reads
        // as cancelled.
        return choice.AcceptFromDialog(choice.destination()) == 0 ? 1 : 0;
    }
    void ShowComponentDownload(void*) override { Call("ShowComponentDownload", 0); }
    void ShowWinsockDownload(void*, std::u16string_view name) override {
        Call("ShowWinsockDownload " + Utf8(name), 0);
    }
    // The ids and the box type are part of the recorded text, so a test matches one exact box.
    int32_t MessageBoxById(void*, uint32_t text_id, uint32_t caption_id, int32_t type) override {
        return Call("MessageBoxById " + std::to_string(text_id) + " " + std::to_string(caption_id) +
                        " " + std::to_string(type),
                    box_answer);
    }
    int32_t ShowMessageBox(void*, std::u16string_view text, std::u16string_view caption,
                           int32_t type) override {
        return Call(
            "ShowMessageBox " + Utf8(caption) + " | " + Utf8(text) + " | " + std::to_string(type),
            box_answer);
    }
    void MakeTopmost(void*) override { Call("MakeTopmost", 0); }
    void StartProgress(void*, int32_t steps) override {
        Call("StartProgress " + std::to_string(steps), 0);
    }
    void StopProgress() override { Call("StopProgress", 0); }
    // Answers from its field without recording a call, as do the Start menu, module name and
    // restart queries below.
    std::u16string ProgramFilesFolder() override { return program_files; }
    // Recorded as the path, then "others" or "alone", then each installed folder after a space:
    // path C:\X checked with others against C:\A gives "ValidateDestination C:\X others C:\A".
    DestinationCheck ValidateDestination(std::u16string_view path, bool check_others,
                                         std::vector<std::u16string> installed_folders) override {
        std::string folders;
        for (const auto& folder : installed_folders) {
            folders += " " + Utf8(folder);
        }
        Call("ValidateDestination " + Utf8(path) + (check_others ? " others" : " alone") + folders,
             0);
        if (validate) {
            return validate(path);
        }
        return DestinationCheck(std::u16string(path));
    }
    std::u16string StartProgramsFolder(bool common) override {
        return common ? common_programs : user_programs;
    }
    std::u16string ModuleFileName() override { return module_name; }
    void RemoveCleanupCopies() override { Call("RemoveCleanupCopies", 0); }
    std::vector<std::u16string> RestartWork() override { return restart_work; }

    int32_t com_result = 0;
    uint32_t framework = 0;
    uint32_t rich_edit = 0;
    uint32_t agreement = 0;
    uint32_t selection = 0;
    int32_t box_answer = 1;
    std::u16string program_files = u"C:\\Program Files";
    // Matches the module name SetupRun gives its options; a name starting with xjcu_ makes a
    // cleanup run call RemoveCleanupCopies.
    std::u16string module_name = u"Tramlet.exe";
    // The check's answer; unset: every folder accepted as given.
    std::function<DestinationCheck(std::u16string_view)> validate;
    std::u16string common_programs = u"C:\\Documents and Settings\\All Users\\Start Menu\\Programs";
    std::u16string user_programs = u"C:\\Documents and Settings\\Tom\\Start Menu\\Programs";
    std::function<int32_t(DestinationChoice&)> on_destination_dialog;
    std::function<void()> on_selection;
    std::vector<std::u16string> restart_work;  // what waits for the restart

  private:
    // Records the name and hands back the answer unchanged; T follows the answer's type, and
    // callers returning void pass 0 and drop it.
    template <class T>
    T Call(const std::string& name, T answer) {
        calls_.push_back(name);
        return answer;
    }
    std::vector<std::string>& calls_;
};

// One run's world: options, a logger writing into memory, the host, the
// fake products (suite "Suite"), every call in one list.
struct SetupRun {
    // The options carry the same module name the host reports, and the mode decides which
    // operation Go creates.
    explicit SetupRun(int32_t mode = kModeInstall) : options(u"Tramlet.exe") {
        options.mode = mode;
        log.strings[product_string::kPackageCode] = u"140";
    }
    // Destroys the operation Go left current, so no test leaves one behind for the next.
    ~SetupRun() { DestroyOperation(); }

    // Adds a member with a spec of its own (its codes set for the kind).
    fakes::ProductSpec& Member(ProductKind kind, const std::string& name) {
        // Replaces any spec already stored for that kind and returns the stored one, so a test can
        // go on changing it.
        fakes::ProductSpec spec;
        spec.name = name;
        spec.code = spec.package_code = CodeOf(kind);
        return factory.members[kind] = spec;
    }
    static uint32_t CodeOf(ProductKind kind) {
        switch (kind) {
            case ProductKind::kAntiSpyware:
                return kCodeAntiSpyware;
            case ProductKind::kAntiSpam:
                return kCodeAntiSpam;
            case ProductKind::kAntivirus:
                return kCodeAntivirus;
            case ProductKind::kFirewall:
                return kCodeFirewall;
            case ProductKind::kFirewallUpgrade:
                return kCodeFirewallUpgrade;
        }
        // 0 for any kind the switch does not name.
        return 0;
    }

    // Runs the four slots as the worker thread does; the exit code.
    uint32_t Go() {
        // With no operation for the mode, 0 is returned and no slot runs; otherwise the slots' own
        // results are ignored and only ExitCode, read after SetFinished, counts.
        SetupOperation* operation = CreateOperation(options.mode, context);
        if (!operation) {
            return 0;
        }
        operation->Prepare();
        operation->SelectProducts();
        operation->Execute();
        operation->ClearProducts();
        operation->SetFinished();
        return operation->ExitCode();
    }
    // The operation Go created, valid until the destructor destroys it.
    SetupOperation& operation() { return *GetCurrentOperation(); }

    // The calls that name a product's steps, and the rest.
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& call : calls) {
            // A starts-with test: prefix "Show" finds "ShowAgreement" but not "MakeTopmost".
            if (call.rfind(prefix, 0) == 0) {
                found.push_back(call);
            }
        }
        return found;
    }
    bool Called(const std::string& call) const {
        // Only a whole, exact entry counts.
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    std::vector<std::string> LogLines() const { return log.Lines(logger.path()); }
    std::vector<std::string> Boxes() const {
        std::vector<std::string> texts;
        for (const auto& box : log.boxes) {
            texts.push_back(Utf8(box));
        }
        return texts;
    }

    // Members are built in this order: calls before the host and the factory, which write into it,
    // and log, logger, options, host and factory before the context, which refers to them.
    std::vector<std::string> calls;
    RecordingHost log;
    SetupLogger logger{log};
    SetupOptions options;
    RecordingOperationHost host{calls};
    // Product steps land in the same list as host calls, so a test sees both in the order they
    // happened.
    fakes::FakeFactory factory{Suite(), [this](const std::string& line) { calls.push_back(line); }};
    OperationContext context{options, logger, host, factory};

  private:
    static fakes::ProductSpec Suite() {
        fakes::ProductSpec spec;
        spec.name = "Suite";
        spec.code = spec.package_code = kCodeSuite;
        spec.path_flag = 2;
        spec.strings = {{product_string::kSuiteFolderName, "Kelvan Suite Personal"},
                        {msg::kSuiteGroupName, "Kelvan Security Suite"}};
        return spec;
    }
};

}  // namespace olvex::setup::testing
