#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QuorvexPro {

// One node of a scene. What a node means is the core's business; front-ends only carry it.
struct NodeInfo {
    std::string type;
    std::map<std::string, std::string> properties;
};

// A scene as the core describes it. The name comes first: front-ends show it and store it to find the scene
// again.
struct SceneInfo {
    std::string name;
    std::vector<NodeInfo> nodes;
};

using SceneList = std::vector<std::shared_ptr<SceneInfo>>;

} // namespace QuorvexPro
