#include "client/main/log/log_dialog.h"

#include <mbstring.h>

#include <string>
#include <utility>
#include <vector>

#include "client/common/client_environment.h"
#include "client/common/ui/controls.h"
#include "client/main/app/app_ids.h"
#include "client/main/dialogs/dialog_actions.h"
#include "client/main/app/gorsewatch5_app.h"
#include "client/main/log/log_dialog_ids.h"
#include "client/main/pages/page_look_ids.h"
#include "client/main/log/log_report.h"
#include "client/main/dialogs/message_rules.h"

namespace olvex {
namespace {

const ui::LogList::ColumnTitles kColumnTitles = {L"Date", L"Action", L"Pest Name", L"Category",
                                                 L"Pest Location"};

constexpr wchar_t kReportExtension[] = L"csv";
constexpr wchar_t kReportFileName[] = L"Gorsewatch5Log";
constexpr wchar_t kReportFilter[] = L"Text Files (*.csv)|*.csv||";

constexpr int kArrangedControls[] = {IDCANCEL, IDC_LOG_LIST, IDC_LOG_SAVE, IDC_LOG_HELP,
                                     IDC_LOG_LIMIT_SIZE};

// The locale's collation of two texts, case-sensitive.
int Collate(std::string_view a, std::string_view b) {
    const std::string first(a);
    const std::string second(b);
    return _mbscoll(reinterpret_cast<const unsigned char*>(first.c_str()),
                    reinterpret_cast<const unsigned char*>(second.c_str()));
}

std::vector<ActivityLogEntry> EntriesOf(CGorsewatch5App* app) {
    if (app == nullptr)
        return {};
    return app->activity_log().With([](CLogFile& log) { return log.entries(); });
}

}  // namespace

CLogDlg::CLogDlg()
    : ManagementDialog(IDD_LOG), list_(EntriesOf(CGorsewatch5App::Current()), Collate) {
    OnClicked(IDC_LOG_SAVE, [this] { OnSaveLog(); });
    OnClicked(IDC_LOG_HELP, [this] { OpenHelpFile(handle()); });
    OnClicked(IDC_LOG_LIMIT_SIZE, [this] { OnLimitLogSize(); });
    for (auto& [code, handler] : list_.Routes())
        OnNotify(IDC_LOG_LIST, code, std::move(handler));
}

bool CLogDlg::OnInitDialog() {
    help_picture_.reset(static_cast<HBITMAP>(
        LoadImageW(instance(), MAKEINTRESOURCEW(IDB_HELP_BUTTON), IMAGE_BITMAP, 0, 0, 0)));
    // The size report of the band removal below fixes the minimum.
    minimum_size_.Reset();
    ui::Button(handle(), IDC_LOG_HELP).SetBitmap(help_picture_.get());
    if (CGorsewatch5App* app = CGorsewatch5App::Current()) {
        CheckItem(IDC_LOG_LIMIT_SIZE, app->settings().truncate == 1);
        EnableItem(IDC_LOG_LIMIT_SIZE, app->m_bLimitedRights == 0);
    }
    list_.Show(Item(IDC_LOG_LIST), kColumnTitles);
    ui::RemoveTopBand(handle(), std::span<const int>(kArrangedControls), {}, true);
    return true;
}

void CLogDlg::OnSize(UINT kind, int width, int height) {
    const auto step = minimum_size_.OnSize(handle(), kind, width, height);
    if (!step)
        return;
    ui::MoveItemBy(handle(), IDC_LOG_HELP, 0, step->dy);
    ui::MoveItemBy(handle(), IDC_LOG_LIMIT_SIZE, 0, step->dy);
    ui::MoveItemBy(handle(), IDC_LOG_SAVE, step->dx, step->dy);
    ui::MoveItemBy(handle(), IDCANCEL, step->dx, step->dy);
    ui::GrowItemBy(handle(), IDC_LOG_LIST, step->dx, step->dy);
    RedrawWindow(handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CLogDlg::OnLimitLogSize() {
    CGorsewatch5App* app = CGorsewatch5App::Current();
    if (app == nullptr || app->m_bLimitedRights)
        return;
    app->settings().truncate = IsItemChecked(IDC_LOG_LIMIT_SIZE) ? 1 : 0;
}

void CLogDlg::OnSaveLog() {
    CGorsewatch5App* app = CGorsewatch5App::Current();
    if (app == nullptr)
        return;
    if (list_.rows().size() == 0) {
        app->ShowMessage(IDS_NO_LOG_DATA, kSoundWarning);
        return;
    }
    // The log's own order, whatever order the list shows.
    SaveReport(handle(), {kReportExtension, kReportFileName, kReportFilter},
               [this] { return FormatLogReport(list_.rows().entries(), FormatCurrentDateTime()); });
}

}  // namespace olvex
