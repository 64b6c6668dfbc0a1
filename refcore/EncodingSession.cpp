/*
 * Turns a session record and a scene into a set of output writers and passes each frame and sample
 * block to all of them. The constructor resolves and checks every output path before it creates
 * the first writer. After that come the writes, and then either finish(), which completes all
 * files before committing them, or abandon(). A flag records whether any data arrived, because
 * finish() refuses a session that received none.
 */
#include "EncodingSession.h"

#include "CoreError.h"
#include "QuorvexPro/Keys.h"
#include "scene/OutputTemplate.h"
#include "scene/SceneNodes.h"

#include <set>

namespace RefCore {
namespace {

// A value that is not a string counts as missing, like an empty one. The path is made absolute so
// that a bare "clip.mp4" still has a parent folder, which the output paths are checked against.
std::filesystem::path sessionFile(const QuorvexPro::SessionRecord& record) {
    const auto it = record.session.find(QuorvexPro::Keys::Filename);
    const auto* name = it == record.session.end() ? nullptr : std::get_if<std::string>(&it->second);
    if (!name || name->empty()) {
        throw CoreError(AVERROR(EINVAL), "the session names no \"filename\"");
    }
    return std::filesystem::absolute(std::filesystem::path(*name));
}

// Resolves one output's file name template against the session's file. The checks run from the
// general to the particular: a scripted name is refused first, since there is no template to
// resolve, then an unresolvable template, then a path outside the session's folder, and last a
// name kept for partial files.
std::filesystem::path outputPath(const QuorvexPro::NodeInfo& output, const QuorvexPro::SceneInfo& scene,
                                 const std::filesystem::path& file) {
    if (SceneNodes::isScriptedOutput(output)) {
        // Not FFmpeg's "patches welcome", which front-ends would show as if FFmpeg lacked something.
        throw CoreError(QuorvexPro::Result::NotImplemented,
                        "scene \"" + scene.name +
                            "\" computes a file name with a JavaScript template "
                            "(\"fileNameScript\"), which this core does not support; give "
                            "the output a \"fileName\" template instead");
    }
    const auto fileNameTemplate =
        SceneNodes::propertyOr(output, SceneNodes::FileName, SceneNodes::DefaultFileNameTemplate);
    const auto path = SceneNodes::resolveOutputTemplate(fileNameTemplate, file);
    if (!path) {
        throw CoreError(AVERROR(EINVAL), "scene \"" + scene.name + "\": the file name template \"" +
                                             fileNameTemplate + "\" cannot be resolved");
    }
    if (!SceneNodes::liesInside(*path, file.parent_path())) {
        throw CoreError(AVERROR(EINVAL), "scene \"" + scene.name + "\": the file name template \"" +
                                             fileNameTemplate + "\" writes outside the folder " +
                                             file.parent_path().string());
    }
    if (SceneNodes::namesAPartialFile(*path)) {
        throw CoreError(AVERROR(EINVAL), "scene \"" + scene.name + "\": the output file " + path->string() +
                                             " " + SceneNodes::PartialNameProblem);
    }
    return *path;
}

} // namespace

EncodingSession::EncodingSession(const QuorvexPro::SessionRecord& record, const QuorvexPro::SceneInfo& scene,
                                 int encoderThreads)
    : tracks(parseSessionTracks(record)) {
    // The thread budget must be in the tracks before the writers are built, because they receive
    // the tracks in their constructor.
    if (tracks.video) {
        tracks.video->encoderThreads = encoderThreads;
    }
    if (tracks.audio) {
        tracks.audio->encoderThreads = encoderThreads;
    }
    const auto file = sessionFile(record);
    const auto outputNodes = SceneNodes::nodesOfType(scene, SceneNodes::Output);
    if (outputNodes.empty()) {
        throw CoreError(AVERROR(EINVAL), "scene \"" + scene.name + "\" has no output");
    }
    std::vector<std::filesystem::path> paths;
    std::set<std::filesystem::path> unique;
    // All names are resolved and compared before any writer exists, so a bad name in the second
    // output is found before the first one's file is created.
    for (const auto* output : outputNodes) {
        paths.push_back(outputPath(*output, scene, file));
        if (!unique.insert(paths.back()).second) {
            throw CoreError(AVERROR(EINVAL),
                            "two outputs of scene \"" + scene.name + "\" write " + paths.back().string());
        }
    }
    // Subfolders that templates name inside the session's folder are made; the folder itself must exist.
    std::error_code error;
    // The overloads that take an error code report through it instead of throwing, so no
    // filesystem_error leaves the constructor from here.
    if (std::filesystem::is_directory(file.parent_path(), error)) {
        for (const auto& path : paths) {
            std::filesystem::create_directories(path.parent_path(), error);
        }
    }
    try {
        for (std::size_t i = 0; i < outputNodes.size(); ++i) {
            outputs.push_back(std::make_unique<OutputWriter>(paths[i], *outputNodes[i], scene, tracks));
        }
    } catch (...) {
        // The destructor of a session whose constructor throws does not run. If the third writer
        // fails, the first two are already in the list and are abandoned here.
        abandon();
        throw;
    }
}

void EncodingSession::writeVideo(int track, std::int64_t frameIndex, const QuorvexPro::Planes& planes,
                                 const QuorvexPro::LineSizes& lineSizes) {
    // The caller's track number must match the index parsed from the session record; without a
    // video track, every number is refused.
    if (!tracks.video || tracks.video->index != track) {
        throw CoreError(AVERROR(EINVAL), "there is no video track " + std::to_string(track));
    }
    for (auto& output : outputs) {
        output->writeVideo(frameIndex, planes, lineSizes);
    }
    // Reached only when all outputs took the frame; if one throws, the flag keeps its earlier
    // value.
    received = true;
}

void EncodingSession::writeAudio(int track, const QuorvexPro::Planes& planes, std::size_t bytesPerPlane) {
    if (!tracks.audio || tracks.audio->index != track) {
        throw CoreError(AVERROR(EINVAL), "there is no audio track " + std::to_string(track));
    }
    for (auto& output : outputs) {
        output->writeAudio(planes, bytesPerPlane);
    }
    // An empty block does not count as data, but it does not undo what an earlier write recorded
    // either.
    received = received || bytesPerPlane > 0;
}

void EncodingSession::finish() {
    // Checked before any writer is finished, so an empty session ends with its outputs abandoned
    // and none committed.
    if (!received) {
        abandon();
        throw CoreError(QuorvexPro::Result::NoData,
                        "the session received no video frame and no audio sample; its files "
                        "would hold nothing and were not kept");
    }
    try {
        // Every file is complete before the first one takes its final name.
        for (auto& output : outputs) {
            output->finish();
        }
        for (auto& output : outputs) {
            output->commit();
        }
    } catch (...) {
        // Either loop can lead here, so abandon() may be called on outputs that are already
        // finished or even committed.
        abandon();
        throw;
    }
}

void EncodingSession::abandon() {
    for (auto& output : outputs) {
        output->abandon();
    }
}

std::vector<std::filesystem::path> EncodingSession::files() const {
    std::vector<std::filesystem::path> result;
    for (const auto& output : outputs) {
        result.push_back(output->path());
    }
    return result;
}

std::vector<std::string> EncodingSession::endSteps() const {
    std::vector<std::string> lines;
    for (const auto& output : outputs) {
        // Only the file name is used, without its folder, so a line starts like "clip.mp4: ".
        lines.push_back(output->path().filename().string() + ": " + output->endSteps());
    }
    return lines;
}

std::vector<std::string> EncodingSession::encoderThreads() const {
    std::vector<std::string> lines;
    for (const auto& output : outputs) {
        // An output with both a video and an audio encoder can give several lines, and each
        // repeats the file name so that it can be read alone.
        for (auto& line : output->encoderThreads()) {
            lines.push_back(output->path().filename().string() + ": " + line);
        }
    }
    return lines;
}

} // namespace RefCore
