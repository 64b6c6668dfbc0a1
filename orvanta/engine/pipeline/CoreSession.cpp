#include "pipeline/CoreSession.h"

extern "C" {
#include <libavutil/error.h>
}

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace Orvanta {

void CoreSession::log(const QString& text) const {
    if (client) {
        logLine(*client, text);
    }
}

SessionGuard::~SessionGuard() {
    if (armed && session.open) {
        try {
            session.client->close(false);
        } catch (...) {
        }
    }
}

void logLine(QuorvexPro::IClient& client, const QString& text) {
    client.log(QStringLiteral("Orvanta: %1").arg(text).toStdString());
}

QString coreResultText(int code) {
    // System errors a core meets writing files; not EPERM or EINVAL, whose numbers (-1, -22) cores also use
    // for "refused".
    static constexpr int systemErrors[] = {ENOENT, EIO,   ENOMEM, EACCES, EEXIST,       ENOTDIR, EISDIR,
                                           EMFILE, EFBIG, ENOSPC, EROFS,  ENAMETOOLONG, EDQUOT};
    // FFmpeg's own codes are tags far below every system error number.
    constexpr int lowestSystemError = -4096;
    const bool known = code < lowestSystemError || std::find(std::begin(systemErrors), std::end(systemErrors),
                                                             AVUNERROR(code)) != std::end(systemErrors);
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    if (code < 0 && known && av_strerror(code, buffer, sizeof buffer) == 0) {
        return QStringLiteral("%1: %2").arg(code).arg(QString::fromLocal8Bit(buffer));
    }
    return QString::number(code);
}

} // namespace Orvanta
