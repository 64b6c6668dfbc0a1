#pragma once

#include <QString>

class QWidget;

namespace Orvanta {

// The report on a file's container and streams, from probing alone (nothing is decoded).
struct MediaReport {
    bool opened = false;
    bool streamInfo = false;
    QString text;
    // FFmpeg's reason, with the file's name, when it could not be opened or read.
    QString error;
};

MediaReport probeMediaReport(const QString& path);

// Shows the report in a modal dialog, or the failure box titled "Media Info".
void showMediaInfo(QWidget* parent, const QString& path);

} // namespace Orvanta
