#pragma once

#include "QuorvexPro/SceneInfo.h"

#include <cstdint>
#include <filesystem>
#include <string>

// The scene file: a versioned JSON document of named scenes (see docs/scenes.md), read and written the same
// way by the reference core, the Designer and orvanta-cli.
namespace SceneFile {

inline constexpr int Version = 1;
// What a scene file may be: far above any real file, low enough that a broken or hostile one cannot
// exhaust memory or the stack of whoever reads it.
inline constexpr std::uintmax_t MaxFileBytes = 16 * 1024 * 1024;
inline constexpr int MaxNesting = 64;

struct Parsed {
    QuorvexPro::SceneList scenes;
    std::string error; // empty on success
};

Parsed parse(const std::string& text);
// Refuses what is not a regular file (a FIFO or a device would block or never end) and files above the
// size.
Parsed read(const std::filesystem::path& path);
// The file's text, or an error naming the file; the same checks as read.
bool readText(const std::filesystem::path& path, std::string& text, std::string& error);
std::string serialize(const QuorvexPro::SceneList& scenes);
// The document text (a valid document, or empty for a new one) with scene in place of the scene named
// originalName, or appended when there is none. Everything else stays as the text has it: the other
// scenes, keys this program does not know, and the JSON type of every value whose text did not change.
std::string withScene(const std::string& text, const QuorvexPro::SceneInfo& scene,
                      const std::string& originalName);
// The named scene as the document text has it, in one canonical form; empty when there is none.
std::string sceneEntry(const std::string& text, const std::string& name);
// Checks what a scene must hold to be encoded; empty when it is fine.
std::string validate(const QuorvexPro::SceneInfo& scene);

// The scenes shipped with the core: presets/scenes.json in the folder of the library (or program) that
// holds this code, which is the core's home. Only ever read.
std::filesystem::path presetPath();
// The user's scene file (Platform::coreSceneFile), or the presets while the user has none.
std::filesystem::path readablePath();

} // namespace SceneFile
