/*
 * Finds the channel folders and control-file addresses, and makes and initialises the engine's
 * updater objects for a plan. FindChannelFolders reads the suite's folder from the registry and
 * leaves the suite channel out when that folder is missing or refused. ReadChannelUrlsFile reads
 * the address file from the current folder. ChannelUpdaters::Open then walks kUpdateChannels,
 * creating each planned updater through the engine session and initialising it with or without a
 * proxy login. Any failure releases every updater, so a failed Open leaves none held.
 */
#include "client/update/channel_updaters.h"

#include "client/common/activity_log_file.h"
#include "client/common/client_environment.h"
#include "client/common/oversized_settings.h"
#include "client/common/program_names.h"
#include "client/common/start_up.h"
#include "client/common/trace.h"
#include "client/common/url_lookup.h"
#include "olvex/com/bstr.h"
#include "olvex/core/file_io.h"

namespace olvex {
namespace {

constexpr Tracer Trace{""};

// The refusal is both traced and written to the activity log as an update problem, so a suite
// channel skipped for a bad folder leaves a record.
void NoteRefusedSuiteFolder(const std::string& value, const std::string& refusal) {
    const std::string text = "The suite's folder that the value \"" + std::string(kSuitePathValue) +
                             "\" of HKEY_LOCAL_MACHINE\\" + kSuiteRegistryKey + " names (\"" +
                             value + "\") is refused: it " + refusal +
                             "; the suite's channel is left out";
    Trace(text);
    CLogFile log;
    LogProblemLine(log, text, kUpdateProblemAction);
}

}  // namespace

ChannelFolders FindChannelFolders(const std::string& install_folder) {
    const auto value = RegistryString(HKEY_LOCAL_MACHINE, kSuiteRegistryKey, kSuitePathValue);
    // With no suite value in the registry, the suite channel's folder is passed empty and
    // suite_installed is false.
    if (!value)
        return {ChannelAppFolders(install_folder, std::string()), false};
    // The suite channel's files are written there: only into the suite's
    // own folder.
    const auto suite = ConfinedSuiteFolder(*value);
    // A refused folder is handled as if no suite were installed, once its reason has been noted.
    if (!suite) {
        NoteRefusedSuiteFolder(*value, suite.reason());
        return {ChannelAppFolders(install_folder, std::string()), false};
    }
    return {ChannelAppFolders(install_folder, *suite), true};
}

std::string LinkedDownloadFolderText(const std::string& folder, const std::string& linked) {
    return "The download folder \"" + folder + "\" is refused: \"" + linked +
           "\" is a link or junction, so nothing is downloaded into it or taken from it";
}

std::string TableChannelUrl(const ChannelDescription& channel) {
    std::string url;
    // The channel's built-in address is used both when URLs.ini has no entry and when the entry is
    // empty.
    if (!GetUrl(channel.url_table_key, url) || url.empty())
        url = channel.default_url;
    return url;
}

std::optional<ChannelUrls> ReadChannelUrlsFile() {
    // By its bare name: the install folder is the current folder.
    const std::string path = names::kChannelUrlsFile.c_str();
    if (!FileExists(path))
        return std::nullopt;
    FileBytes file;
    // Only transient read failures are retried, up to kReadAttempts times with backoff.
    RetryWithBackoff(kReadAttempts, [&] {
        file = ReadWholeFile(path, kMaxSettingsFileBytes);
        if (file)
            return AttemptResult::kDone;
        // Too large does not shrink, and gone is gone.
        return file.error == FileError::kTooLarge || !FileExists(path) ? AttemptResult::kGiveUp
                                                                       : AttemptResult::kRetry;
    });
    if (file)
        return ParseChannelUrls(
            std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()));
    // Any error other than size ends with a trace and nullopt. A file that is only too large falls
    // through to the line-by-line reader.
    if (file.error != FileError::kTooLarge) {
        Trace(path + " could not be read");
        return std::nullopt;
    }
    // No address file is that large, but the addresses it names still count.
    ChannelUrls urls;
    bool any_line = false;
    // any_line records whether the reader produced a line at all, because an oversized file
    // without lines is treated like no file.
    ReadOversizedSettings(path, [&](std::string_view line) {
        any_line = true;
        ApplyChannelUrlsText(line, urls);
    });
    Trace(path + " is too large; its addresses were read in pieces");
    if (!any_line)
        return std::nullopt;
    return urls;
}

bool SuiteChannelTakesPart(const ChannelFolders& folders) {
    // The && short-circuits, so without a suite the address file is not read at all.
    return folders.suite_installed && ChecksSuiteChannel(ReadChannelUrlsFile());
}

std::optional<ChannelFailure> ChannelUpdaters::Open(const ChannelPlans& plans,
                                                    const UpdaterLogin& login) {
    // plans and the member arrays are indexed by ChannelIndex, not by the loop's position in
    // kUpdateChannels.
    for (const ChannelDescription& channel : kUpdateChannels) {
        const std::size_t i = ChannelIndex(channel.channel);
        const ChannelPlan& plan = plans[i];
        if (!plan.create)
            continue;
        // The flag is cleared before the attempt, so a remade updater reads as not initialised
        // until it succeeds.
        initialized_[i] = false;
        std::optional<ChannelFailure> failure;
        if (!engine_.Create(CLSID_Updater, updaters_[i], {1, 0})) {
            failure = ChannelFailure{ChannelFault::kNotCreated, channel.channel, 0, {}};
        } else if (!plan.initialize) {
            // When the updater is made but not initialised, initialized_ stays false because the
            // success mark below is skipped.
            continue;
        } else if (plan.url.empty()) {
            // The engine would fall back to an address of its own.
            failure = ChannelFailure{ChannelFault::kNoAddress, channel.channel, 0, {}};
        } else if (!Initialize(*updaters_[i].Get(), plan, login)) {
            // The updater's own last error number and text are copied out before Release drops the
            // object.
            failure = ChannelFailure{ChannelFault::kNotInitialized, channel.channel,
                                     LastErrorNumber(updaters_[i].Get()),
                                     LastErrorText(updaters_[i].Get())};
        }
        if (failure) {
            // This also resets updaters created earlier in this loop, and any left from a previous
            // Open, and it clears every flag.
            Release();
            return failure;
        }
        initialized_[i] = true;
    }
    return std::nullopt;
}

bool ChannelUpdaters::Initialize(IUpdater& updater, const ChannelPlan& plan,
                                 const UpdaterLogin& login) const {
    const com::UniqueBstr folder = com::BstrFromAnsi(plan.app_folder);
    const com::UniqueBstr url = com::BstrFromAnsi(plan.url);
    // The BSTRs are locals captured by reference, so they outlive the engine call that uses them.
    if (login.proxy == nullptr) {
        return engine_.Initialize({1, 0}, [&](VARIANT_BOOL* ok) {
            updater.Initialize(folder.Get(), url.Get(), login.port, ok);
        });
    }
    const com::UniqueBstr user = com::BstrFromAnsi(login.proxy->account());
    const com::UniqueBstr password = com::BstrFromAnsi(login.proxy->password());
    return engine_.Initialize({1, 0}, [&](VARIANT_BOOL* ok) {
        updater.InitializeEx(folder.Get(), url.Get(), login.port, user.Get(), password.Get(), ok);
    });
}

void ChannelUpdaters::Release() {
    for (auto& updater : updaters_)
        updater.Reset();
    // Value-initialising the array sets every flag to false.
    initialized_ = {};
}

}  // namespace olvex
