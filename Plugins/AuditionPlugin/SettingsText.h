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

// Lower-case hexadecimal. No value for an empty name or one longer than MaxNameBytes.
std::optional<std::string> encode(std::string_view sceneName);

// The scene name, or no value for anything but a text this plug-in could have written (either letter case).
std::optional<std::string> decode(std::string_view text);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isUtf8(std::string_view bytes);

} // namespace SettingsText
