#pragma once

#include "HostInterfaces.h"

#include <atomic>

namespace Vegas {

// The class factory the host gets from DllGetClassObject; it remembers which class was asked for.
class CClassFactory final : public IClassFactory {
public:
    explicit CClassFactory(REFCLSID classId) : classId(classId) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    std::atomic<LONG> references{1};
    CLSID classId;
};

// Tells the host which plug-in class the server offers.
class PluginInfo final : public ISfUnsharedFIOPluginInfo {
public:
    static constexpr const char16_t* Name = u"Quorvex Pro for VEGAS Pro";

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Initialize() override;
    HRESULT STDMETHODCALLTYPE GetClassCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE GetClassInfo(LONG index, WideChar* name, LONG nameBufferSize, CLSID* classId, LONG* out1,
                                           LONG* out2, LONG* out3, LONG* out4, LONG* out5, LONG* out6,
                                           LONG* out7) override;

private:
    std::atomic<LONG> references{0};
};

// The render file class object; its templates and render session are not part of this server.
class RenderFileClass final : public IRenderFileClass {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    int selectedTemplate() const { return selectedTemplateIndex; }
    const void* templatePointer() const { return currentTemplate; }

private:
    std::atomic<LONG> references{0};
    int selectedTemplateIndex = -1;
    const void* currentTemplate = nullptr;
};

// The server lock count (LockServer); kept, not consulted.
LONG serverLocks();

} // namespace Vegas
