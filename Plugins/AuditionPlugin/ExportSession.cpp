#include "ExportSession.h"

#include "QuorvexPro/Keys.h"
#include "platform/LocalAppData.h"

#include <algorithm>
#include <limits>

#ifdef _WIN32
#include "platform/TextConversion.h"
#endif

namespace {

namespace Keys = QuorvexPro::Keys;
constexpr const char* LogPrefix = "[Audition] ";
constexpr int AudioTrack = 0;

std::string logsFolder() {
#ifdef _WIN32
    return Platform::wideToUtf8(Platform::coreLogsDirectory().native());
#else
    return Platform::coreLogsDirectory().string();
#endif
}

std::string coreError(int result) {
    return "(error " + std::to_string(result) + ")";
}

} // namespace

ExportSession::ExportSession(std::shared_ptr<QuorvexPro::IClient> client, HostAudioFormat format,
                             std::string path)
    : client(std::move(client))
    , format(std::move(format))
    , path(std::move(path)) {}

ExportSession::~ExportSession() {
    // A session the host never ended is discarded, never left half-written under its name.
    try {
        abort();
    } catch (...) {
    }
}

bool ExportSession::open(std::shared_ptr<QuorvexPro::SceneInfo> scene, std::string& errorText) {
    client->event("export", {{"dimension1", "Adobe Audition"}});
    client->setScene(scene);
    QuorvexPro::SessionRecord record;
    record.session = {{Keys::Filename, path}};
    record.tracks.push_back({{Keys::Type, std::string(Keys::TypeAudio)},
                             {Keys::SamplingRate, std::int64_t(format.sampleRate)},
                             {Keys::ChannelCount, std::int64_t(format.channels)},
                             {Keys::ChannelLayout, format.channelLayout},
                             {Keys::Format, format.sampleFormatName}});
    const int result = client->open(record);
    if (result < 0) {
        errorText = "Quorvex Pro could not start writing \"" + path + "\" with the scene \"" + scene->name +
                    "\" " + coreError(result) +
                    ".\n\nThe Quorvex Pro log file explains why. Log files are stored in " + logsFolder() +
                    ".";
        client->logError(LogPrefix + errorText);
        return false;
    }
    opened = true;
    client->log(std::string(LogPrefix) + "Exporting \"" + path + "\" with the scene \"" + scene->name +
                "\": " + std::to_string(format.sampleRate) + " Hz, " + format.channelLayout + ", " +
                format.sampleFormatName);
    return true;
}

bool ExportSession::write(std::int64_t position, std::int64_t frames, const void* const* buffers,
                          std::string& errorText) {
    if (!opened || failed) {
        errorText = "Quorvex Pro is no longer writing \"" + path + "\"; an earlier error stopped the export.";
        return false;
    }
    if (frames <= 0) {
        return true;
    }
    if (position > std::numeric_limits<std::int64_t>::max() - frames) {
        errorText = "Quorvex Pro cannot place a block at sample " + std::to_string(position) + ".";
        return false;
    }
    ++counts.blocks;
    const std::int64_t end = position + frames;
    if (end <= written) {
        ++counts.droppedBlocks;
        counts.droppedFrames += frames;
        logCorrection("Dropped a block of " + std::to_string(frames) + " samples at " +
                      std::to_string(position) + ": it ends before the written end " +
                      std::to_string(written));
        return true;
    }
    std::int64_t skip = 0;
    if (position < written) {
        skip = written - position;
        ++counts.trimmedBlocks;
        counts.trimmedFrames += skip;
        logCorrection("Dropped the first " + std::to_string(skip) + " samples of the block at " +
                      std::to_string(position) + ": they overlap what was written");
    } else if (position > written) {
        const std::int64_t gap = position - written;
        ++counts.gaps;
        counts.silentFrames += gap;
        logCorrection("Filled a gap of " + std::to_string(gap) + " samples before " +
                      std::to_string(position) + " with silence");
        if (const int result = writeSilence(gap); result < 0) {
            errorText = writeFailure(result);
            return false;
        }
    }
    if (const int result = writeFrames(buffers, skip, frames - skip); result < 0) {
        errorText = writeFailure(result);
        return false;
    }
    return true;
}

int ExportSession::writeFrames(const void* const* buffers, std::int64_t skipFrames, std::int64_t frames) {
    QuorvexPro::Planes planes{};
    const std::size_t offset = std::size_t(skipFrames) * format.frameBytesPerBuffer();
    for (int i = 0; i < format.bufferCount(); ++i) {
        planes[std::size_t(i)] = static_cast<const std::uint8_t*>(buffers[i]) + offset;
    }
    const int result =
        client->writeAudio(AudioTrack, planes, std::size_t(frames) * format.frameBytesPerBuffer());
    if (result < 0) {
        failed = true;
        return result;
    }
    written += frames;
    return 0;
}

int ExportSession::writeSilence(std::int64_t frames) {
    const std::int64_t chunk = std::min(frames, SilenceChunkFrames);
    // Zero bytes are silence in every sample format taken (float and signed integers).
    silence.resize(std::max(silence.size(), std::size_t(chunk) * format.frameBytesPerBuffer()));
    QuorvexPro::Planes planes{};
    for (int i = 0; i < format.bufferCount(); ++i) {
        planes[std::size_t(i)] = silence.data();
    }
    while (frames > 0) {
        const std::int64_t now = std::min(frames, SilenceChunkFrames);
        const int result =
            client->writeAudio(AudioTrack, planes, std::size_t(now) * format.frameBytesPerBuffer());
        if (result < 0) {
            failed = true;
            return result;
        }
        written += now;
        frames -= now;
    }
    return 0;
}

void ExportSession::logCorrection(const std::string& text) {
    ++correctionLines;
    if (correctionLines <= MaxCorrectionLines) {
        client->log(LogPrefix + text);
    } else if (correctionLines == MaxCorrectionLines + 1) {
        client->log(std::string(LogPrefix) + "Further corrections are only counted in the summary");
    }
}

void ExportSession::logSummary(const char* outcome) {
    client->log(std::string(LogPrefix) + "Export of \"" + path + "\" " + outcome + ": " +
                std::to_string(written) + " samples in " + std::to_string(counts.blocks) + " blocks; " +
                std::to_string(counts.gaps) + " gaps filled with " + std::to_string(counts.silentFrames) +
                " samples of silence; " + std::to_string(counts.trimmedBlocks) +
                " overlapping blocks trimmed by " + std::to_string(counts.trimmedFrames) + " samples; " +
                std::to_string(counts.droppedBlocks) + " blocks before the written end dropped (" +
                std::to_string(counts.droppedFrames) + " samples)");
}

std::string ExportSession::writeFailure(int result) const {
    const std::string text = "Quorvex Pro failed writing \"" + path + "\" at sample " +
                             std::to_string(written) + " " + coreError(result) +
                             ".\n\nThe Quorvex Pro log file explains why. Log files are "
                             "stored in " +
                             logsFolder() + ".";
    client->logError(LogPrefix + text);
    return text;
}

bool ExportSession::finish(std::string& errorText) {
    if (!opened) {
        errorText = "Quorvex Pro has no open export of \"" + path + "\".";
        return false;
    }
    opened = false;
    if (failed) {
        client->close(false);
        logSummary("stopped by an error; its file was deleted");
        errorText = "Quorvex Pro did not finish \"" + path + "\": an earlier error stopped the export.";
        return false;
    }
    const int result = client->close(true);
    if (result < 0) {
        logSummary("failed");
        errorText = "Quorvex Pro could not finish \"" + path + "\" " + coreError(result) +
                    ".\n\nThe Quorvex Pro log file explains why. Log files are stored in " + logsFolder() +
                    ".";
        client->logError(LogPrefix + errorText);
        return false;
    }
    logSummary("finished");
    return true;
}

void ExportSession::abort() {
    if (!opened) {
        return;
    }
    opened = false;
    client->close(false);
    logSummary("aborted; its file was deleted");
}
