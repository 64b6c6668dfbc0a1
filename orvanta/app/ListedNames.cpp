/*
 * Shortens lists for display: 23 names give the first 20 and a last line "... and 3 more", while
 * exactly 20 are shown whole.
 */
#include "app/ListedNames.h"

namespace Orvanta {
namespace {

constexpr int MaxListedNames = 20;

} // namespace

QString listedNames(const QStringList& names) {
    QStringList shown = names.mid(0, MaxListedNames);
    if (names.size() > MaxListedNames) {
        shown.append(QStringLiteral("... and %1 more").arg(names.size() - MaxListedNames));
    }
    return shown.join(QLatin1Char('\n'));
}

QString countedItems(qsizetype count) {
    return count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(count);
}

} // namespace Orvanta
