/*
 * Keeps the user's scenes in memory together with the exact text they were parsed from, and merges
 * one edited scene at a time into the file. That text is the reference for a save: if the file now
 * differs from it, another program has written in between, and the scenes are read again and
 * checked again before anything is written. Failures leave their message in lastError. Call load
 * first, so that the comparison has a true starting point.
 */
#include "SceneDocument.h"

#include "OutputRule.h"
#include "ffmpeg/Handles.h"
#include "scene/OutputTemplate.h"
#include "scene/SceneFile.h"
#include "scene/SceneNodes.h"

#include <QLockFile>
#include <QSaveFile>
#include <QString>

namespace Designer {
namespace {

// Tests one node against the FFmpeg libraries in use and returns a message, or nothing when it
// passes. Whatever is not an encoder is checked as an output.
std::string checkNode(const QuorvexPro::NodeInfo& node) {
    using namespace SceneNodes;
    if (node.type == VideoEncoder || node.type == AudioEncoder) {
        const auto name = propertyOr(node, Codec, "");
        const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
        const AVMediaType type = node.type == VideoEncoder ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
        // The type is compared too: "aac" exists as an encoder, but not for a video node.
        if (!codec || codec->type != type) {
            return "There is no " + std::string(node.type == VideoEncoder ? "video" : "audio") +
                   " encoder \"" + name + "\".";
        }
        return {};
    }
    const auto container = propertyOr(node, Container, "");
    if (!av_guess_format(container.c_str(), nullptr, nullptr)) {
        return "There is no container \"" + container + "\".";
    }
    // A scripted name cannot be worked out here, so the template checks below do not apply to it.
    if (isScriptedOutput(node)) {
        return {};
    }
    const auto extension = outputExtension(node);
    if (extension.find_first_of("/\\") != std::string::npos) {
        return "The extension \"" + extension + "\" must not name a folder.";
    }
    const auto fileNameTemplate = propertyOr(node, FileName, DefaultFileNameTemplate);
    const std::filesystem::path folder = "/output";
    // The template is tried on a made-up output file, such as /output/sample.mp4 for the extension
    // "mp4". Only the path's text matters; nothing is written there.
    const auto resolved = resolveOutputTemplate(fileNameTemplate, folder / ("sample." + extension));
    if (!resolved) {
        return "The file name template \"" + fileNameTemplate + "\" cannot be resolved.";
    }
    if (!liesInside(*resolved, folder)) {
        return "The file name template \"" + fileNameTemplate +
               "\" writes outside the output folder; it may name subfolders of it only.";
    }
    if (namesAPartialFile(*resolved)) {
        return "The output's file name " + std::string(PartialNameProblem) + ".";
    }
    return {};
}

} // namespace

SceneDocument::SceneDocument(std::filesystem::path path)
    : filePath(std::move(path)) {}

bool SceneDocument::load() {
    list.clear();
    loadedText.clear();
    std::error_code error;
    if (!std::filesystem::exists(filePath, error)) {
        return true;
    }
    std::string text;
    if (!SceneFile::readText(filePath, text, lastError)) {
        return false;
    }
    auto parsed = SceneFile::parse(text);
    if (!parsed.error.empty()) {
        lastError = filePath.string() + ": " + parsed.error;
        return false;
    }
    // List and text are set together and only after a successful parse, so after a failed load
    // both are empty.
    list = std::move(parsed.scenes);
    loadedText = std::move(text);
    return true;
}

bool SceneDocument::currentText(std::string& text) {
    text.clear();
    std::error_code error;
    // A missing file counts as success with empty text; readText runs only when the file exists.
    return !std::filesystem::exists(filePath, error) || SceneFile::readText(filePath, text, lastError);
}

// The pointer leads into the document's own list, which load and save replace, so copy the scene
// rather than keep the pointer.
QuorvexPro::SceneInfo* SceneDocument::find(const std::string& name) const {
    for (const auto& scene : list) {
        if (scene->name == name) {
            return scene.get();
        }
    }
    return nullptr;
}

std::string SceneDocument::check(const QuorvexPro::SceneInfo& scene, const std::string& originalName) const {
    if (scene.name.empty()) {
        return "The scene needs a name.";
    }
    // A scene may keep its own name, so only a new or changed name is looked up. For a new scene
    // originalName is empty, and its name is always looked up.
    if (scene.name != originalName && find(scene.name)) {
        return "A scene named \"" + scene.name + "\" exists already.";
    }
    if (auto problem = SceneFile::validate(scene); !problem.empty()) {
        // The rule's message starts in lower case and has no full stop; both are adapted for the
        // dialog.
        problem[0] = char(std::toupper(static_cast<unsigned char>(problem[0])));
        return problem + ".";
    }
    for (const auto& node : scene.nodes) {
        if (auto problem = checkNode(node); !problem.empty()) {
            return problem;
        }
    }
    if (auto problem = RefCore::OutputRule::problem(scene); !problem.empty()) {
        problem[0] = char(std::toupper(static_cast<unsigned char>(problem[0])));
        return problem + ".";
    }
    return {};
}

bool SceneDocument::save(const QuorvexPro::SceneInfo& scene, const std::string& originalName) {
    // Checking first refuses a bad scene before any folder or lock file is created. It also clears
    // the previous error.
    if (lastError = check(scene, originalName); !lastError.empty()) {
        return false;
    }
    std::error_code error;
    // The lock file lies in this folder, so the folder has to exist before the lock is tried.
    std::filesystem::create_directories(filePath.parent_path(), error);
    // Every "New" in Orvanta starts a Designer: saves take turns, so none writes over a file another one is
    // replacing, and each merges into the file as it is now rather than as it was when the window opened.
    QLockFile lock(QString::fromStdString(filePath.string() + ".lock"));
    if (!lock.tryLock(LockWaitMilliseconds)) {
        lastError = "Cannot save " + filePath.string() + ": another program is saving it (lock file " +
                    filePath.string() + ".lock).";
        return false;
    }
    std::string current;
    if (!currentText(current)) {
        return false;
    }
    if (current != loadedText) {
        // A file that has since been deleted has no text to parse and counts as a document without
        // scenes.
        auto parsed = current.empty() ? SceneFile::Parsed{} : SceneFile::parse(current);
        if (!parsed.error.empty()) {
            lastError = filePath.string() +
                        " was changed by another program and cannot be read any more: " + parsed.error;
            return false;
        }
        // Only the edited scene's entry is compared, so changes to other scenes do not stop the
        // save. If the scene was removed, its entry is now empty and differs from the loaded one.
        if (!originalName.empty() &&
            SceneFile::sceneEntry(current, originalName) != SceneFile::sceneEntry(loadedText, originalName)) {
            lastError =
                "The scene \"" + originalName +
                "\" was changed or removed by another program since it was opened. Open it again to edit it.";
            return false;
        }
        list = std::move(parsed.scenes);
        loadedText = current;
        // The list is now the other program's, which may have added a scene with the name chosen
        // here, so the first check no longer holds.
        if (lastError = check(scene, originalName); !lastError.empty()) {
            return false;
        }
    }
    // A watcher sees one complete change: the text goes to a temporary file that then replaces the scene
    // file.
    QSaveFile file(QString::fromStdString(filePath.string()));
    const std::string text = SceneFile::withScene(current, scene, originalName);
    // commit() comes last and does the replacing; if opening or writing fails, it is not reached
    // and the scene file keeps its old content.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
        lastError = "Cannot write " + filePath.string() + ": " + file.errorString().toStdString();
        return false;
    }
    // List and text now match what was written, so a further save does not take this one for a
    // foreign change.
    list = SceneFile::parse(text).scenes;
    loadedText = text;
    return true;
}

QuorvexPro::SceneInfo SceneDocument::newScene(const std::string& name) {
    using namespace SceneNodes;
    QuorvexPro::SceneInfo scene;
    scene.name = name;
    // The output's video and audio values repeat the ids of the two encoder nodes; change them
    // together.
    scene.nodes = {
        {VideoEncoder,
         {{Id, "video"},
          {Codec, "libx264"},
          {PixelFormat, "yuv420p"},
          {"option.preset", "medium"},
          {"option.crf", "20"}}},
        {AudioEncoder, {{Id, "audio"}, {Codec, "aac"}, {"option.b", "192k"}}},
        {Output,
         {{Container, "mp4"},
          {Extension, "mp4"},
          {FileName, DefaultFileNameTemplate},
          {Video, "video"},
          {Audio, "audio"}}},
    };
    return scene;
}

} // namespace Designer
