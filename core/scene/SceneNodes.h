#pragma once

#include "QuorvexPro/SceneInfo.h"

#include <optional>
#include <string>
#include <vector>

// The node vocabulary of the project's scenes, shared by the reference core, the Designer and Orvanta's
// output plan so that all of them read a scene the same way.
namespace SceneNodes {

inline constexpr const char* VideoEncoder = "videoEncoder";
inline constexpr const char* AudioEncoder = "audioEncoder";
inline constexpr const char* Output = "output";

// Property names of a node (NodeInfo::properties).
inline constexpr const char* Id = "id";
inline constexpr const char* Codec = "codec";
inline constexpr const char* PixelFormat = "pixelFormat";
inline constexpr const char* Width = "width";
inline constexpr const char* Height = "height";
inline constexpr const char* SampleFormat = "sampleFormat";
inline constexpr const char* SampleRate = "sampleRate";
inline constexpr const char* Container = "container";
inline constexpr const char* Extension = "extension";
inline constexpr const char* FileName = "fileName";
inline constexpr const char* FileNameScript = "fileNameScript";
inline constexpr const char* Video = "video";
inline constexpr const char* Audio = "audio";
// Encoder and muxer options are stored as "option.<name>".
inline constexpr const char* OptionPrefix = "option.";

std::optional<std::string> property(const QuorvexPro::NodeInfo& node, const std::string& name);
std::string propertyOr(const QuorvexPro::NodeInfo& node, const std::string& name,
                       const std::string& fallback);

// The "option.<name>" properties of a node, with the prefix removed.
std::vector<std::pair<std::string, std::string>> options(const QuorvexPro::NodeInfo& node);

std::vector<const QuorvexPro::NodeInfo*> nodesOfType(const QuorvexPro::SceneInfo& scene,
                                                     const std::string& type);
const QuorvexPro::NodeInfo* nodeById(const QuorvexPro::SceneInfo& scene, const std::string& type,
                                     const std::string& id);

// An output whose file name is computed by a JavaScript template instead of a placeholder template.
bool isScriptedOutput(const QuorvexPro::NodeInfo& output);

// The extension of an output's files without the dot: its "extension", else its container's name.
std::string outputExtension(const QuorvexPro::NodeInfo& output);

// True when text holds a control character (below U+0020, or DEL): no file name, extension or scene name
// may, since a NUL cuts a name short and a line break makes one name read as two.
bool hasControlCharacter(const std::string& text);
// text with each control character written as \xNN, for messages.
std::string visibleText(const std::string& text);
// Empty when the scene's name and its outputs' templates, extensions and containers hold no control
// character; else which one does.
std::string controlCharacterProblem(const QuorvexPro::SceneInfo& scene);

} // namespace SceneNodes
