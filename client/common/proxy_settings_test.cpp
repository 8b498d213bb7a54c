/*
 * Tests CProxySettings against a scratch folder. The fixture uses a fake clock that records the
 * waits of retries and a fake system proxy installed through ScopedSystemProxySource, so its tests
 * touch no registry and sleep for no real time. SystemInternetProxyTest instead writes the user's
 * Internet settings in the registry and puts them back afterwards. The tests cover a save and load
 * round trip, missing, damaged and locked stores, the system list winning for host and port,
 * use-proxy answers, and entries refused before saving.
 */
#include "client/common/proxy_settings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "client/common/client_test_support.h"
#include "client/common/download_proxy.h"
#include "testing/scratch_dir.h"

namespace olvex::testing {
namespace {

// Member order matters. The scoped members install the clock and system source after the fakes
// they point at are built, and, since members are destroyed in reverse order, remove them before
// the fakes go.
class ProxySettingsTest : public ::testing::Test {
  protected:
    ScratchDir dir_;
    FakeClock clock_;
    ScopedClientClock use_clock_{clock_};
    FakeSystemProxy system_;
    ScopedSystemProxySource use_system_{system_};
    const std::string folder_ = Folder(dir_.path());
    const std::string store_ = dir_.File("proxyinfo.dat");
};

TEST_F(ProxySettingsTest, SavedSettingsLoadBack) {
    CProxySettings saved;
    ASSERT_TRUE(saved.SetProxy("proxy.example", 3128));
    // The password holds '@', ':' and a non-ASCII byte, to show that the store and the Basic
    // encoding keep any byte but zero.
    saved.SetCredentials("DOMAIN\\user", "p@ss:w\xF6rd");
    ASSERT_TRUE(saved.Save(folder_));
    const auto first = ReadFileBytes(store_);
    EXPECT_EQ(first.size(), kProxyRecordBytes);
    ASSERT_TRUE(saved.Save(folder_));
    // Each save draws a new seed, so the file bytes differ while decoding still gives the same
    // values.
    EXPECT_NE(ReadFileBytes(store_), first);  // fresh random bytes each time

    CProxySettings loaded;
    loaded.Load(folder_);
    EXPECT_EQ(loaded.host(), "proxy.example");
    EXPECT_EQ(loaded.port(), 3128);
    EXPECT_EQ(loaded.account(), "DOMAIN\\user");
    EXPECT_EQ(loaded.password(), "p@ss:w\xF6rd");
    EXPECT_EQ(loaded.encoded_credentials(), BasicCredentials("DOMAIN\\user", "p@ss:w\xF6rd"));
    EXPECT_FALSE(loaded.from_system());
    EXPECT_TRUE(loaded.SendsCredentials());
    // No waits were recorded, so neither the save nor the load was retried.
    EXPECT_TRUE(clock_.sleeps.empty());
}

TEST_F(ProxySettingsTest, MissingOrDamagedStoreGivesEmptySettings) {
    CProxySettings settings;
    ASSERT_TRUE(settings.SetProxy("old", 1));
    settings.SetCredentials("a", "b");
    // With no store, Load also clears the host, port and credentials set before it.
    settings.Load(folder_);  // no store
    EXPECT_EQ(settings.host(), "");
    EXPECT_EQ(settings.port(), 0);
    EXPECT_EQ(settings.account(), "");
    EXPECT_EQ(settings.encoded_credentials(), "");
    EXPECT_FALSE(settings.HasProxy());
    EXPECT_TRUE(clock_.sleeps.empty());  // a missing store is not waited for

    // 100 bytes is shorter than a record, so decoding fails and no proxy is loaded.
    dir_.Write("proxyinfo.dat", std::vector<unsigned char>(100, 0x41));
    settings.Load(folder_);
    EXPECT_FALSE(settings.HasProxy());

    // A stored host that cannot stand in a request is no proxy.
    const auto hostile = EncodeProxyRecord({"evil\r\nX-Injected: 1", 80, "u", "p"}, 1);
    ASSERT_TRUE(hostile);
    dir_.Write("proxyinfo.dat", std::vector<unsigned char>(hostile->begin(), hostile->end()));
    settings.Load(folder_);
    EXPECT_FALSE(settings.HasProxy());
    EXPECT_EQ(settings.account(), "u");

    // A store another program holds is read again after a while.
    CProxySettings saved;
    saved.SetProxy("proxy", 8080);
    ASSERT_TRUE(saved.Save(folder_));
    // Share mode 0 makes the client's read fail. The first wait's callback closes the handle, so
    // the second attempt succeeds after exactly one 250 ms wait.
    win::UniqueHandle holder(CreateFileA(store_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);
    clock_.on_sleep = [&](std::size_t) { holder.reset(); };
    settings.Load(folder_);
    EXPECT_EQ(settings.host(), "proxy");
    EXPECT_EQ(clock_.sleeps, std::vector<DWORD>{250});
}

TEST_F(ProxySettingsTest, SystemProxyGivesHostAndPortAndTheStoreTheAccount) {
    CProxySettings saved;
    saved.SetProxy("stored", 1);
    saved.SetCredentials("user", "secret");
    ASSERT_TRUE(saved.Save(folder_));

    // The "http=" entry gives host b and port 8080, while the account and password still come from
    // the store.
    system_.list = "ftp=a:21 http=b:8080";
    CProxySettings settings;
    settings.Load(folder_);
    EXPECT_TRUE(settings.from_system());
    EXPECT_EQ(settings.host(), "b");
    EXPECT_EQ(settings.port(), 8080);
    EXPECT_EQ(settings.account(), "user");
    EXPECT_EQ(settings.encoded_credentials(), "dXNlcjpzZWNyZXQ=");

    // An entry with neither protocol nor port gives port 80.
    system_.list = "b";
    settings.Load(folder_);
    EXPECT_EQ(settings.port(), 80);

    // With no "http=" entry and none lacking a protocol, the system names no HTTP proxy, so the
    // store's host and port are used, even port 1.
    system_.list = "ftp=a:21";  // no HTTP proxy: the store's
    settings.Load(folder_);
    EXPECT_FALSE(settings.from_system());
    EXPECT_EQ(settings.host(), "stored");
    EXPECT_EQ(settings.port(), 1);

    EXPECT_TRUE(SystemInternetProxy().ProxyList() == std::nullopt);  // the test prefix has none
}

// The user's Internet settings in the registry, put back as they were.
class InternetSettings {
  public:
    // Opens or creates the key and keeps each value's type and up to 1024 bytes, so the destructor
    // can write them back or delete values that did not exist.
    InternetSettings() {
        RegCreateKeyExA(HKEY_CURRENT_USER,
                        "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0,
                        nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
        for (Kept& kept : kept_) {
            DWORD size = sizeof(kept.bytes);
            kept.present = RegQueryValueExA(key_, kept.name, nullptr, &kept.type, kept.bytes,
                                            &size) == ERROR_SUCCESS;
            kept.size = size;
        }
    }
    ~InternetSettings() {
        for (const Kept& kept : kept_) {
            if (kept.present)
                RegSetValueExA(key_, kept.name, 0, kept.type, kept.bytes, kept.size);
            else
                RegDeleteValueA(key_, kept.name);
        }
        RegCloseKey(key_);
    }
    // ProxyServer is written with its terminating zero, hence size + 1.
    void Set(DWORD enable, const std::string& server) {
        RegSetValueExA(key_, "ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable),
                       sizeof(enable));
        RegSetValueExA(key_, "ProxyServer", 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(server.c_str()),
                       static_cast<DWORD>(server.size() + 1));
    }

  private:
    struct Kept {
        const char* name;
        bool present = false;
        DWORD type = 0;
        BYTE bytes[1024] = {};
        DWORD size = 0;
    };
    HKEY key_ = nullptr;
    Kept kept_[2] = {{"ProxyEnable"}, {"ProxyServer"}};
};

// The system's proxy is what the user's Internet settings say, never the
// proxy this process routes its own downloads through: after a download
// through the user's own proxy, that proxy still loads as the user's
// (editable, and used by the next download), not as the system's.
TEST(SystemInternetProxyTest, IsTheUsersInternetSettingsNeverTheProcesssOwnProxy) {
    InternetSettings settings;
    ScratchDir dir;
    const std::string folder = Folder(dir.path());
    CProxySettings own;
    ASSERT_TRUE(own.SetProxy("127.0.0.1", 3128));
    ASSERT_TRUE(own.Save(folder));

    // With the proxy off in the registry, RouteDownloadsThroughProxy sets the process's own proxy,
    // which the registry reader must not report.
    settings.Set(0, "");
    RouteDownloadsThroughProxy(own);
    EXPECT_TRUE(SystemInternetProxy().ProxyList() == std::nullopt);
    CProxySettings loaded;
    loaded.Load(folder);
    EXPECT_FALSE(loaded.from_system());
    EXPECT_EQ(loaded.host(), "127.0.0.1");
    EXPECT_EQ(loaded.port(), 3128);
    EXPECT_EQ(OwnDownloadProxy(loaded), "127.0.0.1:3128");
    EndDownloadProxyRouting();

    // Each registry setting and the list expected from it. Switched off, or on with an empty
    // server, gives nullopt.
    const struct {
        DWORD enable;
        const char* server;
        std::optional<std::string> list;
    } cases[] = {
        {1, "ftp=a:21 http=b:8080", "ftp=a:21 http=b:8080"},
        {1, "proxy.example:3128", "proxy.example:3128"},
        {0, "proxy.example:3128", std::nullopt},  // named but off
        {1, "", std::nullopt},                    // on but naming none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        settings.Set(c.enable, c.server);
        EXPECT_EQ(SystemInternetProxy().ProxyList(), c.list);
    }
    // Once the registry enables a proxy, Load takes its host and port as the system's.
    settings.Set(1, "ftp=a:21 http=b:8080");
    loaded.Load(folder);
    EXPECT_TRUE(loaded.from_system());
    EXPECT_EQ(loaded.host(), "b");
    EXPECT_EQ(loaded.port(), 8080);
}

TEST_F(ProxySettingsTest, UseProxyAnswerChangesTheProxyButNotTheStore) {
    CProxySettings settings;
    settings.SetCredentials("user", "secret");
    ASSERT_TRUE(settings.Save(folder_));
    const auto stored = ReadFileBytes(store_);
    // A 305 answer moves host and port. The account and the file bytes stay the same.
    EXPECT_TRUE(settings.ApplyUseProxyAnswer(
        "HTTP/1.1 305 Use Proxy\r\nLocation: http://next.example:8080/\r\n\r\n"));
    EXPECT_EQ(settings.host(), "next.example");
    EXPECT_EQ(settings.port(), 8080);
    EXPECT_EQ(settings.account(), "user");
    EXPECT_EQ(ReadFileBytes(store_), stored);
    // Without a Location header no proxy is named, so the call returns false and the host from
    // before stays.
    EXPECT_FALSE(settings.ApplyUseProxyAnswer("HTTP/1.1 305 Use Proxy\r\n\r\n"));
    EXPECT_EQ(settings.host(), "next.example");
}

TEST_F(ProxySettingsTest, EntriesThatCannotBeStoredAreRefused) {
    CProxySettings settings;
    EXPECT_FALSE(settings.SetProxy("evil\r\nX: 1", 80));
    EXPECT_FALSE(settings.SetProxy("host", 0));
    EXPECT_FALSE(settings.SetProxy("host", 65536));
    EXPECT_TRUE(settings.SetProxy("host", 65535));
    EXPECT_TRUE(settings.SetProxy("", 0));
    EXPECT_FALSE(settings.HasProxy());

    // A 4000-character account cannot fit the 3216-byte record, so Save fails before any file is
    // written.
    settings.SetCredentials(std::string(4000, 'a'), "b");
    EXPECT_FALSE(settings.Save(folder_));
    EXPECT_FALSE(std::filesystem::exists(store_));
    settings.SetCredentials("a", "b");
    // A folder that does not exist gives up at once, and the empty sleeps show no retry happened
    // in either failed save.
    EXPECT_FALSE(settings.Save(folder_ + "missing\\"));
    EXPECT_TRUE(clock_.sleeps.empty());
}

}  // namespace
}  // namespace olvex::testing
