#include "engine/MediaFiles.h"

#include <QFileInfo>

namespace Orvanta::MediaFiles {
namespace {

const QStringList VideoExtensions = {"mp4", "mkv",  "avi", "mov", "wmv",  "flv", "webm", "m4v", "ts",
                                     "mts", "m2ts", "mxf", "mpg", "mpeg", "vob", "3gp",  "ogv", "dv"};
// An audio-only scene is a scene like any other, so audio files are media too.
const QStringList AudioExtensions = {"wav", "flac", "mp3",  "aac", "m4a", "ogg", "oga", "opus",
                                     "aif", "aiff", "aifc", "w64", "caf", "wma", "ac3", "eac3",
                                     "dts", "mka",  "wv",   "ape", "amr", "au"};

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
    return extensions().contains(QFileInfo(fileName).suffix().toLower());
}

} // namespace Orvanta::MediaFiles
