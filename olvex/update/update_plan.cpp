/*
 * Decides which control file entries to fetch by comparing each with its installed version and,
 * for kinds installed in place, with whether its local file exists. Definition files are gathered
 * apart; they are replaced as a group by a delta plan when a delta index entry is due and every
 * due definition is present. Other due entries go straight into pending. Count and bytes are taken
 * from pending at the end.
 */
#include "olvex/update/update_plan.h"

#include <array>

#include "olvex/core/ascii_case.h"
#include "olvex/core/dat_database.h"

namespace olvex {
namespace {

// Copies, definition files and the engine DLL are files in place, so a missing
// one is due whatever its version says. Programs run from the temporary
// folder and the kinds that are only recorded leave no file behind: their
// version alone decides, so that they are not fetched and run again.
bool InstalledInPlace(const UpdateControlRecord& entry) {
    return entry.type == kUpdateCopyFile || entry.type == kUpdateDatDelta ||
           entry.type == kUpdateEngineDll || IsDefinitionFileName(entry.file_name);
}

}  // namespace

bool IsDeltaIndexName(std::string_view file_name) {
    return EqualsIgnoringAsciiCase(file_name, kDeltaIndexEntryName);
}

std::string LocalPathOf(std::string_view file_name, const LocalFileVersion& installed,
                        const std::string& app_folder) {
    // A path the record gave wins; otherwise the file is taken to sit in the app folder, e.g.
    // "C:\\App" and "x.dat" give "C:\\App\\x.dat".
    if (!installed.path.empty())
        return installed.path;
    std::string path = app_folder;
    path += '\\';
    path += file_name;
    return path;
}

UpdatePlan PlanUpdates(std::span<const UpdateControlRecord> entries, const std::string& app_folder,
                       const UpdatePlanSources& sources) {
    UpdatePlan plan;
    std::vector<UpdateControlRecord> definitions;
    std::uint64_t whole_file_bytes = 0;
    bool definition_missing = false;
    const UpdateControlRecord* delta_index = nullptr;
    bool definitions_broken = false;
    // Definitions are loaded at most once, and only if some entry is a definition file; a failed
    // load counts every definition file as missing.
    for (const auto& entry : entries) {
        if (IsDefinitionFileName(entry.file_name)) {
            definitions_broken = sources.definitions_load && !sources.definitions_load();
            break;
        }
    }

    for (const auto& entry : entries) {
        const LocalFileVersion installed = sources.installed(entry.file_name);
        const std::string local = LocalPathOf(entry.file_name, installed, app_folder);
        // Kinds not installed in place count as present, so only their version decides.
        const bool exists = !InstalledInPlace(entry) ||
                            (sources.file_exists(local) &&
                             !(definitions_broken && IsDefinitionFileName(entry.file_name)));
        // Skipped only when not newer and present: a missing in-place file is fetched again even
        // at the same version.
        if (entry.version <= installed.version && exists)
            continue;
        if (IsDefinitionFileName(entry.file_name)) {
            definitions.push_back(entry);
            whole_file_bytes += entry.size;
            definition_missing = definition_missing || !exists;
        } else if (IsDeltaIndexName(entry.file_name)) {
            // Only the first due delta index entry is used.
            if (!delta_index)
                delta_index = &entry;
        } else {
            plan.pending.push_back(entry);
        }
    }

    if (!definitions.empty()) {
        std::optional<DeltaPlan> deltas;
        // Deltas need every due definition to exist, so one missing forces whole files; nullopt
        // from plan_deltas also keeps whole files.
        if (delta_index && !definition_missing && sources.plan_deltas)
            deltas = sources.plan_deltas(*delta_index, whole_file_bytes);
        // When deltas were planned, their files replace the definitions; the delta index entry
        // itself is never added to pending.
        auto& chosen = deltas ? deltas->files : definitions;
        plan.deltas = deltas.has_value();
        for (auto& record : chosen)
            plan.pending.push_back(std::move(record));
    }
    // Counted after the delta choice, so count and bytes match what pending will fetch.
    plan.count = static_cast<std::uint32_t>(plan.pending.size());
    for (const auto& record : plan.pending)
        plan.bytes += record.size;
    return plan;
}

}  // namespace olvex
