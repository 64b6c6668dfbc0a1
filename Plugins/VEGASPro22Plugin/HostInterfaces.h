#pragma once

#include "ComLayer.h"

// The least of the host's file-I/O plug-in interfaces, declared from what the plug-in must answer. The meaning
// of the numbers in the class description belongs to the host SDK; they are placed in its output order.
namespace Vegas {

// {404e18a7-c288-4499-8e42-33fecfa1642c}
inline constexpr IID IID_ISfUnsharedFIOPluginInfo = {
    0x404e18a7, 0xc288, 0x4499, {0x8e, 0x42, 0x33, 0xfe, 0xcf, 0xa1, 0x64, 0x2c}};
// {5f351064-46ad-47ee-8999-548769e73639}
inline constexpr IID IID_RenderFileClass = {
    0x5f351064, 0x46ad, 0x47ee, {0x89, 0x99, 0x54, 0x87, 0x69, 0xe7, 0x36, 0x39}};
// {9fbb2b66-d866-4fd1-bf6e-caae60f1b0da}
inline constexpr CLSID CLSID_RenderFileClass = {
    0x9fbb2b66, 0xd866, 0x4fd1, {0xbf, 0x6e, 0xca, 0xae, 0x60, 0xf1, 0xb0, 0xda}};
// {f6e48972-515b-4a5e-b316-a46a03c9c3c0}
inline constexpr CLSID CLSID_PluginInfo = {
    0xf6e48972, 0x515b, 0x4a5e, {0xb3, 0x16, 0xa4, 0x6a, 0x03, 0xc9, 0xc3, 0xc0}};

#ifdef _WIN32
using WideChar = wchar_t;
#else
using WideChar = char16_t;
#endif

struct ISfUnsharedFIOPluginInfo : IUnknown {
    // Slot 1: the host calls it first; nothing to do.
    virtual HRESULT STDMETHODCALLTYPE Initialize() = 0;
    // Slot 2: how many plug-in classes the server offers.
    virtual HRESULT STDMETHODCALLTYPE GetClassCount(LONG* count) = 0;
    // Slot 3: the description of class number index; every output may be null.
    virtual HRESULT STDMETHODCALLTYPE GetClassInfo(LONG index, WideChar* name, LONG nameBufferSize, CLSID* classId,
                                                   LONG* out1, LONG* out2, LONG* out3, LONG* out4, LONG* out5,
                                                   LONG* out6, LONG* out7) = 0;

protected:
    ~ISfUnsharedFIOPluginInfo() = default;
};

// The render file class as far as the server creates it.
struct IRenderFileClass : IUnknown {
protected:
    ~IRenderFileClass() = default;
};

} // namespace Vegas
