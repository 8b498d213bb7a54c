#include "client/update/channel_updaters.h"

#include "client/common/start_up.h"
#include "client/common/url_lookup.h"
#include "olvex/com/bstr.h"

namespace olvex {

ChannelFolders FindChannelFolders(const std::string& install_folder) {
    const auto suite = RegistryString(HKEY_LOCAL_MACHINE, kSuiteRegistryKey, kSuitePathValue);
    return {ChannelAppFolders(install_folder, suite.value_or(std::string())), suite.has_value()};
}

std::string TableChannelUrl(const ChannelDescription& channel) {
    std::string url;
    if (!GetUrl(channel.url_table_key, url) || url.empty())
        url = channel.default_url;
    return url;
}

std::optional<ChannelFailure> ChannelUpdaters::Open(const ChannelPlans& plans,
                                                    const UpdaterLogin& login) {
    for (const ChannelDescription& channel : kUpdateChannels) {
        const std::size_t i = ChannelIndex(channel.channel);
        const ChannelPlan& plan = plans[i];
        if (!plan.create)
            continue;
        initialized_[i] = false;
        std::optional<ChannelFailure> failure;
        if (!engine_.Create(CLSID_Updater, updaters_[i], {1, 0})) {
            failure = ChannelFailure{ChannelFault::kNotCreated, channel.channel, 0, {}};
        } else if (!plan.initialize) {
            continue;
        } else if (plan.url.empty()) {
            // The engine would fall back to an address of its own.
            failure = ChannelFailure{ChannelFault::kNoAddress, channel.channel, 0, {}};
        } else if (!Initialize(*updaters_[i].Get(), plan, login)) {
            failure = ChannelFailure{ChannelFault::kNotInitialized, channel.channel,
                                     LastErrorNumber(updaters_[i].Get()),
                                     LastErrorText(updaters_[i].Get())};
        }
        if (failure) {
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
    initialized_ = {};
}

}  // namespace olvex
