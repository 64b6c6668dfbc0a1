/*
 * Builds media files for tests in one folder, some by running the ffmpeg program and others by
 * writing packets through libavformat. A finished file is returned as its path and a failure as an
 * empty string; methods that take other fixtures as input answer an empty input path with an empty
 * result, so a failure travels down a chain of calls. Files coded by the ffmpeg program are kept
 * and reused by name, while joined, remuxed and hand-written ones are written anew on each call.
 * The track header edits change a finished MP4 file in place and report success as a bool.
 */
#include "Fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtEndian>

#include "ffmpeg/Handles.h"

#include <cstring>
#include <functional>
#include <vector>

// The name alone decides reuse: a second call with the same name returns the first file even when
// its arguments differ.
QString Fixtures::make(const QString& name, const QStringList& arguments) const {
    const QString path = QDir(folder).filePath(name);
    if (QFile::exists(path)) {
        return path;
    }
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-nostdin", "-v", "error", "-y"} + arguments + QStringList{path});
    // False covers both a program that could not be started and one still running after 60 s, so
    // the process is killed and waited for before its file is removed.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        ffmpeg.kill();
        ffmpeg.waitForFinished();
        qWarning("ffmpeg failed for %s: %s", qPrintable(name), ffmpeg.readAllStandardError().constData());
        // A partial file left here would pass the exists check above on the next call and be
        // returned as a good fixture.
        QFile::remove(path);
        return {};
    }
    return path;
}

QString Fixtures::h264Clip(const QString& name, double seconds, const QString& size) const {
    // Placed before -i, -t limits the generated input: 1 second at 25 fps gives 25 frames.
    return make(name, {"-f", "lavfi", "-t", QString::number(seconds), "-i",
                       "testsrc2=size=" + size + ":rate=25", "-c:v", "libx264", "-preset", "ultrafast"});
}

QString Fixtures::concatenate(const QString& name, const QStringList& parts) const {
    const QString path = QDir(folder).filePath(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        return {};
    }
    for (const QString& part : parts) {
        QFile in(part);
        if (part.isEmpty() || !in.open(QIODevice::ReadOnly)) {
            return {};
        }
        out.write(in.readAll());
    }
    // Leaving the method destroys the QFile, which flushes and closes it before the caller uses
    // the path.
    return path;
}

namespace {

// Rewrites a file's first track header ("tkhd") in place through edit, given the file and the box's offset.
bool patchFirstTrackHeader(const QString& path, const std::function<void(QByteArray&, qsizetype)>& edit) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        return false;
    }
    QByteArray data = file.readAll();
    // The offset is that of the type text, four bytes after the box's start, where its size is
    // stored. This searches raw bytes instead of walking the boxes, so the first match counts; the
    // test below covers both -1 (no match) and a match with no room for a size before it.
    const qsizetype box = data.indexOf("tkhd");
    if (box < 4) {
        return false;
    }
    edit(data, box);
    // Reading left the position at the end, where a write would append a second copy. The edit
    // must keep the data's length for the file to be overwritten exactly.
    file.seek(0);
    return file.write(data) == data.size();
}

} // namespace

bool Fixtures::setDisplayMatrix(const QString& path, const qint32 matrix[9]) {
    return patchFirstTrackHeader(path, [matrix](QByteArray& data, qsizetype box) {
        // Version 0 header: 4 flags, 4+4 times, 4 track id, 4 reserved, 4 duration, 8 reserved, 2+2+2+2
        // layer etc.
        const qsizetype version = static_cast<unsigned char>(data[box + 4]);
        // Counted from the type text, the matrix starts at 4 + 4 + 20 + 16 = 44 in version 0 and
        // at 4 + 4 + 32 + 16 = 56 in version 1, whose times and duration take 8 bytes each.
        const qsizetype matrixAt =
            box + 4 + 4 + (version == 1 ? 8 + 8 + 4 + 4 + 8 : 4 + 4 + 4 + 4 + 4) + 8 + 8;
        for (int i = 0; i < 9; ++i) {
            qToBigEndian<qint32>(matrix[i], data.data() + matrixAt + 4 * i);
        }
    });
}

// The version is at box + 4 and the 24-bit big-endian flags at box + 5 to box + 7, so the last
// byte holds the lowest bit: 7 becomes 6, and the other flags stay.
bool Fixtures::disableFirstTrack(const QString& path) {
    // The flags follow the version byte; "enabled" is the lowest bit.
    return patchFirstTrackHeader(
        path, [](QByteArray& data, qsizetype box) { data[box + 7] = char(data[box + 7] & ~1); });
}

QString Fixtures::remux(const QString& name, const QString& source, const char* container,
                        const std::function<void(AVPacket*, const AVStream*, long)>& change) const {
    const QString path = QDir(folder).filePath(name);
    AVFormatContext* raw = nullptr;
    if (source.isEmpty() || avformat_open_input(&raw, source.toUtf8().constData(), nullptr, nullptr) < 0) {
        return {};
    }
    FFmpeg::InputFormat input(raw);
    raw = nullptr;
    if (avformat_find_stream_info(input.get(), nullptr) < 0 ||
        avformat_alloc_output_context2(&raw, nullptr, container, path.toUtf8().constData()) < 0) {
        return {};
    }
    FFmpeg::OutputFormat output(raw);
    // Output streams are created in input order, so a packet's stream index is valid in both
    // files.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* stream = avformat_new_stream(raw, nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, input->streams[i]->codecpar) < 0) {
            return {};
        }
        // Codec tags belong to a container; zero lets the new muxer choose its own.
        stream->codecpar->codec_tag = 0;
        stream->time_base = input->streams[i]->time_base;
    }
    if (avio_open(&raw->pb, path.toUtf8().constData(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(raw, nullptr) < 0) {
        return {};
    }
    FFmpeg::Packet packet(av_packet_alloc());
    std::vector<long> counts(input->nb_streams, 0);
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const int index = packet->stream_index;
        // Writing the header may have replaced the time base requested above, so the stream's
        // current one is used. From 1/1000 to MPEG-TS's 1/90000, a timestamp of 40 becomes 3600.
        av_packet_rescale_ts(packet.get(), input->streams[index]->time_base, raw->streams[index]->time_base);
        // The callback sees timestamps already in the output's time base, along with the output
        // stream.
        change(packet.get(), raw->streams[index], counts[std::size_t(index)]++);
        // The muxer takes over the packet's data and leaves the packet blank, ready for the next
        // read.
        if (av_interleaved_write_frame(raw, packet.get()) < 0) {
            return {};
        }
    }
    return av_write_trailer(raw) < 0 ? QString() : path;
}

QString Fixtures::damagedVideo(const QString& name, const QString& source) const {
    constexpr long Every = 10;
    constexpr int DamagedBytes = 32;
    return remux(name, source, "mpegts", [](AVPacket* packet, const AVStream* stream, long n) {
        // Packets 5, 15, 25 and so on are hit, so a stream's first packet stays intact. The size
        // limit keeps the overwrite inside the packet: at 65 bytes it covers 32 to 63. The data
        // may be shared, hence the writable copy first.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && n % Every == Every / 2 &&
            packet->size > 2 * DamagedBytes && av_packet_make_writable(packet) >= 0) {
            std::memset(packet->data + packet->size / 2, 0xAA, DamagedBytes);
        }
    });
}

QString Fixtures::undecodableVideo(const QString& name) const {
    const QString path = QDir(folder).filePath(name);
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "nut", path.toUtf8().constData()) < 0) {
        return {};
    }
    FFmpeg::OutputFormat output(raw);
    AVStream* video = avformat_new_stream(raw, nullptr);
    AVStream* audio = avformat_new_stream(raw, nullptr);
    if (!video || !audio) {
        return {};
    }
    video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    video->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
    video->codecpar->width = 64;
    video->codecpar->height = 48;
    video->codecpar->format = AV_PIX_FMT_YUV420P;
    video->time_base = AVRational{1, 25};
    audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    audio->codecpar->sample_rate = 8000;
    audio->codecpar->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&audio->codecpar->ch_layout, 1);
    audio->time_base = AVRational{1, 8000};
    if (avio_open(&raw->pb, path.toUtf8().constData(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(raw, nullptr) < 0) {
        return {};
    }
    FFmpeg::Packet packet(av_packet_alloc());
    // A 64x48 YUV420P picture needs 64 * 48 * 3 / 2 = 4608 bytes, far more than these 16.
    const std::vector<std::uint8_t> tooShort(16, 0x80);
    const std::vector<std::uint8_t> samples(800 * 2, 0);
    for (int i = 0; i < 12 * 25; ++i) {
        // 800 samples of audio, then one "picture", both at 1/25 s steps.
        for (int stream = 0; stream < 2; ++stream) {
            const auto& data = stream == 0 ? tooShort : samples;
            if (av_new_packet(packet.get(), int(data.size())) < 0) {
                return {};
            }
            std::copy(data.begin(), data.end(), packet->data);
            packet->stream_index = stream == 0 ? video->index : audio->index;
            packet->pts = packet->dts = stream == 0 ? av_rescale_q(i, {1, 25}, video->time_base)
                                                    : av_rescale_q(i * 800, {1, 8000}, audio->time_base);
            // Set on each round because av_new_packet resets the packet's fields; raw data depends
            // on no earlier packet.
            packet->flags |= AV_PKT_FLAG_KEY;
            if (av_interleaved_write_frame(raw, packet.get()) < 0) {
                return {};
            }
        }
    }
    if (av_write_trailer(raw) < 0) {
        return {};
    }
    return path;
}

QString Fixtures::unknownCodec(const QString& name) const {
    const QString path = QDir(folder).filePath(name);
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "nut", path.toUtf8().constData()) < 0) {
        return {};
    }
    FFmpeg::OutputFormat output(raw);
    AVStream* stream = avformat_new_stream(raw, nullptr);
    if (!stream) {
        return {};
    }
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    // With no codec id, the tag below is all that names the codec in the file.
    stream->codecpar->codec_id = AV_CODEC_ID_NONE;
    stream->codecpar->codec_tag = MKTAG('Q', 'R', 'V', 'X');
    stream->codecpar->width = 32;
    stream->codecpar->height = 32;
    stream->time_base = AVRational{1, 25};
    if (avio_open(&raw->pb, path.toUtf8().constData(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(raw, nullptr) < 0) {
        return {};
    }
    FFmpeg::Packet packet(av_packet_alloc());
    for (int i = 0; i < 3; ++i) {
        // This also resets the stream index to 0, which is right for the only stream.
        if (av_new_packet(packet.get(), 8) < 0) {
            return {};
        }
        packet->pts = packet->dts = i;
        packet->flags |= AV_PKT_FLAG_KEY;
        if (av_interleaved_write_frame(raw, packet.get()) < 0) {
            return {};
        }
    }
    // The trailer also writes out packets still queued for interleaving, so the path is returned
    // only once it succeeds.
    return av_write_trailer(raw) < 0 ? QString() : path;
}
