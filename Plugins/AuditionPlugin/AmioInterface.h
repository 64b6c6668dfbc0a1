#pragma once

// The host side of the media I/O plug-in interface as this plug-in declares it: one exported entry point
// taking a selector and a parameter block. docs/audition-plugin.md describes every call, who owns which
// buffer and what the host may rely on. Text crossing the interface is UTF-8; the host owns every block and
// buffer.
#include <cstdint>

#if defined(_WIN32)
#define AMIO_EXPORT extern "C" __declspec(dllexport)
#define AMIO_CALL __cdecl
#else
#define AMIO_EXPORT extern "C" __attribute__((visibility("default")))
#define AMIO_CALL
#endif

namespace Amio {

inline constexpr std::uint32_t InterfaceVersion = 1;
inline constexpr std::uint32_t ErrorTextCapacity = 2048;
inline constexpr std::uint32_t FormatNameCapacity = 64;
inline constexpr std::uint32_t ExtensionCapacity = 32;
// A settings buffer of this size holds every settings text the plug-in writes.
inline constexpr std::uint32_t SettingsTextCapacity = 8256;

enum Selector : std::int32_t {
    SelectorStartup = 1,
    SelectorFormatInfo = 2,
    SelectorSettingsDialog = 3,
    SelectorExportBegin = 4,
    SelectorExportWrite = 5,
    SelectorExportEnd = 6,
    SelectorExportAbort = 7,
    SelectorShutdown = 8,
};

enum Result : std::int32_t {
    ResultOk = 0,
    ResultCancelled = 1, // the settings dialog was closed without a choice
    ResultFailed = -1,   // errorText says why
    ResultBadParameter = -2,
    ResultUnknownSelector = -3,
    ResultUnsupported = -4,
};

// What the host hands over in ExportWriteBlock::buffers.
enum SampleFormat : std::int32_t {
    SampleFloat32 = 1,       // 32-bit float, interleaved, in buffers[0]
    SampleInt16 = 2,         // 16-bit signed, interleaved, in buffers[0]
    SampleInt32 = 3,         // 32-bit signed, interleaved, in buffers[0]
    SampleFloat32Planar = 4, // 32-bit float, one buffer per channel
};

enum FormatFlags : std::uint32_t {
    FormatWrites = 1,      // the format exports
    FormatHasSettings = 2, // the format has a settings dialog and a settings text
    FormatAudioOnly = 4,
};

// Every block starts with its size in bytes, set by the host; a smaller block is refused.
struct StartupBlock {
    std::uint32_t size;
    std::uint32_t hostInterfaceVersion;   // in
    std::uint32_t pluginInterfaceVersion; // out
    std::int32_t formatCount;             // out
};

struct FormatInfoBlock {
    std::uint32_t size;
    std::int32_t index;                // in: 0 .. formatCount - 1
    const char* settings;              // in: the format's stored settings text, may be null
    std::uint32_t settingsLength;      // in: bytes of settings (no terminator needed)
    char name[FormatNameCapacity];     // out, terminated
    char extension[ExtensionCapacity]; // out, terminated, without the dot; empty while no scene is chosen
    std::uint32_t flags;               // out: FormatFlags
};

struct SettingsDialogBlock {
    std::uint32_t size;
    void* parentWindow;           // in: the host's window (HWND) that owns the dialog
    const char* settings;         // in: the current settings text, may be null
    std::uint32_t settingsLength; // in
    char* newSettings; // in: host buffer of newSettingsCapacity bytes (at least SettingsTextCapacity)
    std::uint32_t newSettingsCapacity; // in
    std::uint32_t newSettingsLength;   // out: bytes written without the terminator (ResultOk only)
    char errorText[ErrorTextCapacity]; // out, terminated
};

struct ExportBeginBlock {
    std::uint32_t size;
    const char* path;             // in: the file to write, terminated UTF-8
    const char* settings;         // in: the format's settings text
    std::uint32_t settingsLength; // in
    std::int32_t sampleRate;      // in: samples per second
    std::int32_t channels;        // in: 1 .. 8
    std::uint32_t
        channelMask; // in: speaker positions as in WAVE files, or 0 for the usual layout of the count
    std::int32_t sampleFormat;         // in: SampleFormat
    void* session;                     // out: handed back in every later call of this export
    char errorText[ErrorTextCapacity]; // out, terminated
};

struct ExportWriteBlock {
    std::uint32_t size;
    void* session;              // in
    std::int64_t position;      // in: the block's first sample frame, counted from the start of the file
    std::int32_t frames;        // in: sample frames in the block
    const void* const* buffers; // in: one buffer (interleaved) or one per channel (planar)
    char errorText[ErrorTextCapacity]; // out, terminated
};

// ExportEnd finishes the file; ExportAbort deletes what was written. Both end the session.
struct ExportEndBlock {
    std::uint32_t size;
    void* session;                     // in
    char errorText[ErrorTextCapacity]; // out, terminated
};

using EntryPoint = std::int32_t(AMIO_CALL*)(std::int32_t selector, void* parameters);

} // namespace Amio

#ifdef AMIO_PLUGIN_BUILD
AMIO_EXPORT std::int32_t AMIO_CALL AmioInterface(std::int32_t selector, void* parameters);
#endif
