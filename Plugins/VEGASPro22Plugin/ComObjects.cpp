/*
 * Implements the COM objects through which the host finds the plug-in, lists the core's scenes as
 * templates, edits the choice on a property page and renders. CClassFactory creates a PluginInfo
 * or a RenderFileClass according to its class id. RenderFileClass reloads its templates through
 * refreshTemplates and keeps the choice as a scene name, from which index and pointer are worked
 * out again after each reload. Render takes a copy of the chosen template and passes it to a
 * RenderSession.
 */
#include "ComObjects.h"

#include "HostText.h"
#include "PluginCore.h"
#include "PropertyPage.h"
#include "RenderMessages.h"
#include "RenderSession.h"
#include "RenderTurn.h"

#include <algorithm>
#include <new>
#include <utility>

namespace Vegas {
namespace {

// Decides by the value the decrement returned, not by a second read, so only the thread that drops
// the last reference deletes. It takes the concrete type because the interfaces' destructors are
// protected.
template <typename Object> ULONG release(Object* object, std::atomic<LONG>& references) {
    const LONG left = --references;
    if (left == 0) {
        delete object;
    }
    return ULONG(left);
}

// Boxes are shown without the object's lock: the host's box runs a message loop that may call back.
HRESULT refuse(IRenderHost& host, const std::string& text) {
    host.ShowMessage(toWide(RenderMessages::Title).c_str(), toWide(text).c_str(), MessageError);
    return E_FAIL;
}

// Objects made here start with no references: a successful QueryInterface raises the count to 1,
// which belongs to the caller. After a failed one the count is still 0 and Release would never
// run, so the object is deleted directly.
template <typename Object> HRESULT createAndQuery(REFIID riid, void** ppv) {
    Object* object = new (std::nothrow) Object();
    if (!object) {
        return E_OUTOFMEMORY;
    }
    const HRESULT result = object->QueryInterface(riid, ppv);
    if (result != S_OK) {
        delete object;
    }
    return result;
}

} // namespace

HRESULT CClassFactory::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_INVALIDARG;
    }
    *ppv = nullptr;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG CClassFactory::AddRef() {
    return ULONG(++references);
}

ULONG CClassFactory::Release() {
    return release(this, references);
}

HRESULT CClassFactory::CreateInstance(IUnknown*, REFIID riid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (IsEqualGUID(classId, CLSID_RenderFileClass)) {
        // A core that cannot start means the host sees no render file class.
        if (IsEqualGUID(riid, IID_RenderFileClass) && ensureCoreStarted()) {
            return createAndQuery<RenderFileClass>(riid, ppv);
        }
        return E_NOINTERFACE;
    }
    if (IsEqualGUID(classId, CLSID_PluginInfo) &&
        (IsEqualGUID(riid, IID_ISfUnsharedFIOPluginInfo) || IsEqualGUID(riid, IID_IUnknown))) {
        return createAndQuery<PluginInfo>(riid, ppv);
    }
    return E_NOINTERFACE;
}

// The server never unloads (DllCanUnloadNow), so locks need no count.
HRESULT CClassFactory::LockServer(BOOL) {
    return S_OK;
}

HRESULT PluginInfo::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_INVALIDARG;
    }
    *ppv = nullptr;
    if (IsEqualGUID(riid, IID_ISfUnsharedFIOPluginInfo) || IsEqualGUID(riid, IID_IUnknown)) {
        *ppv = static_cast<ISfUnsharedFIOPluginInfo*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG PluginInfo::AddRef() {
    return ULONG(++references);
}

ULONG PluginInfo::Release() {
    return release(this, references);
}

HRESULT PluginInfo::Initialize() {
    return S_OK;
}

HRESULT PluginInfo::GetClassCount(LONG* count) {
    if (!count) {
        return E_INVALIDARG;
    }
    *count = 1;
    return S_OK;
}

HRESULT PluginInfo::GetClassInfo(LONG index, WideChar* name, LONG nameBufferSize, CLSID* classId, LONG* out1,
                                 LONG* out2, LONG* out3, LONG* out4, LONG* out5, LONG* out6, LONG* out7) {
    // Index 0 is the only valid one, matching the count of 1 from GetClassCount.
    if (index != 0) {
        return E_INVALIDARG;
    }
    if (name && nameBufferSize > 0) {
        // Copied with the caller's limit, always terminated.
        LONG i = 0;
        // With a buffer of 8 the loop copies at most 7 characters, "Quorvex", and leaves i at 7
        // for the terminator.
        for (; i < nameBufferSize - 1 && Name[i]; ++i) {
            name[i] = WideChar(Name[i]);
        }
        name[i] = 0;
    }
    if (classId) {
        *classId = CLSID_RenderFileClass;
    }
    const LONG values[] = {32, 3, -1, -1, -1, -1, 1};
    LONG* outputs[] = {out1, out2, out3, out4, out5, out6, out7};
    for (std::size_t i = 0; i < 7; ++i) {
        // The caller may pass null for values it does not want.
        if (outputs[i]) {
            *outputs[i] = values[i];
        }
    }
    return S_OK;
}

RenderFileClass::RenderFileClass() = default;

// Defined here, where PropertyPage is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete the page.
RenderFileClass::~RenderFileClass() = default;

HRESULT RenderFileClass::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_INVALIDARG;
    }
    *ppv = nullptr;
    if (IsEqualGUID(riid, IID_RenderFileClass) || IsEqualGUID(riid, IID_IUnknown)) {
        *ppv = static_cast<IRenderFileClass*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG RenderFileClass::AddRef() {
    return ULONG(++references);
}

ULONG RenderFileClass::Release() {
    return release(this, references);
}

int RenderFileClass::selectedTemplate() const {
    const std::lock_guard lock(mutex);
    return selectedTemplateIndex;
}

void RenderFileClass::refreshTemplates() {
    // Read without the object's lock: a host thread that asks for the file type never waits for the core.
    auto scenes = loadCoreScenes();
    // When the scenes cannot be read, the previous templates and the selection stay as they are.
    if (!scenes) {
        return;
    }
    auto fresh = makeTemplates(*scenes);
    const std::lock_guard lock(mutex);
    templates = std::move(fresh);
    // currentTemplate points into the vector just replaced, so index and pointer must be renewed
    // under the same lock. If a new scene moves the selected one from position 2 to 3, the
    // selection follows its name to 3.
    selectedTemplateIndex = selectedScene ? findTemplate(templates, *selectedScene) : -1;
    currentTemplate = selectedTemplateIndex < 0 ? nullptr : &templates[std::size_t(selectedTemplateIndex)];
}

// The name is kept even when no template matches; the index is then -1 and the pointer null. A
// later refresh can find the scene, and until then Render can name what is missing.
void RenderFileClass::selectScene(const std::string& name) {
    selectedScene = name;
    selectedTemplateIndex = findTemplate(templates, name);
    currentTemplate = selectedTemplateIndex < 0 ? nullptr : &templates[std::size_t(selectedTemplateIndex)];
}

HRESULT RenderFileClass::GetFileType(WideChar* name, LONG nameLength, WideChar* extension,
                                     LONG extensionLength) {
    const std::lock_guard lock(mutex);
    copyToBuffer(
        WideString(PluginInfo::Name, PluginInfo::Name + std::char_traits<char16_t>::length(PluginInfo::Name)),
        name, nameLength);
    // Without a current template the extension is written as empty text.
    copyToBuffer(toWide(currentTemplate ? currentTemplate->extension : std::string()), extension,
                 extensionLength);
    return S_OK;
}

HRESULT RenderFileClass::GetTemplateCount(LONG* count) {
    if (!count) {
        return E_INVALIDARG;
    }
    // Must come before the lock, since refreshTemplates takes the same non-recursive mutex. The
    // indexes given to GetTemplateInfo and SelectTemplate refer to the list of the latest refresh.
    refreshTemplates();
    const std::lock_guard lock(mutex);
    *count = LONG(templates.size());
    return S_OK;
}

HRESULT RenderFileClass::GetTemplateInfo(LONG index, RenderTemplateInfo* info) {
    const std::lock_guard lock(mutex);
    if (!info || index < 0 || index >= LONG(templates.size())) {
        return E_INVALIDARG;
    }
    const RenderTemplate& chosen = templates[std::size_t(index)];
    info->id = chosen.id;
    copyToBuffer(toWide(chosen.scene->name), info->name, TemplateNameLength);
    info->carries = (chosen.video ? CarriesVideo : 0) | (chosen.audio ? CarriesAudio : 0);
    return S_OK;
}

HRESULT RenderFileClass::SelectTemplate(LONG index) {
    const std::lock_guard lock(mutex);
    if (index < 0 || index >= LONG(templates.size())) {
        return E_INVALIDARG;
    }
    selectScene(templates[std::size_t(index)].scene->name);
    return S_OK;
}

// Can be called twice: with a null buffer it only reports the size, with a buffer it copies the
// data for the selected scene. The data has no terminator, so the caller must go by the size.
HRESULT RenderFileClass::GetTemplateData(BYTE* buffer, LONG* size) {
    if (!size) {
        return E_INVALIDARG;
    }
    const std::lock_guard lock(mutex);
    if (!selectedScene) {
        *size = 0;
        return E_UNEXPECTED;
    }
    const std::string data = templateData(*selectedScene);
    // The capacity is saved before size is overwritten with the needed length. For 10 bytes of
    // data and a capacity of 4, the call fails but leaves 10 in size.
    const LONG available = *size;
    *size = LONG(data.size());
    if (!buffer) {
        return S_OK;
    }
    if (available < LONG(data.size())) {
        return E_INVALIDARG;
    }
    std::copy(data.begin(), data.end(), buffer);
    return S_OK;
}

// Selects the scene named in stored template data. A scene that is not in the list is still
// remembered and the call succeeds; Render reports it later if it is still missing.
HRESULT RenderFileClass::SetTemplateData(const BYTE* data, LONG size) {
    if (!data || size < 0) {
        return E_INVALIDARG;
    }
    const auto scene =
        sceneNameOfTemplateData(std::string_view(reinterpret_cast<const char*>(data), std::size_t(size)));
    if (!scene) {
        return E_INVALIDARG;
    }
    // The list is loaded only when it is empty. The flag carries the answer out of the locked
    // block, because refreshTemplates locks the mutex itself.
    bool listed = false;
    {
        const std::lock_guard lock(mutex);
        listed = !templates.empty();
    }
    if (!listed) {
        refreshTemplates();
    }
    const std::lock_guard lock(mutex);
    selectScene(*scene);
    return S_OK;
}

HRESULT RenderFileClass::CreatePropertyPage(HWND parent, HWND* window) {
    if (!window) {
        return E_POINTER;
    }
    *window = nullptr;
    if (!ensureCoreStarted()) {
        return E_FAIL;
    }
    std::unique_ptr<PropertyPage> previous;
    std::string scene;
    {
        const std::lock_guard lock(mutex);
        // Taking the old page out of the member under the lock leaves this call as its only owner,
        // so it can be destroyed after the lock is released.
        previous = std::move(page);
        scene = selectedScene.value_or(std::string());
    }
    // Windows are made and destroyed without the lock: the host's parent window is told of them and may call
    // back into this object.
    previous.reset();
    auto created = PropertyPage::create(parent, scene);
    if (!created) {
        return E_NOTIMPL;
    }
    *window = created->window();
    const std::lock_guard lock(mutex);
    // Another call may have stored a page in the meantime; the exchange moves it to previous
    // instead of destroying it here. The lock is declared after previous and so is released first,
    // which lets that page's window go without the lock.
    previous = std::exchange(page, std::move(created));
    return S_OK;
}

HRESULT RenderFileClass::ClosePropertyPage(BOOL apply) {
    std::unique_ptr<PropertyPage> closing;
    {
        const std::lock_guard lock(mutex);
        closing = std::move(page);
    }
    if (!closing) {
        return E_UNEXPECTED;
    }
    // The choice must be read before the page is destroyed on the next line.
    const std::string chosen = closing->chosenScene();
    closing.reset();
    // Without apply, or with no scene chosen, the earlier selection stays.
    if (apply && !chosen.empty()) {
        // The Designer may have added the scene while the page was open.
        refreshTemplates();
        const std::lock_guard lock(mutex);
        selectScene(chosen);
    }
    return S_OK;
}

HRESULT RenderFileClass::Render(const WideChar* path, const RenderVideoFormat* video,
                                const RenderAudioFormat* audio, IRenderHost* host) {
    if (!host) {
        return E_POINTER;
    }
    if (!ensureCoreStarted()) {
        return E_FAIL;
    }
    // A local of the whole method, so it lives until the render below has returned.
    const RenderTurn turn;
    if (!turn.granted()) {
        return refuse(*host, RenderMessages::Busy);
    }
    refreshTemplates();
    std::optional<RenderTemplate> chosen;
    std::string missing;
    {
        const std::lock_guard lock(mutex);
        if (currentTemplate) {
            // Copied because currentTemplate points into the vector, which a refresh from another
            // thread may replace as soon as the lock is released.
            chosen = *currentTemplate;
        } else {
            // Tells a selected scene that the list no longer holds from no selection at all.
            missing = selectedScene ? RenderMessages::missingScene(*selectedScene)
                                    : std::string(RenderMessages::NoTemplate);
        }
    }
    if (!chosen) {
        return refuse(*host, missing);
    }
    return RenderSession(*sharedClient(), *chosen, *host).run(fromWide(path), video, audio);
}

} // namespace Vegas
