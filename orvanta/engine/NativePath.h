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

// name made absolute against the current folder, by bytes: QFileInfo takes a relative name through the
// locale's encoding and loses the bytes that are no UTF-8.
inline QString absoluteFileName(const QString& name) {
    const auto path = nativePath(name);
    if (path.is_absolute() || name.isEmpty()) {
        return fileNameFromPath(path.lexically_normal());
    }
    std::error_code error;
    const auto here = std::filesystem::current_path(error);
    return fileNameFromPath((error ? path : here / path).lexically_normal());
}

} // namespace Orvanta
