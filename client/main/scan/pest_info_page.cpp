/*
 * Builds a pest's information address and opens it. The base is what GetWebAddress gives for
 * QZPESTINFO_URL and the site text from resources. PestInfoAddress joins the pest name to that
 * base, and the current shell opener opens the result.
 */
#include "client/main/scan/pest_info_page.h"

#include <optional>

#include "client/common/ui/ansi_text.h"
#include "client/common/ui/drawing.h"
#include "client/common/ui/system_seams.h"
#include "client/common/url_lookup.h"
#include "client/main/scan/cleaning_rules.h"
#include "client/main/pages/page_rules.h"
#include "client/main/scan/scan_dialog_actions_ids.h"

namespace olvex {

std::string PestInfoBase() {
    return GetWebAddress("QZPESTINFO_URL", ui::ToAnsi(ui::LoadText(IDS_PEST_INFO_SITE)));
}

void OpenPestInfoPage(HWND owner, const std::string& pest_name) {
    // The started browser is neither waited for nor checked.
    ui::CurrentShellOpener().Open(owner, ui::FromAnsi(PestInfoAddress(PestInfoBase(), pest_name)));
}

}  // namespace olvex
