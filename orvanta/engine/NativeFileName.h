#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace Orvanta {

// File names as the platform spells them. On Linux a name is any byte string; Qt decodes it as UTF-8 and
// turns bytes that are no UTF-8 into U+FFFD, so such a file could never be opened again. These two keep every
// byte: an undecodable byte b becomes the lone surrogate U+DC00 + b in the QString and turns back into b. On
// Windows names are UTF-16 already and go to FFmpeg as UTF-8.
QString fileNameFromNative(const QByteArray& name);
QByteArray nativeFileName(const QString& name);

// The form shown to people (terminal, logs, JSON events): each byte that is no UTF-8 as "\xE9". It names the
// file for a reader; programs keep the name itself.
QString displayFileName(const QString& text);

// A name in JSON that reads back to the same bytes: the text when it is UTF-8, else {"bytes": base64}.
QJsonValue fileNameToJson(const QString& name);
// Nothing when value is neither form.
std::optional<QString> fileNameFromJson(const QJsonValue& value);

} // namespace Orvanta
