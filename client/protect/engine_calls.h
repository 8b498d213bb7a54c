// Small helpers for the protection's calls into the engine: its booleans and
// BSTRs read back into the ANSI text the client files hold; BSTRs made from
// that text and the objects' last-error properties come from the client
// library.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <string_view>

#include "client/common/com_text.h"
#include "client/common/ui/ansi_text.h"

namespace olvex::protect {

// The engine's true is -1; its callers test the low 16 bits.
inline bool IsTrue(VARIANT_BOOL value) {
    return (static_cast<unsigned short>(value) & 0xFFFF) == 0xFFFF;
}

// The ANSI text of a BSTR; a null one is empty.
inline std::string AnsiOf(BSTR text) {
    return text == nullptr ? std::string()
                           : ui::ToAnsi(std::wstring_view(text, SysStringLen(text)));
}

}  // namespace olvex::protect
