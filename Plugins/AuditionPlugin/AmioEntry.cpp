// The plug-in's one export. Nothing thrown inside may cross into the host.
#include "AmioPlugin.h"

AMIO_EXPORT std::int32_t AMIO_CALL AmioInterface(std::int32_t selector, void* parameters) {
    try {
        return AmioPlugin::dispatch(selector, parameters);
    } catch (...) {
        return Amio::ResultFailed;
    }
}
