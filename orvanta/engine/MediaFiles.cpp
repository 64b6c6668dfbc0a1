/*
 * Recognises media by file extension alone and replaces folders among the given paths with the
 * media files found in them. The two extension lists feed the name test, the name patterns and the
 * dialog filter, so an added extension reaches them all. Expanding walks each folder, sorts what
 * it found and puts the result in the folder's place.
 */
#include "engine/MediaFiles.h"

#include "engine/NativePath.h"

#include <QFileInfo>

#include <algorithm>
#include <filesystem>

namespace Orvanta::MediaFiles {
namespace {

const QStringList VideoExtensions = {"mp4", "mkv",  "avi", "mov", "wmv",  "flv", "webm", "m4v", "ts",
                                     "mts", "m2ts", "mxf", "mpg", "mpeg", "vob", "3gp",  "ogv", "dv"};
// An audio-only scene is a scene like any other, so audio files are media too.
const QStringList AudioExtensions = {"wav", "flac", "mp3",  "aac", "m4a", "ogg", "oga", "opus",
                                     "aif", "aiff", "aifc", "w64", "caf", "wma", "ac3", "eac3",
                                     "dts", "mka",  "wv",   "ape", "amr", "au"};

// The regular files under a folder (links to files count), sorted into media and the rest.
void walk(const std::filesystem::path& folder, bool recursive, QStringList& media, int& otherFiles) {
    const auto take = [&](const std::filesystem::directory_entry& entry) {
        std::error_code error;
        // The error_code form does not throw; an entry whose type cannot be read counts neither as
        // media nor as another file.
        if (!entry.is_regular_file(error)) {
            return;
        }
        if (const QString file = fileNameFromPath(entry.path()); isMediaName(file)) {
            media.append(file);
        } else {
            ++otherFiles;
        }
    };
    std::error_code error;
    const auto options = std::filesystem::directory_options::skip_permission_denied;
    // Without the option to follow directory links, the recursion stays out of them. An error
    // while advancing ends the loop, and what was found so far is kept.
    if (recursive) {
        for (std::filesystem::recursive_directory_iterator entries(folder, options, error), end;
             !error && entries != end; entries.increment(error)) {
            take(*entries);
        }
    } else {
        for (std::filesystem::directory_iterator entries(folder, options, error), end;
             !error && entries != end; entries.increment(error)) {
            take(*entries);
        }
    }
}

} // namespace

const QStringList& audioExtensions() {
    return AudioExtensions;
}

const QStringList& extensions() {
    static const QStringList all = VideoExtensions + AudioExtensions;
    return all;
}

QStringList namePatterns() {
    QStringList patterns;
    for (const QString& extension : extensions()) {
        patterns.append(QStringLiteral("*.") + extension);
    }
    return patterns;
}

QString dialogFilter() {
    QStringList audio;
    for (const QString& extension : AudioExtensions) {
        audio.append(QStringLiteral("*.") + extension);
    }
    return QStringLiteral("Media Files (%1);;Audio Files (%2);;All Files (*)")
        .arg(namePatterns().join(QLatin1Char(' ')), audio.join(QLatin1Char(' ')));
}

bool isMediaName(const QString& fileName) {
    // The lists are lower case and the comparison is case-sensitive. "clip.final.MKV" gives "mkv"
    // and matches; a name without a dot gives an empty suffix and does not.
    return extensions().contains(QFileInfo(fileName).suffix().toLower());
}

ExpandedPaths expandFolders(const QStringList& paths, bool recursive) {
    ExpandedPaths expanded;
    for (const QString& path : paths) {
        std::error_code error;
        const auto folder = nativePath(path);
        if (!std::filesystem::is_directory(folder, error)) {
            // A path that does not exist or cannot be examined also lands here and is passed on
            // unchanged.
            expanded.files.append(path);
            continue;
        }
        ++expanded.folders;
        QStringList found;
        walk(folder, recursive, found, expanded.otherFiles);
        // Sorting each folder by itself keeps the order of the arguments: for folders "b" and "a",
        // the files of "b" come first.
        std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        if (found.isEmpty()) {
            expanded.emptyFolders.append(path);
        }
        expanded.files.append(found);
    }
    return expanded;
}

} // namespace Orvanta::MediaFiles
