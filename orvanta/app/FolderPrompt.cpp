/*
 * Asks before it makes a folder, and takes an answer other than Yes as a refusal. mkpath makes
 * missing parents too, and also succeeds when the folder has appeared in the meantime.
 */
#include "app/FolderPrompt.h"

#include <QDir>
#include <QMessageBox>

namespace Orvanta {

bool createFolderIfAgreed(QWidget* parent, const QString& question, const QString& folder) {
    const auto answer = QMessageBox::question(parent, QStringLiteral("Create Output Directory?"), question,
                                              QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        return false;
    }
    if (!QDir().mkpath(folder)) {
        QMessageBox::warning(
            parent, QStringLiteral("Error"),
            QStringLiteral("Failed to create directory:\n%1").arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    return true;
}

} // namespace Orvanta
