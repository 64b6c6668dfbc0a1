#include "pipeline/StreamChoice.h"

#include "pipeline/RepairLimits.h"
#include "scene/SceneNodes.h"

#include <QStringList>

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>

namespace Orvanta {
namespace {

// Decoders that run single-threaded whatever the budget. FFmpeg 5.1's frame-threaded VP3/Theora decoder is
// not deterministic under load: ten parallel decodes of one file gave nine different results, some with
// dozens of green frames, while with one thread all matched.
constexpr std::array SingleThreadDecoders{AV_CODEC_ID_THEORA, AV_CODEC_ID_VP3};

bool isPicture(const AVStream* stream) {
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// A plane that belongs to another picture (AVIF's alpha track, a depth map): flagged as dependent, or luma
// alone.
bool isAuxiliary(const AVStream* stream) {
    if (stream->disposition & AV_DISPOSITION_DEPENDENT) {
        return true;
    }
    const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(AVPixelFormat(stream->codecpar->format));
    return format && format->nb_components == 1;
}

// The best video stream by FFmpeg's judgement when it is a primary picture; else the first primary picture;
// else the first picture at all.
AVStream* chooseVideo(AVFormatContext* input) {
    const int best = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best >= 0 && isPicture(input->streams[best]) && !isAuxiliary(input->streams[best])) {
        return input->streams[best];
    }
    AVStream* auxiliary = nullptr;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* stream = input->streams[i];
        if (isPicture(stream) && !isAuxiliary(stream)) {
            return stream;
        }
        if (isPicture(stream) && !auxiliary) {
            auxiliary = stream;
        }
    }
    return auxiliary;
}

// The scene has an encoder of this kind, or none of either kind (what it does is then the core's to say).
bool sceneUses(const QuorvexPro::SceneInfo& scene, const char* encoderType) {
    const bool anyEncoder = !SceneNodes::nodesOfType(scene, SceneNodes::VideoEncoder).empty() ||
                            !SceneNodes::nodesOfType(scene, SceneNodes::AudioEncoder).empty();
    return !anyEncoder || !SceneNodes::nodesOfType(scene, encoderType).empty();
}

QString streamText(const AVStream* stream, const char* kind) {
    return QStringLiteral("%1 stream %2 (%3)")
        .arg(QLatin1String(kind))
        .arg(stream->index)
        .arg(QLatin1String(avcodec_get_name(stream->codecpar->codec_id)));
}

// A stream of a kind that the scene has no encoder for moves to the unused one; an input with nothing the
// scene encodes fails.
Status leaveUnused(StreamChoice& choice, const QuorvexPro::SceneInfo& scene, QStringList& notes) {
    const bool videoUsed = sceneUses(scene, SceneNodes::VideoEncoder);
    const bool audioUsed = sceneUses(scene, SceneNodes::AudioEncoder);
    AVStream*& unused = choice.video && !videoUsed   ? choice.video
                        : choice.audio && !audioUsed ? choice.audio
                                                     : choice.unused;
    if (!unused) {
        return {};
    }
    const char* kind = unused == choice.video ? "video" : "audio";
    const char* other = unused == choice.video ? "audio" : "video";
    if (!(unused == choice.video ? choice.audio : choice.video)) {
        return Status::failure(
            AVERROR_STREAM_NOT_FOUND,
            QStringLiteral("Scene \"%1\" encodes only %2, and the input file has no %2 stream")
                .arg(QString::fromStdString(scene.name), QLatin1String(other)));
    }
    notes << streamText(unused, kind) +
                 QStringLiteral(" is not decoded: the scene encodes no %1").arg(QLatin1String(kind));
    std::swap(choice.unused, unused);
    return {};
}

} // namespace

Result<StreamChoice> StreamChoice::choose(AVFormatContext* input, const QuorvexPro::SceneInfo& scene) {
    StreamChoice choice;
    choice.video = chooseVideo(input);
    const int audio = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    choice.audio = audio >= 0 ? input->streams[audio] : nullptr;
    if (!choice.video && !choice.audio) {
        return Status::failure(AVERROR_STREAM_NOT_FOUND,
                               QStringLiteral("No video or audio streams found in input file"));
    }
    QStringList notes;
    const int best = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (best >= 0 && choice.video && input->streams[best] != choice.video &&
        isAuxiliary(input->streams[best])) {
        notes << streamText(input->streams[best], "video") +
                     QStringLiteral(" is an auxiliary plane (alpha or depth), not the picture");
    }
    if (Status status = leaveUnused(choice, scene, notes); !status.ok()) {
        return status;
    }
    if (choice.video) {
        if (Status status =
                RepairLimits::checkPictureSize(choice.video->codecpar->width, choice.video->codecpar->height);
            !status.ok()) {
            return status;
        }
    }
    if (choice.unused) {
        choice.unused->discard = AVDISCARD_ALL;
    }
    QStringList decoded;
    if (choice.video) {
        decoded << streamText(choice.video, "video");
    }
    if (choice.audio) {
        decoded << streamText(choice.audio, "audio");
    }
    choice.text = (QStringList{QStringLiteral("Decoding ") + decoded.join(QStringLiteral(" and "))} + notes)
                      .join(QStringLiteral("; "));
    return choice;
}

int StreamChoice::decoderThreads(AVCodecID codec, int budget) {
    const bool single = std::find(SingleThreadDecoders.begin(), SingleThreadDecoders.end(), codec) !=
                        SingleThreadDecoders.end();
    return single ? 1 : budget;
}

} // namespace Orvanta
