/*
 * Supplies the COM types, result codes, base interfaces and interlocked counters that the Windows
 * headers would otherwise provide. Objects derive from IUnknown or IClassFactory, hand out their
 * interfaces by GUID through QueryInterface, and report outcomes as a signed HRESULT. Functions
 * and constants are inline, so many sources can include them without duplicate definitions.
 */
#pragma once

// COM as the plug-ins use it: the real headers on Windows, and on Linux the least of them with the same
// layout (IUnknown and IClassFactory in the Windows slot order), so that one source builds on both.
#ifdef _WIN32
#include <objbase.h>
#include <unknwn.h>
#include <windows.h>
#else
#include <atomic>
#include <cstdint>
#include <cstring>

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using BOOL = int;
using DWORD = std::uint32_t;
using LPVOID = void*;
using HINSTANCE = void*;
using HWND = void*;
using BYTE = std::uint8_t;
using LONGLONG = std::int64_t;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

// Comparing raw bytes works because the struct has no padding: 4 + 2 + 2 + 8 = 16 bytes.
inline bool operator==(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool IsEqualGUID(const GUID& a, const GUID& b) {
    return a == b;
}

#define STDMETHODCALLTYPE
#define TRUE 1
#define FALSE 0

inline constexpr HRESULT S_OK = 0;
// A success code although it is not S_OK, so a test for S_OK alone treats it as a failure.
inline constexpr HRESULT S_FALSE = 1;
// The value exceeds the signed 32-bit range and the cast wraps it to -2147467263; this is why
// failures can be recognised as negative.
inline constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002);
inline constexpr HRESULT E_POINTER = HRESULT(0x80004003);
inline constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057);
inline constexpr HRESULT E_FAIL = HRESULT(0x80004005);
inline constexpr HRESULT E_ABORT = HRESULT(0x80004004);
inline constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFF);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110);

inline constexpr DWORD DLL_PROCESS_ATTACH = 1;

inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

protected:
    // Protected and not virtual: a virtual destructor would add vtable slots after Release and
    // break the layout, and deleting through the interface does not compile.
    ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

inline LONG InterlockedIncrement(std::atomic<LONG>* value) {
    return ++*value;
}
inline LONG InterlockedDecrement(std::atomic<LONG>* value) {
    return --*value;
}
#endif
