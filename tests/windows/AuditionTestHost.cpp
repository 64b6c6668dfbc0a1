// Loads QuorvexPro.amio the way the host does and runs the whole selector sequence against the recording
// core, whose one dependency only PATH can find; opens the Win32 settings dialog and closes it from a second
// thread. Usage: audition_test_host PLUGIN.amio CORE_HOME PATH_ONLY_DIR started|initfails
#include "AmioInterface.h"
#include "Check.h"
#include "SettingsDialogView.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Set once by wmain, which ends the run if the export is missing. The helpers below call through
// it without a check, so none of them may run earlier.
Amio::EntryPoint entry = nullptr;

// Fills in size from the block's own type, so callers only zero the block and set their fields.
// The block goes in by reference, and what the plug-in writes into it can be read after the call.
template <typename Block> std::int32_t call(std::int32_t selector, Block& block) {
    block.size = sizeof(Block);
    return entry(selector, &block);
}

// Builds the stored text by hand instead of asking the plug-in, so the format itself is under
// test. Each UTF-8 byte of the name becomes two lower-case hex digits: "A" gives 41, and an e with
// an acute accent (C3 A9) gives c3a9.
std::string settingsFor(const std::string& name) {
    std::string text = "QuorvexPro;v=1;scene=";
    // Unsigned matters: as a signed char, C3 would be negative and c >> 4 would index before the
    // digit string.
    for (const unsigned char c : name) {
        text += "0123456789abcdef"[c >> 4];
        text += "0123456789abcdef"[c & 15];
    }
    return text;
}

// Runs from 0.001 at frame 0 to 1.0 at frame 999, then starts again. It is never 0 for a frame
// from 0 on, so filled-in silence cannot be mistaken for signal.
float signalAt(std::int64_t frame) {
    return float((frame % 1000) + 1) / 1000.0f;
}

// Interleaved stereo with the right channel negated, so swapped channels would show. Values depend
// on the absolute position, so two blocks that overlap agree on the shared frames.
std::vector<float> blockAt(std::int64_t position, std::int64_t frames) {
    std::vector<float> samples;
    for (std::int64_t i = 0; i < frames; ++i) {
        samples.push_back(signalAt(position + i));
        samples.push_back(-signalAt(position + i));
    }
    return samples;
}

// The call must succeed and name the format even when the settings lead to no usable scene;
// callers then expect an empty extension.
std::string extension(const std::string& settings) {
    Amio::FormatInfoBlock info{};
    info.settings = settings.data();
    info.settingsLength = std::uint32_t(settings.size());
    CHECK_EQ(call(Amio::SelectorFormatInfo, info), Amio::ResultOk);
    CHECK_EQ(std::string(info.name), std::string("Quorvex Pro"));
    return info.extension;
}

// Doesn't check the result, because some callers expect a refusal: they look at session and
// errorText. The returned block still holds pointers to the arguments, and settings is often a
// temporary, so read nothing else from it.
Amio::ExportBeginBlock begin(const char* path, const std::string& settings) {
    Amio::ExportBeginBlock block{};
    block.path = path;
    block.settings = settings.data();
    block.settingsLength = std::uint32_t(settings.size());
    block.sampleRate = 44100;
    block.channels = 2;
    block.sampleFormat = Amio::SampleFloat32;
    call(Amio::SelectorExportBegin, block);
    return block;
}

// Interleaved samples need just one buffer pointer. The samples live until the call returns, and
// the result goes back unchecked because some callers expect a refusal.
std::int32_t write(void* session, std::int64_t position, std::int64_t frames) {
    const auto samples = blockAt(position, frames);
    const void* buffers[] = {samples.data()};
    Amio::ExportWriteBlock block{};
    block.session = session;
    block.position = position;
    block.frames = std::int32_t(frames);
    block.buffers = buffers;
    return call(Amio::SelectorExportWrite, block);
}

// Finishing and aborting take the same block; the selector alone decides which one happens.
std::int32_t end(void* session, std::int32_t selector) {
    Amio::ExportEndBlock block{};
    block.session = session;
    return call(selector, block);
}

// Looks up the core by its full path among the modules already loaded and loads nothing itself, so
// the plug-in must have loaded it from this home first. Callers name Function explicitly, as it
// cannot be deduced, and test the result for null.
template <typename Function> Function coreExport(const std::wstring& home, const char* name) {
    HMODULE core = GetModuleHandleW((home + L"\\quorvexpro.dll").c_str());
    CHECK(core != nullptr);
    return core ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(core, name))) : nullptr;
}

std::wstring moduleFolder(HMODULE module) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring text = path;
    return text.substr(0, text.find_last_of(L"\\/"));
}

// Takes copies so it can normalize both in place: "C:/Deps/" and "c:\deps" both become "c:\deps".
bool sameFolder(std::wstring a, std::wstring b) {
    for (auto* text : {&a, &b}) {
        for (auto& c : *text) {
            c = c == L'/' ? L'\\' : wchar_t(towlower(c));
        }
        while (!text->empty() && text->back() == L'\\') {
            text->pop_back();
        }
    }
    return a == b;
}

// Polls for up to 200 x 50 ms, about ten seconds, then gives null. The class #32770 is shared by
// dialogs and message boxes, so failedStart can find its box this way too.
HWND waitForWindow(const wchar_t* title) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        // A dialog is shown once it has filled itself in; before that it may be found but not used.
        HWND window = FindWindowW(L"#32770", title);
        if (window && IsWindowVisible(window)) {
            return window;
        }
        Sleep(50);
    }
    return nullptr;
}

// LB_GETTEXT is not told how large the buffer is, so list entries must stay below 256 characters.
// An index that does not exist leaves the text empty.
std::wstring listText(HWND list, int index) {
    wchar_t text[256] = {};
    SendMessageW(list, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text));
    return text;
}

// Runs the dialog on this thread while `drive` works it from another, as a user would.
std::int32_t runDialog(const std::string& stored, std::string& newSettings, void (*drive)(HWND)) {
    // Has to start before the selector call, which does not return until the dialog is closed. As
    // drive is a plain function pointer, the lambdas passed in cannot capture anything.
    std::thread user([drive] {
        HWND dialog = waitForWindow(SettingsDialogView::WindowTitle);
        CHECK(dialog != nullptr);
        if (dialog) {
            drive(dialog);
        }
    });
    std::vector<char> buffer(Amio::SettingsTextCapacity);
    Amio::SettingsDialogBlock block{};
    block.settings = stored.data();
    block.settingsLength = std::uint32_t(stored.size());
    block.newSettings = buffer.data();
    block.newSettingsCapacity = std::uint32_t(buffer.size());
    const std::int32_t result = call(Amio::SelectorSettingsDialog, block);
    user.join();
    // stored and newSettings may be the same string, as in runDialog(chosen, chosen, ...). That
    // works because the plug-in writes to a separate buffer and the string is replaced only here,
    // after the call.
    newSettings.assign(buffer.data(), block.newSettingsLength);
    return result;
}

void settingsDialog() {
    std::string chosen;
    // Only the two audio-only scenes are listed; picking the second and pressing OK stores it.
    CHECK_EQ(runDialog("", chosen,
                       [](HWND dialog) {
                           HWND list = GetDlgItem(dialog, SettingsDialogView::SceneList);
                           CHECK_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
                           CHECK(listText(list, 0) == L"Voice (M4A)");
                           CHECK(listText(list, 1) == L"Archiv \u00e9t\u00e9 (FLAC)");
                           // With no stored settings nothing is preselected, and OK stays disabled
                           // until a scene is picked.
                           CHECK_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), LB_ERR);
                           CHECK(!IsWindowEnabled(GetDlgItem(dialog, IDOK)));
                           // LB_SETCURSEL does not notify the parent, so the LBN_SELCHANGE a real
                           // click would cause is sent by hand. Without it the dialog would not
                           // learn of the choice.
                           SendMessageW(list, LB_SETCURSEL, 1, 0);
                           SendMessageW(dialog, WM_COMMAND,
                                        MAKEWPARAM(SettingsDialogView::SceneList, LBN_SELCHANGE),
                                        reinterpret_cast<LPARAM>(list));
                           CHECK(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
                           // Posted rather than sent, so this thread does not wait inside the call
                           // that closes the dialog.
                           PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                       }),
             Amio::ResultOk);
    // The list shows UTF-16, but the stored name must come back as UTF-8 bytes in hex.
    CHECK(chosen == settingsFor("Archiv \xC3\xA9t\xC3\xA9 (FLAC)"));
    // Stored settings come back selected; Cancel keeps them.
    CHECK_EQ(runDialog(chosen, chosen,
                       [](HWND dialog) {
                           CHECK_EQ(
                               SendDlgItemMessageW(dialog, SettingsDialogView::SceneList, LB_GETCURSEL, 0, 0),
                               1);
                           PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                       }),
             Amio::ResultCancelled);
    // A text of another version is refused: nothing chosen, and the dialog asks.
    CHECK_EQ(runDialog("QuorvexPro;v=2;scene=41", chosen,
                       [](HWND dialog) {
                           // 41 is well-formed hex for "A", so only the version number departs
                           // from what settingsFor builds.
                           CHECK_EQ(
                               SendDlgItemMessageW(dialog, SettingsDialogView::SceneList, LB_GETCURSEL, 0, 0),
                               LB_ERR);
                           CHECK(GetWindowTextLengthW(GetDlgItem(dialog, SettingsDialogView::Prompt)) > 0);
                           PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                       }),
             Amio::ResultCancelled);
}

// A parent that is no window: the dialog cannot open, and the host hears why instead of a cancel.
void dialogThatCannotOpen() {
    std::vector<char> buffer(Amio::SettingsTextCapacity);
    Amio::SettingsDialogBlock block{};
    block.parentWindow = reinterpret_cast<void*>(std::uintptr_t(0x7FFF1234));
    block.newSettings = buffer.data();
    block.newSettingsCapacity = std::uint32_t(buffer.size());
    CHECK_EQ(call(Amio::SelectorSettingsDialog, block), Amio::ResultFailed);
    CHECK(
        std::string(block.errorText).starts_with("Quorvex Pro could not open its export settings dialog: "));
    // A failure must leave no new settings behind, or the host could store them.
    CHECK_EQ(block.newSettingsLength, 0u);
    if (Check::failed()) {
        std::printf("%s\n", block.errorText);
    }
}

// Under Windows a freed session's address comes back soon; handles must not.
void staleHandles() {
    void* previous = nullptr;
    // Repeated so that the allocator gets many chances to hand out the previous session's address
    // again.
    for (int round = 0; round < 20; ++round) {
        auto begun = begin("C:\\exports\\round.m4a", settingsFor("Voice (M4A)"));
        CHECK(begun.session != nullptr && begun.session != previous);
        CHECK_EQ(write(begun.session, 0, 100), Amio::ResultOk);
        if (previous) {
            // The old handle is used while the new session is open. Position 100 is exactly the
            // new session's written end, so a block that reached it by mistake would fit and be
            // accepted.
            CHECK_EQ(write(previous, 100, 9500), Amio::ResultBadParameter);
        }
        CHECK_EQ(end(begun.session, Amio::SelectorExportEnd), Amio::ResultOk);
        previous = begun.session;
    }
    // A block over what was written without its buffer is refused, not followed.
    auto begun = begin("C:\\exports\\null.m4a", settingsFor("Voice (M4A)"));
    CHECK_EQ(write(begun.session, 0, 4800), Amio::ResultOk);
    const void* none[] = {nullptr};
    Amio::ExportWriteBlock block{};
    block.session = begun.session;
    // 4800 frames are written, so this block overlaps by 2400 and brings 2400 new ones. Skipping
    // the overlap moves the pointer by 2400 x 8 = 19200 bytes, after which a null buffer no longer
    // looks null.
    block.position = 2400;
    block.frames = 4800;
    block.buffers = none;
    CHECK_EQ(call(Amio::SelectorExportWrite, block), Amio::ResultBadParameter);
    // The refused block has not ended the session: it can still be aborted normally.
    CHECK_EQ(end(begun.session, Amio::SelectorExportAbort), Amio::ResultOk);
}

// Reads in binary, so line ends compare exactly. A file that cannot be opened gives the same empty
// text as an empty one.
std::string readFile(const std::wstring& path) {
    std::string text;
    if (FILE* file = _wfopen(path.c_str(), L"rb")) {
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) {
            text.append(buffer, n);
        }
        std::fclose(file);
    }
    return text;
}

// "Edit scene..." and "New scene..." start the home's Designer, wait for it and read the list again.
void designerFromTheDialog(const std::wstring& home) {
    // Leftovers of an earlier run would spoil this one: designed.txt adds the third scene before
    // the Designer has run, and the arguments file is appended to.
    DeleteFileW((home + L"\\designed.txt").c_str());
    DeleteFileW((home + L"\\designer-arguments.txt").c_str());
    std::string chosen;
    CHECK_EQ(
        runDialog(settingsFor("Archiv \xC3\xA9t\xC3\xA9 (FLAC)"), chosen,
                  [](HWND dialog) {
                      HWND list = GetDlgItem(dialog, SettingsDialogView::SceneList);
                      CHECK_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
                      HWND edit = GetDlgItem(dialog, SettingsDialogView::EditScene);
                      // Sent, not posted: it returns once the dialog has handled the click, so the
                      // longer list can be checked on the next line.
                      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(SettingsDialogView::EditScene, BN_CLICKED),
                                   reinterpret_cast<LPARAM>(edit));
                      CHECK_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
                      CHECK(listText(list, 2) == L"Designed");
                      // Reading the list again must keep the selection, here the second row.
                      CHECK_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
                      CHECK(IsWindowEnabled(dialog));
                      HWND create = GetDlgItem(dialog, SettingsDialogView::NewScene);
                      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(SettingsDialogView::NewScene, BN_CLICKED),
                                   reinterpret_cast<LPARAM>(create));
                      PostMessageW(dialog, WM_COMMAND, IDOK, 0);
                  }),
        Amio::ResultOk);
    CHECK(chosen == settingsFor("Archiv \xC3\xA9t\xC3\xA9 (FLAC)"));
    // The edit passed "--" and the name, the new scene nothing.
    CHECK(readFile(home + L"\\designer-arguments.txt") == "--\nArchiv \xC3\xA9t\xC3\xA9 (FLAC)\n");
    DeleteFileW((home + L"\\designed.txt").c_str());
    DeleteFileW((home + L"\\designer-arguments.txt").c_str());
}

void exportSequence(const std::wstring& home) {
    auto begun = begin("C:\\exports\\voice.m4a", settingsFor("Voice (M4A)"));
    CHECK(begun.session != nullptr);
    // Position and length. The written end goes 1000, then 2000 after a gap of 500, then 2200 with
    // 200 trimmed from the overlap; {100, 50} lies wholly before the end and is dropped, and the
    // last block brings it to 2500.
    const std::int64_t blocks[][2] = {{0, 1000}, {1500, 500}, {1800, 400}, {100, 50}, {2200, 300}};
    for (const auto& block : blocks) {
        CHECK_EQ(write(begun.session, block[0], block[1]), Amio::ResultOk);
    }
    CHECK_EQ(end(begun.session, Amio::SelectorExportEnd), Amio::ResultOk);
    // Ending frees the handle, so a second end is refused.
    CHECK_EQ(end(begun.session, Amio::SelectorExportEnd), Amio::ResultBadParameter);

    using Audio = const std::uint8_t* (*)(std::size_t*);
    std::size_t bytes = 0;
    const auto recordedAudio = coreExport<Audio>(home, "recordedAudio");
    const std::uint8_t* data = recordedAudio ? recordedAudio(&bytes) : nullptr;
    CHECK_EQ(bytes, std::size_t(2500 * 2 * sizeof(float)));
    int wrong = 0;
    // Runs only when the byte count is exact, so the copy below cannot read past the recorded
    // data. Wrong frames are counted and reported as one check instead of 2500.
    for (std::size_t frame = 0; data && frame < 2500 && bytes == 2500 * 2 * sizeof(float); ++frame) {
        float pair[2];
        std::memcpy(pair, data + frame * sizeof(pair), sizeof(pair));
        // Frames 1000 to 1499 are the gap. There -expected is -0.0f, which compares equal to 0.0f,
        // so both channels pass as silence.
        const float expected = frame >= 1000 && frame < 1500 ? 0.0f : signalAt(std::int64_t(frame));
        wrong += pair[0] != expected || pair[1] != -expected;
    }
    CHECK_EQ(wrong, 0);

    auto aborted = begin("C:\\exports\\aborted.m4a", settingsFor("Voice (M4A)"));
    CHECK_EQ(write(aborted.session, 0, 100), Amio::ResultOk);
    CHECK_EQ(end(aborted.session, Amio::SelectorExportAbort), Amio::ResultOk);
    auto video = begin("C:\\exports\\video.mp4", settingsFor("Talk video"));
    CHECK(video.session == nullptr);
    CHECK(std::string(video.errorText).find("\"Talk video\" is not an audio-only scene") !=
          std::string::npos);

    using Calls = const char* (*)();
    const auto recordedCalls = coreExport<Calls>(home, "recordedCalls");
    const std::string calls = recordedCalls ? recordedCalls() : "";
    // Searched for as one piece, so the order of the calls and the absence of others between them
    // are checked too. The numbers in the log line follow from the blocks above.
    const std::string exported =
        "event export dimension1=Adobe Audition\n"
        "setScene Voice (M4A)\n"
        "open filename=C:\\exports\\voice.m4a | channelcount=2 channellayout=stereo format=flt "
        "samplingrate=44100 type=audio\n"
        "close true\n"
        "log [Audition] Export of \"C:\\exports\\voice.m4a\" finished: 2500 samples in 5 "
        "blocks; 1 gaps filled with 500 samples of silence; 1 overlapping blocks trimmed by "
        "200 samples; 1 blocks before the written end dropped (50 samples)\n";
    CHECK(calls.find(exported) != std::string::npos);
    CHECK(calls.find("setScene Voice (M4A)\nopen filename=C:\\exports\\aborted.m4a") != std::string::npos);
    CHECK(calls.find("close false\n") != std::string::npos);
    // The first and last match are at the same place, so the startup event was not recorded twice.
    CHECK_EQ(calls.find("event startup"), calls.rfind("event startup"));
    if (!Check::failed()) {
        return;
    }
    std::printf("%s", calls.c_str());
}

// Startup has already reported success; the core's failure surfaces only in the calls that need
// it, each with the full text.
void failedStart() {
    auto begun = begin("C:\\exports\\voice.m4a", settingsFor("Voice (M4A)"));
    CHECK(begun.session == nullptr);
    CHECK(std::string(begun.errorText)
              .starts_with("Unable to start Quorvex Pro.\n\nThe Quorvex Pro core could not be "
                           "initialized. The Quorvex Pro log file explains why. Log files are "
                           "stored in C:\\Users\\Host\\AppData\\Local\\QuorvexPro\\logs."));
    CHECK_EQ(extension(settingsFor("Voice (M4A)")), std::string());
    // The settings dialog does not open; the start's text is shown in a box titled "Quorvex Pro".
    std::thread user([] {
        HWND box = waitForWindow(L"Quorvex Pro");
        CHECK(box != nullptr);
        if (box) {
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    });
    std::vector<char> buffer(Amio::SettingsTextCapacity);
    Amio::SettingsDialogBlock block{};
    block.newSettings = buffer.data();
    block.newSettingsCapacity = std::uint32_t(buffer.size());
    // The box blocks this call until the other thread presses OK, so that thread is started first.
    // The result is a failure, not a cancel.
    CHECK_EQ(call(Amio::SelectorSettingsDialog, block), Amio::ResultFailed);
    user.join();
    CHECK(std::string(block.errorText).starts_with("Unable to start Quorvex Pro."));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) {
        std::printf("usage: audition_test_host PLUGIN.amio CORE_HOME PATH_ONLY_DIR started|initfails\n");
        return 2;
    }
    const std::wstring home = argv[2];
    const std::wstring pathOnly = argv[3];
    const bool started = std::wstring(argv[4]) == L"started";
    // A careful host takes libraries from the system and the application folders only: the core's dependency
    // is then reachable through PATH alone, which the plug-in searches itself.
    CHECK(SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS));
    wchar_t path[32768] = {};
    GetEnvironmentVariableW(L"PATH", path, 32768);
    // Quoted so that a semicolon in the folder's name would not split the entry.
    SetEnvironmentVariableW(L"PATH", (std::wstring(path) + L";\"" + pathOnly + L"\"").c_str());
    // Proves the premise: the default search does not find the dependency, so a later success is
    // due to the plug-in's own search.
    CHECK(LoadLibraryW(L"amio_test_dependency.dll") == nullptr);
    // Both variables are set before the plug-in is loaded. The fixed LOCALAPPDATA is what lets
    // failedStart compare the log folder word for word.
    SetEnvironmentVariableW(L"QUORVEXPRO_HOME", home.c_str());
    SetEnvironmentVariableW(L"LOCALAPPDATA", L"C:\\Users\\Host\\AppData\\Local");

    HMODULE plugin = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    CHECK(plugin != nullptr);
    entry = plugin ? reinterpret_cast<Amio::EntryPoint>(
                         reinterpret_cast<void*>(GetProcAddress(plugin, "AmioInterface")))
                   : nullptr;
    CHECK(entry != nullptr);
    if (!entry) {
        return Check::finish();
    }
    Amio::StartupBlock startup{};
    startup.hostInterfaceVersion = Amio::InterfaceVersion;
    CHECK_EQ(call(Amio::SelectorStartup, startup), Amio::ResultOk);
    CHECK_EQ(startup.formatCount, 1);
    // Startup returns ResultOk in both modes. With a core that cannot initialize, only the error
    // paths are left to test.
    if (!started) {
        failedStart();
        return Check::finish();
    }
    CHECK_EQ(extension(settingsFor("Voice (M4A)")), std::string("m4a"));
    CHECK_EQ(extension(settingsFor("Archiv \xC3\xA9t\xC3\xA9 (FLAC)")), std::string("flac"));
    CHECK_EQ(extension(settingsFor("Talk video")), std::string());
    HMODULE dependency = GetModuleHandleW(L"amio_test_dependency.dll");
    CHECK(dependency != nullptr);
    // The name alone would also match a copy from elsewhere, so the folder it was loaded from is
    // compared as well.
    CHECK(dependency && sameFolder(moduleFolder(dependency), pathOnly));
    exportSequence(home);
    staleHandles();
    settingsDialog();
    dialogThatCannotOpen();
    designerFromTheDialog(home);
    Amio::StartupBlock shutdown{};
    CHECK_EQ(call(Amio::SelectorShutdown, shutdown), Amio::ResultOk);
    return Check::finish();
}
