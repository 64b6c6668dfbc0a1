// Loads a VEGAS plug-in DLL the way the host does and checks every answer of its COM server.
// Usage: vegas_test_host PLUGIN.dll CORE_HOME EXPECT(started|refused)
#include "Check.h"
#include "HostInterfaces.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

using GetClassObject = HRESULT(STDMETHODCALLTYPE*)(REFCLSID, REFIID, void**);
using NoArguments = HRESULT(STDMETHODCALLTYPE*)();
constexpr IID IID_Unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

template <typename Function> Function entry(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

void pluginInfo(GetClassObject getClassObject) {
    void* object = nullptr;
    CHECK_EQ(getClassObject(Vegas::CLSID_PluginInfo, IID_IClassFactory, &object), S_OK);
    auto* factory = static_cast<IClassFactory*>(object);
    CHECK_EQ(factory->CreateInstance(nullptr, Vegas::IID_ISfUnsharedFIOPluginInfo, nullptr), E_POINTER);
    CHECK_EQ(factory->CreateInstance(nullptr, IID_Unknown, &object), E_NOINTERFACE);
    CHECK(object == nullptr);
    CHECK_EQ(factory->CreateInstance(nullptr, Vegas::IID_ISfUnsharedFIOPluginInfo, &object), S_OK);
    CHECK_EQ(factory->LockServer(TRUE), S_OK);
    CHECK_EQ(factory->LockServer(FALSE), S_OK);
    CHECK_EQ(factory->Release(), 0u);
    auto* info = static_cast<Vegas::ISfUnsharedFIOPluginInfo*>(object);
    LONG count = 0;
    CHECK_EQ(info->Initialize(), S_OK);
    CHECK_EQ(info->GetClassCount(nullptr), E_INVALIDARG);
    CHECK_EQ(info->GetClassCount(&count), S_OK);
    CHECK_EQ(count, 1);
    wchar_t name[64] = {};
    CLSID clsid{};
    LONG out[7] = {};
    CHECK_EQ(info->GetClassInfo(2, name, 64, &clsid, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5],
                                &out[6]),
             E_INVALIDARG);
    CHECK_EQ(info->GetClassInfo(0, name, 64, &clsid, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5],
                                &out[6]),
             S_OK);
    CHECK(std::wstring(name) == L"Quorvex Pro for VEGAS Pro");
    CHECK(IsEqualGUID(clsid, Vegas::CLSID_RenderFileClass));
    CHECK((std::vector<LONG>(out, out + 7) == std::vector<LONG>{32, 3, -1, -1, -1, -1, 1}));
    CHECK_EQ(info->Release(), 0u);
}

void classObjects(GetClassObject getClassObject) {
    void* object = reinterpret_cast<void*>(1);
    CHECK_EQ(getClassObject(Vegas::CLSID_PluginInfo, IID_IClassFactory, nullptr), E_INVALIDARG);
    CHECK_EQ(getClassObject(Vegas::CLSID_PluginInfo, IID_Unknown, &object), E_NOINTERFACE);
    CHECK(object == nullptr);
    CHECK_EQ(getClassObject(IID_Unknown, IID_IUnknown, &object), S_OK);
    auto* unknown = static_cast<IUnknown*>(object);
    void* again = nullptr;
    CHECK_EQ(unknown->QueryInterface(IID_IClassFactory, &again), S_OK);
    CHECK(again == object);
    CHECK_EQ(unknown->QueryInterface(IID_IUnknown, nullptr), E_INVALIDARG);
    CHECK_EQ(unknown->Release(), 1u);
    CHECK_EQ(unknown->Release(), 0u);
}

void renderClass(GetClassObject getClassObject, bool expectStarted) {
    void* object = nullptr;
    CHECK_EQ(getClassObject(Vegas::CLSID_RenderFileClass, IID_IClassFactory, &object), S_OK);
    auto* factory = static_cast<IClassFactory*>(object);
    for (int attempt = 0; attempt < 2; ++attempt) {
        object = nullptr;
        const HRESULT result = factory->CreateInstance(nullptr, Vegas::IID_RenderFileClass, &object);
        CHECK_EQ(result, expectStarted ? S_OK : E_NOINTERFACE);
        if (object) {
            CHECK_EQ(static_cast<IUnknown*>(object)->Release(), 0u);
        }
    }
    CHECK_EQ(factory->CreateInstance(nullptr, Vegas::IID_ISfUnsharedFIOPluginInfo, &object), E_NOINTERFACE);
    factory->Release();
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::printf("usage: vegas_test_host PLUGIN.dll CORE_HOME started|refused\n");
        return 2;
    }
    SetEnvironmentVariableW(L"QUORVEXPRO_HOME", argv[2]);
    HMODULE plugin = LoadLibraryW(argv[1]);
    CHECK(plugin != nullptr);
    if (!plugin) {
        return Check::finish();
    }
    const auto getClassObject = entry<GetClassObject>(plugin, "DllGetClassObject");
    CHECK(getClassObject != nullptr);
    CHECK_EQ(entry<NoArguments>(plugin, "DllCanUnloadNow")(), S_FALSE);
    CHECK_EQ(entry<NoArguments>(plugin, "DllRegisterServer")(), E_NOTIMPL);
    CHECK_EQ(entry<NoArguments>(plugin, "DllUnregisterServer")(), E_NOTIMPL);
    CHECK(GetProcAddress(plugin, "DllInitClasses") != nullptr);
    classObjects(getClassObject);
    pluginInfo(getClassObject);
    renderClass(getClassObject, std::wstring(argv[3]) == L"started");
    return Check::finish();
}
