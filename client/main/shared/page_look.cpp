/*
 * Gives the pages of the main window their shared look from a PageLook that lists which controls
 * take which role. OnInitDialog makes the fonts that are needed and puts them on their controls,
 * gives label colours to the transparent-label helper and puts clickable controls in the
 * hand-cursor helper. After that, the colour, erase and cursor handlers paint and point from that
 * state, and RemoveBanner and Redraw change the layout and repaint the page.
 */
#include "client/main/shared/page_look.h"

#include <utility>

#include "client/common/ansi_text.h"
#include "client/common/ui/controls.h"
#include "client/common/ui/dialog_layout.h"
#include "client/common/ui/system_seams.h"
#include "client/main/shared/dialog_actions.h"
#include "client/main/shared/display_texts.h"
#include "client/main/shared/page_look_ids.h"

namespace olvex {
namespace {

// The banner band's controls, hidden on every page.
constexpr int kBannerControls[] = {
    IDC_BANNER_LEFT_PICTURE, IDC_BANNER_RIGHT_PICTURE, IDC_BANNER_TITLE, IDC_BANNER_TEXT,
    IDC_BANNER_NOTE,         IDC_BANNER_SUBTITLE,      IDC_BANNER_BUTTON};

}  // namespace

CPage::CPage(int template_id, PageLook look, const std::string& install_folder)
    : ui::FormPage(template_id),
      look_(std::move(look)),
      install_folder_(install_folder),
      links_(IDR_LINK_CURSOR) {
    // LoadImageW gives null when the bitmap cannot be loaded, so background_ may be empty, and
    // OnEraseBackground allows for that.
    background_.reset(static_cast<HBITMAP>(
        LoadImageW(instance(), MAKEINTRESOURCEW(IDB_PAGE_BACKGROUND), IMAGE_BITMAP, 0, 0, 0)));
}

void CPage::RemoveBanner() {
    ui::RemoveTopBand(handle(), look_.content, kBannerControls, false);
}

bool CPage::OnInitDialog() {
    struct FontRole {
        win::UniqueFont& font;
        UINT face;
        UINT size;
        int weight;
        bool underline;
        const std::vector<int>& controls;
    };
    // Each row binds a member font to its string-table face and size, its weight, its underline
    // and the controls that take it.
    const FontRole roles[] = {
        {title_font_, IDS_TITLE_FONT_FACE, IDS_TITLE_FONT_SIZE, FW_BOLD, false, look_.title_font},
        {heading_font_, IDS_HEADING_FONT_FACE, IDS_HEADING_FONT_SIZE, FW_BOLD, false,
         look_.heading_font},
        {link_font_, IDS_LINK_FONT_FACE, IDS_LINK_FONT_SIZE, FW_NORMAL, true, look_.link_font},
        {configuration_font_, IDS_CONFIG_FONT_FACE, IDS_CONFIG_FONT_SIZE, FW_BOLD, false,
         look_.configuration_font},
    };
    {
        // One window DC serves all four fonts and is released at the end of this block, before the
        // labels are set up.
        const win::UniqueWindowDc dc = win::GetWindowDc(handle());
        for (const FontRole& role : roles) {
            // A role with no controls gets no font, so its member stays empty.
            if (role.controls.empty())
                continue;
            // role.font refers to the page's own member, so the font lives as long as the page,
            // because the controls keep using it after this returns.
            role.font = ui::CreatePointFontFromResources(role.face, role.size, role.weight,
                                                         role.underline, dc.get());
            for (const int id : role.controls)
                ui::Control(handle(), id).SetFont(role.font.get());
        }
    }

    labels_.Add(look_.own_navigation, ColorFromResource(IDS_OWN_PAGE_COLOUR));
    const COLORREF heading = ColorFromResource(IDS_HEADING_COLOUR);
    for (const int id : look_.heading_colour)
        labels_.Add(id, heading);
    const COLORREF link = ColorFromResource(IDS_LINK_COLOUR);
    for (const int id : look_.link_colour)
        labels_.Add(id, link);
    for (const int id : look_.plain)
        labels_.Add(id);
    // An id with no control on this template gives a null Item and is skipped.
    for (const int id : look_.clickable) {
        if (const HWND control = Item(id)) {
            links_.AddLink(control);
            ui::MakeKeyboardLink(control);
        }
    }
    return true;
}

HBRUSH CPage::OnControlColor(HDC dc, HWND control, UINT message) {
    // The message kind is ignored, and labels_ decides the brush and colours for each control.
    return labels_.Apply(dc, control);
}

bool CPage::OnEraseBackground(HDC dc) {
    // A page without its picture is left as it is, and still counts as erased.
    if (background_)
        ui::StretchBitmap(dc, background_.get(), ClientRect());
    return true;
}

// The arguments are not used: links_ sets the cursor, and the message always counts as handled.
bool CPage::OnSetCursor(HWND, UINT) {
    links_.Update();
    return true;
}

void CPage::OpenHelp() {
    OpenHelpFile(handle(), install_folder_);
}

void CPage::Redraw() const {
    // The check makes a call before the window exists, or after it is gone, do nothing. RDW_ERASE
    // runs OnEraseBackground again, and RDW_ALLCHILDREN repaints the labels too.
    if (exists())
        RedrawWindow(handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

}  // namespace olvex
