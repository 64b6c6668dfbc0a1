#pragma once

#include "QuorvexPro/IClient.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// What FormatInfo answers, kept per scene name, so that the host's frequent calls do not each start a core
// client (and a log file): the extension of every offered scene as last read, and an empty one for a name
// that was not offered then. An export and the settings dialog read the scenes anyway and refresh it.
class SceneExtensionCache {
public:
    // The core's scenes; no value when the core did not start or could not read them.
    using SceneReader = std::function<std::optional<QuorvexPro::SceneList>()>;

    // The extension of the named scene's first output, empty when it is not an offered scene. Reads the
    // scenes only for a name not seen since the last reading; after a failed one the name answers empty
    // until the next reading.
    std::string extension(const std::string& sceneName, const SceneReader& read);
    // A fresh reading of the scenes: names it does not offer answer empty from now on.
    void update(const QuorvexPro::SceneList& scenes);
    void clear();

private:
    void store(const QuorvexPro::SceneList& scenes);

    // Held over a reading too, so that first calls from several threads share one client.
    std::mutex mutex;
    std::map<std::string, std::string> extensions;
};
