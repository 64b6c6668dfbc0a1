#pragma once

#include <QByteArray>
#include <QString>

namespace Orvanta {

// File names as the platform spells them. On Linux a name is any byte string; Qt decodes it as UTF-8 and
// turns bytes that are no UTF-8 into U+FFFD, so such a file could never be opened again. These two keep every
// byte: an undecodable byte b becomes the lone surrogate U+DC00 + b in the QString and turns back into b. On
// Windows names are UTF-16 already and go to FFmpeg as UTF-8.
QString fileNameFromNative(const QByteArray& name);
QByteArray nativeFileName(const QString& name);

} // namespace Orvanta
