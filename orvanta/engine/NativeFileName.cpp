/*
 * Carries file names between raw bytes, QString, readable text and JSON. fileNameFromNative parks
 * each undecodable byte in a lone low surrogate; nativeFileName turns it back and displayFileName
 * spells it out, both finding it by the same test, so the three must change together. The JSON
 * pair works on native bytes and so goes through the first two. On Windows the conversion is plain
 * UTF-8 and escapes nothing.
 */
#include "engine/NativeFileName.h"

#include <QJsonObject>

namespace Orvanta {
namespace {

constexpr char16_t EscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at text[i], 0 when there is none.
int validSequenceLength(const QByteArray& text, qsizetype i) {
    const auto byte = [&](qsizetype at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        return 1;
    }
    int length = 0;
    char32_t codePoint = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // Checked before the loop reads the continuation bytes: a name ending in a lone 0xE9 announces
    // three bytes and stops here.
    if (i + length > text.size()) {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode do not decode.
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // smallest is indexed by length: C0 AF gives 0x2F, below the 0x80 a two-byte form needs, and
    // is refused. ED B2 80 would give U+DC80, the very unit that stands for an escaped byte 0x80.
    if (codePoint < smallest[length] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

} // namespace

QString fileNameFromNative(const QByteArray& name) {
#ifdef Q_OS_WIN
    return QString::fromUtf8(name);
#else
    QString result;
    result.reserve(name.size());
    for (qsizetype i = 0; i < name.size();) {
        const int length = validSequenceLength(name, i);
        if (length == 0) {
            // Only one byte is consumed, so decoding picks up again at the next one: E9 41 becomes
            // U+DCE9 followed by A.
            result.append(QChar(char16_t(EscapeBase + static_cast<unsigned char>(name[i]))));
            ++i;
            continue;
        }
        result.append(QString::fromUtf8(name.constData() + i, length));
        i += length;
    }
    return result;
#endif
}

QByteArray nativeFileName(const QString& name) {
#ifdef Q_OS_WIN
    return name.toUtf8();
#else
    QByteArray result;
    result.reserve(name.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // A low surrogate after a high one is half of a real character: U+10080 is D800 DC80, and
        // without the look back its second half would be taken for byte 0x80.
        const char16_t unit = name[i].unicode();
        // Escaped bytes are lone low surrogates of 0x80..0xFF (a byte below 0x80 always decodes).
        const bool escaped = unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF &&
                             (i == 0 || !name[i - 1].isHighSurrogate());
        if (escaped) {
            // toUtf8 cannot give the byte back from a lone surrogate, so the text before it is
            // converted as a run and the byte is added raw.
            result.append(name.mid(runStart, i - runStart).toUtf8());
            result.append(char(unit - EscapeBase));
            runStart = i + 1;
        }
    }
    result.append(name.mid(runStart).toUtf8());
    return result;
#endif
}

QString displayFileName(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        const bool escaped = unit >= EscapeBase + 0x80 && unit <= EscapeBase + 0xFF &&
                             (i == 0 || !text[i - 1].isHighSurrogate());
        if (escaped) {
            shown += QStringLiteral("\\x") + QString::number(unit - EscapeBase, 16).toUpper();
        } else {
            shown += text[i];
        }
    }
    return shown;
}

QJsonValue fileNameToJson(const QString& name) {
    const QByteArray native = nativeFileName(name);
    // Bytes that do not decode become U+FFFD, which encodes to other bytes, so the comparison
    // fails and base64 is used: a lone E9 is stored as 6Q==.
    if (QString::fromUtf8(native).toUtf8() == native) {
        return QString::fromUtf8(native);
    }
    return QJsonObject{{"bytes", QString::fromLatin1(native.toBase64())}};
}

std::optional<QString> fileNameFromJson(const QJsonValue& value) {
    if (value.isString()) {
        return fileNameFromNative(value.toString().toUtf8());
    }
    const QJsonValue bytes = value.toObject().value("bytes");
    if (!bytes.isString()) {
        return std::nullopt;
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(bytes.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? std::optional(fileNameFromNative(*decoded)) : std::nullopt;
}

} // namespace Orvanta
