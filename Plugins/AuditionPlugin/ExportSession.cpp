/*
 * Writes one export to the core as a continuous stream, though the host may send blocks with gaps
 * or overlaps. open must succeed before write; each block is compared with the written end, then
 * dropped, trimmed or preceded by silence, and audio and silence alike go out through writeSteps.
 * That loop alone advances the written end and sees a stop request. A core error, a stop or an
 * oversized gap marks the session failed for good, after which finish discards the file. finish,
 * abort and the destructor share the opened flag, so the core's file is closed once.
 */
#include "ExportSession.h"

#include "QuorvexPro/Keys.h"
#include "platform/LocalAppData.h"
#include "platform/PathText.h"
#include "platform/TextConversion.h"
#include "scene/SceneLeftovers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace {

namespace Keys = QuorvexPro::Keys;
// A plain char pointer, so one side of each + must be a std::string; hence the explicit conversion
// where a literal follows.
constexpr const char* LogPrefix = "[Audition] ";
// Index of the single track that open adds to the session record.
constexpr int AudioTrack = 0;

std::string logsFolder() {
#ifdef _WIN32
    // The native path is wide on Windows. Converting it explicitly keeps the message UTF-8, where
    // string() would use the system's narrow encoding.
    return Platform::wideToUtf8(Platform::coreLogsDirectory().native());
#else
    return Platform::coreLogsDirectory().string();
#endif
}

std::string coreError(int result) {
    return "(error " + std::to_string(result) + ")";
}

// A length of audio as a person reads it: "12.5 seconds", "10 minutes", "5787 hours".
std::string durationText(std::int64_t frames, int sampleRate) {
    const double seconds = double(frames) / sampleRate;
    const auto [amount, unit] = seconds >= 3600 ? std::pair(seconds / 3600, "hours")
                                : seconds >= 60 ? std::pair(seconds / 60, "minutes")
                                                : std::pair(seconds, "seconds");
    char text[64] = {};
    // Rounded to one decimal, and %g drops trailing zeros: 28800000 frames at 48000 Hz are 600
    // seconds, which gives "10 minutes"; 5400 seconds give "1.5 hours".
    std::snprintf(text, sizeof(text), "%.10g %s", std::round(amount * 10) / 10, unit);
    return text;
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
        // Does nothing after finish or an earlier abort. Exceptions are swallowed because one
        // leaving a destructor would terminate the host process.
        abort();
    } catch (...) {
    }
}

bool ExportSession::open(std::shared_ptr<QuorvexPro::SceneInfo> scene, std::string& errorText) {
    client->event("export", {{"dimension1", "Adobe Audition"}});
    // An export of this host that was killed left its partial files; the engine clears them the same way.
    OutputFiles::clearSceneLeftovers(*scene, Platform::pathFromUtf16(Platform::utf8ToUtf16(path)));
    client->setScene(scene);
    QuorvexPro::SessionRecord record;
    record.session = {{Keys::Filename, path}};
    record.tracks.push_back({{Keys::Type, std::string(Keys::TypeAudio)},
                             {Keys::SamplingRate, std::int64_t(format.sampleRate)},
                             {Keys::ChannelCount, std::int64_t(format.channels)},
                             {Keys::ChannelLayout, format.channelLayout},
                             {Keys::Format, format.sampleFormatName}});
    // Only a negative result is a refusal. opened then stays false, so write and finish report an
    // error and abort has nothing to close.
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
    // Failure is permanent: once a step is lost, later blocks would no longer sit at their place
    // in the file.
    if (!opened || failed) {
        errorText = "Quorvex Pro is no longer writing \"" + path + "\"; an earlier error stopped the export.";
        return false;
    }
    if (frames <= 0) {
        return true;
    }
    if (!takesBuffers(position, frames, buffers, errorText)) {
        return false;
    }
    // Tested by subtraction, since position + frames itself could overflow, which is undefined for
    // signed integers. frames is above zero here, so the subtraction cannot.
    if (position > std::numeric_limits<std::int64_t>::max() - frames) {
        errorText = "Quorvex Pro cannot place a block at sample " + std::to_string(position) + ".";
        return false;
    }
    ++counts.blocks;
    const std::int64_t end = position + frames;
    // Everything in the block lies before the written end, so it is counted and reported as
    // success. With 1000 frames written, a block of 100 at 900 ends at 1000 and is dropped whole.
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
        // With 1000 frames written, a block of 300 at 900 skips 100 frames, and its last 200 go to
        // the core.
        skip = written - position;
        ++counts.trimmedBlocks;
        counts.trimmedFrames += skip;
        logCorrection("Dropped the first " + std::to_string(skip) + " samples of the block at " +
                      std::to_string(position) + ": they overlap what was written");
    } else if (position > written) {
        const std::int64_t gap = position - written;
        // Decided before any silence is written or counted, so a refused gap adds nothing to the
        // file or to the gap totals.
        if (refuseGap(position, gap, errorText)) {
            return false;
        }
        ++counts.gaps;
        counts.silentFrames += gap;
        logCorrection("Filled a gap of " + std::to_string(gap) + " samples before " +
                      std::to_string(position) + " with silence");
        // Advances the written end to position, so the block's own frames then follow in their
        // right place.
        if (const int result = writeSilence(gap); result != 0) {
            errorText = writeFailure(result);
            return false;
        }
    }
    if (const int result = writeFrames(buffers, skip, frames - skip); result != 0) {
        errorText = writeFailure(result);
        return false;
    }
    return true;
}

bool ExportSession::takesBuffers(std::int64_t position, std::int64_t frames, const void* const* buffers,
                                 std::string& errorText) const {
    // An empty block needs no buffers, so its pointers are not looked at.
    if (frames <= 0 || format.holdsEveryBuffer(buffers)) {
        return true;
    }
    errorText = "The host gave a block of " + std::to_string(frames) + " samples at " +
                std::to_string(position) + " for \"" + path + "\" without all of its " +
                std::to_string(format.bufferCount()) + " audio buffers.";
    return false;
}

bool ExportSession::refuseGap(std::int64_t position, std::int64_t gap, std::string& errorText) {
    // The product is 64-bit because MaxGapSeconds is. At 48000 Hz the limit is 28800000 frames; a
    // gap of exactly that length is still filled.
    if (gap <= MaxGapSeconds * format.sampleRate) {
        return false;
    }
    failed = true;
    errorText = "The host placed a block at sample " + std::to_string(position) + ", " + std::to_string(gap) +
                " samples (" + durationText(gap, format.sampleRate) +
                ") after the last sample written to \"" + path + "\". Quorvex Pro fills at most " +
                maxGapText() + " of silence before a block, so the export stopped.";
    client->logError(LogPrefix + errorText);
    return true;
}

int ExportSession::writeFrames(const void* const* buffers, std::int64_t skipFrames, std::int64_t frames) {
    QuorvexPro::Planes planes{};
    // Skipped frames become a byte offset applied to every buffer: at 8 bytes per frame in a
    // buffer, skipping 100 frames moves each pointer by 800 bytes.
    const std::size_t offset = std::size_t(skipFrames) * format.frameBytesPerBuffer();
    for (int i = 0; i < format.bufferCount(); ++i) {
        planes[std::size_t(i)] = static_cast<const std::uint8_t*>(buffers[i]) + offset;
    }
    return writeSteps(planes, format.frameBytesPerBuffer(), frames);
}

int ExportSession::writeSilence(std::int64_t frames) {
    // Zero bytes are silence in every sample format taken (float and signed integers).
    const std::int64_t chunk = std::min(frames, StepFrames);
    // Grows only, and resize zero-fills what it adds. Nothing writes to this buffer, so it stays
    // silent and can be reused for later gaps.
    silence.resize(std::max(silence.size(), std::size_t(chunk) * format.frameBytesPerBuffer()));
    QuorvexPro::Planes planes{};
    for (int i = 0; i < format.bufferCount(); ++i) {
        planes[std::size_t(i)] = silence.data();
    }
    // An advance of 0 keeps every plane at the start of the same one-step buffer, so a gap of any
    // length is served from it.
    return writeSteps(planes, 0, frames);
}

// Planes are taken by value, so moving the pointers does not affect the caller. 20000 frames go
// out as 8192, 8192 and 3616, and a stop request is looked for before each of them, the first
// included.
int ExportSession::writeSteps(QuorvexPro::Planes planes, std::size_t advanceBytes, std::int64_t frames) {
    while (frames > 0) {
        if (stopRequested) {
            failed = true;
            return Stopped;
        }
        const std::int64_t now = std::min(frames, StepFrames);
        const int result =
            client->writeAudio(AudioTrack, planes, std::size_t(now) * format.frameBytesPerBuffer());
        if (result < 0) {
            failed = true;
            return result;
        }
        for (int i = 0; i < format.bufferCount(); ++i) {
            planes[std::size_t(i)] += std::size_t(now) * advanceBytes;
        }
        // Counted after each accepted step, so after a failure the written end, and the message
        // built from it, name the sample actually reached.
        written += now;
        frames -= now;
    }
    return 0;
}

void ExportSession::logCorrection(const std::string& text) {
    ++correctionLines;
    // Corrections 1 to 20 are logged, number 21 gives the closing notice, and later ones are
    // silent. Callers update the counts themselves, so the summary stays complete.
    if (correctionLines <= MaxCorrectionLines) {
        client->log(LogPrefix + text);
    } else if (correctionLines == MaxCorrectionLines + 1) {
        client->log(std::string(LogPrefix) + "Further corrections are only counted in the summary");
    }
}

void ExportSession::logSummary(const char* outcome) {
    // The written total includes the silence put into gaps. blocks also counts dropped ones, but
    // not empty blocks or those refused for their buffers or position.
    client->log(std::string(LogPrefix) + "Export of \"" + path + "\" " + outcome + ": " +
                std::to_string(written) + " samples in " + std::to_string(counts.blocks) + " blocks; " +
                std::to_string(counts.gaps) + " gaps filled with " + std::to_string(counts.silentFrames) +
                " samples of silence; " + std::to_string(counts.trimmedBlocks) +
                " overlapping blocks trimmed by " + std::to_string(counts.trimmedFrames) + " samples; " +
                std::to_string(counts.droppedBlocks) + " blocks before the written end dropped (" +
                std::to_string(counts.droppedFrames) + " samples)");
}

std::string ExportSession::writeFailure(int result) const {
    // A stop was asked for, so it gets its own text and no line in the error log. Other results
    // come from the core.
    if (result == Stopped) {
        return "The export of \"" + path + "\" was aborted at sample " + std::to_string(written) + ".";
    }
    const std::string text = "Quorvex Pro failed writing \"" + path + "\" at sample " +
                             std::to_string(written) + " " + coreError(result) +
                             ".\n\nThe Quorvex Pro log file explains why. Log files are "
                             "stored in " +
                             logsFolder() + ".";
    client->logError(LogPrefix + text);
    return text;
}

std::string ExportSession::maxGapText() const {
    return durationText(MaxGapSeconds * format.sampleRate, format.sampleRate) + " (" +
           std::to_string(MaxGapSeconds * format.sampleRate) + " samples at " +
           std::to_string(format.sampleRate) + " Hz)";
}

bool ExportSession::finish(std::string& errorText) {
    if (!opened) {
        errorText = "Quorvex Pro has no open export of \"" + path + "\".";
        return false;
    }
    // Cleared before closing, so the destructor does not close again, even when the core reports
    // an error here.
    opened = false;
    if (failed) {
        // An earlier failure leaves the audio incomplete, so the file is discarded and the host is
        // told, even though closing was all it asked for.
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
    // Makes a repeated abort harmless, as when the destructor follows an explicit one.
    if (!opened) {
        return;
    }
    opened = false;
    client->close(false);
    logSummary("aborted; its file was deleted");
}
