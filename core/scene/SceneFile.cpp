/*
 * Converts between the JSON scene document and SceneInfo objects, and finds the document to read.
 * Reading is strict: readText() bounds the size, parse() checks the nesting before the JSON parser
 * runs, and one bad scene rejects the whole document. Editing works on the JSON itself:
 * withScene() goes through documentOf() and sceneNamed(), and the helpers ending in "Like" take
 * the file's own entries as a model, so that the other scenes, extra scene keys and value types
 * outlast the edit. The parsing helpers report problems as exceptions, which parse() turns into
 * the text of its error.
 */
#include "scene/SceneFile.h"

#include "platform/LocalAppData.h"
#include "scene/SceneNodes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif
#include <set>

namespace SceneFile {
namespace {

using nlohmann::json;

// Properties are kept as text, so types are flattened here: true becomes "1", 2.50 becomes "2.5"
// and null becomes "null". valueLike() relies on the same spelling to see whether a value was
// edited. A list or an object throws.
std::string scalarText(const json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? "1" : "0";
    }
    if (value.is_number() || value.is_null()) {
        return value.dump();
    }
    throw std::runtime_error("a value must be a string, a number or a boolean");
}

// Flattens a node into one property map: {"options": {"crf": 20}} becomes the property
// OptionPrefix + "crf" with the text "20". nodeJsonLike() undoes this by the prefix. Other keys
// are taken over without a check of their names; only the type must be a known one.
QuorvexPro::NodeInfo parseNode(const json& node) {
    if (!node.is_object() || !node.contains("type") || !node["type"].is_string()) {
        throw std::runtime_error("every node needs a \"type\"");
    }
    QuorvexPro::NodeInfo info;
    info.type = node["type"].get<std::string>();
    if (info.type != SceneNodes::VideoEncoder && info.type != SceneNodes::AudioEncoder &&
        info.type != SceneNodes::Output) {
        throw std::runtime_error("unknown node type \"" + info.type + "\"");
    }
    for (const auto& [key, value] : node.items()) {
        if (key == "type") {
            continue;
        }
        if (key == "options") {
            if (!value.is_object()) {
                throw std::runtime_error("\"options\" must be an object");
            }
            for (const auto& [option, optionValue] : value.items()) {
                info.properties[SceneNodes::OptionPrefix + option] = scalarText(optionValue);
            }
            continue;
        }
        info.properties[key] = scalarText(value);
    }
    return info;
}

std::shared_ptr<QuorvexPro::SceneInfo> parseScene(const json& scene) {
    if (!scene.is_object() || !scene.contains("name") || !scene["name"].is_string()) {
        throw std::runtime_error("every scene needs a \"name\"");
    }
    auto info = std::make_shared<QuorvexPro::SceneInfo>();
    info->name = scene["name"].get<std::string>();
    if (info->name.empty()) {
        throw std::runtime_error("a scene name must not be empty");
    }
    // A scene without "nodes" is read as one with an empty list; validate() is what asks for
    // outputs.
    const json nodes = scene.value("nodes", json::array());
    if (!nodes.is_array()) {
        throw std::runtime_error("\"nodes\" of scene \"" + info->name + "\" must be a list");
    }
    for (const auto& node : nodes) {
        // parseNode() does not know which scene its node belongs to, so the name is put before its
        // message here.
        try {
            info->nodes.push_back(parseNode(node));
        } catch (const std::runtime_error& e) {
            throw std::runtime_error("scene \"" + info->name + "\": " + e.what());
        }
    }
    return info;
}

// The value to write for a property that was edited as text: the file's own value while its text is
// unchanged, and a number or a boolean again when the file had one there and the new text still reads as one.
json valueLike(const json* original, const std::string& text) {
    // A list or an object has to leave here, because scalarText() below would throw on it.
    if (!original || original->is_string() || original->is_structured()) {
        return text;
    }
    if (scalarText(*original) == text) {
        return *original;
    }
    // With true in the file, the text "0" is written as false, while "yes" is written as a string.
    if (original->is_boolean() && (text == "0" || text == "1")) {
        return text == "1";
    }
    if (original->is_number()) {
        json number = json::parse(text, nullptr, false);
        // Only a text that the number would be written back as becomes a number. With 23 in the
        // file, "25" gives 25, but "2.50" stays a string, as its number is spelled "2.5". A text
        // that is no JSON gives a discarded value, which is not a number.
        if (number.is_number() && number.dump() == text) {
            return number;
        }
    }
    return text;
}

// Accepts null and values that are not objects, so that lookups can be chained without checks. The
// result points into the given JSON and holds only while that is not changed.
const json* member(const json* object, const std::string& key) {
    if (!object || !object->is_object()) {
        return nullptr;
    }
    const auto it = object->find(key);
    return it == object->end() ? nullptr : &*it;
}

// Builds the node from its properties alone; original only lends the value types. A key that is in
// the file but no longer among the properties is therefore dropped, which is how a removed option
// leaves the file.
json nodeJsonLike(const QuorvexPro::NodeInfo& node, const json* original) {
    json out = json::object();
    out["type"] = node.type;
    const std::string prefix = SceneNodes::OptionPrefix;
    const json* options = member(original, "options");
    for (const auto& [key, value] : node.properties) {
        if (key.compare(0, prefix.size(), prefix) == 0) {
            const auto option = key.substr(prefix.size());
            out["options"][option] = valueLike(member(options, option), value);
        } else {
            out[key] = valueLike(member(original, key), value);
        }
    }
    return out;
}

// The file's own entry for an edited node: the node of the same type and id, else the one at its place.
const json* originalNode(const json* nodes, const QuorvexPro::NodeInfo& node, std::size_t index) {
    if (!nodes || !nodes->is_array()) {
        return nullptr;
    }
    const auto sameType = [&](const json& candidate) {
        // A missing key yields null, which equals no string, so such an entry simply does not
        // match.
        return candidate.is_object() && candidate.value("type", json()) == node.type;
    };
    if (const auto id = node.properties.find(SceneNodes::Id); id != node.properties.end()) {
        for (const auto& candidate : *nodes) {
            // The id matches only where the file holds it as a string; for a number the place
            // decides.
            if (sameType(candidate) && candidate.value(SceneNodes::Id, json()) == id->second) {
                return &candidate;
            }
        }
    }
    // The type must agree here too, or a node inserted in front would take its value types from a
    // different kind of node.
    return index < nodes->size() && sameType((*nodes)[index]) ? &(*nodes)[index] : nullptr;
}

json sceneJsonLike(const QuorvexPro::SceneInfo& scene, const json* original) {
    // Starts from a copy of the file's scene, so keys that SceneInfo does not carry survive; the
    // name and the nodes are replaced below. originalNodes points into original, not into this
    // copy, so changing the copy does not disturb it.
    json out = original && original->is_object() ? *original : json::object();
    out["name"] = scene.name;
    const json* originalNodes = member(original, "nodes");
    json nodes = json::array();
    for (std::size_t i = 0; i < scene.nodes.size(); ++i) {
        nodes.push_back(nodeJsonLike(scene.nodes[i], originalNode(originalNodes, scene.nodes[i], i)));
    }
    out["nodes"] = std::move(nodes);
    return out;
}

// Needs a document from documentOf(), which makes sure that "scenes" is a list. The first match
// wins. The iterator belongs to that list and must not be used after something is added to it.
json::iterator sceneNamed(json& document, const std::string& name) {
    auto& scenes = document["scenes"];
    return std::find_if(scenes.begin(), scenes.end(), [&](const json& scene) {
        return scene.is_object() && scene.value("name", json()) == name;
    });
}

// Gives the editing functions a document they can always add to. Empty text, text that does not
// parse and text whose top level is no object all become a new document without scenes. Other
// top-level keys are kept, while "version" is set to the current one.
json documentOf(const std::string& text) {
    json document = text.empty() ? json::object() : json::parse(text, nullptr, false);
    if (!document.is_object()) {
        document = json::object();
    }
    document["version"] = Version;
    if (!document.contains("scenes") || !document["scenes"].is_array()) {
        document["scenes"] = json::array();
    }
    return document;
}

// The deepest nesting of arrays and objects in a JSON text, counted before parsing: the parser and the
// document's own recursion must never see a text nested deeper than the limit.
bool nestingWithin(const std::string& text, int limit) {
    // "[[1]]" reaches depth 2, so it passes a limit of 2 and fails a limit of 1. Brackets inside
    // strings do not count.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            // Stray closing brackets can take the depth below zero. That does not hide deep
            // nesting, since the parser stops with an error at the first of them.
            --depth;
        }
    }
    return true;
}

} // namespace

// Gives either all scenes or an error, never some of them. The order of the checks matters: the
// size bounds the nesting scan, and the scan bounds the recursion of the parser.
Parsed parse(const std::string& text) {
    Parsed parsed;
    try {
        if (text.size() > MaxFileBytes) {
            throw std::runtime_error("the document is larger than " +
                                     std::to_string(MaxFileBytes / (1024 * 1024)) + " MiB");
        }
        if (!nestingWithin(text, MaxNesting)) {
            throw std::runtime_error("the document is nested deeper than " + std::to_string(MaxNesting) +
                                     " levels");
        }
        const json document = json::parse(text);
        if (!document.is_object() || !document.contains("version") ||
            !document["version"].is_number_integer()) {
            throw std::runtime_error("the document needs a numeric \"version\"");
        }
        if (document["version"].get<int>() != Version) {
            throw std::runtime_error("version " + document["version"].dump() +
                                     " is not supported (expected " + std::to_string(Version) + ")");
        }
        if (!document.contains("scenes") || !document["scenes"].is_array()) {
            throw std::runtime_error("the document needs a \"scenes\" list");
        }
        std::set<std::string> names;
        for (const auto& scene : document["scenes"]) {
            auto info = parseScene(scene);
            if (auto problem = SceneNodes::controlCharacterProblem(*info); !problem.empty()) {
                throw std::runtime_error(problem);
            }
            // Names must be unique because sceneNamed() finds a scene by its name alone; a second
            // one with the same name could not be reached.
            if (!names.insert(info->name).second) {
                throw std::runtime_error("the scene name \"" + info->name + "\" is used twice");
            }
            parsed.scenes.push_back(std::move(info));
        }
    } catch (const std::exception& e) {
        // Drops the scenes read before the bad one as well. The JSON library's own exceptions also
        // end up here.
        parsed.scenes.clear();
        parsed.error = e.what();
    }
    return parsed;
}

bool readText(const std::filesystem::path& path, std::string& text, std::string& error) {
    std::error_code code;
    const auto status = std::filesystem::status(path, code);
    if (code) {
        error = "cannot open " + path.string() + ": " + code.message();
        return false;
    }
    // Checked before opening, because opening a named pipe could block until a writer appears.
    // status() follows links, so a link to a regular file is accepted.
    if (!std::filesystem::is_regular_file(status)) {
        error = path.string() + " is not a regular file";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + path.string();
        return false;
    }
    // Reads stop one chunk past the limit, so a file that grows while it is read is caught too.
    text.clear();
    char chunk[64 * 1024];
    // gcount() is tested instead of the stream, because the last, short read marks the stream as
    // failed though it delivered data. A file of 100 KiB gives 65536 bytes, then 36864, then 0,
    // which ends the loop.
    while (text.size() <= MaxFileBytes && file.read(chunk, sizeof chunk).gcount() > 0) {
        text.append(chunk, std::size_t(file.gcount()));
    }
    // Reaching the end sets the fail bit as well, so only bad() tells a real read error.
    if (file.bad()) {
        error = "cannot read " + path.string();
        return false;
    }
    if (text.size() > MaxFileBytes) {
        error = path.string() + " is larger than " + std::to_string(MaxFileBytes / (1024 * 1024)) + " MiB";
        return false;
    }
    return true;
}

Parsed read(const std::filesystem::path& path) {
    std::string text;
    std::string error;
    if (!readText(path, text, error)) {
        return {{}, error};
    }
    auto parsed = parse(text);
    // Only errors from parse() get the path added; those of readText() already name it.
    if (!parsed.error.empty()) {
        parsed.error = path.string() + ": " + parsed.error;
    }
    return parsed;
}

std::string serialize(const QuorvexPro::SceneList& scenes) {
    json document = {{"version", Version}, {"scenes", json::array()}};
    for (const auto& scene : scenes) {
        // Without an original each property is written as a string, so a 20 read from a file comes
        // out as "20". parseNode() reads both as the same text.
        document["scenes"].push_back(sceneJsonLike(*scene, nullptr));
    }
    return document.dump(2) + "\n";
}

std::string withScene(const std::string& text, const QuorvexPro::SceneInfo& scene,
                      const std::string& originalName) {
    json document = documentOf(text);
    // originalName is the name the scene has in the text, so a renamed scene replaces its old
    // entry in place. An empty or unknown name adds the scene at the end.
    const auto it = originalName.empty() ? document["scenes"].end() : sceneNamed(document, originalName);
    if (it == document["scenes"].end()) {
        document["scenes"].push_back(sceneJsonLike(scene, nullptr));
    } else {
        *it = sceneJsonLike(scene, &*it);
    }
    return document.dump(2) + "\n";
}

std::string sceneEntry(const std::string& text, const std::string& name) {
    json document = documentOf(text);
    const auto it = sceneNamed(document, name);
    // The entry is written in compact form with its keys sorted, so two texts that differ only in
    // spacing or key order give the same result. Empty when the text has no such scene.
    return it == document["scenes"].end() ? std::string() : it->dump();
}

// Returns the first problem found, or an empty string for a scene that passes.
std::string validate(const QuorvexPro::SceneInfo& scene) {
    using namespace SceneNodes;
    if (auto problem = controlCharacterProblem(scene); !problem.empty()) {
        return problem;
    }
    const auto outputs = nodesOfType(scene, Output);
    if (outputs.empty()) {
        return "scene \"" + scene.name + "\" has no output";
    }
    for (const auto& node : scene.nodes) {
        // Applies to each encoder, including one that no output uses.
        if ((node.type == VideoEncoder || node.type == AudioEncoder) && propertyOr(node, Codec, "").empty()) {
            return "an encoder of scene \"" + scene.name + "\" names no codec";
        }
    }
    for (const auto* output : outputs) {
        if (propertyOr(*output, Container, "").empty()) {
            return "an output of scene \"" + scene.name + "\" names no container";
        }
        const auto video = propertyOr(*output, Video, "");
        const auto audio = propertyOr(*output, Audio, "");
        // One of the two is enough, so outputs with only sound or only pictures pass. Whichever is
        // named must refer to an encoder of its own kind in the same scene.
        if (video.empty() && audio.empty()) {
            return "an output of scene \"" + scene.name + "\" uses neither a video nor an audio encoder";
        }
        if (!video.empty() && !nodeById(scene, VideoEncoder, video)) {
            return "scene \"" + scene.name + "\" has no video encoder \"" + video + "\"";
        }
        if (!audio.empty() && !nodeById(scene, AudioEncoder, audio)) {
            return "scene \"" + scene.name + "\" has no audio encoder \"" + audio + "\"";
        }
    }
    return {};
}

std::filesystem::path presetPath() {
#ifdef _WIN32
    HMODULE module = nullptr;
    wchar_t name[MAX_PATH] = {};
    // The address of this very function finds the module that contains it, so the presets are
    // looked for beside the library when this code is in one, not beside the program. The
    // reference count is left unchanged, so there is no handle to release.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&presetPath), &module) ||
        GetModuleFileNameW(module, name, MAX_PATH) == 0) {
        return {};
    }
    const std::filesystem::path file(name);
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&presetPath), &info) == 0 || !info.dli_fname) {
        return {};
    }
    std::error_code error;
    // The loader may report a relative path or a link; resolving it leads to the folder of the
    // real file.
    const auto file = std::filesystem::canonical(info.dli_fname, error);
    if (error) {
        return {};
    }
#endif
    return file.parent_path() / "presets" / "scenes.json";
}

std::filesystem::path readablePath() {
    const auto user = Platform::coreSceneFile();
    std::error_code error;
    // When the look itself fails, the user's path is still returned, so that reading it reports
    // the reason instead of presets quietly taking the place of the user's scenes.
    if (std::filesystem::exists(user, error) || error) {
        return user;
    }
    const auto presets = presetPath();
    // Without presets the user's path is returned although nothing is there, so the result may
    // name a missing file.
    return !presets.empty() && std::filesystem::is_regular_file(presets, error) ? presets : user;
}

} // namespace SceneFile
