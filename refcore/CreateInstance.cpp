/*
 * Exports the factory function, with C linkage, that gives a host its client object.
 */
#include "RefClient.h"

#if defined(_WIN32)
#define QUORVEXPRO_EXPORT extern "C" __declspec(dllexport)
#else
#define QUORVEXPRO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

QUORVEXPRO_EXPORT std::shared_ptr<QuorvexPro::IClient> createInstance() {
    return std::make_shared<RefCore::RefClient>();
}
