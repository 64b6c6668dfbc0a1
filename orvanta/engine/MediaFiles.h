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

// Paths with each folder among them replaced by the media files it holds.
struct ExpandedPaths {
    QStringList files;
    QStringList emptyFolders; // the folders that hold no media file
    int folders = 0;          // the paths that are folders
    int otherFiles = 0;       // the files in those folders that are no media, left out
};

// Each folder among paths gives its media files, those of its subfolders too when recursive, in name order
// (case-insensitive); other paths stay as they are. Folders are walked by native bytes, so that names that
// are no UTF-8 are found and keep their bytes; links to folders are not followed, and a folder that cannot be
// read is passed over. One walk for the window's Add Folder and the command line's folder arguments.
ExpandedPaths expandFolders(const QStringList& paths, bool recursive);

} // namespace MediaFiles

} // namespace Orvanta
