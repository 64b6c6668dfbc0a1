#pragma once

#include "QuorvexPro/SceneInfo.h"

#include <filesystem>
#include <string>

// The scene file: a versioned JSON document of named scenes (see docs/scenes.md).
class SceneFile {
public:
    static constexpr int Version = 1;

    struct Parsed {
        QuorvexPro::SceneList scenes;
        std::string error; // empty on success
    };

    static Parsed parse(const std::string& text);
    static Parsed read(const std::filesystem::path& path);
    static std::string serialize(const QuorvexPro::SceneList& scenes);
    // Checks what a scene must hold to be encoded; empty when it is fine.
    static std::string validate(const QuorvexPro::SceneInfo& scene);

    // <local app data>/QuorvexPro/scenes.json
    static std::filesystem::path defaultPath();
};
