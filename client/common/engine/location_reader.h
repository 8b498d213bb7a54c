// The client programs' one way to read a location string: the engine's
// location object parses it once per find and is asked its kind questions
// and attributes (location_reading.h); what the programs then ask of the
// find is answered from that reading: the place it names on this machine
// (removals and the detection lists compare places) and whether anything is
// still there. The engine's interface has no question for the latter, so it
// is asked of the system here, once for every program.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "client/common/engine/location_reading.h"
#include "client/common/removal_plan.h"
#include "olvex/olvex.h"

namespace olvex {

// Sets the text into the borrowed location object once and reads its
// answers and attributes. Without an object, or when the object cannot take
// the text, the reading is of no kind and holds no attribute.
LocationReading ReadLocation(ILocation* location_object, BSTR text);
// The same for a text in the ANSI code page.
LocationReading ReadLocation(ILocation* location_object, std::string_view text);

// The removal kind (RemovalKind) and the place: a process by its id, a file,
// folder or cookie file by its full long path (the archive's path for an
// entry inside one), a registry item by its key and value; texts in one
// case.
LocationPlace PlaceOfLocation(const LocationReading& reading);

// A path the engine gave (a file's, folder's or cookie's, a process's
// image) by its real (UTF-16) name, for a window: the engine names a place
// whose name lies outside the code page by its short form. A path without
// a '~' holds no short name and is given back as it is, unasked.
std::wstring RealNameOf(const std::wstring& engine_path);

// The location string as a window shows it: each path it names (its File,
// Folder or Cookie) by its real name. Logs keep the string as it is.
std::wstring LocationTextByRealNames(const LocationReading& reading);

// Whether anything is left at the location: a folder or file whose path
// cannot be found is gone, so is a key that does not exist or a value its
// key does not hold, and a process that has ended. Anything that cannot be
// judged counts as there (keys of other users' hives among them: the engine
// loads those hives itself).
bool IsLocationPresent(const LocationReading& reading);

}  // namespace olvex
