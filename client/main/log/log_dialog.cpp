/*
 * Builds the Log dialog. The constructor copies the log's entries into the list and wires the
 * button and list-notification handlers. OnInitDialog sets the size-limit box from the settings
 * and the rights, shows the list and removes the top band. OnSize then moves and grows controls by
 * the step that MinimumSize reports. Saving writes a comma-separated report of the entries in the
 * log's own order, or warns when there are none.
 */
#include "client/main/log/log_dialog.h"

#include <mbstring.h>

#include <string>
#include <utility>
#include <vector>

#include "client/common/client_environment.h"
#include "client/common/ui/controls.h"
#include "client/main/log/log_dialog_ids.h"
#include "client/main/log/log_report.h"
#include "client/main/shared/dialog_actions.h"
#include "client/main/shared/message_rules.h"
#include "client/main/shared/page_look_ids.h"
#include "client/main/shared/program_ids.h"

namespace olvex {
namespace {

const ui::LogList::ColumnTitles kColumnTitles = {L"Date", L"Action", L"Pest Name", L"Category",
                                                 L"Pest Location"};

// Save-dialog defaults: the extension, the suggested file name and the filter.
constexpr wchar_t kReportExtension[] = L"csv";
constexpr wchar_t kReportFileName[] = L"Gorsewatch5Log";
constexpr wchar_t kReportFilter[] = L"Text Files (*.csv)|*.csv||";

constexpr int kArrangedControls[] = {IDCANCEL, IDC_LOG_LIST, IDC_LOG_SAVE, IDC_LOG_HELP,
                                     IDC_LOG_LIMIT_SIZE};

// The locale's collation of two texts, case-sensitive.
int Collate(std::string_view a, std::string_view b) {
    // The copies are needed because a string_view need not be null-terminated, and _mbscoll reads
    // up to the terminator.
    const std::string first(a);
    const std::string second(b);
    return _mbscoll(reinterpret_cast<const unsigned char*>(first.c_str()),
                    reinterpret_cast<const unsigned char*>(second.c_str()));
}

std::vector<ActivityLogEntry> EntriesOf(SharedLogFile& activity_log) {
    // Copies the entries through With, so the list owns them and never points into the shared log,
    // which a scan may read again.
    return activity_log.With([](CLogFile& log) { return log.entries(); });
}

}  // namespace

CLogDlg::CLogDlg(const ProgramFacts& facts, ProgramSettings& settings, SharedLogFile& activity_log,
                 const Messenger& messages)
    : ManagementDialog(IDD_LOG),
      facts_(facts),
      settings_(settings),
      messages_(messages),
      list_(EntriesOf(activity_log), Collate) {
    OnClicked(IDC_LOG_SAVE, [this] { OnSaveLog(); });
    OnClicked(IDC_LOG_HELP, [this] { OpenHelpFile(handle(), facts_.install_folder); });
    OnClicked(IDC_LOG_LIMIT_SIZE, [this] { OnLimitLogSize(); });
    // The list supplies its own notification handlers; each one is registered for the list control
    // under its code.
    for (auto& [code, handler] : list_.Routes())
        OnNotify(IDC_LOG_LIST, code, std::move(handler));
}

bool CLogDlg::OnInitDialog() {
    help_picture_.reset(static_cast<HBITMAP>(
        LoadImageW(instance(), MAKEINTRESOURCEW(IDB_HELP_BUTTON), IMAGE_BITMAP, 0, 0, 0)));
    // The size report of the band removal below fixes the minimum.
    minimum_size_.Reset();
    ui::Button(handle(), IDC_LOG_HELP).SetBitmap(help_picture_.get());
    // truncate is stored as 1 or 0, and only 1 checks the box.
    CheckItem(IDC_LOG_LIMIT_SIZE, settings_.truncate == 1);
    // With limited rights the box shows the setting but cannot be changed; OnLimitLogSize checks
    // the same flag.
    EnableItem(IDC_LOG_LIMIT_SIZE, !facts_.limited_rights);
    list_.Show(Item(IDC_LOG_LIST), kColumnTitles);
    ui::RemoveTopBand(handle(), std::span<const int>(kArrangedControls), {}, true);
    return true;
}

void CLogDlg::OnSize(UINT kind, int width, int height) {
    // Without a step from MinimumSize no control moves. With one, the help and limit controls move
    // down by dy, Save and Cancel also move right by dx, and the list grows by both.
    const auto step = minimum_size_.OnSize(handle(), kind, width, height);
    if (!step)
        return;
    ui::MoveItemBy(handle(), IDC_LOG_HELP, 0, step->dy);
    ui::MoveItemBy(handle(), IDC_LOG_LIMIT_SIZE, 0, step->dy);
    ui::MoveItemBy(handle(), IDC_LOG_SAVE, step->dx, step->dy);
    ui::MoveItemBy(handle(), IDCANCEL, step->dx, step->dy);
    ui::GrowItemBy(handle(), IDC_LOG_LIST, step->dx, step->dy);
    // Redraws every child so that moved controls leave no stale pixels.
    RedrawWindow(handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CLogDlg::OnLimitLogSize() {
    if (facts_.limited_rights)
        return;
    // Reads the box after the click, so the setting follows the new check state.
    settings_.truncate = IsItemChecked(IDC_LOG_LIMIT_SIZE) ? 1 : 0;
}

void CLogDlg::OnSaveLog() {
    // An empty list only warns, and nothing is saved.
    if (list_.rows().size() == 0) {
        messages_.ShowMessage(IDS_NO_LOG_DATA, kSoundWarning);
        return;
    }
    // The log's own order, whatever order the list shows.
    SaveReport(handle(), facts_.install_folder, {kReportExtension, kReportFileName, kReportFilter},
               [this] { return FormatLogReport(list_.rows().entries(), FormatCurrentDateTime()); });
}

}  // namespace olvex
