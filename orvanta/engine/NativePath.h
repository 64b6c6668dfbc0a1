#pragma once

#include "engine/NativeFileName.h"

#include <filesystem>

namespace Orvanta {

// std::filesystem paths from and to Qt's file names, keeping every byte of names that are no UTF-8.
inline std::filesystem::path nativePath(const QString& name) {
#ifdef _WIN32
    return std::filesystem::path(name.toStdWString());
#else
    return std::filesystem::path(nativeFileName(name).toStdString());
#endif
}

inline QString fileNameFromPath(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return fileNameFromNative(QByteArray::fromStdString(path.native()));
#endif
}

} // namespace Orvanta
