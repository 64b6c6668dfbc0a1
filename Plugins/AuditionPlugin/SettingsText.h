#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The format settings text that the host stores in a project: "QuorvexPro;v=1;scene=" and the scene name's
// UTF-8 bytes in hexadecimal.
namespace SettingsText {

inline constexpr std::string_view Prefix = "QuorvexPro;v=1;scene=";
// Longer names are not stored: the text must fit the host's settings buffer.
inline constexpr std::size_t MaxNameBytes = 4096;

// Whether a scene name can be stored: not empty, at most MaxNameBytes, well-formed UTF-8 and without a NUL
// (which would cut every text that quotes the name).
bool isStorableName(std::string_view sceneName);

// Lower-case hexadecimal. No value for a name that cannot be stored.
std::optional<std::string> encode(std::string_view sceneName);

// The scene name, or no value for anything but a text this plug-in could have written (either letter case).
std::optional<std::string> decode(std::string_view text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isUtf8(std::string_view bytes);

} // namespace SettingsText
