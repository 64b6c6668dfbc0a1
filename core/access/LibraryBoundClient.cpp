#include "access/LibraryBoundClient.h"

#include <utility>

namespace CoreAccess {
namespace {

// Members are destroyed in reverse order: the core's object goes before the library that holds its code.
template <typename Object> struct Bound {
    LibraryKeeper library;
    std::shared_ptr<Object> object;
};

template <typename Object>
std::shared_ptr<Object> keepLibraryWith(std::shared_ptr<Object> object, const LibraryKeeper& library) {
    if (!object) {
        return nullptr;
    }
    auto bound = std::make_shared<Bound<Object>>(Bound<Object>{library, std::move(object)});
    Object* raw = bound->object.get();
    return std::shared_ptr<Object>(std::move(bound), raw);
}

class LibraryBoundStore final : public QuorvexPro::ISceneStore {
public:
    LibraryBoundStore(LibraryKeeper keeper, std::shared_ptr<QuorvexPro::ISceneStore> store)
        : library(std::move(keeper))
        , inner(std::move(store)) {}

    int loadScenes(QuorvexPro::SceneList& scenes) override {
        // A failed load leaves the caller's list as it was, even if the core filled its argument halfway.
        QuorvexPro::SceneList loaded;
        const int result = inner->loadScenes(loaded);
        if (result != 0) {
            return result;
        }
        for (auto& scene : loaded) {
            scene = keepLibraryWith(std::move(scene), library);
        }
        scenes = std::move(loaded);
        return 0;
    }

private:
    LibraryKeeper library;
    std::shared_ptr<QuorvexPro::ISceneStore> inner;
};

class LibraryBoundClient final : public QuorvexPro::IClient {
public:
    LibraryBoundClient(LibraryKeeper keeper, std::shared_ptr<QuorvexPro::IClient> client)
        : library(std::move(keeper))
        , inner(std::move(client)) {}

    int init(QuorvexPro::LogCallback logger) override { return inner->init(std::move(logger)); }
    int setScene(std::shared_ptr<QuorvexPro::SceneInfo> scene) override {
        return inner->setScene(std::move(scene));
    }
    int open(const QuorvexPro::SessionRecord& record) override { return inner->open(record); }
    int close(bool finalize) override { return inner->close(finalize); }
    int writeAudio(int track, const QuorvexPro::Planes& planes, std::size_t bytesPerPlane) override {
        return inner->writeAudio(track, planes, bytesPerPlane);
    }
    int writeVideo(int track, std::int64_t frameIndex, const QuorvexPro::Planes& planes,
                   const QuorvexPro::LineSizes& lineSizes) override {
        return inner->writeVideo(track, frameIndex, planes, lineSizes);
    }
    void log(const std::string& line) override { inner->log(line); }
    int event(const std::string& name, const QuorvexPro::EventParameters& parameters) override {
        return inner->event(name, parameters);
    }
    std::shared_ptr<QuorvexPro::ISceneStore> sceneStore() override {
        auto store = inner->sceneStore();
        if (!store) {
            return nullptr;
        }
        return std::make_shared<LibraryBoundStore>(library, std::move(store));
    }
    void logError(const std::string& line) override { inner->logError(line); }

private:
    LibraryKeeper library;
    std::shared_ptr<QuorvexPro::IClient> inner;
};

} // namespace

std::shared_ptr<QuorvexPro::IClient> bindToLibrary(std::shared_ptr<QuorvexPro::IClient> client,
                                                   LibraryKeeper library) {
    if (!client) {
        return nullptr;
    }
    return std::make_shared<LibraryBoundClient>(std::move(library), std::move(client));
}

} // namespace CoreAccess
