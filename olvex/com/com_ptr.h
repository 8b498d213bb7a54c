// The engine's COM pointers are owned by the one owner in win/, which the
// client programs, setup and the dialog framework use as well.
#pragma once

#include "win/com_ptr.h"

namespace olvex::com {

using win::ComPtr;

}  // namespace olvex::com
