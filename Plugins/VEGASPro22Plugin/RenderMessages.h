#pragma once

#include <string>

// What the render tells the user, in the host's message box titled like the plug-in.
namespace Vegas::RenderMessages {

inline constexpr const char* Title = "Quorvex Pro for VEGAS Pro";

inline std::string missingScene(const std::string& scene) {
    return "The scene \"" + scene +
           "\" of this render template no longer exists.\n\nChoose another scene in the "
           "template's settings, or create it again with the Designer.";
}
inline constexpr const char* NoTemplate = "No Quorvex Pro scene is selected for this render.";
inline constexpr const char* Busy =
    "Quorvex Pro is rendering another file. Start this render again when that one has finished.";
inline constexpr const char* NoScenes =
    "Quorvex Pro could not read its scenes. The Quorvex Pro log explains why.";

// "<what>: <reason> (error N).\n\nThe Quorvex Pro log in <folder> has the details." (no ": <reason>" when
// there is none).
std::string coreFailure(const std::string& what, int error, const std::string& reason);

} // namespace Vegas::RenderMessages
