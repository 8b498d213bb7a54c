/*
 * Runs the consent dialog: one check box mirrored from the borrowed settings, and eight links.
 * Each link opens an address looked up under a resource key, with a built-in address as the
 * fallback. OnInitDialog gives the heading, section captions and links their own fonts and
 * colours, registering them with labels_ and link_cursor_; OnControlColor and OnSetCursor consult
 * those registrations later. OK copies the check box back into the settings.
 */
#include "client/main/dialogs/prevalence_dialog.h"

#include <vector>

#include "client/common/ansi_text.h"
#include "client/common/ui/controls.h"
#include "client/common/ui/dialog_layout.h"
#include "client/main/dialogs/prevalence_dialog_ids.h"
#include "client/main/shared/dialog_actions.h"
#include "client/main/shared/display_texts.h"
#include "client/main/shared/page_look_ids.h"

namespace olvex {
namespace {

// Ties a link control to the resource strings of its lookup key and its fallback address.
struct Link {
    int id;
    UINT key_id;
    UINT default_id;
};
// In the order the cursor looks at them.
constexpr Link kLinks[] = {
    {IDC_PREVALENCE_EMERGING_LINK, IDS_EMERGING_URL_KEY, IDS_EMERGING_URL_DEFAULT},
    {IDC_PREVALENCE_FASTEST_LINK, IDS_FASTEST_URL_KEY, IDS_FASTEST_URL_DEFAULT},
    {IDC_PREVALENCE_MOST_COMMON_LINK, IDS_MOST_PREVALENT_URL_KEY, IDS_MOST_PREVALENT_URL_DEFAULT},
    {IDC_PREVALENCE_TOP_TEN_LINK, IDS_TOP_TEN_URL_KEY, IDS_TOP_TEN_URL_DEFAULT},
    {IDC_PREVALENCE_MOST_TYPES_LINK, IDS_MOST_PREVALENT_TYPES_URL_KEY,
     IDS_MOST_PREVALENT_TYPES_URL_DEFAULT},
    {IDC_PREVALENCE_TOP_TEN_TYPES_LINK, IDS_TOP_TEN_TYPES_URL_KEY, IDS_TOP_TEN_TYPES_URL_DEFAULT},
    {IDC_PREVALENCE_GRAPH_LINK, IDS_GRAPH_URL_KEY, IDS_GRAPH_URL_DEFAULT},
    {IDC_PREVALENCE_STATS_LINK, IDS_STATS_URL_KEY, IDS_STATS_URL_DEFAULT},
};

// Section captions, drawn in the bold section font and in black.
constexpr int kSections[] = {IDC_PREVALENCE_FASTEST_SECTION, IDC_PREVALENCE_COMMON_SECTION,
                             IDC_PREVALENCE_TYPES_SECTION, IDC_PREVALENCE_MORE_SECTION};

}  // namespace

CPrevalenceDlg::CPrevalenceDlg(ProgramSettings& settings)
    : ManagementDialog(IDD_PREVALENCE), settings_(settings), link_cursor_(IDR_LINK_CURSOR) {
    for (const Link& link : kLinks) {
        // The lambda captures its own copy of the Link, so the loop variable going out of scope
        // does not matter.
        OnClicked(link.id, [this, link] {
            OpenTableAddress(handle(), AnsiResourceText(link.key_id), link.default_id);
            // After the address opens, the whole dialog and its children are invalidated and
            // erased.
            RedrawWindow(handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        });
    }
}

bool CPrevalenceDlg::OnInitDialog() {
    // Any nonzero prevresearch shows as checked.
    CheckItem(IDC_PREVALENCE_AGREE, settings_.prevresearch != 0);
    // The fonts must exist before the SetFont calls below, which pass their handles.
    CreateFonts();
    const COLORREF black = ColorFromResource(IDS_PREVALENCE_BLACK);
    const COLORREF link_colour = ColorFromResource(IDS_LINK_COLOUR);
    ui::Control(handle(), IDC_PREVALENCE_HEADING).SetFont(heading_font_.get());
    labels_.Add(IDC_PREVALENCE_HEADING, black);
    for (const int id : kSections) {
        ui::Control(handle(), id).SetFont(section_font_.get());
        labels_.Add(id, black);
    }
    for (const Link& link : kLinks) {
        ui::Control(handle(), link.id).SetFont(link_font_.get());
        labels_.Add(link.id, link_colour);
        link_cursor_.AddLink(Item(link.id));
    }
    // Besides OK, the explanation and the check box, every ID from the heading through the graph
    // link is moved, so the numbering of those IDs decides which controls are included.
    std::vector<int> moved = {IDOK, IDC_PREVALENCE_EXPLANATION, IDC_PREVALENCE_AGREE};
    for (int id = IDC_PREVALENCE_HEADING; id <= IDC_PREVALENCE_GRAPH_LINK; ++id)
        moved.push_back(id);
    ui::RemoveTopBand(handle(), moved, {}, true);
    return true;
}

void CPrevalenceDlg::CreateFonts() {
    // One DC of the dialog serves all three point-size conversions.
    const win::UniqueWindowDc dc = win::GetWindowDc(handle());
    heading_font_ = ui::CreatePointFontFromResources(IDS_PREVALENCE_HEADING_FONT_FACE,
                                                     IDS_PREVALENCE_HEADING_FONT_SIZE, FW_BOLD,
                                                     false, dc.get());
    link_font_ = ui::CreatePointFontFromResources(IDS_LINK_FONT_FACE, IDS_LINK_FONT_SIZE, FW_NORMAL,
                                                  true, dc.get());
    section_font_ = ui::CreatePointFontFromResources(IDS_CONFIG_FONT_FACE, IDS_CONFIG_FONT_SIZE,
                                                     FW_BOLD, false, dc.get());
}

void CPrevalenceDlg::OnOk() {
    // The consent is stored only here, as exactly 1 or 0.
    settings_.prevresearch = IsItemChecked(IDC_PREVALENCE_AGREE) ? 1 : 0;
    End(IDOK);
}

HBRUSH CPrevalenceDlg::OnControlColor(HDC dc, HWND control, UINT message) {
    // A control registered in labels_ gets the brush Apply returns; a null result falls through to
    // the base dialog colours.
    if (const HBRUSH hollow = labels_.Apply(dc, control))
        return hollow;
    return ManagementDialog::OnControlColor(dc, control, message);
}

bool CPrevalenceDlg::OnSetCursor(HWND, UINT) {
    // Update's result is passed on as whether the cursor was handled here.
    return link_cursor_.Update();
}

}  // namespace olvex
