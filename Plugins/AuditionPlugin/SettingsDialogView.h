#pragma once

#include "SettingsDialogModel.h"

#include <string>

// The settings dialog's window over its model: a small Win32 dialog built in code, owned by the host's
// window.
namespace SettingsDialogView {

inline constexpr const wchar_t* WindowTitle = L"Quorvex Pro Export Settings";

// Control identifiers, also used by tests that drive the dialog.
enum Control : int {
    SceneList = 1001,
    Prompt = 1002,
    NewScene = 1003,
    EditScene = 1004,
};

// Whether this platform has the dialog (Windows only).
bool available();

enum class Outcome { Chosen, Cancelled, NotShown };

// Shows the dialog modally. NotShown, with the reason in errorText, when the window could not be made.
Outcome run(SettingsDialogModel& model, void* parentWindow, std::string& errorText);

} // namespace SettingsDialogView
