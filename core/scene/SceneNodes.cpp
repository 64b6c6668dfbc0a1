/*
 * Reads a scene's nodes, whose settings are pairs of text, for callers that need a value, a node
 * or a verdict on the text. Single values go through property, with propertyOr adding a fallback,
 * and searches go through nodesOfType, which keeps the scene's order. Nothing here changes the
 * scene. The node pointers handed out point into the caller's scene, so they last only while its
 * node list stays as it is.
 */
#include "scene/SceneNodes.h"

#include <algorithm>

namespace SceneNodes {

std::optional<std::string> property(const QuorvexPro::NodeInfo& node, const std::string& name) {
    const auto it = node.properties.find(name);
    if (it == node.properties.end()) {
        return std::nullopt;
    }
    return it->second;
}

// The fallback stands in for a missing property only; one that is present but empty comes back
// empty.
std::string propertyOr(const QuorvexPro::NodeInfo& node, const std::string& name,
                       const std::string& fallback) {
    return property(node, name).value_or(fallback);
}

std::vector<std::pair<std::string, std::string>> options(const QuorvexPro::NodeInfo& node) {
    std::vector<std::pair<std::string, std::string>> result;
    const std::string prefix = OptionPrefix;
    for (const auto& [key, value] : node.properties) {
        // The key must be longer than the prefix: "option.crf" gives "crf", while a bare "option."
        // names nothing and is left out.
        if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0) {
            result.emplace_back(key.substr(prefix.size()), value);
        }
    }
    return result;
}

std::vector<const QuorvexPro::NodeInfo*> nodesOfType(const QuorvexPro::SceneInfo& scene,
                                                     const std::string& type) {
    std::vector<const QuorvexPro::NodeInfo*> result;
    for (const auto& node : scene.nodes) {
        if (node.type == type) {
            result.push_back(&node);
        }
    }
    return result;
}

// Ids are compared within one type, so a video and an audio encoder may share one; the first match
// wins. A node without an id counts as having an empty one.
const QuorvexPro::NodeInfo* nodeById(const QuorvexPro::SceneInfo& scene, const std::string& type,
                                     const std::string& id) {
    for (const auto* node : nodesOfType(scene, type)) {
        if (propertyOr(*node, Id, "") == id) {
            return node;
        }
    }
    return nullptr;
}

bool isScriptedOutput(const QuorvexPro::NodeInfo& output) {
    // The property's presence decides, so an empty script still makes the output a scripted one.
    return output.type == Output && output.properties.count(FileNameScript) > 0;
}

std::string outputExtension(const QuorvexPro::NodeInfo& output) {
    const auto extension = propertyOr(output, Extension, "");
    // An empty "extension" counts as missing: with container "mkv" the result is "mkv". With
    // neither set it is empty.
    return extension.empty() ? propertyOr(output, Container, "") : extension;
}

bool hasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, the bytes of UTF-8 letters are negative and would pass as below
        // 0x20; the cast keeps them out.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

std::string visibleText(const std::string& text) {
    std::string visible;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            static constexpr char Hex[] = "0123456789ABCDEF";
            // One hex digit for each half of the byte: a line feed, 0x0A, gives 0 and A, so
            // "\x0A".
            visible += std::string("\\x") + Hex[byte >> 4] + Hex[byte & 0xF];
        } else {
            visible += c;
        }
    }
    return visible;
}

std::string controlCharacterProblem(const QuorvexPro::SceneInfo& scene) {
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on a literal plus a temporary string at -O3.
    std::string name = "\"";
    name += visibleText(scene.name);
    name += '"';
    if (hasControlCharacter(scene.name)) {
        return "the scene name " + name + " holds a control character";
    }
    for (const auto* output : nodesOfType(scene, Output)) {
        // Properties the output does not have are skipped, and the first offending one ends the
        // search, so a message names a single problem.
        for (const char* key : {FileName, FileNameScript, Extension, Container}) {
            if (const auto value = property(*output, key); value && hasControlCharacter(*value)) {
                return std::string("the ") + key + " \"" + visibleText(*value) + "\" of scene " + name +
                       " holds a control character";
            }
        }
    }
    return {};
}

} // namespace SceneNodes
