#include "app/MediaInfo.h"

#include "app/FileReveal.h"
#include "engine/ClockText.h"
#include "ffmpeg/Handles.h"

#include <QDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace Orvanta {
namespace {

constexpr int UnspecifiedColour = 2;

QString codecLine(const AVCodecParameters* p) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(p->codec_id);
    return QStringLiteral("  Codec: ") + (descriptor && descriptor->long_name
                                              ? QString::fromUtf8(descriptor->long_name)
                                              : QStringLiteral("Unknown"));
}

void bitrateLine(QTextStream& out, qint64 bitRate) {
    if (bitRate > 0) {
        out << "  Bitrate: " << bitRate / 1000 << " kb/s\n";
    }
}

void videoBlock(QTextStream& out, const AVStream* stream, unsigned i) {
    const AVCodecParameters* p = stream->codecpar;
    out << "Video Stream #" << i << "\n" << codecLine(p) << "\n";
    out << "  Resolution: " << p->width << "x" << p->height << "\n";
    if (const char* name = av_get_pix_fmt_name(AVPixelFormat(p->format))) {
        out << "  Pixel Format: " << name << "\n";
    }
    if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0) {
        out << "  Frame Rate: " << QString::number(av_q2d(stream->avg_frame_rate), 'f', 2) << " fps\n";
    }
    bitrateLine(out, p->bit_rate);
    const char* space = av_color_space_name(p->color_space);
    const char* primaries = av_color_primaries_name(p->color_primaries);
    const char* transfer = av_color_transfer_name(p->color_trc);
    if (p->color_space != UnspecifiedColour && space) {
        out << "  Color Space: " << space << "\n";
    }
    if (p->color_primaries != UnspecifiedColour && primaries) {
        out << "  Color Primaries: " << primaries << "\n";
    }
    if (p->color_trc != UnspecifiedColour && transfer) {
        out << "  Transfer: " << transfer << "\n";
    }
}

void audioBlock(QTextStream& out, const AVStream* stream, unsigned i) {
    const AVCodecParameters* p = stream->codecpar;
    out << "Audio Stream #" << i << "\n" << codecLine(p) << "\n";
    out << "  Sample Rate: " << p->sample_rate << " Hz\n";
    char layout[64] = {};
    av_channel_layout_describe(&p->ch_layout, layout, sizeof(layout));
    out << "  Channels: " << layout << "\n";
    if (const char* name = av_get_sample_fmt_name(AVSampleFormat(p->format))) {
        out << "  Sample Format: " << name << "\n";
    }
    bitrateLine(out, p->bit_rate);
}

QString report(const AVFormatContext* input) {
    QString text;
    QTextStream out(&text);
    out << "General\n";
    out << "  Format: " << (input->iformat->long_name ? input->iformat->long_name : input->iformat->name)
        << "\n";
    if (input->duration > 0) {
        out << "  Duration: " << clockText(input->duration / AV_TIME_BASE) << "\n";
    }
    bitrateLine(out, input->bit_rate);
    out << "  Streams: " << input->nb_streams << "\n\n";
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        switch (stream->codecpar->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            videoBlock(out, stream, i);
            break;
        case AVMEDIA_TYPE_AUDIO:
            audioBlock(out, stream, i);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            out << "Subtitle Stream #" << i << "\n" << codecLine(stream->codecpar) << "\n";
            break;
        default:
            break;
        }
        out << "\n";
    }
    out.flush();
    return text;
}

} // namespace

MediaReport probeMediaReport(const QString& path) {
    MediaReport result;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.toUtf8().constData(), nullptr, nullptr) < 0) {
        return result;
    }
    FFmpeg::InputFormat input(raw);
    result.opened = true;
    if (avformat_find_stream_info(input.get(), nullptr) < 0) {
        return result;
    }
    result.streamInfo = true;
    result.text = report(input.get());
    return result;
}

void showMediaInfo(QWidget* parent, const QString& path) {
    const MediaReport probed = probeMediaReport(path);
    if (!probed.opened) {
        QMessageBox::warning(parent, QStringLiteral("Media Info"), QStringLiteral("Cannot open file."));
        return;
    }
    if (!probed.streamInfo) {
        QMessageBox::warning(parent, QStringLiteral("Media Info"),
                             QStringLiteral("Cannot read stream info."));
        return;
    }
    auto* dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QFileInfo(path).fileName());
    dialog->resize(500, 400);
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QPlainTextEdit(dialog);
    text->setReadOnly(true);
    text->setFont(QFont(QStringLiteral("Consolas"), 9));
    text->setPlainText(probed.text);
    auto* openFolder = new QPushButton(QStringLiteral("Open Folder"), dialog);
    openFolder->setAutoDefault(false);
    auto* close = new QPushButton(QStringLiteral("Close"), dialog);
    layout->addWidget(text);
    layout->addWidget(openFolder);
    layout->addWidget(close);
    QObject::connect(openFolder, &QPushButton::clicked, dialog,
                     [path] { revealInExplorer(path, QFileInfo(path).absolutePath()); });
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->exec();
}

} // namespace Orvanta
