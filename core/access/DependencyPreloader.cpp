#include "access/DependencyPreloader.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include "platform/EnvironmentVariable.h"

#include <filesystem>
#include <windows.h>
#endif

namespace CoreAccess {
namespace {

constexpr std::uint16_t DosSignature = 0x5A4D;    // "MZ"
constexpr std::uint32_t PeSignature = 0x00004550; // "PE\0\0"
constexpr std::uint16_t Pe32PlusMagic = 0x20B;
constexpr std::size_t DosNewHeaderOffset = 0x3C;
constexpr std::size_t FileHeaderSize = 20;
constexpr std::size_t ImportDirectoryOffset = 112 + 8; // data directory 1 of the PE32+ optional header
constexpr std::size_t ImportDescriptorSize = 20;
constexpr std::size_t ImportNameField = 12;
// A crafted image could list descriptors or names without end; real cores import a few dozen short names.
constexpr std::size_t MaxImports = 1024;
constexpr std::size_t MaxNameLength = 260;

template <typename T> bool readAt(std::span<const std::uint8_t> image, std::size_t offset, T& value) {
    if (offset > image.size() || image.size() - offset < sizeof(T)) {
        return false;
    }
    std::memcpy(&value, image.data() + offset, sizeof(T));
    return true;
}

bool readName(std::span<const std::uint8_t> image, std::size_t offset, std::string& name) {
    if (offset >= image.size()) {
        return false;
    }
    const auto* begin = reinterpret_cast<const char*>(image.data() + offset);
    const std::size_t searched = std::min(image.size() - offset, MaxNameLength + 1);
    const auto* end = static_cast<const char*>(std::memchr(begin, 0, searched));
    if (!end) {
        return false;
    }
    name.assign(begin, end);
    return true;
}

bool isSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool isAbsoluteWindowsPath(const std::wstring& path) {
    const bool drive = path.size() >= 3 &&
                       ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                       path[1] == L':' && isSeparator(path[2]);
    const bool unc = path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
    return drive || unc;
}

} // namespace

std::vector<std::string> importedLibraryNames(std::span<const std::uint8_t> image) {
    std::vector<std::string> names;
    std::uint16_t dos = 0;
    std::uint32_t newHeader = 0;
    std::uint32_t pe = 0;
    std::uint16_t magic = 0;
    if (!readAt(image, 0, dos) || dos != DosSignature || !readAt(image, DosNewHeaderOffset, newHeader) ||
        !readAt(image, newHeader, pe) || pe != PeSignature) {
        return names;
    }
    const std::size_t optionalHeader = std::size_t(newHeader) + 4 + FileHeaderSize;
    std::uint32_t importAddress = 0;
    std::uint32_t importSize = 0;
    if (!readAt(image, optionalHeader, magic) || magic != Pe32PlusMagic ||
        !readAt(image, optionalHeader + ImportDirectoryOffset, importAddress) ||
        !readAt(image, optionalHeader + ImportDirectoryOffset + 4, importSize) || importAddress == 0 ||
        importSize == 0) {
        return names;
    }
    // The walk stays inside the import directory as its size gives it.
    const std::size_t directoryEnd = std::size_t(importAddress) + importSize;
    for (std::size_t descriptor = importAddress;
         descriptor + ImportDescriptorSize <= directoryEnd && names.size() < MaxImports;
         descriptor += ImportDescriptorSize) {
        std::uint32_t nameAddress = 0;
        std::string name;
        if (!readAt(image, descriptor + ImportNameField, nameAddress) || nameAddress == 0 ||
            !readName(image, nameAddress, name)) {
            break;
        }
        names.push_back(name);
    }
    return names;
}

std::vector<std::wstring> absolutePathDirectories(const std::wstring& pathValue) {
    std::vector<std::wstring> directories;
    std::size_t start = 0;
    while (start <= pathValue.size()) {
        const std::size_t end = std::min(pathValue.find(L';', start), pathValue.size());
        std::wstring piece;
        for (std::size_t i = start; i < end; ++i) {
            if (pathValue[i] != L'"') {
                piece += pathValue[i];
            }
        }
        if (!piece.empty() && isAbsoluteWindowsPath(piece)) {
            directories.push_back(piece);
        }
        start = end + 1;
    }
    return directories;
}

#ifdef _WIN32
std::vector<std::string> importedLibraryNamesOfFile(const std::wstring& library) {
    HMODULE data =
        LoadLibraryExW(library.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!data) {
        return {};
    }
    // The low two bits of a data-file handle mark its kind; the rest is the image base.
    const auto* base =
        reinterpret_cast<const std::uint8_t*>(reinterpret_cast<std::uintptr_t>(data) & ~std::uintptr_t(3));
    std::size_t size = 0;
    MEMORY_BASIC_INFORMATION info{};
    for (const std::uint8_t* p = base; VirtualQuery(p, &info, sizeof(info)) == sizeof(info) &&
                                       info.AllocationBase == base && info.State == MEM_COMMIT;
         p += info.RegionSize) {
        size += info.RegionSize;
    }
    auto names = importedLibraryNames(std::span<const std::uint8_t>(base, size));
    FreeLibrary(data);
    return names;
}

namespace {

void preloadFromPath(const std::string& name, const std::vector<std::wstring>& directories) {
    if (GetModuleHandleA(name.c_str()) ||
        LoadLibraryExA(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)) {
        return;
    }
    const std::wstring wideName(name.begin(), name.end());
    for (const auto& directory : directories) {
        const std::filesystem::path candidate = std::filesystem::path(directory) / wideName;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error) &&
            LoadLibraryExW(candidate.c_str(), nullptr,
                           LOAD_LIBRARY_SEARCH_DEFAULT_DIRS | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR)) {
            return;
        }
    }
}

} // namespace

void preloadCoreDependencies(const Platform::NativeString& home) {
    const std::wstring core = (std::filesystem::path(home) / L"quorvexpro.dll").native();
    if (GetModuleHandleW(core.c_str())) {
        return;
    }
    const auto directories = absolutePathDirectories(Platform::environmentVariable("PATH"));
    for (const auto& name : importedLibraryNamesOfFile(core)) {
        preloadFromPath(name, directories);
    }
    // A failure here is reported by the regular load that follows.
    LoadLibraryExW(core.c_str(), nullptr,
                   LOAD_LIBRARY_SEARCH_DEFAULT_DIRS | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR);
}
#else
void preloadCoreDependencies(const Platform::NativeString&) {}
#endif

} // namespace CoreAccess
