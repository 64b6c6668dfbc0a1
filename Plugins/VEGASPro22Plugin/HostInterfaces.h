#pragma once

#include "ComLayer.h"

// The least of the host's file-I/O plug-in interfaces, declared from what the plug-in must answer. The
// meaning of the numbers in the class description belongs to the host SDK; they are placed in its output
// order.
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
    virtual HRESULT STDMETHODCALLTYPE GetClassInfo(LONG index, WideChar* name, LONG nameBufferSize,
                                                   CLSID* classId, LONG* out1, LONG* out2, LONG* out3,
                                                   LONG* out4, LONG* out5, LONG* out6, LONG* out7) = 0;

protected:
    ~ISfUnsharedFIOPluginInfo() = default;
};

// Formats the host renders in (docs/vegas-plugin.md). The numbers are part of the interface.
enum class PixelLayout : LONG {
    Bgra8BottomUp = 0, // 32-bit BGRA, the last row first (a Windows DIB)
    Bgra8TopDown = 1,
    Bgr8BottomUp = 2,  // 24-bit BGR, the last row first
    Bgra16TopDown = 3, // 16 bits per component, little-endian
};
enum class SampleLayout : LONG {
    Float32Interleaved = 0,
    Int16Interleaved = 1,
    Int32Interleaved = 2,
    Float32Planar = 3, // one channel after the other
};
enum class FieldOrder : LONG { Progressive = 0, UpperFirst = 1, LowerFirst = 2 };

// What a template carries (RenderTemplateInfo::carries).
inline constexpr LONG CarriesVideo = 1;
inline constexpr LONG CarriesAudio = 2;

// Icons of IRenderHost::ShowMessage.
inline constexpr LONG MessageError = 1;
inline constexpr LONG MessageWarning = 2;

inline constexpr LONG TemplateNameLength = 256;

struct RenderTemplateInfo {
    GUID id;
    WideChar name[TemplateNameLength]; // always terminated; longer names are cut
    LONG carries;
};

struct RenderVideoFormat {
    LONG width;
    LONG height;
    LONG rateNumerator; // frames per second as a fraction
    LONG rateDenominator;
    LONG aspectNumerator; // pixel aspect
    LONG aspectDenominator;
    LONG fieldOrder;  // FieldOrder
    LONG pixelLayout; // PixelLayout
    LONGLONG frameCount;
};

struct RenderAudioFormat {
    LONG sampleRate;
    LONG channels;
    LONG sampleLayout; // SampleLayout
    LONGLONG sampleCount;
};

// The host's side of a render. Every call comes from the thread that called IRenderFileClass::Render, and
// only during that call.
struct IRenderHost : IUnknown {
    // The picture of frame index, owned by the host and valid until the next GetVideoFrame or the end of the
    // render; stride is the distance in bytes from one stored row to the next.
    virtual HRESULT STDMETHODCALLTYPE GetVideoFrame(LONGLONG index, const BYTE** pixels, LONG* stride) = 0;
    // Fills the plug-in's buffer of bufferBytes bytes with count samples from sample first.
    virtual HRESULT STDMETHODCALLTYPE GetAudio(LONGLONG first, LONG count, BYTE* buffer,
                                               LONG bufferBytes) = 0;
    // done of total microseconds are written; S_FALSE means the user cancelled.
    virtual HRESULT STDMETHODCALLTYPE Progress(LONGLONG done, LONGLONG total) = 0;
    // The host's message box, owned by its main window.
    virtual HRESULT STDMETHODCALLTYPE ShowMessage(const WideChar* title, const WideChar* text, LONG icon) = 0;

protected:
    ~IRenderHost() = default;
};

// The render file class: the file type, its templates (one per scene of the core), the property page and the
// render. Buffers are always the caller's.
struct IRenderFileClass : IUnknown {
    // The file type's name and the extension (without the dot) of the selected template's first output.
    virtual HRESULT STDMETHODCALLTYPE GetFileType(WideChar* name, LONG nameLength, WideChar* extension,
                                                  LONG extensionLength) = 0;
    // Reads the scenes again; the indices of GetTemplateInfo and SelectTemplate refer to this list.
    virtual HRESULT STDMETHODCALLTYPE GetTemplateCount(LONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTemplateInfo(LONG index, RenderTemplateInfo* info) = 0;
    virtual HRESULT STDMETHODCALLTYPE SelectTemplate(LONG index) = 0;
    // The bytes that the host keeps in a project for the selected template. size holds the buffer's size on
    // entry and the bytes needed on return; a null buffer asks for the size only.
    virtual HRESULT STDMETHODCALLTYPE GetTemplateData(BYTE* buffer, LONG* size) = 0;
    // Template bytes from a project; the scene they name need not exist any more.
    virtual HRESULT STDMETHODCALLTYPE SetTemplateData(const BYTE* data, LONG size) = 0;
    // A child window of parent that lets the user change the selected template's scene; it lives until
    // ClosePropertyPage, whose apply flag keeps or drops the choice. Windows only.
    virtual HRESULT STDMETHODCALLTYPE CreatePropertyPage(HWND parent, HWND* page) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClosePropertyPage(BOOL apply) = 0;
    // Renders the timeline to path (UTF-16) with the selected template. video or audio may be null. S_OK: the
    // file is complete; E_ABORT: cancelled, nothing left behind; other failures were shown to the user.
    virtual HRESULT STDMETHODCALLTYPE Render(const WideChar* path, const RenderVideoFormat* video,
                                             const RenderAudioFormat* audio, IRenderHost* host) = 0;

protected:
    ~IRenderFileClass() = default;
};

} // namespace Vegas
