/*
 * Turns the host's selector calls into settings and export work. dispatch hands the raw pointer to
 * one handler, which views it as its own block type and refuses it when null or too small. An
 * export runs as begin, writes, then end or abort; begin puts the session in a registry shared by
 * all calls, and the later calls look it up by the handle begin gave out. A shared extension
 * cache, updated by the settings dialog and by begin, answers the format query. Failures return a
 * code, with text where the block has a field for it.
 */
#include "AmioPlugin.h"

#include "DesignerLauncher.h"
#include "ExportSession.h"
#include "SceneCatalogue.h"
#include "SceneExtensionCache.h"
#include "SessionRegistry.h"
#include "SettingsDialogModel.h"
#include "SettingsDialogView.h"
#include "SettingsText.h"
#include "access/AmioCoreStarter.h"
#include "platform/MessagePresenter.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace AmioPlugin {
namespace {

constexpr const char* FormatName = "Quorvex Pro";
constexpr const char* NoSceneChosen =
    "No scene is chosen for the Quorvex Pro format. Open the format's settings and choose a scene.";

// Copies text into a host buffer, cut at a character boundary and always terminated.
void copyText(char* target, std::size_t capacity, std::string_view text) {
    if (!target || capacity == 0) {
        return;
    }
    std::size_t length = std::min(text.size(), capacity - 1);
    // Steps back only when the text was cut in the middle of a character. With capacity 4 and the
    // bytes 61 62 C3 A9, length starts at 3, text[3] is the continuation byte A9, so it drops to 2
    // and "ab" is copied. The test against text.size() keeps an uncut text from being read past
    // its end.
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;
    }
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

// Gives null for a missing or too small block, so handlers need one test. Only the leading size
// field is read before the block is accepted; a larger block passes too.
template <typename Block> Block* blockOf(void* parameters) {
    auto* block = static_cast<Block*>(parameters);
    return block && block->size >= sizeof(Block) ? block : nullptr;
}

// The length alone bounds the view, as the host need not terminate the text. A null pointer gives
// an empty view whatever length says.
std::string_view settingsOf(const char* settings, std::uint32_t length) {
    return settings ? std::string_view(settings, length) : std::string_view();
}

// A local static is built on first use, and C++ guarantees that concurrent first calls build it
// once.
SessionRegistry& sessions() {
    static SessionRegistry registry;
    return registry;
}

SceneExtensionCache& extensions() {
    static SceneExtensionCache cache;
    return cache;
}

// The core's scenes through a client started for this reading only.
std::optional<QuorvexPro::SceneList> readScenesOnce() {
    std::string error;
    // The client is local, so this reference to it is dropped on return. The error text goes no
    // further, because the format info block has no field for it.
    const auto client = CoreAccess::startCoreClient(error);
    QuorvexPro::SceneList scenes;
    if (!client || !SceneCatalogue::loadScenes(*client, scenes)) {
        return std::nullopt;
    }
    return scenes;
}

// The scene that stored settings name, when the core offers it as an audio-only scene.
std::shared_ptr<QuorvexPro::SceneInfo> chosenScene(QuorvexPro::IClient& client, const std::string& name) {
    QuorvexPro::SceneList scenes;
    if (!SceneCatalogue::loadScenes(client, scenes)) {
        return nullptr;
    }
    // The list was just read for the export anyway, so the cache is refreshed from it before the
    // scene is judged. Null afterwards can mean an unknown name or a scene that carries more than
    // audio.
    extensions().update(scenes);
    auto scene = SceneCatalogue::findByName(scenes, name);
    return scene && SceneCatalogue::carriesAudioOnly(*scene) ? scene : nullptr;
}

std::int32_t startup(void* parameters) {
    auto* block = blockOf<Amio::StartupBlock>(parameters);
    if (!block) {
        return Amio::ResultBadParameter;
    }
    block->pluginInterfaceVersion = Amio::InterfaceVersion;
    // Must agree with formatInfo, which accepts index 0 only.
    block->formatCount = 1;
    return Amio::ResultOk;
}

std::int32_t formatInfo(void* parameters) {
    auto* block = blockOf<Amio::FormatInfoBlock>(parameters);
    if (!block || block->index != 0) {
        return Amio::ResultBadParameter;
    }
    copyText(block->name, sizeof(block->name), FormatName);
    block->flags = Amio::FormatWrites | Amio::FormatHasSettings | Amio::FormatAudioOnly;
    const auto name = SettingsText::decode(settingsOf(block->settings, block->settingsLength));
    // Settings that don't decode give an empty extension and still ResultOk. The callback lets the
    // cache read the scenes itself, which means starting a client.
    copyText(block->extension, sizeof(block->extension),
             name ? extensions().extension(*name, readScenesOnce) : std::string());
    return Amio::ResultOk;
}

std::int32_t settingsDialog(void* parameters) {
    auto* block = blockOf<Amio::SettingsDialogBlock>(parameters);
    // Room for the largest settings text is demanded up front, before the user spends time in the
    // dialog.
    if (!block || !block->newSettings || block->newSettingsCapacity < Amio::SettingsTextCapacity) {
        return Amio::ResultBadParameter;
    }
    block->newSettingsLength = 0;
    copyText(block->errorText, sizeof(block->errorText), "");
    if (!SettingsDialogView::available()) {
        return Amio::ResultUnsupported;
    }
    SettingsDialogModel model([](std::string& error) { return CoreAccess::startCoreClient(error); },
                              [](const std::vector<std::string>& arguments, std::string& error) {
                                  return systemDesignerLauncher().run(arguments, error);
                              },
                              Platform::systemMessagePresenter());
    if (!model.load(settingsOf(block->settings, block->settingsLength))) {
        copyText(block->errorText, sizeof(block->errorText), model.errorText());
        return Amio::ResultFailed;
    }
    std::string error;
    const auto outcome = SettingsDialogView::run(model, block->parentWindow, error);
    // Done before the outcome is looked at, so scenes read while the dialog was open reach the
    // cache even when the user cancels.
    if (const auto* scenes = model.readScenes()) {
        extensions().update(*scenes);
    }
    if (outcome == SettingsDialogView::Outcome::NotShown) {
        copyText(block->errorText, sizeof(block->errorText), error);
        return Amio::ResultFailed;
    }
    if (outcome == SettingsDialogView::Outcome::Cancelled) {
        return Amio::ResultCancelled;
    }
    const auto text = model.settingsText();
    if (!text || text->size() >= block->newSettingsCapacity) {
        return Amio::ResultCancelled;
    }
    copyText(block->newSettings, block->newSettingsCapacity, *text);
    block->newSettingsLength = std::uint32_t(text->size());
    return Amio::ResultOk;
}

// Checks run from cheap to costly: path, audio format and settings text are settled before a core
// client is started. The handle is published only after the session has opened.
std::int32_t exportBegin(void* parameters) {
    auto* block = blockOf<Amio::ExportBeginBlock>(parameters);
    if (!block) {
        return Amio::ResultBadParameter;
    }
    // Cleared first, so that no failure below leaves an old handle in the block.
    block->session = nullptr;
    const auto fail = [block](std::int32_t result, const std::string& text) {
        copyText(block->errorText, sizeof(block->errorText), text);
        return result;
    };
    if (!block->path || !*block->path) {
        return fail(Amio::ResultBadParameter, "The host named no file to export to.");
    }
    std::string error;
    const auto format = HostAudioFormat::fromHost(block->sampleRate, block->channels, block->channelMask,
                                                  block->sampleFormat, error);
    if (!format) {
        return fail(Amio::ResultBadParameter, error);
    }
    const auto name = SettingsText::decode(settingsOf(block->settings, block->settingsLength));
    if (!name) {
        return fail(Amio::ResultFailed, NoSceneChosen);
    }
    auto client = CoreAccess::startCoreClient(error);
    if (!client) {
        return fail(Amio::ResultFailed, error);
    }
    // The scene must be looked up before the client is moved into the session below.
    const auto scene = chosenScene(*client, *name);
    if (!scene) {
        return fail(Amio::ResultFailed,
                    "The scene \"" + *name +
                        "\" is not an audio-only scene of Quorvex Pro (any more). Open the "
                        "format's settings and choose a scene.");
    }
    auto session = std::make_unique<ExportSession>(std::move(client), *format, block->path);
    if (!session->open(scene, error)) {
        return fail(Amio::ResultFailed, error);
    }
    block->session = sessions().add(std::move(session));
    if (!block->session) {
        return fail(Amio::ResultFailed, "Quorvex Pro has no handle left for another export in this process.");
    }
    // The helper also serves success here: the empty text clears errorText.
    return fail(Amio::ResultOk, "");
}

std::int32_t exportWrite(void* parameters) {
    auto* block = blockOf<Amio::ExportWriteBlock>(parameters);
    if (!block) {
        return Amio::ResultBadParameter;
    }
    copyText(block->errorText, sizeof(block->errorText), "");
    if (block->frames < 0) {
        return Amio::ResultBadParameter;
    }
    // The lookup and the call lock are separate steps, so another thread can end the export
    // between them. The entry outlives its session, which is why the session pointer is tested
    // again under the lock.
    const auto entry = sessions().find(block->session);
    if (!entry) {
        return Amio::ResultBadParameter;
    }
    // Held for the rest of the call, so writes to one export run one at a time. The mutex belongs
    // to the entry, so a long write here does not hold up another export.
    const std::lock_guard lock(entry->callMutex);
    // The export may have ended while this call waited for the one before it.
    auto* session = entry->session.get();
    if (!session) {
        return Amio::ResultBadParameter;
    }
    std::string error;
    // write makes the same check, but asking first lets missing buffers come back as
    // ResultBadParameter, while a failure of the write itself is ResultFailed.
    if (!session->takesBuffers(block->position, block->frames, block->buffers, error)) {
        copyText(block->errorText, sizeof(block->errorText), error);
        return Amio::ResultBadParameter;
    }
    if (!session->write(block->position, block->frames, block->buffers, error)) {
        copyText(block->errorText, sizeof(block->errorText), error);
        return Amio::ResultFailed;
    }
    return Amio::ResultOk;
}

// Ends a taken export: an abort first stops a write in progress, then waits for it to return.
std::int32_t endSession(SessionRegistry::Entry& entry, bool finish, std::string& error) {
    if (!finish) {
        // Must come before the lock. A running write holds callMutex until it returns, so asking
        // after the lock would first sit through the whole write, which may be minutes of silence.
        entry.session->requestStop();
    }
    const std::lock_guard lock(entry.callMutex);
    std::int32_t result = Amio::ResultOk;
    if (finish && !entry.session->finish(error)) {
        result = Amio::ResultFailed;
    } else if (!finish) {
        entry.session->abort();
    }
    // The client goes with the session; the core library stays loaded.
    entry.session.reset();
    return result;
}

std::int32_t exportEnd(void* parameters, bool finish) {
    auto* block = blockOf<Amio::ExportEndBlock>(parameters);
    if (!block) {
        return Amio::ResultBadParameter;
    }
    copyText(block->errorText, sizeof(block->errorText), "");
    // Taking the entry out means that this call alone ends the export. The session is gone
    // afterwards even when finishing failed, so the host cannot retry with the same handle.
    const auto entry = sessions().take(block->session);
    if (!entry) {
        return Amio::ResultBadParameter;
    }
    std::string error;
    const std::int32_t result = endSession(*entry, finish, error);
    copyText(block->errorText, sizeof(block->errorText), error);
    return result;
}

// Exports still open are aborted, not finished, so their files are discarded. There is no block to
// report to, and the error texts are dropped.
std::int32_t shutdown() {
    const auto all = sessions().takeAll();
    // Every write in progress is told to stop before any is waited for.
    for (const auto& entry : all) {
        entry->session->requestStop();
    }
    for (const auto& entry : all) {
        std::string error;
        endSession(*entry, false, error);
    }
    extensions().clear();
    return Amio::ResultOk;
}

} // namespace

// The selector alone decides which block type the pointer is read as. Exceptions pass through to
// the exported entry point, which turns them into ResultFailed.
std::int32_t dispatch(std::int32_t selector, void* parameters) {
    switch (selector) {
    case Amio::SelectorStartup:
        return startup(parameters);
    case Amio::SelectorFormatInfo:
        return formatInfo(parameters);
    case Amio::SelectorSettingsDialog:
        return settingsDialog(parameters);
    case Amio::SelectorExportBegin:
        return exportBegin(parameters);
    case Amio::SelectorExportWrite:
        return exportWrite(parameters);
    case Amio::SelectorExportEnd:
        return exportEnd(parameters, true);
    case Amio::SelectorExportAbort:
        return exportEnd(parameters, false);
    case Amio::SelectorShutdown:
        return shutdown();
    }
    return Amio::ResultUnknownSelector;
}

} // namespace AmioPlugin
