#pragma once

#include <QString>

namespace Orvanta {

// Shows a file in the desktop's file manager: Windows' explorer with the file selected; on Linux the
// freedesktop FileManager1 ShowItems call. Without either, the folder is opened. Does nothing when neither
// the file nor the folder exists.
void revealInExplorer(const QString& path, const QString& folder);

// Starts the core's Designer from the core's home directory, detached; failures are not reported.
void startDesigner(const QStringList& arguments);

} // namespace Orvanta
