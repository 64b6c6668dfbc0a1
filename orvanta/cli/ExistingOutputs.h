#pragma once

#include "QuorvexPro/SceneInfo.h"

#include <QString>
#include <QStringList>

// For re-runs: the outputs an item would get under their first names, when all of them are already there.
namespace ExistingOutputs {

// The files that inputPath encoded with scene into directory would write under their first names, when
// every one of them exists as a non-empty file; empty otherwise (also when a name is computed by a script,
// since it cannot be known beforehand). The n-th earlier item of the batch with the same base name got the
// numbered names " (n)" in the run that wrote them, so sameNameBefore picks those.
QStringList complete(const QString& inputPath, const QuorvexPro::SceneInfo& scene, const QString& directory,
                     int sameNameBefore = 0);

} // namespace ExistingOutputs
