// The Designer: without arguments it creates a scene, with "--" and a name it edits that scene.
#include "DesignerWindow.h"
#include "SceneDocument.h"
#include "SceneFile.h"
#include "platform/LocalAppData.h"

#include <QApplication>
#include <QMessageBox>

#include <filesystem>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvex Pro Designer"));

    // The first scene file starts from the shipped scenes, which the core offered until now.
    const auto userScenes = Platform::coreSceneFile();
    std::error_code error;
    if (!std::filesystem::exists(userScenes, error) && !error && SceneFile::readablePath() != userScenes) {
        std::filesystem::create_directories(userScenes.parent_path(), error);
        std::filesystem::copy_file(SceneFile::presetPath(), userScenes,
                                   std::filesystem::copy_options::skip_existing, error);
    }
    SceneDocument document(userScenes);
    if (!document.load()) {
        QMessageBox::critical(nullptr, QStringLiteral("Quorvex Pro Designer"),
                              QStringLiteral("The scene file cannot be read, so it is left as it is:\n%1")
                                  .arg(QString::fromStdString(document.error())));
        return 1;
    }

    const QStringList arguments = QApplication::arguments();
    const int separator = int(arguments.indexOf(QStringLiteral("--")));
    if (separator >= 0 && separator + 1 < arguments.size()) {
        const std::string name = arguments[separator + 1].toStdString();
        const auto* scene = document.find(name);
        if (!scene) {
            QMessageBox::critical(
                nullptr, QStringLiteral("Quorvex Pro Designer"),
                QStringLiteral("There is no scene \"%1\".").arg(QString::fromStdString(name)));
            return 1;
        }
        DesignerWindow window(document, *scene, name);
        return window.exec() == QDialog::Accepted ? 0 : 1;
    }

    std::string name = "New Scene";
    for (int n = 2; document.find(name); ++n) {
        name = "New Scene " + std::to_string(n);
    }
    DesignerWindow window(document, SceneDocument::newScene(name), {});
    return window.exec() == QDialog::Accepted ? 0 : 1;
}
