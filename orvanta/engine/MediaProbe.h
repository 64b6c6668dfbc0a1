#pragma once

#include "engine/pipeline/Status.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace Orvanta {

// What the demuxer tells of a file's container and streams; nothing is decoded. Plain values, so that the
// window shows them without FFmpeg.
struct MediaProbe {
    // The code of a failed probe's Status: how far it got. Its text names the file and FFmpeg's reason.
    enum Failure { CannotOpen = -1, NoStreamInfo = -2 };
    enum StreamKind { Video, Audio, Subtitle, OtherStream };

    struct Stream {
        StreamKind kind = OtherStream;
        // The codec's long name; empty when FFmpeg has no descriptor for it.
        QString codec;
        qint64 bitRate = 0; // 0 when not stated
        // Video.
        int width = 0;
        int height = 0;
        QString pixelFormat; // empty when unnamed
        // The average frame rate; both 0 unless both are positive.
        int frameRateNumerator = 0;
        int frameRateDenominator = 0;
        // FFmpeg's names; empty when unspecified or unnamed.
        QString colorSpace;
        QString colorPrimaries;
        QString colorTransfer;
        // The clockwise turn the player applies (the display matrix), 0..359.
        int rotationDegrees = 0;
        // Audio.
        int sampleRate = 0;
        int channels = 0;
        QString channelLayout; // FFmpeg's description, whole
        QString sampleFormat;  // empty when unnamed
    };

    QString format;                  // the container's long name, else its short name
    qint64 durationMicroseconds = 0; // 0 when the container states none
    qint64 bitRate = 0;              // 0 when not stated
    QList<Stream> streams;           // every stream, in the file's order

    static Result<MediaProbe> of(const QString& path);
};

} // namespace Orvanta
