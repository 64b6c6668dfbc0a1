// The Designer: without arguments it creates a scene, with "--" and a name it edits that scene.
#include "DesignerWindow.h"
#include "SceneDocument.h"
#include "platform/LocalAppData.h"
#include "scene/SceneFile.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

const char* const Usage =
    "Usage: Designer [-- SCENE]\n"
    "The Quorvex Pro Designer: creates a scene in the user's scene file, or edits the scene named after "
    "\"--\".\n"
    "Orvanta starts it from the queue's Scene column and its Scene menu. The first scene file starts from "
    "the\n"
    "preset scenes.\n"
    "\n"
    "Exit status: 0 the scene was saved; 1 it was not (cancelled, no such scene, an unreadable scene file).\n"
    "\n"
    "Options:\n"
    "  -h, --help    Prints this help and exits.\n"
    "  --version     Prints the version and exits.\n";

// --help and --version answer before there is a display; everything after "--" is a scene's name.
int answered(int argc, char** argv) {
    // Stopping at "--" leaves scene names alone: "Designer -- --help" edits a scene called
    // "--help".
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Designer %s\n", ORVANTA_VERSION);
            return 0;
        }
    }
    // No exit status is negative, so -1 tells main to carry on.
    return -1;
}

} // namespace

// Leads from the arguments to one window: answer the plain options, provide a first scene file,
// load it, then open an existing or a new scene. The exit status follows the dialog's result, 0
// only when the scene was saved.
int main(int argc, char** argv) {
    if (const int code = answered(argc, argv); code >= 0) {
        return code;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvex Pro Designer"));

    // The first scene file starts from the shipped scenes, which the core offered until now.
    const auto userScenes = Platform::coreSceneFile();
    std::error_code error;
    // Copies only when the user certainly has no file: exists() also returns false on failure,
    // which the error code tells apart. If readablePath names the user's file anyway, there are no
    // presets to start from.
    if (!std::filesystem::exists(userScenes, error) && !error && SceneFile::readablePath() != userScenes) {
        std::filesystem::create_directories(userScenes.parent_path(), error);
        // Another Designer may have created the file since the test above; skip_existing then
        // leaves that one in place.
        std::filesystem::copy_file(SceneFile::presetPath(), userScenes,
                                   std::filesystem::copy_options::skip_existing, error);
    }
    Designer::SceneDocument document(userScenes);
    // Stopping here keeps an unreadable file from being replaced by a later save.
    if (!document.load()) {
        QMessageBox::critical(nullptr, QStringLiteral("Quorvex Pro Designer"),
                              QStringLiteral("The scene file cannot be read, so it is left as it is:\n%1")
                                  .arg(QString::fromStdString(document.error())));
        return 1;
    }

    const QStringList arguments = QApplication::arguments();
    const int separator = int(arguments.indexOf(QStringLiteral("--")));
    // A "--" with nothing after it falls through to a new scene.
    if (separator >= 0 && separator + 1 < arguments.size()) {
        const std::string name = arguments[separator + 1].toStdString();
        const auto* scene = document.find(name);
        if (!scene) {
            QMessageBox::critical(
                nullptr, QStringLiteral("Quorvex Pro Designer"),
                QStringLiteral("There is no scene \"%1\".").arg(QString::fromStdString(name)));
            return 1;
        }
        // The window receives a copy of the scene, so a save that replaces the document's list
        // does not affect it. The name is passed separately because the user may change it in the
        // window.
        Designer::DesignerWindow window(document, *scene, name);
        return window.exec() == QDialog::Accepted ? 0 : 1;
    }

    std::string name = "New Scene";
    // Numbering starts at 2: with "New Scene" and "New Scene 2" taken, the result is "New Scene
    // 3". Saving checks the name again.
    for (int n = 2; document.find(name); ++n) {
        name = "New Scene " + std::to_string(n);
    }
    // The empty original name marks the scene as new, so saving appends it.
    Designer::DesignerWindow window(document, Designer::SceneDocument::newScene(name), {});
    return window.exec() == QDialog::Accepted ? 0 : 1;
}
