#pragma once

#include <QString>

namespace Orvanta {

// A span of whole seconds as HH:MM:SS; the hours grow past two digits rather than wrap.
QString clockText(qint64 seconds);

} // namespace Orvanta
