#include "client/common/named_mutex.h"

#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "win/unique.h"

namespace olvex::testing {
namespace {

std::string UniqueName(const char* what) {
    return std::string("OlvexNamedMutexTest") + what + std::to_string(GetCurrentProcessId()) + "_" +
           std::to_string(GetTickCount());
}

std::u16string Utf16(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Owned by the system account and granting nobody anything: as another
// account's program's mutex looks to this one.
win::UniqueHandle MakeMutexNobodyMayOpen(const std::string& name) {
    win::UniqueLocalMemory<PSECURITY_DESCRIPTOR> descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:SYD:P", SDDL_REVISION_1,
                                                              descriptor.put(), nullptr))
        return {};
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor.get(), FALSE};
    return win::UniqueHandle(CreateMutexA(&attributes, FALSE, name.c_str()));
}

TEST(NamedMutexExists, IsTrueExactlyWhileSomeoneHoldsTheMutex) {
    const std::string name = UniqueName("Held");
    EXPECT_FALSE(NamedMutexExists(name.c_str()));
    EXPECT_FALSE(NamedMutexExists(Utf16(name)));
    {
        const win::UniqueHandle held(CreateMutexA(nullptr, FALSE, name.c_str()));
        ASSERT_TRUE(held);
        EXPECT_TRUE(NamedMutexExists(name.c_str()));
        EXPECT_TRUE(NamedMutexExists(Utf16(name)));
        // Asking neither makes nor keeps one.
        EXPECT_TRUE(NamedMutexExists(name.c_str()));
    }
    EXPECT_FALSE(NamedMutexExists(name.c_str()));
    EXPECT_FALSE(NamedMutexExists(Utf16(name)));
}

// Every program gives way to a mutex it may not open, as it does to one it
// can: both probes and claims count it as there.
TEST(NamedMutexExists, AMutexThisAccountMayNotOpenExists) {
    const std::string name = UniqueName("Denied");
    const win::UniqueHandle held = MakeMutexNobodyMayOpen(name);
    ASSERT_TRUE(held);
    ASSERT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));

    EXPECT_TRUE(NamedMutexExists(name.c_str()));
    EXPECT_TRUE(NamedMutexExists(Utf16(name)));
    EXPECT_EQ(ClaimNamedMutex(name).claim, MutexClaim::kDenied);
}

TEST(NamedMutexExists, AnotherKindOfObjectByThatNameIsNoMutex) {
    const std::string name = UniqueName("Event");
    const win::UniqueHandle event(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
    ASSERT_TRUE(event);
    EXPECT_FALSE(NamedMutexExists(name.c_str()));
    EXPECT_FALSE(NamedMutexExists(Utf16(name)));
}

}  // namespace
}  // namespace olvex::testing
