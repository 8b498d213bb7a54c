// The package's definition set and the one already installed. The package
// carries a set as old as its build; an installed product may hold a newer
// one that an update brought. An install, upgrade or repair therefore puts
// the package's set in place only where the installed one is missing, does
// not load, or is older by its own data version, and leaves the local update
// record ("lfinfo.dat" beside the set) describing whichever set is on disk,
// so that the next update check fetches what the machine lacks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "olvex/update/local_update_database.h"

namespace olvex::setup::package {

// The three files of one definition set, as bytes.
struct DefinitionSetBytes {
    std::span<const std::uint8_t> pests;       // "qzinfo.dat"
    std::span<const std::uint8_t> signatures;  // "qzfile.dat"
    std::span<const std::uint8_t> locations;   // "qzloc.dat"
};

enum class PlacementAction {
    kPlaced,  // the package's set is the installed one now
    kKept,    // the installed set loads and is as new as the package's, or newer
    kFailed,  // no set that loads is in place
};

struct PlacementResult {
    PlacementAction action = PlacementAction::kFailed;
    // The installed set's data version, when it loaded before the placement.
    std::optional<std::int32_t> installed_version;
    // The package set's data version (0 when the package set does not load).
    std::int32_t package_version = 0;
    // The data version the update record now gives the three files; nullopt
    // when the record could not be written.
    std::optional<std::int32_t> recorded_version;
    // What went wrong, for the installer's log; empty when nothing did.
    std::string error;
};

// Places the package's set into the folder (the product's "core" folder,
// without a trailing separator) when the installed set is missing, does not
// load or is older, as one set: a reader sees the old files or the new ones,
// never a mixture. A replacement an update left half done is finished
// first. Then records the data version of the set on disk for the three
// files in the folder's update record, keeping its other entries. expand
// expands the record's path lines as the updater does.
PlacementResult PlaceDefinitionSet(const std::string& folder, const DefinitionSetBytes& package,
                                   const PathExpander& expand = {});

// One line for the installer's log about what PlaceDefinitionSet did.
std::string DescribePlacement(const PlacementResult& result);

}  // namespace olvex::setup::package
