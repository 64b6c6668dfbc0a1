#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>

// Small dialogs built in code (no resource scripts): child controls in the system's dialog font.
namespace Win32Controls {

// A child control of parent with the given class ("BUTTON", "COMBOBOX", "STATIC"), text, style and command
// id.
HWND createControl(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style, int x, int y,
                   int width, int height, int id);
// Registers a window class once per process; false when that fails.
bool registerWindowClass(HINSTANCE module, const wchar_t* name, WNDPROC procedure);
// The module that holds this code (the plug-in DLL, not the host executable).
HINSTANCE currentModule();

} // namespace Win32Controls
#endif
