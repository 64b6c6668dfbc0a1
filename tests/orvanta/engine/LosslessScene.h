#pragma once

#include "QuorvexPro/SceneInfo.h"
#include "scene/SceneNodes.h"

#include <memory>

// A scene of the reference core that the batch tests encode with: FFV1 video in Matroska, quick and exact.
inline std::shared_ptr<QuorvexPro::SceneInfo> losslessScene() {
    auto scene = std::make_shared<QuorvexPro::SceneInfo>();
    scene->name = "lossless";
    scene->nodes = {
        {SceneNodes::VideoEncoder, {{SceneNodes::Id, "v"}, {SceneNodes::Codec, "ffv1"}}},
        {SceneNodes::Output,
         {{SceneNodes::Container, "matroska"}, {SceneNodes::Extension, "mkv"}, {SceneNodes::Video, "v"}}}};
    return scene;
}
