// The setup program with fake products, for the tests under Wine: the file
// "fakeproducts.txt" beside the program describes the suite and its members
// (one line each, fields split by '|'), and every step a product takes is
// written to "fakelog.txt" beside it, with whether the progress thread runs.
//
//   suite|name=Suite|path=C:\Kept|flag=2
//   qz|name=Fake One|checks=9009|Install=9027|installed=1|version=0
//   pause|Fake One:Install|3000        (the step waits, for a test to look)
//   watch|Fake One:Install|3000        (the step runs the dialog watcher)
//   compete|Fake One:Install|Rival     (the step asks to remove a competitor)
//
// The restart of Windows is recorded as "reboot", the progress bar at its
// end as "stop <position> <last step>".
#include <windows.h>
#include <commctrl.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "setup/controller/fake_products.h"
#include "setup/controller/win/progress_window.h"
#include "setup/controller/win/setup_dialogs.h"
#include "setup/controller/win/tramlet.h"
#include "setup/core/setup_options.h"
#include "setup/core/setup_seams.h"
#include "setup/core/setup_strings.h"
#include "setup/core/setup_text.h"
#include "setup/core/system_utilities.h"
#include "setup/core/win_text.h"

namespace olvex::setup {
namespace {

// Joins the program's folder and the file name with a backslash, so the product file and the log
// sit beside the executable whatever the working directory is.
std::u16string BesideProgram(std::u16string_view file) {
    return util::GetCurrentAppDir() + u"\\" + std::u16string(file);
}

// Lets only one append run at a time, so lines recorded from different threads do not interleave.
std::mutex g_log_lock;

// Reopens the log in append mode for each line and closes it when out leaves scope, so every line
// reaches the file before the next step runs. Binary mode keeps the explicit CRLF from being
// translated.
void Record(const std::string& line) {
    const std::lock_guard<std::mutex> lock(g_log_lock);
    std::ofstream out(reinterpret_cast<const wchar_t*>(BesideProgram(u"fakelog.txt").c_str()),
                      std::ios::app | std::ios::binary);
    out << line << "\r\n";
}

// Cuts at each separator with getline. Empty fields between separators are kept, but a trailing
// separator adds none, and an empty line gives no fields. "a||b" gives {"a","","b"}, while "a|b|"
// gives {"a","b"}.
std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, separator)) {
        fields.push_back(field);
    }
    return fields;
}

// Reads leading decimal digits only: "12x" gives 12, and text without digits gives 0. No error is
// reported.
uint32_t Number(const std::string& text) {
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

// Skips fields[0], the record type. A field without '=' is ignored. The key ends at the first '=',
// so a value may contain '='. Boolean keys are true only for exactly "1". Unknown lowercase keys
// are dropped. A later duplicate key overwrites an earlier one.
void Apply(fakes::ProductSpec& spec, const std::vector<std::string>& fields) {
    for (size_t i = 1; i < fields.size(); ++i) {
        const size_t equals = fields[i].find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = fields[i].substr(0, equals);
        const std::string value = fields[i].substr(equals + 1);
        if (key == "name") {
            spec.name = value;
        } else if (key == "checks") {
            spec.checks = Number(value);
        } else if (key == "text") {
            spec.check_text = value;
        } else if (key == "installed") {
            spec.installed = value == "1";
        } else if (key == "available") {
            spec.available = value == "1";
        } else if (key == "version") {
            spec.version = value;
        } else if (key == "readable") {
            spec.version_readable = value == "1";
        } else if (key == "path") {
            spec.installed_path = value;
        } else if (key == "flag") {
            spec.path_flag = Number(value);
        } else if (key == "restart") {
            spec.restart = value == "1";
        } else if (key == "group") {
            spec.installed_group = value;
        } else if (key == "code") {
            spec.code = Number(value);
        } else if (key == "package") {
            spec.package_code = Number(value);
        } else if (!key.empty() && key[0] >= 'A' && key[0] <= 'Z') {
            // An unknown key starting with an uppercase letter is a step with its result:
            // "Install=9027" sets steps["Install"] to 9027.
            spec.steps[key] = Number(value);
        } else if (!key.empty() && key[0] >= '0' && key[0] <= '9') {
            // A key starting with a digit sets a product string by id: "1234=Text" sets
            // strings[1234]. A key such as "12ab" parses as 12.
            spec.strings[Number(key)] = value;
        }
    }
}

// The argument is milliseconds for pause and watch, and the competitor's name for compete.
struct StepAction {
    std::string kind;  // "pause", "watch" or "compete"
    std::string argument;
};

// Keyed by "Product:Step" as written in the file. It is filled while FileProducts reads the file
// and read by OnStep; a later line for the same key replaces the earlier one.
std::map<std::string, StepAction> g_actions;

// Handed to FakeFactory as its step hook. PrepareInstall logs the destination the options hold at
// that moment. Install and Uninstall advance the bar with "<product>: <step>" as status. A listed
// action then runs on the calling thread, holding the step up for as long as it lasts.
void OnStep(const std::string& product, const std::string& step) {
    if (step == "PrepareInstall") {
        Record(product + " path=" + ToUtf8(SetupOptions::Instance().GetPath()));
    }
    if (step == "Install" || step == "Uninstall") {
        const std::u16string status = FromAscii(product + ": " + step);
        ProgressWindow::Instance().Step(&status);
    }
    const auto found = g_actions.find(product + ":" + step);
    if (found == g_actions.end()) {
        return;
    }
    const StepAction& action = found->second;
    // Starts the watcher, lets it look for question boxes for the given time, then clears its flag
    // and joins it. "watcher ended" shows that the join returned.
    if (action.kind == "watch") {
        DialogWatcherThread watcher;
        watcher.Start();
        Sleep(Number(action.argument));
        watcher.Wait();
        Record("watcher ended");
    } else if (action.kind == "compete") {
        // The question is owned by the current operation's window when there is one. The logged
        // answer is 0 when the user agreed, otherwise kResultCompetitorKept.
        const SetupOperation* operation = GetCurrentOperation();
        const uint32_t answer =
            AskRemoveCompetingProduct(static_cast<HWND>(operation ? operation->window() : nullptr),
                                      FromAscii(action.argument), FromAscii(product));
        Record("compete " + std::to_string(answer));
    } else {
        // Reached only by pause: it sleeps the given milliseconds, so a test can inspect the
        // windows during the step.
        Sleep(Number(action.argument));
    }
}

// Appends " progress" while the progress thread's handle is held, which tells a test whether the
// window was started at this step.
void RecordStep(const std::string& line) {
    Record(line + (ProgressWindow::Instance().launched() ? " progress" : ""));
}

// The suite used when the file has no suite line. A suite line is applied over it field by field,
// so fields not given keep these values.
fakes::ProductSpec DefaultSuite() {
    fakes::ProductSpec spec;
    spec.name = "Kelvan Suite Personal";
    spec.code = spec.package_code = kCodeSuite;
    spec.path_flag = 0;
    spec.strings = {{product_string::kSuiteFolderName, "Kelvan Suite Personal"},
                    {msg::kSuiteGroupName, "Kelvan Security Suite"},
                    {product_string::kProductName, "Kelvan Suite Personal"},
                    {product_string::kLicenseTitle, "License Agreement"}};
    return spec;
}

// Reads the whole file in the constructor, once, when the static instance in wWinMain is built. A
// missing file leaves the default suite with no members and no actions.
class FileProducts : public fakes::FakeFactory {
  public:
    FileProducts() : FakeFactory(DefaultSuite(), &RecordStep, &OnStep) {
        std::ifstream in(
            reinterpret_cast<const wchar_t*>(BesideProgram(u"fakeproducts.txt").c_str()));
        // Maps record types to product kinds; any other type, including blank lines, is skipped.
        const std::map<std::string, ProductKind> kinds = {{"qz", ProductKind::kAntiSpyware},
                                                          {"as", ProductKind::kAntiSpam},
                                                          {"av", ProductKind::kAntivirus},
                                                          {"fw", ProductKind::kFirewall},
                                                          {"fwu", ProductKind::kFirewallUpgrade}};
        // Each kind starts with its own code for both product and package; a code= or package=
        // field overrides it.
        const std::map<ProductKind, uint32_t> codes = {
            {ProductKind::kAntiSpyware, kCodeAntiSpyware},
            {ProductKind::kAntiSpam, kCodeAntiSpam},
            {ProductKind::kAntivirus, kCodeAntivirus},
            {ProductKind::kFirewall, kCodeFirewall},
            {ProductKind::kFirewallUpgrade, kCodeFirewallUpgrade}};
        std::string line;
        while (std::getline(in, line)) {
            // Strips the CR of Windows line ends, or the last field would keep it: "installed=1\r"
            // would not equal "1".
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            const std::vector<std::string> fields = Split(line, '|');
            if (fields.empty()) {
                continue;
            }
            // An action line needs exactly three fields. With more or fewer it falls through to
            // the kind lookup, and since "pause" is no kind, it is dropped.
            if ((fields[0] == "pause" || fields[0] == "watch" || fields[0] == "compete") &&
                fields.size() == 3) {
                g_actions[fields[1]] = StepAction{fields[0], fields[2]};
            } else if (fields[0] == "suite") {
                // Applied onto the factory's own suite spec, over the defaults.
                Apply(fake_suite().spec(), fields);
            } else if (const auto kind = kinds.find(fields[0]); kind != kinds.end()) {
                // A member starts with a license title only. Apply may replace that title by its
                // id, and emplace adds the name as product name string only when no string with
                // that id was given.
                fakes::ProductSpec spec;
                spec.code = spec.package_code = codes.at(kind->second);
                spec.strings = {{product_string::kLicenseTitle, "License Agreement"}};
                Apply(spec, fields);
                spec.strings.emplace(product_string::kProductName, spec.name);
                // members is keyed by kind, so a second line of the same kind replaces the first.
                members[kind->second] = spec;
            }
        }
    }
};

}  // namespace
}  // namespace olvex::setup

// The seams are installed before the products are built and setup runs: a reboot is recorded
// instead of performed. The observer logs the full bar; for example, 5 steps give "stop 5 5",
// since PBM_GETRANGE with FALSE returns the high limit.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace olvex::setup;
    Seams().reboot = [] { Record("reboot"); };
    ProgressWindow::Instance().SetStopObserver([](HWND dialog) {
        const LRESULT position = SendDlgItemMessageW(dialog, kProgressBar, PBM_GETPOS, 0, 0);
        const LRESULT high = SendDlgItemMessageW(dialog, kProgressBar, PBM_GETRANGE, FALSE, 0);
        Record("stop " + std::to_string(position) + " " + std::to_string(high));
    });
    static FileProducts products;
    return RunTramlet(products);
}
