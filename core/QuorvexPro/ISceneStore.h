#pragma once

#include "QuorvexPro/SceneInfo.h"

namespace QuorvexPro {

// The core's store of scenes. Slot 0 is reserved so that loadScenes keeps slot 1 on every compiler.
class ISceneStore {
public:
    virtual void reserved0() {}
    // Fills the list and returns 0; any other value means the caller keeps the list it had.
    virtual int loadScenes(SceneList& scenes) = 0;

protected:
    // Clients are deleted through the shared pointer that the core created, never through this type.
    ~ISceneStore() = default;
};

} // namespace QuorvexPro
