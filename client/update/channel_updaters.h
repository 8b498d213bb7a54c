// The engine's updater objects of the update channels (update_channels.h),
// made and initialised the one way both update programs do it: the updater
// (Pellory) before it checks and downloads, the update utility (Dunmere)
// before it applies. What differs between them is their plan: which channels
// take part, their control-file addresses and how an updater logs in.
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>

#include "client/common/engine/engine_session.h"
#include "client/common/proxy_settings.h"
#include "client/update/update_channels.h"
#include "client/update/updater_options.h"
#include "olvex/com/com_ptr.h"
#include "olvex/olvex.h"

namespace olvex {

// The install's channel folders (ChannelAppFolders) with the suite's folder
// from the registry; suite_installed when the suite names one.
struct ChannelFolders {
    std::array<std::string, kUpdateChannelCount> app;
    bool suite_installed = false;
};
ChannelFolders FindChannelFolders(const std::string& install_folder);

// The channel's control file as "URLs.ini" names it, else its built-in one.
std::string TableChannelUrl(const ChannelDescription& channel);

// What "updateurls.ini" in the current folder (the install folder) names:
// nullopt when there is no such file, it has no lines or it cannot be read.
// A missing file is never made (nothing belongs in an empty one), and a
// file too large to be a settings file is read in pieces for its lines.
std::optional<ChannelUrls> ReadChannelUrlsFile();

// The "Update problem" line of a channel whose download folder under TEMP
// is refused because linked, a part of it, is a link or a junction: the
// updater downloads nothing into it, the update utility takes nothing from
// it and removes nothing there.
std::string LinkedDownloadFolderText(const std::string& folder, const std::string& linked);

// Whether the suite's channel takes part in a run: the suite is installed
// and "updateurls.ini" names an address for it or names none at all
// (ChecksSuiteChannel).
bool SuiteChannelTakesPart(const ChannelFolders& folders);

// What the program does with one channel.
struct ChannelPlan {
    bool create = false;      // its updater is made (anew)
    bool initialize = false;  // and initialised
    std::string app_folder;
    std::string url;  // the control file; empty: the channel has none and is not ready
};
using ChannelPlans = std::array<ChannelPlan, kUpdateChannelCount>;

// How an updater logs in: with a proxy, through InitializeEx with the proxy's
// account and password; without, through Initialize.
struct UpdaterLogin {
    long port = 0;
    const CProxySettings* proxy = nullptr;
};

enum class ChannelFault { kNotCreated, kNoAddress, kNotInitialized };

struct ChannelFailure {
    ChannelFault fault = ChannelFault::kNotCreated;
    UpdateChannel channel = UpdateChannel::kCore;
    long number = 0;    // the updater's nLastError (kNotInitialized)
    std::wstring text;  // its bsLastError (kNotInitialized)
};

class ChannelUpdaters {
  public:
    explicit ChannelUpdaters(const EngineSession& engine) : engine_(engine) {}

    // Works through the plan in the channels' order: makes each updater it
    // asks for (once, without waiting) and initialises those it says. The
    // first failure ends it, and every updater is let go.
    std::optional<ChannelFailure> Open(const ChannelPlans& plans, const UpdaterLogin& login);

    // The channel's updater; empty when it was not made.
    const com::ComPtr<IUpdater>& updater(UpdateChannel channel) const {
        return updaters_[ChannelIndex(channel)];
    }
    bool initialized(UpdateChannel channel) const { return initialized_[ChannelIndex(channel)]; }

    void Release();

  private:
    bool Initialize(IUpdater& updater, const ChannelPlan& plan, const UpdaterLogin& login) const;

    const EngineSession& engine_;
    std::array<com::ComPtr<IUpdater>, kUpdateChannelCount> updaters_;
    std::array<bool, kUpdateChannelCount> initialized_{};
};

}  // namespace olvex
