/*
 * Shows the scene choice of a render template as a child window and passes the user's clicks to
 * the model, which holds the choice itself. create registers the window class, makes the window
 * and then lets build add the controls; fill copies the model's state into them and runs again
 * after each change. Messages find their page through the window's user data, set during creation
 * and cleared before destruction.
 */
#include "PropertyPage.h"

#include "HostText.h"
#include "RenderTemplates.h"
#include "Win32Controls.h"

namespace Vegas {
namespace {

#ifdef _WIN32
constexpr const wchar_t* WindowClass = L"QuorvexProVegasPropertyPage";
// Posted by the Designer's waiting thread: the page reads the scenes again on its own thread.
constexpr UINT DesignerExited = WM_APP + 1;
constexpr int PageWidth = 360;
constexpr int PageHeight = 96;
#endif

} // namespace

PropertyPage::PropertyPage(std::string chosenScene)
    : model(loadCoreScenes, systemDesignerLauncher(), std::move(chosenScene)) {}

#ifdef _WIN32
std::unique_ptr<PropertyPage> PropertyPage::create(HWND parent, std::string chosenScene) {
    HINSTANCE module = Win32Controls::currentModule();
    if (!Win32Controls::registerWindowClass(module, WindowClass, &PropertyPage::procedure)) {
        return nullptr;
    }
    std::unique_ptr<PropertyPage> page(new PropertyPage(std::move(chosenScene)));
    // The page pointer travels as the creation parameter, so that procedure can store it on
    // WM_NCCREATE. The controls wait for build because they need the handle, which is assigned
    // only when this call returns.
    page->handle = CreateWindowExW(WS_EX_CONTROLPARENT, WindowClass, L"Quorvex Pro", WS_CHILD | WS_VISIBLE, 0,
                                   0, PageWidth, PageHeight, parent, nullptr, module, page.get());
    if (!page->handle) {
        return nullptr;
    }
    page->build();
    return page;
}

PropertyPage::~PropertyPage() {
    if (handle) {
        // Destroying the window sends it further messages. With the pointer cleared first,
        // procedure hands them to DefWindowProcW instead of a page that is going away.
        SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
        DestroyWindow(handle);
    }
}

void PropertyPage::build() {
    using Win32Controls::createControl;
    createControl(handle, L"STATIC", L"Scene:", SS_LEFT, 8, 12, 50, 16, 0);
    createControl(handle, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 60, 8, 290, 200,
                  SceneList);
    createControl(handle, L"BUTTON", L"New scene...", BS_PUSHBUTTON | WS_TABSTOP, 60, 40, 100, 24, NewScene);
    createControl(handle, L"BUTTON", L"Edit scene...", BS_PUSHBUTTON | WS_TABSTOP, 168, 40, 100, 24,
                  EditScene);
    createControl(handle, L"STATIC", L"", SS_LEFT, 60, 72, 290, 16, MissingNote);
    fill();
}

void PropertyPage::fill() {
    HWND list = GetDlgItem(handle, SceneList);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (const auto& name : model.sceneNames()) {
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(toWide(name).c_str()));
    }
    // Setting the selection by message raises no CBN_SELCHANGE, so command can call fill without
    // being entered again.
    SendMessageW(list, CB_SETCURSEL, WPARAM(model.chosenIndex()), 0);
    EnableWindow(GetDlgItem(handle, EditScene), model.canEdit());
    SetWindowTextW(GetDlgItem(handle, MissingNote), toWide(model.missingNote()).c_str());
}

void PropertyPage::command(int id, int notification) {
    // The callback captures the window handle and not the page, so it holds no pointer that could
    // outlive the page. Posting only queues the message, and the reload then runs on the window's
    // own thread.
    const auto exited = [window = handle] { PostMessageW(window, DesignerExited, 0, 0); };
    if (id == SceneList && notification == CBN_SELCHANGE) {
        model.choose(int(SendMessageW(GetDlgItem(handle, SceneList), CB_GETCURSEL, 0, 0)));
        // A new choice can change whether editing is possible and what the note says, so all
        // controls are filled again.
        fill();
    } else if (id == NewScene && notification == BN_CLICKED) {
        model.newScene(exited);
    } else if (id == EditScene && notification == BN_CLICKED) {
        model.editScene(exited);
    }
}

LRESULT CALLBACK PropertyPage::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        // On WM_NCCREATE the message still goes on to DefWindowProcW below, whose result lets the
        // creation continue.
        const auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Null once the page is being destroyed: a late Designer notice then finds nobody.
    auto* page = reinterpret_cast<PropertyPage*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (page && message == WM_COMMAND) {
        page->command(LOWORD(wParam), HIWORD(wParam));
        return 0;
    }
    if (page && message == DesignerExited) {
        // The model is read again before the controls are filled, otherwise the list would show
        // the scenes from before the Designer ran.
        page->model.reload();
        page->fill();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
#else
std::unique_ptr<PropertyPage> PropertyPage::create(HWND, std::string) {
    return nullptr;
}

PropertyPage::~PropertyPage() = default;

void PropertyPage::build() {}

void PropertyPage::fill() {}
#endif

} // namespace Vegas
