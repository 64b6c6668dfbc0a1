/*
 * Shows the model's scenes in a modal Win32 dialog and reports how it ended. run builds the
 * template in memory and passes the model's address to the dialog procedure, which keeps it in the
 * window's user data. User actions change the model first, and refresh then copies its state back
 * to the controls. On other platforms the dialog is reported as unavailable.
 */
#include "SettingsDialogView.h"

#ifdef _WIN32
#include "platform/TextConversion.h"

#include <windows.h>

#include <string>
#include <vector>
#endif

namespace SettingsDialogView {

#ifdef _WIN32
namespace {

constexpr WORD ButtonClass = 0x0080;
constexpr WORD StaticClass = 0x0082;
constexpr WORD ListBoxClass = 0x0083;

// A dialog template in memory: the header, then each control on a DWORD boundary.
class DialogTemplate {
public:
    DialogTemplate(const wchar_t* title, short width, short height) {
        addDword(DS_MODALFRAME | DS_SHELLFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
        addDword(0);
        // The control count is not known yet, so its position is kept and add raises it for each
        // control.
        countIndex = words.size();
        words.push_back(0);
        for (const short value : {short(0), short(0), width, height}) {
            words.push_back(WORD(value));
        }
        words.push_back(0); // no menu
        words.push_back(0); // the standard dialog class
        addText(title);
        // DS_SHELLFONT includes DS_SETFONT, which makes the point size and the typeface name a
        // required part of the header.
        words.push_back(8);
        addText(L"MS Shell Dlg");
    }

    // Appends one control. Order matters: it sets the tab order, and Windows reads the fields in
    // just this sequence.
    void add(WORD windowClass, int id, const wchar_t* text, DWORD style, short x, short y, short width,
             short height) {
        // Two words make a DWORD, so an odd count needs one word of padding: after 33 words the
        // control starts at word 34.
        if (words.size() % 2 != 0) {
            words.push_back(0);
        }
        addDword(style | WS_CHILD | WS_VISIBLE);
        addDword(0);
        for (const short value : {x, y, width, height}) {
            words.push_back(WORD(value));
        }
        words.push_back(WORD(id));
        // 0xFFFF says that the next word is a predefined class number and not the start of a class
        // name.
        words.push_back(0xFFFF);
        words.push_back(windowClass);
        addText(text);
        words.push_back(0); // no creation data
        ++words[countIndex];
    }

    // Valid while the template lives and until the next add, which may move the words.
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words.data()); }

private:
    // Low word first, as a DWORD lies in memory on little-endian Windows.
    void addDword(DWORD value) {
        words.push_back(WORD(value & 0xFFFF));
        words.push_back(WORD(value >> 16));
    }
    void addText(const wchar_t* text) {
        for (; *text; ++text) {
            words.push_back(WORD(*text));
        }
        words.push_back(0);
    }

    std::vector<WORD> words;
    std::size_t countIndex = 0;
};

// Usable once WM_INITDIALOG has stored the pointer; before that the user data holds no model.
SettingsDialogModel& modelOf(HWND dialog) {
    return *reinterpret_cast<SettingsDialogModel*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

// Copies the model's state to the controls. refill is needed when the names may have changed; for
// a mere change of selection the list keeps its content and scroll position.
void refresh(HWND dialog, bool refill) {
    auto& model = modelOf(dialog);
    HWND list = GetDlgItem(dialog, SceneList);
    if (refill) {
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
        for (const auto& name : model.sceneNames()) {
            // The converted text is a temporary, which is enough because SendMessageW returns
            // after the list box has copied the string.
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Platform::utf8ToWide(name).c_str()));
        }
    }
    // The list box has no sort style, so its rows match the model's indices; -1 clears the
    // selection.
    SendMessageW(list, LB_SETCURSEL, WPARAM(model.selectedIndex()), 0);
    SetDlgItemTextW(dialog, Prompt, Platform::utf8ToWide(model.prompt()).c_str());
    EnableWindow(GetDlgItem(dialog, IDOK), model.canAccept());
    EnableWindow(GetDlgItem(dialog, EditScene), model.canAccept());
}

void runDesigner(HWND dialog, bool edit) {
    // The dialog stays disabled while the Designer runs, so that no second one starts.
    EnableWindow(dialog, FALSE);
    auto& model = modelOf(dialog);
    if (edit) {
        model.editScene();
    } else {
        model.newScene();
    }
    // Enabled again before it is brought forward, since a disabled window cannot take the input
    // focus.
    EnableWindow(dialog, TRUE);
    SetForegroundWindow(dialog);
    refresh(dialog, true);
}

INT_PTR CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // Stored before refresh, which already fetches the model through modelOf.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        refresh(dialog, true);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case SceneList:
            if (HIWORD(wParam) == LBN_SELCHANGE) {
                // Without a selection the list box answers LB_ERR, which is -1, and select takes
                // that as no choice.
                modelOf(dialog).select(int(SendDlgItemMessageW(dialog, SceneList, LB_GETCURSEL, 0, 0)));
                refresh(dialog, false);
            } else if (HIWORD(wParam) == LBN_DBLCLK && modelOf(dialog).canAccept()) {
                EndDialog(dialog, IDOK);
            }
            return TRUE;
        case NewScene:
            runDesigner(dialog, false);
            return TRUE;
        case EditScene:
            runDesigner(dialog, true);
            return TRUE;
        case IDOK:
            // Checked here as well as by the disabled button, so that IDOK is not returned without
            // a chosen scene.
            if (modelOf(dialog).canAccept()) {
                EndDialog(dialog, IDOK);
            }
            return TRUE;
        // Escape and the caption's close button arrive here too, as the dialog manager turns them
        // into IDCANCEL.
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    // Tells the dialog manager to handle the message in its default way.
    return FALSE;
}

// The system's own text for an error number, without its line break.
std::string systemErrorText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length ? std::wstring(text, length) : L"unknown error";
    // The system allocated this buffer, so it is freed here once the text is copied; after a
    // failed call the pointer is null, which LocalFree accepts.
    LocalFree(text);
    // The full stop goes too, because the caller continues the sentence with the error number.
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.')) {
        message.pop_back();
    }
    return Platform::wideToUtf8(message);
}

// Finds the module that contains this very function, which is the plug-in's DLL and not the host's
// program. The reference count is left alone, so the handle needs no release.
HINSTANCE pluginModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&pluginModule), &module);
    return module;
}

} // namespace

bool available() {
    return true;
}

Outcome run(SettingsDialogModel& model, void* parentWindow, std::string& errorText) {
    DialogTemplate dialog(WindowTitle, 260, 170);
    dialog.add(StaticClass, -1, L"Scene:", SS_LEFT, 7, 7, 246, 9);
    dialog.add(ListBoxClass, SceneList, L"", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7, 18, 246,
               100);
    dialog.add(StaticClass, Prompt, L"", SS_LEFT, 7, 122, 246, 20);
    dialog.add(ButtonClass, NewScene, L"New scene...", BS_PUSHBUTTON | WS_TABSTOP, 7, 149, 60, 14);
    dialog.add(ButtonClass, EditScene, L"Edit scene...", BS_PUSHBUTTON | WS_TABSTOP, 71, 149, 60, 14);
    dialog.add(ButtonClass, IDOK, L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 149, 149, 50, 14);
    dialog.add(ButtonClass, IDCANCEL, L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 203, 149, 50, 14);
    // Cleared so that an error left by an earlier call is not reported as the dialog's own.
    SetLastError(ERROR_SUCCESS);
    const INT_PTR result =
        DialogBoxIndirectParamW(pluginModule(), dialog.get(), static_cast<HWND>(parentWindow),
                                dialogProcedure, reinterpret_cast<LPARAM>(&model));
    // The dialog ends only with IDOK or IDCANCEL: 0 (a parent that is no window) and -1 mean it never opened.
    if (result != IDOK && result != IDCANCEL) {
        // Read before the message is put together, as later system calls could overwrite it.
        const DWORD error = GetLastError();
        errorText =
            "Quorvex Pro could not open its export settings dialog: " +
            (error == ERROR_SUCCESS ? std::string("Windows gave no reason")
                                    : systemErrorText(error) + " (error " + std::to_string(error) + ")") +
            ".";
        return Outcome::NotShown;
    }
    return result == IDOK && model.canAccept() ? Outcome::Chosen : Outcome::Cancelled;
}
#else
bool available() {
    return false;
}

Outcome run(SettingsDialogModel&, void*, std::string& errorText) {
    errorText = "The Quorvex Pro export settings dialog is only available on Windows.";
    return Outcome::NotShown;
}
#endif

} // namespace SettingsDialogView
