#pragma once

#include "QuorvexPro/SceneInfo.h"
#include "engine/QueueItem.h"

#include <QList>
#include <QString>

namespace Orvanta::Cli {

// A queue file exported by the window as the files of a batch (--queue FILE): its Ready and Failed items,
// each with its own scene and output folder.
namespace QueueInput {

// The runnable items of the file, in its order; false with error set when it cannot be read.
bool read(const QString& path, QList<Orvanta::QueueItem>& items, QString& error);

// Gives item the scene and folder of its queue entry: the scene of that name from scenes, the entry's folder
// or else defaultDirectory. False with error set when the scene is not there.
bool bind(Orvanta::QueueItem& item, const Orvanta::QueueItem& entry, const QuorvexPro::SceneList& scenes,
          const QString& defaultDirectory, QString& error);

} // namespace QueueInput

} // namespace Orvanta::Cli
