// The VEGAS plug-in server as the host sees it: loaded, asked for its class objects, queried and released.
#include "HostInterfaces.h"

#include "support/TestCores.h"

#include <boost/dll/shared_library.hpp>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using GetClassObject = HRESULT(REFCLSID, REFIID, void**);
using NoArguments = HRESULT();

// An identifier that matches no interface the tests expect to succeed. It stands in twice, as an
// interface that must be refused and as a class nobody knows; don't confuse it with IID_IUnknown,
// which must be granted.
constexpr IID IID_Unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

// One loaded copy of the server. The objects it hands out run code inside the library, so a test
// has to release them before this member goes and takes the library with it.
struct Plugin {
    explicit Plugin(const std::string& path)
        : library(path) {}
    // The export is looked up by name on each call, and a missing one throws, which fails the
    // test. The lookup can't check the signature, so the alias has to match the real export.
    HRESULT getClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
        return library.get<GetClassObject>("DllGetClassObject")(clsid, riid, ppv);
    }
    // The caller owns the returned reference and must release it. EXPECT is used because an ASSERT
    // can't leave a function that returns a value.
    IClassFactory* factory(REFCLSID clsid) {
        void* object = nullptr;
        EXPECT_EQ(getClassObject(clsid, IID_IClassFactory, &object), S_OK);
        return static_cast<IClassFactory*>(object);
    }
    boost::dll::shared_library library;
};

class VegasPlugin : public testing::TestWithParam<const char*> {
protected:
    Plugin plugin{GetParam()};
};

TEST_P(VegasPlugin, ClassObjectRules) {
    EXPECT_EQ(plugin.getClassObject(Vegas::CLSID_PluginInfo, IID_IClassFactory, nullptr), E_INVALIDARG);
    // A pointer that isn't null beforehand proves that the refusal writes null into it, rather
    // than leaving it as it was.
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(plugin.getClassObject(Vegas::CLSID_PluginInfo, IID_Unknown, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // Any class identifier gets a factory; what it can create is decided later.
    ASSERT_EQ(plugin.getClassObject(IID_Unknown, IID_IUnknown, &object), S_OK);
    auto* unknown = static_cast<IUnknown*>(object);
    void* factory = nullptr;
    EXPECT_EQ(unknown->QueryInterface(IID_IClassFactory, &factory), S_OK);
    // The factory answers for both interfaces with one address, so the second query yields the
    // same pointer and a second reference.
    EXPECT_EQ(factory, object);
    EXPECT_EQ(unknown->QueryInterface(IID_Unknown, &factory), E_NOINTERFACE);
    EXPECT_EQ(factory, nullptr);
    EXPECT_EQ(unknown->QueryInterface(IID_IUnknown, nullptr), E_INVALIDARG);
    // Two references are out, one from DllGetClassObject and one from the query for IClassFactory.
    // The refused queries added none, so the counts go 1, then 0.
    EXPECT_EQ(unknown->Release(), 1u);
    EXPECT_EQ(unknown->Release(), 0u);
}

TEST_P(VegasPlugin, ServerExports) {
    // This test holds no object yet, and still the server must ask to stay loaded.
    EXPECT_EQ(plugin.library.get<NoArguments>("DllCanUnloadNow")(), S_FALSE);
    EXPECT_EQ(plugin.library.get<NoArguments>("DllRegisterServer")(), E_NOTIMPL);
    EXPECT_EQ(plugin.library.get<NoArguments>("DllUnregisterServer")(), E_NOTIMPL);
    plugin.library.get<void()>("DllInitClasses")();
    IClassFactory* factory = plugin.factory(Vegas::CLSID_PluginInfo);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory->Release();
}

TEST_P(VegasPlugin, PluginInfoDescribesTheRenderClass) {
    IClassFactory* factory = plugin.factory(Vegas::CLSID_PluginInfo);
    void* object = reinterpret_cast<void*>(0x1);
    // The class is known but doesn't offer this interface, so the refusal comes from creation, and
    // again the stale pointer must be replaced by null.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // A null result pointer is E_POINTER here, unlike DllGetClassObject and QueryInterface, which
    // answer E_INVALIDARG.
    EXPECT_EQ(factory->CreateInstance(nullptr, Vegas::IID_ISfUnsharedFIOPluginInfo, nullptr), E_POINTER);
    ASSERT_EQ(factory->CreateInstance(nullptr, Vegas::IID_ISfUnsharedFIOPluginInfo, &object), S_OK);
    // Released before the object is used: what a factory created must live on without it.
    factory->Release();
    auto* info = static_cast<Vegas::ISfUnsharedFIOPluginInfo*>(object);
    EXPECT_EQ(info->Initialize(), S_OK);
    LONG count = 0;
    EXPECT_EQ(info->GetClassCount(nullptr), E_INVALIDARG);
    EXPECT_EQ(info->GetClassCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    char16_t name[64] = {};
    CLSID clsid{};
    LONG out[7] = {};
    // With one class the valid index is 0, so 1 is the first index past the end.
    EXPECT_EQ(info->GetClassInfo(1, name, 64, &clsid, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5],
                                 &out[6]),
              E_INVALIDARG);
    EXPECT_EQ(info->GetClassInfo(0, name, 64, &clsid, &out[0], &out[1], &out[2], &out[3], &out[4], &out[5],
                                 &out[6]),
              S_OK);
    EXPECT_EQ(std::u16string(name), u"Quorvex Pro for VEGAS Pro");
    EXPECT_TRUE(clsid == Vegas::CLSID_RenderFileClass);
    EXPECT_EQ(std::vector<LONG>(out, out + 7), (std::vector<LONG>{32, 3, -1, -1, -1, -1, 1}));
    // Room for seven characters and the terminating null. The longer name must be cut to
    // "Quorvex", still terminated, and the call succeeds with the other results passed as null.
    char16_t small[8];
    EXPECT_EQ(info->GetClassInfo(0, small, 8, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr),
              S_OK);
    EXPECT_EQ(std::u16string(small), u"Quorvex");
    void* again = nullptr;
    EXPECT_EQ(info->QueryInterface(IID_IUnknown, &again), S_OK);
    EXPECT_EQ(info->QueryInterface(IID_IClassFactory, &again), E_NOINTERFACE);
    // One reference came from CreateInstance and one from the query for IUnknown, whose pointer is
    // not released separately; both are given back through info.
    EXPECT_EQ(info->Release(), 1u);
    EXPECT_EQ(info->Release(), 0u);
}

TEST_P(VegasPlugin, RenderClassNeedsAStartedCore) {
    ScopedCoreHome home(testCoreHome("good"));
    IClassFactory* factory = plugin.factory(Vegas::CLSID_RenderFileClass);
    void* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, Vegas::IID_ISfUnsharedFIOPluginInfo, &object), E_NOINTERFACE);
    ASSERT_EQ(factory->CreateInstance(nullptr, Vegas::IID_RenderFileClass, &object), S_OK);
    auto* renderClass = static_cast<IUnknown*>(object);
    EXPECT_EQ(renderClass->Release(), 0u);
    // A working core changes nothing for an unknown class: its factory is handed out, but creation
    // is refused.
    IClassFactory* unknownClass = plugin.factory(IID_Unknown);
    EXPECT_EQ(unknownClass->CreateInstance(nullptr, Vegas::IID_RenderFileClass, &object), E_NOINTERFACE);
    unknownClass->Release();
    factory->Release();
}

TEST_P(VegasPlugin, AFailedCoreStartHidesTheRenderClassForGood) {
    ScopedCoreHome home(testCoreHome("initfails"));
    IClassFactory* factory = plugin.factory(Vegas::CLSID_RenderFileClass);
    void* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, Vegas::IID_RenderFileClass, &object), E_NOINTERFACE);
    // With a good core now in place the same factory must still refuse, which shows that the first
    // failure is remembered and the start isn't tried again.
    ScopedCoreHome fixed(testCoreHome("good"));
    EXPECT_EQ(factory->CreateInstance(nullptr, Vegas::IID_RenderFileClass, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    factory->Release();
}

INSTANTIATE_TEST_SUITE_P(Builds, VegasPlugin, testing::Values(VEGAS22_PLUGIN, VEGAS18_PLUGIN),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // The name comes from the position in Values, so the order of the two
                             // paths and this test must change together. The path itself can't
                             // serve, as test names allow no slashes or dots.
                             return std::string(info.index == 0 ? "vegas22" : "vegas18");
                         });

} // namespace
