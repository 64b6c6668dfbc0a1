#pragma once

#include "QuorvexPro/IClient.h"

#include <memory>

namespace CoreAccess {

// Anything whose lifetime keeps the core library loaded.
using LibraryKeeper = std::shared_ptr<const void>;

// Wraps a client made by the core so that it, its scene stores and every scene they hand out keep the library
// loaded: objects made by the core are destroyed by the core's code, which must still be mapped then.
std::shared_ptr<QuorvexPro::IClient> bindToLibrary(std::shared_ptr<QuorvexPro::IClient> client,
                                                   LibraryKeeper library);

} // namespace CoreAccess
