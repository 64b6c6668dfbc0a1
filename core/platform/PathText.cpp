#include "platform/PathText.h"

#include "platform/TextConversion.h"

namespace Platform {

std::u16string pathToUtf16(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::wstring& wide = path.native();
    return std::u16string(reinterpret_cast<const char16_t*>(wide.data()), wide.size());
#else
    return utf8ToUtf16(path.native());
#endif
}

std::filesystem::path pathFromUtf16(std::u16string_view text) {
#ifdef _WIN32
    return std::filesystem::path(std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size()));
#else
    return std::filesystem::path(utf16ToUtf8(text));
#endif
}

} // namespace Platform
