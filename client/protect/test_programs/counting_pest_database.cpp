// A stand-in for the engine's pest database class that counts how often a
// client program looks a pest up. Each object it makes holds the engine's
// own pest database (from the olvex.dll beside this DLL) and passes every
// call on to it; each GetPestById also appends "GetPestById <id>" to the
// file that OLVEX_PEST_LOOKUP_REPORT names. Tests register it as the
// in-process server of the pest database's class id only, so that the
// program meets it through its usual class factory call and the rest of the
// engine stays the engine.
#include <windows.h>
#include <ole2.h>

#include <atomic>
#include <fstream>
#include <string>

#include "olvex/olvex.h"
#include "testing/programs/static_class_factory.h"

namespace {

// This DLL's module handle, set by DllMain on process attach; CreateEnginePestDatabase needs it to
// find the folder the DLL lives in.
HMODULE g_module = nullptr;

// Nothing is written when the variable is unset or its value does not fit, since
// GetEnvironmentVariableA then returns 0 or a length at least the buffer's size. The file is
// opened and closed on each lookup, so every line is in it before the process ends; binary mode
// keeps the written CR LF from gaining a second CR.
void Report(long pest_id) {
    char path[MAX_PATH * 2] = {};
    const DWORD length = GetEnvironmentVariableA("OLVEX_PEST_LOOKUP_REPORT", path, sizeof(path));
    if (length == 0 || length >= sizeof(path))
        return;
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << "GetPestById " << pest_id << "\r\n";
}

// The engine's own pest database: its DLL stays loaded for the process.
HRESULT CreateEnginePestDatabase(IPestDatabase** database) {
    // A length of MAX_PATH or more means the name was cut short. The path is cut after its last
    // backslash and "olvex.dll" appended, so the engine loaded is the one beside this DLL.
    char own[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(g_module, own, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return E_FAIL;
    std::string path(own, length);
    path = path.substr(0, path.find_last_of('\\') + 1) + "olvex.dll";
    const HMODULE engine = LoadLibraryA(path.c_str());
    if (engine == nullptr)
        return E_FAIL;
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    // The engine's own DllGetClassObject is called directly, not through CoCreateInstance: in
    // tests the class id is registered to this DLL, so going through COM would come back here.
    const auto get_class_object = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(engine, "DllGetClassObject")));
    if (get_class_object == nullptr)
        return E_FAIL;
    IClassFactory* factory = nullptr;
    HRESULT result =
        get_class_object(CLSID_PestDatabase, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(result))
        return result;
    // The factory is released whatever CreateInstance returns; on success *database holds the one
    // reference that the wrapper takes over.
    result =
        factory->CreateInstance(nullptr, IID_IPestDatabase, reinterpret_cast<void**>(database));
    factory->Release();
    return result;
}

// Wraps one engine pest database and owns one reference to it: every method passes straight on,
// and GetPestById reports its id first.
class CountingPestDatabase final : public IPestDatabase {
  public:
    explicit CountingPestDatabase(IPestDatabase* inner) : inner_(inner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        // These three interfaces answer with the wrapper itself, so a client asking again keeps
        // its lookups counted; any other interface comes from the inner object and so bypasses the
        // wrapper.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            IsEqualIID(iid, IID_IPestDatabase)) {
            *object = static_cast<IPestDatabase*>(this);
            AddRef();
            return S_OK;
        }
        return inner_->QueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is atomic, so of several threads releasing together exactly one sees zero and
        // ends the object, releasing the inner database with it.
        const ULONG left = --references_;
        if (left == 0) {
            inner_->Release();
            delete this;
        }
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        return inner_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return inner_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return inner_->GetIDsOfNames(iid, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                     DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                     UINT* argument) override {
        return inner_->Invoke(id, iid, locale, flags, parameters, result, exception, argument);
    }

    HRESULT STDMETHODCALLTYPE GetPestById(LONG pest_id, IPestRecord** record) override {
        // Reported before the call goes on, so a lookup counts even when the engine fails it.
        Report(pest_id);
        return inner_->GetPestById(pest_id, record);
    }
    HRESULT STDMETHODCALLTYPE GetFirstPest(IPestRecord** pest) override {
        return inner_->GetFirstPest(pest);
    }
    HRESULT STDMETHODCALLTYPE GetNextPest(IPestRecord** pest) override {
        return inner_->GetNextPest(pest);
    }
    HRESULT STDMETHODCALLTYPE GetFirstCommonLocation(LONG* pest_id, BSTR* location) override {
        return inner_->GetFirstCommonLocation(pest_id, location);
    }
    HRESULT STDMETHODCALLTYPE GetNextCommonLocation(LONG* pest_id, BSTR* location) override {
        return inner_->GetNextCommonLocation(pest_id, location);
    }
    HRESULT STDMETHODCALLTYPE IsInitialized(VARIANT_BOOL* initialized) override {
        return inner_->IsInitialized(initialized);
    }
    HRESULT STDMETHODCALLTYPE Initialize(BSTR folder, VARIANT_BOOL* success) override {
        return inner_->Initialize(folder, success);
    }
    HRESULT STDMETHODCALLTYPE get_bsLastError(BSTR* value) override {
        return inner_->get_bsLastError(value);
    }
    HRESULT STDMETHODCALLTYPE put_bsLastError(BSTR value) override {
        return inner_->put_bsLastError(value);
    }
    HRESULT STDMETHODCALLTYPE GetPestRisk(LONG pest_id, BSTR* risk) override {
        return inner_->GetPestRisk(pest_id, risk);
    }
    HRESULT STDMETHODCALLTYPE GetPestAdvice(LONG pest_id, BSTR* advice) override {
        return inner_->GetPestAdvice(pest_id, advice);
    }
    HRESULT STDMETHODCALLTYPE GetPestThreat(LONG pest_id, BSTR* threat) override {
        return inner_->GetPestThreat(pest_id, threat);
    }
    HRESULT STDMETHODCALLTYPE get_bsLanguage(BSTR* value) override {
        return inner_->get_bsLanguage(value);
    }
    HRESULT STDMETHODCALLTYPE put_bsLanguage(BSTR value) override {
        return inner_->put_bsLanguage(value);
    }
    HRESULT STDMETHODCALLTYPE get_nLastError(LONG* value) override {
        return inner_->get_nLastError(value);
    }
    HRESULT STDMETHODCALLTYPE GetFirstCookieExclusion(LONG* pest_id, BSTR* location) override {
        return inner_->GetFirstCookieExclusion(pest_id, location);
    }
    HRESULT STDMETHODCALLTYPE GetNextCookieExclusion(LONG* pest_id, BSTR* location) override {
        return inner_->GetNextCookieExclusion(pest_id, location);
    }
    HRESULT STDMETHODCALLTYPE GetPVTByLocation(BSTR location, LONG* pvt) override {
        return inner_->GetPVTByLocation(location, pvt);
    }
    HRESULT STDMETHODCALLTYPE
    GetFirstLocationIterator(IPestDatabaseLocationIterator** iterator) override {
        return inner_->GetFirstLocationIterator(iterator);
    }
    HRESULT STDMETHODCALLTYPE
    GetEndLocationIterator(IPestDatabaseLocationIterator** iterator) override {
        return inner_->GetEndLocationIterator(iterator);
    }
    HRESULT STDMETHODCALLTYPE GetFirstPestIterator(IPestDatabasePestIterator** iterator) override {
        return inner_->GetFirstPestIterator(iterator);
    }
    HRESULT STDMETHODCALLTYPE GetEndPestIterator(IPestDatabasePestIterator** iterator) override {
        return inner_->GetEndPestIterator(iterator);
    }
    HRESULT STDMETHODCALLTYPE
    GetFirstCookieExclusionIterator(IPestDatabaseCookieExclusionIterator** iterator) override {
        return inner_->GetFirstCookieExclusionIterator(iterator);
    }
    HRESULT STDMETHODCALLTYPE
    GetEndCookieExclusionIterator(IPestDatabaseCookieExclusionIterator** iterator) override {
        return inner_->GetEndCookieExclusionIterator(iterator);
    }
    HRESULT STDMETHODCALLTYPE GetMD5ByLocation(BSTR location, BSTR* md5) override {
        return inner_->GetMD5ByLocation(location, md5);
    }

  private:
    // Private, so the object can end only through Release.
    ~CountingPestDatabase() = default;

    IPestDatabase* inner_;
    // Starts at 1 for the creator, which Factory::CreateInstance gives back after its
    // QueryInterface.
    std::atomic<ULONG> references_{1};
};

class Factory final : public olvex::StaticClassFactory {
  public:
    // Aggregation is refused because the wrapper never hands calls to an outer object. Trace: the
    // new wrapper has 1 reference, a QueryInterface that answers with the wrapper makes 2, and the
    // Release leaves 1 for the caller; when QueryInterface gives nothing, the Release drops it to
    // 0, which releases the inner database and deletes the wrapper.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        IPestDatabase* inner = nullptr;
        const HRESULT created = CreateEnginePestDatabase(&inner);
        if (FAILED(created))
            return created;
        auto* counting = new CountingPestDatabase(inner);
        const HRESULT result = counting->QueryInterface(iid, object);
        counting->Release();
        return result;
    }
};

// The one factory of the process, handed out by DllGetClassObject.
Factory g_factory;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
    // Only the module handle is recorded; nothing is done at thread or detach notices.
    if (reason == DLL_PROCESS_ATTACH)
        g_module = instance;
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    // The factory is given the one class id it serves, to set against the one asked for.
    return g_factory.GetClassObject(CLSID_PestDatabase, clsid, iid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    // Always S_FALSE, so COM is never told it may unload this DLL while the process runs.
    return S_FALSE;
}
