// Core access on a real Windows API (run under Wine): registry lookup, loading both library names, the
// one-time start, the host's version resource and the import walk over a real DLL.
#include "Check.h"

#include "access/AmioCoreStarter.h"
#include "access/CoreHome.h"
#include "access/CoreLoader.h"
#include "access/CoreMessages.h"
#include "access/DependencyPreloader.h"
#include "access/VegasCoreStarter.h"
#include "platform/HostVersion.h"
#include "platform/LocalAppData.h"
#include "platform/MessagePresenter.h"
#include "platform/PathText.h"
#include "platform/TextConversion.h"
#include "scene/LeftoverClearing.h"
#include "scene/OutputFiles.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const wchar_t* const EnvironmentKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

class CapturingPresenter final : public Platform::MessagePresenter {
public:
    void show(const Platform::Message& message) override { messages.push_back(message); }
    std::vector<Platform::Message> messages;
};

std::wstring testCore(const wchar_t* name) {
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    return (std::filesystem::path(module).parent_path().parent_path() / L"testcores" / name).wstring();
}

void setStored(const wchar_t* value) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, EnvironmentKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (value) {
        RegSetValueExW(key, L"QUORVEXPRO_HOME", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       DWORD((wcslen(value) + 1) * sizeof(wchar_t)));
    } else {
        RegDeleteValueW(key, L"QUORVEXPRO_HOME");
    }
    RegCloseKey(key);
}

void homeLookup() {
    struct Case {
        const wchar_t* environment; // nullptr: unset
        const wchar_t* stored;      // nullptr: no value
        std::wstring expected;
    };
    const std::wstring fallback = L"C:\\Program Files\\QuorvexPro";
    const Case cases[] = {
        {L"D:\\env", L"D:\\store", L"D:\\env"},
        {L"D:\\env", L"", L"D:\\env"},
        {L"D:\\env", nullptr, L"D:\\env"},
        {L"", L"D:\\store", L"D:\\store"},
        {L"", L"", L""},
        {L"", nullptr, fallback},
        {nullptr, L"D:\\store", L"D:\\store"},
        {nullptr, L"", L""},
        {nullptr, nullptr, fallback},
    };
    for (const Case& c : cases) {
        SetEnvironmentVariableW(L"QUORVEXPRO_HOME", c.environment);
        setStored(c.stored);
        CHECK(CoreAccess::coreHomeDirectory() == c.expected);
    }
    SetEnvironmentVariableW(L"QUORVEXPRO_HOME", nullptr);
    setStored(nullptr);
    CHECK(CoreAccess::defaultCoreHome() == fallback);
}

void loading() {
    for (const wchar_t* name : {L"good", L"libname"}) {
        auto factory = CoreAccess::createCoreFactory(testCore(name));
        auto client = factory();
        CHECK(client != nullptr);
        CHECK(client && client->event("version", {}) == 4);
    }
    bool raised = false;
    try {
        CoreAccess::createCoreFactory(testCore(L"nofactory"));
    } catch (const std::exception& e) {
        raised = std::string(e.what()).find("boost::dll::shared_library::get() failed") != std::string::npos;
    }
    CHECK(raised);
    raised = false;
    try {
        CoreAccess::createCoreFactory(testCore(L"missing"));
    } catch (const std::exception& e) {
        raised = std::string(e.what()).find("boost::dll::shared_library::load() failed") != std::string::npos;
    }
    CHECK(raised);
    bool thrown = false;
    // The factory must outlive the exception: its destructor lives in the core's DLL.
    auto throwing = CoreAccess::createCoreFactory(testCore(L"throwingfactory"));
    try {
        throwing();
    } catch (const std::exception&) {
        thrown = true;
    }
    CHECK(thrown);
}

void vegasStart() {
    SetEnvironmentVariableW(L"QUORVEXPRO_HOME", testCore(L"version5").c_str());
    CapturingPresenter presenter;
    CoreAccess::VegasCoreStarter refused(CoreAccess::Messages::Vegas22InitTitle, presenter);
    CHECK(!refused.ensureStarted());
    CHECK(!refused.ensureStarted());
    CHECK_EQ(presenter.messages.size(), std::size_t(1));
    CHECK(!presenter.messages.empty() && presenter.messages[0].title == "Quorvex Pro for VEGAS Pro");

    SetEnvironmentVariableW(L"QUORVEXPRO_HOME", testCore(L"good").c_str());
    CoreAccess::VegasCoreStarter started(CoreAccess::Messages::Vegas22InitTitle, presenter);
    CHECK(started.ensureStarted());
    CHECK(started.ensureStarted());
    const auto client = started.client();
    // The test program carries version 1.2.3.4, so the host version is that.
    CHECK(client &&
          client->event("testcore.count",
                        {{"name", "startup|dimension1=VEGAS Pro|dimension2=VEGAS Pro 1.2.3.4"}}) == 1);
    SetEnvironmentVariableW(L"QUORVEXPRO_HOME", nullptr);
}

void amioStart() {
    SetEnvironmentVariableW(L"QUORVEXPRO_HOME", testCore(L"initfails").c_str());
    SetEnvironmentVariableW(L"LOCALAPPDATA", L"C:\\Users\\Test\\AppData\\Local");
    CoreAccess::AmioCoreStarter starter;
    std::string error;
    CHECK(starter.startCoreClient(error) == nullptr);
    CHECK(error.find("Log files are stored in C:\\Users\\Test\\AppData\\Local\\QuorvexPro\\logs.") !=
          std::string::npos);
    SetEnvironmentVariableW(L"QUORVEXPRO_HOME", testCore(L"good").c_str());
    CoreAccess::AmioCoreStarter second;
    auto a = second.startCoreClient(error);
    auto b = second.startCoreClient(error);
    CHECK(a && b && a != b);
    CHECK(b && b->event("testcore.count", {{"name", "startup"}}) >= 1);
    SetEnvironmentVariableW(L"QUORVEXPRO_HOME", nullptr);
}

void platform() {
    CHECK_EQ(Platform::hostFileVersion(), std::string("1.2.3.4"));
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    CHECK(Platform::coreLogsDirectory() == std::filesystem::path(L"logs"));
    CHECK(Platform::coreSceneFile() == std::filesystem::path(L"scenes.json"));
    SetEnvironmentVariableW(L"LOCALAPPDATA", L"C:\\Data");
    CHECK(Platform::coreSceneFile() == std::filesystem::path(L"C:\\Data\\QuorvexPro\\scenes.json"));
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    const std::wstring unpaired = std::wstring(L"a") + wchar_t(0xD800) + L"b";
    CHECK_EQ(Platform::wideToUtf8(unpaired), std::string("a\xEF\xBF\xBD"
                                                         "b"));
    // A user folder outside the ANSI code page survives both ways through the wide strings.
    const std::wstring user = L"C:\\Users\\Jos\u00e9\\\u6620\u50cf\\scenes.json";
    CHECK(Platform::pathToUtf16(std::filesystem::path(user)) ==
          u"C:\\Users\\Jos\u00e9\\\u6620\u50cf\\scenes.json");
    CHECK(Platform::pathFromUtf16(Platform::pathToUtf16(user)).native() == user);
}

void importWalkOverARealLibrary() {
    const auto names = CoreAccess::importedLibraryNamesOfFile(testCore(L"good") + L"\\quorvexpro.dll");
    const bool kernel = std::any_of(names.begin(), names.end(), [](const std::string& name) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        return lower == "kernel32.dll";
    });
    CHECK(kernel);
    // Preloading a core that is there loads it, and the loader then finds it.
    CoreAccess::preloadCoreDependencies(testCore(L"good"));
    CHECK(GetModuleHandleW((testCore(L"good") + L"\\quorvexpro.dll").c_str()) != nullptr);
}

// The leftover rule on Windows' own locks: a partial file that a writer holds open is live, whatever its
// name says; once the writer closes it, it and its empty placeholder are leftovers.
void leftoverLocks() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const auto folder = std::filesystem::path(temp) / L"orvanta-leftover-locks";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto placeholder = folder / L"clip.mp4";
    CHECK(!OutputFiles::createNew(placeholder));
    const auto partial = OutputFiles::partialPath(placeholder, {4242, OutputFiles::currentOwner().host});
    OutputFiles::Identity identity;
    std::error_code error;
    const int writer = OutputFiles::openForWriting(partial, false, identity, error);
    CHECK(writer >= 0);
    CHECK(OutputFiles::writeAll(writer, "data", 4)); // the lock lies beyond any data: writes go on
    CHECK(OutputFiles::clearLeftovers(folder).empty());
    CHECK(std::filesystem::exists(partial));
    OutputFiles::closeFile(writer);
    CHECK_EQ(OutputFiles::clearLeftovers(folder).size(), std::size_t(2));
    CHECK(!std::filesystem::exists(partial) && !std::filesystem::exists(placeholder));
    // A writer that gives its partial its name while still holding it open, and so its lock, as the core
    // does.
    CHECK(!OutputFiles::createNew(placeholder, &identity));
    const OutputFiles::Identity placeholderIdentity = identity;
    const int renamed = OutputFiles::openForWriting(partial, false, identity, error);
    CHECK(renamed >= 0);
    CHECK(OutputFiles::writeAll(renamed, "data", 4));
    CHECK(!OutputFiles::replacePlaceholder(partial, placeholder, placeholderIdentity));
    CHECK(!std::filesystem::exists(partial) && std::filesystem::file_size(placeholder) == 4);
    CHECK(OutputFiles::clearLeftovers(folder).empty());
    OutputFiles::closeFile(renamed);
    CHECK(std::filesystem::file_size(placeholder) == 4);
    std::filesystem::path at;
    CHECK(!OutputFiles::makeFolders(folder, L"proxies\\small", at));
    CHECK(std::filesystem::is_directory(folder / L"proxies" / L"small"));
    std::filesystem::remove_all(folder);
}

} // namespace

int main() {
    homeLookup();
    loading();
    vegasStart();
    amioStart();
    platform();
    importWalkOverARealLibrary();
    leftoverLocks();
    return Check::finish();
}
