// One location string as the engine's location object reads it, each
// question asked once (ReadLocation, location_reader.h), and the rules by
// which the client programs turn that into what they ask of a find: the kind
// a person is told and the part of it a person reads (results, logs and
// prevalence reports), and the kind a removal takes it for. Free of the
// window system, so that the rules are tested natively.
#pragma once

#include <optional>
#include <string>

#include "client/common/removal_plan.h"

namespace olvex {

struct LocationReading {
    // The location string itself, as it was read.
    std::wstring text;

    // The engine's answers to its kind questions (ILocation::Is...). One
    // location may answer to more than one: each program asks them in its
    // own order.
    struct Kinds {
        bool cookie = false;
        bool folder = false;
        bool file = false;  // a "File" that is neither a cookie's nor a process's
        bool registry_item = false;
        bool process = false;
    } is;

    // The attributes the client programs read; nullopt where the location
    // has none.
    std::optional<std::wstring> file;
    std::optional<std::wstring> folder;
    std::optional<std::wstring> key;
    std::optional<std::wstring> value;  // the registry value a key's item names
    // A value's data the removal took out (a hijacked setting, set back to a
    // harmless text): a restore writes them over what the value holds.
    std::optional<std::wstring> data;
    std::optional<std::wstring> cookie;
    std::optional<std::wstring> process_id;
};

// What a person is told a location is: the first kind it answers to, asked
// in the order cookie, folder, file, registry item, process (kNone for
// none); and the attribute a person reads for that kind (a cookie's, file's
// or process's "File", a folder's "Folder", a registry item's "Key"),
// nullopt when the location holds none.
struct ShownLocation {
    LocationKind kind = LocationKind::kNone;
    std::optional<std::wstring> attribute;
};
ShownLocation ShownPart(const LocationReading& reading);

// The kind a removal takes a location for: the first it answers to in the
// order of the removal passes (process, cookie, file, folder, registry
// item); kNone for none.
LocationKind RemovalKind(const LocationReading& reading);

}  // namespace olvex
