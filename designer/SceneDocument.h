#pragma once

#include "QuorvexPro/SceneInfo.h"

#include <filesystem>
#include <string>

namespace Designer {

// The scene file as the Designer edits it: load, check a scene, put it in place of another, save atomically.
class SceneDocument {
public:
    explicit SceneDocument(std::filesystem::path path);

    // Reads the file; a missing file is an empty document. False with error() when it cannot be read.
    bool load();
    const QuorvexPro::SceneList& scenes() const { return list; }
    QuorvexPro::SceneInfo* find(const std::string& name) const;

    // Empty when the scene can be saved in place of the scene named originalName (empty for a new scene).
    std::string check(const QuorvexPro::SceneInfo& scene, const std::string& originalName) const;
    // Replaces originalName (or appends) and writes the whole file through a temporary file and a rename,
    // under a lock file next to it. Scenes that another program saved since load are kept; the save is
    // refused when the edited scene itself was changed or removed there. What the file holds beyond the
    // edited scene stays as it is.
    bool save(const QuorvexPro::SceneInfo& scene, const std::string& originalName);

    const std::string& error() const { return lastError; }

    // How long a save waits for another program's save to finish.
    static constexpr int LockWaitMilliseconds = 2000;

    // A first scene for "New Scene": H.264 and AAC in MP4.
    static QuorvexPro::SceneInfo newScene(const std::string& name);

private:
    // The file's text now (empty when there is none); false with error() when it cannot be read.
    bool currentText(std::string& text);

    std::filesystem::path filePath;
    QuorvexPro::SceneList list;
    std::string loadedText; // the file as it was read or last written; empty when there was none
    std::string lastError;
};

} // namespace Designer
