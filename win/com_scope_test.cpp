#include "win/com_scope.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include "win/com_ptr.h"

namespace olvex::win {
namespace {

// Whether the calling thread has COM in the apartment asked for: a probe
// that opens it answers S_FALSE then, and is closed again at once.
HRESULT Probe(DWORD apartment) {
    const HRESULT result = CoInitializeEx(nullptr, apartment);
    if (SUCCEEDED(result))
        CoUninitialize();
    return result;
}

// Each case on a thread of its own, which starts without COM.
template <class Work>
void OnNewThread(Work work) {
    std::thread(work).join();
}

TEST(ComScope, OpensComForItsLifeAndClosesOnlyWhatItOpened) {
    OnNewThread([] {
        {
            const ComScope com(COINIT_MULTITHREADED);
            EXPECT_EQ(com.result(), S_OK);
            EXPECT_TRUE(com);
            EXPECT_EQ(Probe(COINIT_MULTITHREADED), S_FALSE);
            {
                // A thread that has it counts once more, and keeps it after.
                const ComScope again(COINIT_MULTITHREADED);
                EXPECT_EQ(again.result(), S_FALSE);
            }
            EXPECT_EQ(Probe(COINIT_MULTITHREADED), S_FALSE);
            {
                // The other apartment is refused and closes nothing.
                const ComScope other(COINIT_APARTMENTTHREADED);
                EXPECT_EQ(other.result(), RPC_E_CHANGED_MODE);
                EXPECT_FALSE(other);
            }
            EXPECT_EQ(Probe(COINIT_MULTITHREADED), S_FALSE);
        }
        // Closed with the scope: the thread may take either apartment now.
        EXPECT_EQ(Probe(COINIT_APARTMENTTHREADED), S_OK);
    });
    OnNewThread([] {
        { const ComScope com; }
        EXPECT_EQ(Probe(COINIT_MULTITHREADED), S_OK) << "the single-threaded default was closed";
    });
}

// An object that counts its references, as a COM object would.
class Counted : public IUnknown {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid != IID_IUnknown) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    ULONG references = 1;  // the creator's
};

// Every reference the owner takes it gives back once: adopted, shared,
// copied, moved, handed out through an out-parameter, detached.
TEST(ComPtr, ReleasesEachReferenceItHoldsOnce) {
    Counted object;
    {
        ComPtr<IUnknown> adopted = ComPtr<IUnknown>::Adopt(&object);
        EXPECT_EQ(object.references, 1u);
        {
            const ComPtr<IUnknown> shared = ComPtr<IUnknown>::Share(&object);
            const ComPtr<IUnknown> copy = shared;
            EXPECT_EQ(object.references, 3u);
            ComPtr<IUnknown> moved = std::move(adopted);
            EXPECT_FALSE(adopted);
            EXPECT_EQ(moved.Get(), &object);
            EXPECT_EQ(object.references, 3u);
            adopted = std::move(moved);
        }
        EXPECT_EQ(object.references, 1u);
        ComPtr<IUnknown> queried;
        EXPECT_EQ(adopted.As(queried), S_OK);
        EXPECT_EQ(object.references, 2u);
        // Put releases what it held before the slot is filled again.
        object.QueryInterface(IID_IUnknown, queried.PutVoid());
        EXPECT_EQ(object.references, 2u);
        IUnknown* const given = queried.Detach();
        EXPECT_FALSE(queried);
        EXPECT_EQ(object.references, 2u);
        given->Release();
    }
    EXPECT_EQ(object.references, 0u);
    const ComPtr<IUnknown> none;
    ComPtr<IUnknown> out;
    EXPECT_EQ(none.As(out), E_POINTER);
}

}  // namespace
}  // namespace olvex::win
