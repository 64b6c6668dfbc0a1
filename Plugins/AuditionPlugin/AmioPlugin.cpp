#include "AmioPlugin.h"

#include "DesignerLauncher.h"
#include "ExportSession.h"
#include "SceneCatalog.h"
#include "SettingsDialogModel.h"
#include "SettingsDialogView.h"
#include "SettingsText.h"
#include "access/AmioCoreStarter.h"
#include "platform/MessagePresenter.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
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
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;
    }
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

template <typename Block> Block* blockOf(void* parameters) {
    auto* block = static_cast<Block*>(parameters);
    return block && block->size >= sizeof(Block) ? block : nullptr;
}

std::string_view settingsOf(const char* settings, std::uint32_t length) {
    return settings ? std::string_view(settings, length) : std::string_view();
}

// One export and the lock that keeps the host's calls on it one at a time.
struct LiveSession {
    explicit LiveSession(std::unique_ptr<ExportSession> session)
        : session(std::move(session)) {}
    std::mutex mutex;
    std::unique_ptr<ExportSession> session;
};

// Handles given to the host; an unknown or ended handle is refused instead of followed.
class SessionTable {
public:
    void* add(std::unique_ptr<ExportSession> session) {
        auto live = std::make_shared<LiveSession>(std::move(session));
        void* handle = live.get();
        const std::lock_guard lock(mutex);
        sessions[handle] = std::move(live);
        return handle;
    }
    std::shared_ptr<LiveSession> find(void* handle) {
        const std::lock_guard lock(mutex);
        const auto it = sessions.find(handle);
        return it == sessions.end() ? nullptr : it->second;
    }
    std::shared_ptr<LiveSession> take(void* handle) {
        const std::lock_guard lock(mutex);
        const auto it = sessions.find(handle);
        if (it == sessions.end()) {
            return nullptr;
        }
        auto live = std::move(it->second);
        sessions.erase(it);
        return live;
    }
    std::vector<std::shared_ptr<LiveSession>> takeAll() {
        const std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<LiveSession>> all;
        for (auto& [handle, live] : sessions) {
            all.push_back(std::move(live));
        }
        sessions.clear();
        return all;
    }

private:
    std::mutex mutex;
    std::map<void*, std::shared_ptr<LiveSession>> sessions;
};

SessionTable& sessionTable() {
    static SessionTable table;
    return table;
}

// The scene that stored settings name, when the core offers it as an audio-only scene.
std::shared_ptr<QuorvexPro::SceneInfo> chosenScene(QuorvexPro::IClient& client, const std::string& name) {
    QuorvexPro::SceneList scenes;
    if (!SceneCatalog::loadScenes(client, scenes)) {
        return nullptr;
    }
    auto scene = SceneCatalog::findByName(scenes, name);
    return scene && SceneCatalog::carriesAudioOnly(*scene) ? scene : nullptr;
}

std::int32_t startup(void* parameters) {
    auto* block = blockOf<Amio::StartupBlock>(parameters);
    if (!block) {
        return Amio::ResultBadParameter;
    }
    block->pluginInterfaceVersion = Amio::InterfaceVersion;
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
    std::string extension;
    if (const auto name = SettingsText::decode(settingsOf(block->settings, block->settingsLength))) {
        std::string error;
        if (const auto client = CoreAccess::startCoreClient(error)) {
            if (const auto scene = chosenScene(*client, *name)) {
                extension = SceneCatalog::firstOutputExtension(*scene);
            }
        }
    }
    copyText(block->extension, sizeof(block->extension), extension);
    return Amio::ResultOk;
}

std::int32_t settingsDialog(void* parameters) {
    auto* block = blockOf<Amio::SettingsDialogBlock>(parameters);
    if (!block || !block->newSettings || block->newSettingsCapacity < Amio::SettingsTextCapacity) {
        return Amio::ResultBadParameter;
    }
    block->newSettingsLength = 0;
    copyText(block->errorText, sizeof(block->errorText), "");
    if (!SettingsDialogView::available()) {
        return Amio::ResultUnsupported;
    }
    SettingsDialogModel model([](std::string& error) { return CoreAccess::startCoreClient(error); },
                              DesignerLauncher::run, Platform::systemMessagePresenter());
    if (!model.load(settingsOf(block->settings, block->settingsLength))) {
        copyText(block->errorText, sizeof(block->errorText), model.errorText());
        return Amio::ResultFailed;
    }
    if (!SettingsDialogView::run(model, block->parentWindow)) {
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

std::int32_t exportBegin(void* parameters) {
    auto* block = blockOf<Amio::ExportBeginBlock>(parameters);
    if (!block) {
        return Amio::ResultBadParameter;
    }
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
    block->session = sessionTable().add(std::move(session));
    return fail(Amio::ResultOk, "");
}

std::int32_t exportWrite(void* parameters) {
    auto* block = blockOf<Amio::ExportWriteBlock>(parameters);
    if (!block) {
        return Amio::ResultBadParameter;
    }
    copyText(block->errorText, sizeof(block->errorText), "");
    const auto live = sessionTable().find(block->session);
    if (!live || block->frames < 0 || (block->frames > 0 && !block->buffers)) {
        return Amio::ResultBadParameter;
    }
    const std::lock_guard lock(live->mutex);
    std::string error;
    if (!live->session->write(block->position, block->frames, block->buffers, error)) {
        copyText(block->errorText, sizeof(block->errorText), error);
        return Amio::ResultFailed;
    }
    return Amio::ResultOk;
}

std::int32_t exportEnd(void* parameters, bool finish) {
    auto* block = blockOf<Amio::ExportEndBlock>(parameters);
    if (!block) {
        return Amio::ResultBadParameter;
    }
    copyText(block->errorText, sizeof(block->errorText), "");
    const auto live = sessionTable().take(block->session);
    if (!live) {
        return Amio::ResultBadParameter;
    }
    const std::lock_guard lock(live->mutex);
    std::string error;
    std::int32_t result = Amio::ResultOk;
    if (finish && !live->session->finish(error)) {
        copyText(block->errorText, sizeof(block->errorText), error);
        result = Amio::ResultFailed;
    } else if (!finish) {
        live->session->abort();
    }
    // The client goes with the session; the core library stays loaded.
    live->session.reset();
    return result;
}

std::int32_t shutdown() {
    for (const auto& live : sessionTable().takeAll()) {
        const std::lock_guard lock(live->mutex);
        live->session.reset();
    }
    return Amio::ResultOk;
}

} // namespace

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
