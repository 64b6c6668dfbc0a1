#pragma once

#include "HostInterfaces.h"
#include "ScenePageModel.h"

#include <memory>
#include <string>

namespace Vegas {

// The property page: a child window built in code over ScenePageModel (Windows only; elsewhere create gives
// null). Its controls: the scene list, "New scene...", "Edit scene..." and a note for a scene that is gone.
class PropertyPage {
public:
    static std::unique_ptr<PropertyPage> create(HWND parent, std::string chosenScene);
    ~PropertyPage();
    PropertyPage(const PropertyPage&) = delete;
    PropertyPage& operator=(const PropertyPage&) = delete;

    HWND window() const { return handle; }
    const std::string& chosenScene() const { return model.chosenScene(); }

    // Command ids of the controls, for the host's keyboard handling and for tests.
    static constexpr int SceneList = 101;
    static constexpr int NewScene = 102;
    static constexpr int EditScene = 103;
    static constexpr int MissingNote = 104;

private:
    explicit PropertyPage(std::string chosenScene);
    void build();
    void fill();
#ifdef _WIN32
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void command(int id, int notification);
#endif

    ScenePageModel model;
    HWND handle = nullptr;
};

} // namespace Vegas
