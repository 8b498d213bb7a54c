// The counting and interface part of a test engine's class factory: one
// static object per DLL, which counting never frees.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace olvex {

class StaticClassFactory : public IClassFactory {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

    // DllGetClassObject of a DLL that serves the one class served.
    HRESULT GetClassObject(REFCLSID served, REFCLSID clsid, REFIID iid, void** object) {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (!IsEqualCLSID(clsid, served))
            return CLASS_E_CLASSNOTAVAILABLE;
        return QueryInterface(iid, object);
    }
};

}  // namespace olvex
