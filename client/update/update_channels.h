// The update channels that the updater (Pellory) and the update utility
// (Dunmere) both work on, in the order every step takes them: where each
// one's control file is named, where its downloads wait under %TEMP%, its
// built-in control file, and which folder its engine updater keeps current.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "client/common/program_names.h"

namespace olvex {

enum class UpdateChannel { kCore = 0, kProgram = 1, kSuite = 2 };
inline constexpr std::size_t kUpdateChannelCount = 3;

constexpr std::size_t ChannelIndex(UpdateChannel channel) {
    return static_cast<std::size_t>(channel);
}

struct ChannelDescription {
    UpdateChannel channel;
    const char* url_file_key;   // in "updateurls.ini"
    const char* url_table_key;  // in "URLs.ini"
    const char* temp_folder;    // under %TEMP%, the channel's downloads
    // Used when neither "updateurls.ini" nor "URLs.ini" names one. The
    // reserved top-level domain never reaches a real host.
    const char* default_url;
};

// core: the install folder's "core", program: the install folder, suite: the
// suite's own folder (only when the suite is installed).
inline constexpr std::array<ChannelDescription, kUpdateChannelCount> kUpdateChannels = {{
    {UpdateChannel::kCore, "coreurl", "CORE_UPDATES_URL", "_core_",
     "http://updates.gorsewatch.invalid/core/qzmaster.dat"},
    {UpdateChannel::kProgram, "progurl", "PROGRAM_UPDATES_URL", "_qzv5_",
     "http://updates.gorsewatch.invalid/program/qzmaster.dat"},
    {UpdateChannel::kSuite, "tromburl", "TROMB_UPDATES_URL", "_tromb_",
     "http://updates.gorsewatch.invalid/suite/qzmaster.dat"},
}};

// The suite's key under HKEY_LOCAL_MACHINE and its value naming the suite's
// folder: without it the suite is not installed.
inline constexpr const char* kSuiteRegistryKey = names::kSuiteKey.c_str();
inline constexpr char kSuitePathValue[] = "Path";

// The folder each channel's updater keeps current, by the rule above; the
// suite's is empty when the suite is not installed.
inline std::array<std::string, kUpdateChannelCount> ChannelAppFolders(
    const std::string& install_folder, const std::string& suite_folder) {
    return {install_folder + "core", install_folder, suite_folder};
}

}  // namespace olvex
