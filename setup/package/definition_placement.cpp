#include "setup/package/definition_placement.h"

#include <array>
#include <string_view>
#include <vector>

#include "olvex/core/dat_database.h"
#include "olvex/core/definition_blocks.h"
#include "olvex/core/file_io.h"
#include "olvex/core/file_set_replace.h"

namespace olvex::setup::package {
namespace {

// The update record's name for the whole set's level: recording a version
// under it records it for each of the three files.
constexpr std::string_view kSetLevelName = "incupdates.inf";

// The set's files, the pests' file first: its data version is the set's.
constexpr std::array<std::string_view, 3> kSetNames = {kPestsFileName, kSignaturesFileName,
                                                       kLocationsFileName};

// The package's bytes under the set's names, in that order.
std::array<ReplacementFile, 3> PackageFiles(const DefinitionSetBytes& package) {
    return {{
        {std::string(kSetNames[0]), package.pests},
        {std::string(kSetNames[1]), package.signatures},
        {std::string(kSetNames[2]), package.locations},
    }};
}

// The set's data version when all three files load, else nullopt. read
// gives the reader's verdict on the file at one index of the set.
template <class Read>
std::optional<std::int32_t> LoadingVersion(Read read) {
    std::optional<std::int32_t> version;
    for (std::size_t i = 0; i < kSetNames.size(); ++i) {
        const BlockFileResult file = read(i);
        if (!file.ok())
            return std::nullopt;
        if (i == 0)
            version = file.data_version;
    }
    return version;
}

std::optional<std::int32_t> InstalledVersion(const std::string& folder) {
    return LoadingVersion(
        [&](std::size_t i) { return ReadBlockFile(InFolder(folder, kSetNames[i])); });
}

std::optional<std::int32_t> PackageVersion(const std::string& folder,
                                           const DefinitionSetBytes& package) {
    const std::array<ReplacementFile, 3> files = PackageFiles(package);
    return LoadingVersion([&](std::size_t i) {
        // The path only names the file for the reader's rules and texts.
        return ReadBlockBuffer(files[i].bytes, InFolder(folder, files[i].name));
    });
}

bool Replace(const std::string& folder, const DefinitionSetBytes& package, std::string& error) {
    const ReplaceSetResult replaced = ReplaceFileSet(folder, PackageFiles(package));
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
