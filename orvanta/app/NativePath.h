#pragma once

#include "platform/PathText.h"

#include <QString>

#include <filesystem>

namespace Orvanta {

// Paths between the standard library and Qt through UTF-16, never through the ANSI code page.
inline QString qtPath(const std::filesystem::path& path) {
    return QString::fromStdU16String(Platform::pathToUtf16(path));
}

inline std::filesystem::path stdPath(const QString& path) {
    return Platform::pathFromUtf16(path.toStdU16String());
}

} // namespace Orvanta
