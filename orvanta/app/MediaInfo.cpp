/*
 * Turns the result of probing a media file into a plain text report and shows it in a dialog. The
 * block helpers append to one text stream in the order of the file's streams, and a value the
 * probe lacks is mostly left out instead of shown empty. Probing and display are separate, so the
 * report can be had without any window.
 */
#include "app/MediaInfo.h"

#include "app/FileReveal.h"
#include "engine/ClockText.h"
#include "engine/MediaProbe.h"

#include <QDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextStream>
#include <QVBoxLayout>

namespace Orvanta {
namespace {

// Zero or less counts as unknown and writes nothing. The division drops the remainder: 128500
// shows as 128 kb/s, and anything below 1000 as 0.
void bitrateLine(QTextStream& out, qint64 bitRate) {
    if (bitRate > 0) {
        out << "  Bitrate: " << bitRate / 1000 << " kb/s\n";
    }
}

// Each line only when the file names the value.
void namedLine(QTextStream& out, const char* label, const QString& value) {
    if (!value.isEmpty()) {
        out << label << value << "\n";
    }
}

void codecLine(QTextStream& out, const MediaProbe::Stream& stream) {
    out << "  Codec: " << (stream.codec.isEmpty() ? QStringLiteral("Unknown") : stream.codec) << "\n";
}

void videoBlock(QTextStream& out, const MediaProbe::Stream& stream, qsizetype i) {
    out << "Video Stream #" << i << "\n";
    codecLine(out, stream);
    out << "  Resolution: " << stream.width << "x" << stream.height << "\n";
    // Width and height swap only for quarter turns: 1920x1080 at 90 or 270 is shown as 1080x1920,
    // while 180 leaves a remainder of 0 and keeps the order.
    if (stream.rotationDegrees != 0) {
        // The picture is stored on its side or upside down; players and Orvanta's outputs turn it.
        out << "  Rotation: " << stream.rotationDegrees << "\u00b0 clockwise (shown as "
            << (stream.rotationDegrees % 180 == 90 ? stream.height : stream.width) << "x"
            << (stream.rotationDegrees % 180 == 90 ? stream.width : stream.height) << ")\n";
    }
    namedLine(out, "  Pixel Format: ", stream.pixelFormat);
    // Both parts must be positive, which also rules out dividing by zero. The cast keeps the
    // fraction: 30000/1001 gives 29.97.
    if (stream.frameRateNumerator > 0 && stream.frameRateDenominator > 0) {
        const double rate = double(stream.frameRateNumerator) / stream.frameRateDenominator;
        out << "  Frame Rate: " << QString::number(rate, 'f', 2) << " fps\n";
    }
    bitrateLine(out, stream.bitRate);
    namedLine(out, "  Color Space: ", stream.colorSpace);
    namedLine(out, "  Color Primaries: ", stream.colorPrimaries);
    namedLine(out, "  Transfer: ", stream.colorTransfer);
}

void audioBlock(QTextStream& out, const MediaProbe::Stream& stream, qsizetype i) {
    out << "Audio Stream #" << i << "\n";
    codecLine(out, stream);
    out << "  Sample Rate: " << stream.sampleRate << " Hz\n";
    out << "  Channels: " << stream.channelLayout << "\n";
    namedLine(out, "  Sample Format: ", stream.sampleFormat);
    bitrateLine(out, stream.bitRate);
}

QString report(const MediaProbe& probe) {
    QString text;
    QTextStream out(&text);
    out << "General\n";
    out << "  Format: " << probe.format << "\n";
    if (probe.durationMicroseconds > 0) {
        // Whole seconds only: 61900000 microseconds are passed on as 61.
        out << "  Duration: " << clockText(probe.durationMicroseconds / 1000000) << "\n";
    }
    bitrateLine(out, probe.bitRate);
    out << "  Streams: " << probe.streams.size() << "\n\n";
    // The index runs over all streams, not per kind, so a file with one video and then one audio
    // stream lists Video Stream #0 and Audio Stream #1.
    for (qsizetype i = 0; i < probe.streams.size(); ++i) {
        const MediaProbe::Stream& stream = probe.streams[i];
        switch (stream.kind) {
        case MediaProbe::Video:
            videoBlock(out, stream, i);
            break;
        case MediaProbe::Audio:
            audioBlock(out, stream, i);
            break;
        case MediaProbe::Subtitle:
            out << "Subtitle Stream #" << i << "\n";
            codecLine(out, stream);
            break;
        // Gets no block of its own but is still counted under Streams and uses up a number, so the
        // numbers shown can have gaps.
        case MediaProbe::OtherStream:
            break;
        }
        out << "\n";
    }
    out.flush();
    return text;
}

} // namespace

// Separates two failures: opened is false only for the CannotOpen code, while a file that opened
// but could not be read has opened true and streamInfo false. The text stays empty in both cases.
MediaReport probeMediaReport(const QString& path) {
    const Result<MediaProbe> probe = MediaProbe::of(path);
    MediaReport result;
    result.opened = probe.status().code() != MediaProbe::CannotOpen;
    result.streamInfo = probe.ok();
    result.error = probe.status().text();
    if (result.streamInfo) {
        result.text = report(probe.value());
    }
    return result;
}

// Probes on the calling thread, so the caller waits for the file before anything appears, and then
// again until the dialog is closed.
void showMediaInfo(QWidget* parent, const QString& path) {
    const MediaReport probed = probeMediaReport(path);
    if (!probed.opened || !probed.streamInfo) {
        QMessageBox::warning(parent, QStringLiteral("Media Info"), probed.error + QLatin1Char('.'));
        return;
    }
    auto* dialog = new QDialog(parent);
    // The dialog is gone once exec returns, so nothing may use it or its children after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QFileInfo(path).fileName());
    dialog->resize(500, 400);
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QPlainTextEdit(dialog);
    text->setReadOnly(true);
    text->setFont(QFont(QStringLiteral("Consolas"), 9));
    text->setPlainText(probed.text);
    auto* openFolder = new QPushButton(QStringLiteral("Open Folder"), dialog);
    // Keeps Enter from opening the folder; Close remains the button it presses.
    openFolder->setAutoDefault(false);
    auto* close = new QPushButton(QStringLiteral("Close"), dialog);
    layout->addWidget(text);
    layout->addWidget(openFolder);
    layout->addWidget(close);
    // The path is captured by value, and the dialog stays open after the click.
    QObject::connect(openFolder, &QPushButton::clicked, dialog,
                     [path] { revealInExplorer(path, QFileInfo(path).absolutePath()); });
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->exec();
}

} // namespace Orvanta
