#pragma once

#include <QString>
#include <QStringList>

namespace Orvanta {

// Clears what Orvanta processes of this machine that no longer run (killed, crashed, power lost) left in
// folder: their partial files ("<name>.<pid>@<host>.partial") and the empty placeholder under each partial's
// final name. Files of running processes, of other machines, and everything not named that way are never
// touched. Returns the removed paths.
QStringList clearOutputLeftovers(const QString& folder);

} // namespace Orvanta
