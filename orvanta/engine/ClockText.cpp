/*
 * Builds the text from three zero-padded fields, so 3725 seconds give 01:02:05.
 */
#include "engine/ClockText.h"

namespace Orvanta {

QString clockText(qint64 seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace Orvanta
