/*
 * Opens a pest's page on the pest-information site by joining the site's base address with the
 * address rules of pest_info_rules, then handing the result to the shell opener.
 */
#include "client/main/shared/pest_info_page.h"

#include <optional>

#include "client/common/ansi_text.h"
#include "client/common/ui/drawing.h"
#include "client/common/ui/system_seams.h"
#include "client/common/url_lookup.h"
#include "client/main/shared/pest_info_rules.h"
#include "client/main/shared/program_ids.h"

namespace olvex {

std::string PestInfoBase() {
    // The built-in address is loaded as wide text and turned to ANSI before GetWebAddress chooses
    // between the table entry and it.
    return GetWebAddress("QZPESTINFO_URL", ToAnsi(ui::LoadText(IDS_PEST_INFO_SITE)));
}

void OpenPestInfoPage(HWND owner, const std::string& pest_name) {
    // The started browser is neither waited for nor checked.
    ui::CurrentShellOpener().Open(owner, FromAnsi(PestInfoAddress(PestInfoBase(), pest_name)));
}

}  // namespace olvex
