#pragma once

#include <QString>

class QWidget;

namespace Orvanta {

// Asks question (Yes/No, titled "Create Output Directory?") about a missing folder and creates it on Yes;
// true when the folder exists afterwards. A folder that cannot be created is named in a warning.
bool createFolderIfAgreed(QWidget* parent, const QString& question, const QString& folder);

} // namespace Orvanta
