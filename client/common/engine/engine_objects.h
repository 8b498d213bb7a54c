// The engine objects a scanning program makes at start-up and keeps for its
// run. Each may be missing (its creation failed): every use tests it. The
// command-line scanner makes all but the version object.
#pragma once

#include "olvex/com/com_ptr.h"
#include "olvex/olvex.h"

namespace olvex {

struct EngineObjects {
    com::ComPtr<IPestDatabase> pest_database;
    com::ComPtr<IExterminator> exterminator;
    com::ComPtr<IQuarantine> quarantine;
    com::ComPtr<IExcluder> excluder;
    com::ComPtr<ILocation> location;
    com::ComPtr<IScanner> scanner;
    com::ComPtr<IVersionInfo> version_info;
};

}  // namespace olvex
