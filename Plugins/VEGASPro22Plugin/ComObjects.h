#pragma once

#include "HostInterfaces.h"
#include "RenderTemplates.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Vegas {

// The class factory the host gets from DllGetClassObject; it remembers which class was asked for.
class CClassFactory final : public IClassFactory {
public:
    explicit CClassFactory(REFCLSID classId)
        : classId(classId) {}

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
    HRESULT STDMETHODCALLTYPE GetClassInfo(LONG index, WideChar* name, LONG nameBufferSize, CLSID* classId,
                                           LONG* out1, LONG* out2, LONG* out3, LONG* out4, LONG* out5,
                                           LONG* out6, LONG* out7) override;

private:
    std::atomic<LONG> references{0};
};

class PropertyPage;

// The render file class object: the file type, one template per scene of the core, the property page and the
// render. The host may call it from more than one thread; its state is under its own lock.
class RenderFileClass final : public IRenderFileClass {
public:
    RenderFileClass();
    ~RenderFileClass();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetFileType(WideChar* name, LONG nameLength, WideChar* extension,
                                          LONG extensionLength) override;
    HRESULT STDMETHODCALLTYPE GetTemplateCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE GetTemplateInfo(LONG index, RenderTemplateInfo* info) override;
    HRESULT STDMETHODCALLTYPE SelectTemplate(LONG index) override;
    HRESULT STDMETHODCALLTYPE GetTemplateData(BYTE* buffer, LONG* size) override;
    HRESULT STDMETHODCALLTYPE SetTemplateData(const BYTE* data, LONG size) override;
    HRESULT STDMETHODCALLTYPE CreatePropertyPage(HWND parent, HWND* page) override;
    HRESULT STDMETHODCALLTYPE ClosePropertyPage(BOOL apply) override;
    HRESULT STDMETHODCALLTYPE Render(const WideChar* path, const RenderVideoFormat* video,
                                     const RenderAudioFormat* audio, IRenderHost* host) override;

    int selectedTemplate() const;

private:
    // Reads the core's scenes without the lock, then replaces the templates under it.
    void refreshTemplates();
    // Under the lock.
    void selectScene(const std::string& name);

    std::atomic<LONG> references{0};
    // Second in the plug-in's lock order (PluginCore.h): held only to read or replace what follows, never
    // across a core call, a host callback or a window's creation or destruction.
    mutable std::mutex mutex;
    std::vector<RenderTemplate> templates;
    int selectedTemplateIndex = -1;
    // The selected template, also when its scene is gone from the core (a template from an old project).
    const RenderTemplate* currentTemplate = nullptr;
    std::optional<std::string> selectedScene;
    std::unique_ptr<PropertyPage> page;
};

} // namespace Vegas
