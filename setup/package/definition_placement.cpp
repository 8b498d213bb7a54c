#include "setup/package/definition_placement.h"

#include <array>
#include <string_view>
#include <vector>

#include "olvex/core/definition_blocks.h"
#include "olvex/core/file_io.h"
#include "olvex/core/file_set_replace.h"

namespace olvex::setup::package {
namespace {

constexpr std::array<std::string_view, 3> kSetNames = {"qzinfo.dat", "qzfile.dat", "qzloc.dat"};
// The update record's name for the whole set's level: recording a version
// under it records it for each of the three files.
constexpr std::string_view kSetLevelName = "incupdates.inf";

std::string InFolder(const std::string& folder, std::string_view name) {
    return folder + kPathSeparator + std::string(name);
}

// The set's data version when all three files load, else nullopt. read
// gives the reader's verdict on one file by its name.
template <class Read>
std::optional<std::int32_t> LoadingVersion(Read read) {
    std::optional<std::int32_t> version;
    for (const std::string_view name : kSetNames) {
        const BlockFileResult file = read(name);
        if (!file.ok())
            return std::nullopt;
        if (name == kSetNames[0])
            version = file.data_version;
    }
    return version;
}

std::optional<std::int32_t> InstalledVersion(const std::string& folder) {
    return LoadingVersion(
        [&](std::string_view name) { return ReadBlockFile(InFolder(folder, name)); });
}

std::optional<std::int32_t> PackageVersion(const std::string& folder,
                                           const DefinitionSetBytes& package) {
    return LoadingVersion([&](std::string_view name) {
        const std::span<const std::uint8_t> bytes = name == kSetNames[0]   ? package.pests
                                                    : name == kSetNames[1] ? package.signatures
                                                                           : package.locations;
        // The path only names the file for the reader's rules and texts.
        return ReadBlockBuffer(bytes, InFolder(folder, name));
    });
}

bool Replace(const std::string& folder, const DefinitionSetBytes& package, std::string& error) {
    const std::array<ReplacementFile, 3> files = {{
        {std::string(kSetNames[0]), package.pests},
        {std::string(kSetNames[1]), package.signatures},
        {std::string(kSetNames[2]), package.locations},
    }};
    const ReplaceSetResult replaced = ReplaceFileSet(folder, files);
    switch (replaced.outcome) {
        case ReplaceOutcome::kReplaced:
            return true;
        case ReplaceOutcome::kRenamesPending:
            // Committed: the next reader of the set (or a restart) finishes
            // the renames, and the package's set is the valid one.
            error = "in use, replaced when it is next read: " + replaced.failed_path;
            return true;
        case ReplaceOutcome::kNotStaged:
            break;
    }
    error = "cannot be written: " + replaced.failed_path;
    return false;
}

bool Record(const std::string& folder, std::int32_t version, const PathExpander& expand) {
    const std::string path = InFolder(folder, kLocalUpdateDatabaseName);
    LocalUpdateDatabase record;
    // A record that is missing or cannot be read starts empty.
    record.Load(path, expand);
    return record.SetVersion(kSetLevelName, version) && record.Save(path) >= 0;
}

}  // namespace

PlacementResult PlaceDefinitionSet(const std::string& folder, const DefinitionSetBytes& package,
                                   const PathExpander& expand) {
    PlacementResult result;
    const std::optional<std::int32_t> offered = PackageVersion(folder, package);
    if (!offered) {
        result.error = "the package's definition set does not load";
        return result;
    }
    result.package_version = *offered;
    FinishInterruptedReplace(folder);
    result.installed_version = InstalledVersion(folder);

    std::int32_t on_disk = 0;
    if (result.installed_version && *result.installed_version >= *offered) {
        result.action = PlacementAction::kKept;
        on_disk = *result.installed_version;
    } else if (Replace(folder, package, result.error)) {
        result.action = PlacementAction::kPlaced;
        on_disk = *offered;
    } else if (result.installed_version) {
        // The older set stays: older definitions protect better than none.
        result.action = PlacementAction::kKept;
        on_disk = *result.installed_version;
    } else {
        return result;
    }
    if (Record(folder, on_disk, expand)) {
        result.recorded_version = on_disk;
    } else if (result.error.empty()) {
        result.error = "the update record cannot be written";
    }
    return result;
}

std::string DescribePlacement(const PlacementResult& result) {
    const auto version = [](std::optional<std::int32_t> value) {
        return value ? std::to_string(*value) : std::string("none that loads");
    };
    std::string text = "Definitions: installed " + version(result.installed_version) +
                       ", package " + std::to_string(result.package_version) + ": ";
    switch (result.action) {
        case PlacementAction::kPlaced:
            text += "the package's set placed";
            break;
        case PlacementAction::kKept:
            text += "the installed set kept";
            break;
        case PlacementAction::kFailed:
            text += "no set placed";
            break;
    }
    text += "; update record " + (result.recorded_version
                                      ? "gives " + std::to_string(*result.recorded_version)
                                      : std::string("not written"));
    if (!result.error.empty())
        text += " (" + result.error + ")";
    return text;
}

}  // namespace olvex::setup::package
