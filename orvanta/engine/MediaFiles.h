#pragma once

#include <QString>
#include <QStringList>

namespace Orvanta {

// The file names the program takes for media when it picks files itself (a folder's contents, a file dialog's
// filter): the containers and audio files FFmpeg demuxes. One list for the window and the command line.
namespace MediaFiles {

// Lower case, without the dot: video containers first, then audio files.
const QStringList& extensions();
const QStringList& audioExtensions();
// "*.mp4", "*.mkv", ... for name filters.
QStringList namePatterns();
// "Media Files (*.mp4 ...);;Audio Files (*.wav ...);;All Files (*)" for a file dialog.
QString dialogFilter();
// By the extension, in any case.
bool isMediaName(const QString& fileName);

} // namespace MediaFiles

} // namespace Orvanta
