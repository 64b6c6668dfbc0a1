#pragma once

#include "CoreLog.h"
#include "QuorvexPro/ISceneStore.h"

#include <memory>

namespace RefCore {

// Reads the scenes from the scene file each time it is asked.
class RefSceneStore final : public QuorvexPro::ISceneStore {
public:
    explicit RefSceneStore(std::shared_ptr<CoreLog> log)
        : log(std::move(log)) {}
    int loadScenes(QuorvexPro::SceneList& scenes) override;

private:
    std::shared_ptr<CoreLog> log;
};

} // namespace RefCore
