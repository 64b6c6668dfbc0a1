#pragma once

#include "SettingsDialogModel.h"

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

// Shows the dialog modally; true when the user accepted a choice.
bool run(SettingsDialogModel& model, void* parentWindow);

} // namespace SettingsDialogView
