// The COM server's entry points.
#include "ComObjects.h"
#include "PluginCore.h"

#include <new>

#ifdef _WIN32
#define PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#ifdef _WIN32
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        Vegas::resetCoreState();
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
#else
// Linux has no DllMain: the same attach work runs when the library is loaded.
__attribute__((constructor)) static void onLibraryLoad() {
    Vegas::resetCoreState();
}
#endif

PLUGIN_EXPORT HRESULT STDMETHODCALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (!ppv) {
        return E_INVALIDARG;
    }
    *ppv = nullptr;
    if (!IsEqualGUID(riid, IID_IClassFactory) && !IsEqualGUID(riid, IID_IUnknown)) {
        return E_NOINTERFACE;
    }
    auto* factory = new (std::nothrow) Vegas::CClassFactory(rclsid);
    if (!factory) {
        return E_OUTOFMEMORY;
    }
    const HRESULT result = factory->QueryInterface(riid, ppv);
    factory->Release();
    return result;
}

// The server stays loaded: the core library it loaded goes with it.
PLUGIN_EXPORT HRESULT STDMETHODCALLTYPE DllCanUnloadNow() {
    return S_FALSE;
}

PLUGIN_EXPORT void STDMETHODCALLTYPE DllInitClasses() {}

PLUGIN_EXPORT HRESULT STDMETHODCALLTYPE DllRegisterServer() {
    return E_NOTIMPL;
}

PLUGIN_EXPORT HRESULT STDMETHODCALLTYPE DllUnregisterServer() {
    return E_NOTIMPL;
}
