// What the files of the Manage Quarantine dialog share: the quarantine's
// last error as the dialog reads it, and the session tree's nodes.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "client/common/ui/controls.h"
#include "olvex/olvex.h"

namespace olvex {

std::string LastError(IQuarantine& quarantine);
// Empties the last error, so that an answer without a session tells by its
// error whether the listing ended or one session could not be opened.
void ClearLastError(IQuarantine& quarantine);

HTREEITEM FirstChild(const ui::TreeView& tree, HTREEITEM item);
// The empty child that gives a never-expanded session node its button.
bool IsDummy(const ui::TreeView& tree, HTREEITEM item);

}  // namespace olvex
