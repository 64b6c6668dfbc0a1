#include "ComObjects.h"

#include "PluginCore.h"

#include <algorithm>
#include <new>

namespace Vegas {
namespace {

std::atomic<LONG> lockCount{0};

template <typename Object> ULONG release(Object* object, std::atomic<LONG>& references) {
    const LONG left = --references;
    if (left == 0) {
        delete object;
    }
    return ULONG(left);
}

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

LONG serverLocks() { return lockCount.load(); }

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

ULONG CClassFactory::AddRef() { return ULONG(++references); }

ULONG CClassFactory::Release() { return release(this, references); }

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

HRESULT CClassFactory::LockServer(BOOL lock) {
    if (lock) {
        ++lockCount;
    } else {
        --lockCount;
    }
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

ULONG PluginInfo::AddRef() { return ULONG(++references); }

ULONG PluginInfo::Release() { return release(this, references); }

HRESULT PluginInfo::Initialize() { return S_OK; }

HRESULT PluginInfo::GetClassCount(LONG* count) {
    if (!count) {
        return E_INVALIDARG;
    }
    *count = 1;
    return S_OK;
}

HRESULT PluginInfo::GetClassInfo(LONG index, WideChar* name, LONG nameBufferSize, CLSID* classId, LONG* out1,
                                 LONG* out2, LONG* out3, LONG* out4, LONG* out5, LONG* out6, LONG* out7) {
    if (index != 0) {
        return E_INVALIDARG;
    }
    if (name && nameBufferSize > 0) {
        // Copied with the caller's limit, always terminated.
        LONG i = 0;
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
        if (outputs[i]) {
            *outputs[i] = values[i];
        }
    }
    return S_OK;
}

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

ULONG RenderFileClass::AddRef() { return ULONG(++references); }

ULONG RenderFileClass::Release() { return release(this, references); }

} // namespace Vegas
