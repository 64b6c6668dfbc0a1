#pragma once

#include <QString>
#include <QStringList>

#include <functional>

struct AVPacket;
struct AVStream;

// Media files made at test time with the ffmpeg command line, cached per test run in one folder.
class Fixtures {
public:
    explicit Fixtures(const QString& folder)
        : folder(folder) {}

    // Runs ffmpeg with the arguments and the output file name last; returns the file's path (empty on
    // failure).
    QString make(const QString& name, const QStringList& arguments) const;
    // Video only: FFmpeg's test pattern at 25 fps, coded by x264 at its fastest preset.
    QString h264Clip(const QString& name, double seconds, const QString& size) const;
    // Concatenates files byte by byte (transport streams join that way).
    QString concatenate(const QString& name, const QStringList& parts) const;
    // Writes the 36-byte display matrix into the first "tkhd" box of an MP4 file; false when there is none.
    static bool setDisplayMatrix(const QString& path, const qint32 matrix[9]);
    // Clears the "enabled" flag of the first "tkhd" box of an MP4 file; false when there is none.
    static bool disableFirstTrack(const QString& path);

    // Copies every packet of a file into a new one in another container, letting the callback change each
    // packet first (its number counts the packets of its stream from 0), as a damaged recording would.
    QString remux(const QString& name, const QString& source, const char* container,
                  const std::function<void(AVPacket*, const AVStream*, long)>& change) const;

    // An MPEG-TS copy of a file with bytes in the middle of every tenth video packet overwritten: its decoder
    // complains in FFmpeg's log and goes on.
    QString damagedVideo(const QString& name, const QString& source) const;

    // A NUT file whose raw video packets are far too short to be a picture (so no frame ever decodes, while
    // the format is known), with 12 s of 8 kHz mono PCM audio beside them.
    QString undecodableVideo(const QString& name) const;

    // A NUT file with one video stream of a codec FFmpeg does not know.
    QString unknownCodec(const QString& name) const;

    const QString folder;
};
