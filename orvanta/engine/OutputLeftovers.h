#pragma once

#include <QString>
#include <QStringList>

namespace Orvanta {

// Clears the leftovers of writers that no longer run from folder, by the rule of scene/LeftoverClearing.h:
// partial files whose lock can be taken and the empty placeholders beside them. Returns the removed paths.
QStringList clearOutputLeftovers(const QString& folder);

} // namespace Orvanta
