/*
 * Exercises adding, renaming, editing and refusing scenes through SceneDocument on real files in a
 * temporary folder. The tests mostly save with one document and then read the file back through a
 * second document, SceneFile or raw JSON, so that the assertions are about what reached the disk
 * and not about what the writer holds in memory. The second argument of save names the scene to
 * replace, and an empty string adds a new one. Two parameterised suites run tables of spoiled
 * scenes and of encoder options through save and check. Where two documents are open on one path,
 * they act as two programs that share the file.
 */
#include "SceneDocument.h"
#include "scene/SceneFile.h"
#include "support/EncoderOptionCases.h"
#include "support/TempDirectory.h"

#include <QLockFile>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <ostream>

using Designer::SceneDocument;

namespace {

QuorvexPro::SceneInfo sceneNamed(const std::string& name) {
    return SceneDocument::newScene(name);
}

TEST(SceneDocument, SavingANewSceneCreatesTheFile) {
    TempDirectory folder;
    const auto path = folder / "QuorvexPro/scenes.json";
    SceneDocument document(path);
    // Nothing has written the file yet, and load must still succeed: a missing file counts as a
    // document without scenes, unlike a file that does not parse.
    ASSERT_TRUE(document.load());
    ASSERT_TRUE(document.save(sceneNamed("First"), "")) << document.error();
    const auto parsed = SceneFile::read(path);
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    ASSERT_EQ(parsed.scenes.size(), 1u);
    EXPECT_EQ(parsed.scenes[0]->name, "First");
    EXPECT_EQ(parsed.scenes[0]->nodes.size(), 3u);
    // Only the scene file is left: the temporary file was renamed onto it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
}

TEST(SceneDocument, RenamingReplacesTheSceneInPlace) {
    TempDirectory folder;
    const auto path = folder / "scenes.json";
    SceneDocument document(path);
    // No load comes first: save also has to work on a document that was only constructed.
    ASSERT_TRUE(document.save(sceneNamed("A"), ""));
    ASSERT_TRUE(document.save(sceneNamed("B"), ""));
    ASSERT_TRUE(document.save(sceneNamed("C"), ""));
    // The old name makes this a replacement. B2 takes over index 1 between A and C instead of
    // being appended, so four saves leave three scenes.
    ASSERT_TRUE(document.save(sceneNamed("B2"), "B")) << document.error();

    SceneDocument reread(path);
    ASSERT_TRUE(reread.load());
    ASSERT_EQ(reread.scenes().size(), 3u);
    EXPECT_EQ(reread.scenes()[0]->name, "A");
    EXPECT_EQ(reread.scenes()[1]->name, "B2");
    EXPECT_EQ(reread.scenes()[2]->name, "C");
}

// One row of the refusal table: change spoils a fresh scene and error is a fragment that the
// message must contain. The name becomes part of the test's name, so it has to be unique in the
// table and made of letters, digits and underscores, as GoogleTest demands.
struct RefusedCase {
    const char* name;
    std::function<void(QuorvexPro::SceneInfo&)> change;
    const char* error;
};

// GoogleTest finds this overload by argument-dependent lookup. Without it a failing row would be
// printed as the raw bytes of the struct.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class SceneDocumentRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(SceneDocumentRefuses, AndLeavesTheFileAsItWas) {
    TempDirectory folder;
    const auto path = folder / "scenes.json";
    SceneDocument document(path);
    // This scene gives the duplicateName row something to collide with, and the count of one at
    // the end then shows that the refused save added nothing.
    ASSERT_TRUE(document.save(sceneNamed("Taken"), ""));
    auto scene = sceneNamed("Other");
    GetParam().change(scene);
    EXPECT_FALSE(document.save(scene, ""));
    EXPECT_NE(document.error().find(GetParam().error), std::string::npos) << document.error();
    SceneDocument reread(path);
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.scenes().size(), 1u);
}

// The rows edit nodes by position: index 0 is the video encoder and index 2 the output, so another
// node order in newScene would spoil the wrong node. The template row with sub/../../x.mp4 goes
// one folder down and two up, which ends one level above the output folder. The NUL row passes the
// length 6, because a plain literal would stop at the NUL after "a". Control characters are
// expected in messages as \x and two capital hex digits, a line break as \x0A.
INSTANTIATE_TEST_SUITE_P(
    Table, SceneDocumentRefuses,
    testing::Values(
        RefusedCase{"duplicateName", [](auto& s) { s.name = "Taken"; }, "exists already"},
        RefusedCase{"emptyName", [](auto& s) { s.name = ""; }, "needs a name"},
        RefusedCase{"unknownVideoEncoder", [](auto& s) { s.nodes[0].properties["codec"] = "h264_nope"; },
                    "no video encoder \"h264_nope\""},
        RefusedCase{"audioCodecAsVideo", [](auto& s) { s.nodes[0].properties["codec"] = "aac"; },
                    "no video encoder \"aac\""},
        RefusedCase{"unknownContainer", [](auto& s) { s.nodes[2].properties["container"] = "nope"; },
                    "no container \"nope\""},
        RefusedCase{"unresolvableTemplate",
                    [](auto& s) { s.nodes[2].properties["fileName"] = "${OutputFile.Nope}.mp4"; },
                    "cannot be resolved"},
        RefusedCase{"noOutput", [](auto& s) { s.nodes.pop_back(); }, "has no output"},
        RefusedCase{"danglingEncoder", [](auto& s) { s.nodes[2].properties["video"] = "missing"; },
                    "no video encoder \"missing\""},
        RefusedCase{"templateUpAndOut",
                    [](auto& s) { s.nodes[2].properties["fileName"] = "../$(OutputFile.Name).mp4"; },
                    "writes outside the output folder"},
        RefusedCase{"absoluteTemplate", [](auto& s) { s.nodes[2].properties["fileName"] = "/etc/cfr.mp4"; },
                    "writes outside the output folder"},
        RefusedCase{"templateThroughASubfolder",
                    [](auto& s) { s.nodes[2].properties["fileName"] = "${OutputFile.Path}/sub/../../x.mp4"; },
                    "writes outside the output folder"},
        RefusedCase{"extensionWithAFolder",
                    [](auto& s) { s.nodes[2].properties["extension"] = "mp4/../../x"; },
                    "must not name a folder"},
        RefusedCase{"partialExtension", [](auto& s) { s.nodes[2].properties["extension"] = "partial"; },
                    "ends in \".partial\""},
        RefusedCase{"partialTemplate",
                    [](auto& s) { s.nodes[2].properties["fileName"] = "${OutputFile.Name}.mp4.PARTIAL"; },
                    "ends in \".partial\""},
        RefusedCase{"imageSequence", [](auto& s) { s.nodes[2].properties["container"] = "image2"; },
                    "\"image2\" of scene"},
        RefusedCase{"segmentMuxer", [](auto& s) { s.nodes[2].properties["container"] = "segment"; },
                    "writes files of its own"},
        RefusedCase{"twoPassStatistics",
                    [](auto& s) { s.nodes[0].properties["option.stats"] = "/tmp/x.log"; },
                    "encoder option \"stats\""},
        RefusedCase{"nameWithALineBreak", [](auto& s) { s.name = "one\ntwo"; },
                    "The scene name \"one\\x0Atwo\" holds a control character"},
        RefusedCase{"nulInTemplate",
                    [](auto& s) { s.nodes[2].properties["fileName"] = std::string("a\0.mp4", 6); },
                    "The fileName \"a\\x00.mp4\" of scene \"Other\" holds a control character"},
        RefusedCase{"escapeInExtension", [](auto& s) { s.nodes[2].properties["extension"] = "mp4\x1b"; },
                    "The extension \"mp4\\x1B\" of scene \"Other\" holds a control character"},
        RefusedCase{"statisticsInLibraryParameters",
                    [](auto& s) { s.nodes[0].properties["option.x264-params"] = "keyint=50:stats=x.log"; },
                    "\"x264-params\" with \"stats\""}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(SceneDocument, AnUnreadableFileIsNotReplaced) {
    TempDirectory folder;
    const auto path = folder / "scenes.json";
    std::ofstream(path) << "{ not json";
    SceneDocument document(path);
    // Broken text must give a failure with a message. Taken for an empty document, it would let
    // the next save replace whatever the user has in the file.
    EXPECT_FALSE(document.load());
    EXPECT_FALSE(document.error().empty());
}

// A file as a newer core or a hand edit may leave it: keys the Designer does not know, numbers and booleans.
constexpr const char* HandWrittenFile = R"({
  "version": 1,
  "producer": "hand",
  "scenes": [
    {
      "name": "Kept",
      "comment": "tuned by hand",
      "nodes": [
        {"type": "videoEncoder", "id": "video", "codec": "libx264", "width": 1280, "threads": 4,
         "options": {"crf": 20, "tune": "film"}},
        {"type": "output", "container": "mp4", "extension": "mp4", "video": "video", "faststart": true}
      ]
    }
  ]
}
)";

// Reads the file as plain JSON, so that the tests can see keys such as "producer" and whether a
// value is a number, a boolean or a string. Text that is no JSON makes parse throw, which
// GoogleTest reports as a failure.
nlohmann::json fileJson(const std::filesystem::path& path) {
    std::string text;
    std::string error;
    EXPECT_TRUE(SceneFile::readText(path, text, error)) << error;
    return nlohmann::json::parse(text);
}

// Gives a copy to edit and hand back to save. ASSERT macros cannot be used in a function that
// returns a value, so a missing scene is recorded with EXPECT_NE and an empty scene is returned
// instead of dereferencing null.
QuorvexPro::SceneInfo copyOf(const SceneDocument& document, const std::string& name) {
    const auto* scene = document.find(name);
    EXPECT_NE(scene, nullptr) << name;
    return scene ? *scene : QuorvexPro::SceneInfo{};
}

TEST(SceneDocument, TwoDesignersSavingInTurnKeepEachOthersScenesAndWhatNeitherEdits) {
    TempDirectory folder;
    const auto path = folder / "scenes.json";
    std::ofstream(path) << HandWrittenFile;
    SceneDocument first(path);
    SceneDocument second(path);
    ASSERT_TRUE(first.load()) << first.error();
    ASSERT_TRUE(second.load()) << second.error();

    ASSERT_TRUE(first.save(sceneNamed("A"), "")) << first.error();
    // The second Designer still holds the file as it was at its start, without "A".
    ASSERT_TRUE(second.save(sceneNamed("B"), "")) << second.error();
    auto kept = copyOf(second, "Kept");
    // Properties are set as text under an "option." prefix, while the file keeps them in an
    // "options" object. The "23" must be written as the number 23 because it replaces the number
    // 20; "slow" is a new key and stays text.
    kept.nodes[0].properties["option.crf"] = "23";
    kept.nodes[0].properties["option.preset"] = "slow";
    ASSERT_TRUE(second.save(kept, "Kept")) << second.error();

    // The expected order is Kept, A, B. The second document loaded before A existed, so its save
    // must have merged B into the file as it stood and not written out its own older list.
    const auto document = fileJson(path);
    EXPECT_EQ(document["producer"], "hand");
    ASSERT_EQ(document["scenes"].size(), 3u);
    EXPECT_EQ(document["scenes"][0]["name"], "Kept");
    EXPECT_EQ(document["scenes"][1]["name"], "A");
    EXPECT_EQ(document["scenes"][2]["name"], "B");
    const auto& scene = document["scenes"][0];
    EXPECT_EQ(scene["comment"], "tuned by hand");
    const auto& video = scene["nodes"][0];
    // The edit did not touch width, threads or faststart, so they must still be JSON numbers and a
    // boolean and not text.
    EXPECT_EQ(video["width"], 1280);
    EXPECT_EQ(video["threads"], 4);
    EXPECT_EQ(video["options"]["crf"], 23) << "an edited number stays a number";
    EXPECT_EQ(video["options"]["tune"], "film");
    EXPECT_EQ(video["options"]["preset"], "slow");
    EXPECT_EQ(scene["nodes"][1]["faststart"], true);
    EXPECT_EQ(scene["nodes"][1]["container"], "mp4");

    SceneDocument third(path);
    ASSERT_TRUE(third.load()) << third.error();
    EXPECT_EQ(third.scenes().size(), 3u);
}

TEST(SceneDocument, ASceneChangedOrRemovedByAnotherDesignerIsNotWrittenOver) {
    TempDirectory folder;
    const auto path = folder / "scenes.json";
    std::ofstream(path) << HandWrittenFile;
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed" : "changed");
        SceneDocument first(path);
        SceneDocument second(path);
        ASSERT_TRUE(first.load());
        ASSERT_TRUE(second.load());
        auto firstEdit = copyOf(first, "Kept");
        if (removed) {
            // A rename serves as the removal: for the second document there is no longer a scene
            // called Kept in the file.
            firstEdit.name = "Renamed";
        } else {
            firstEdit.nodes[0].properties["option.crf"] = "18";
        }
        ASSERT_TRUE(first.save(firstEdit, "Kept")) << first.error();
        const auto before = fileJson(path);

        // This document still holds crf 20 from its own load, while the file has 18 or no such
        // scene. Saving must notice that the scene on disk is not the one it loaded, and refuse.
        auto secondEdit = copyOf(second, "Kept");
        secondEdit.nodes[0].properties["option.crf"] = "30";
        EXPECT_FALSE(second.save(secondEdit, "Kept"));
        EXPECT_NE(second.error().find("was changed or removed by another program"), std::string::npos)
            << second.error();
        EXPECT_EQ(fileJson(path), before);
        // Puts the starting file back, so that the second round does not begin with the first
        // round's edit.
        std::ofstream(path) << HandWrittenFile;
    }
}

class SceneDocumentEncoderOptions : public testing::TestWithParam<EncoderOptionCase> {};

// The same table as the core's session check: the Designer refuses the same options, naming them.
TEST_P(SceneDocumentEncoderOptions, RefusesWhatWritesFilesAndTakesItsTwin) {
    const auto& c = GetParam();
    TempDirectory folder;
    SceneDocument document(folder / "scenes.json");
    ASSERT_TRUE(document.load());
    auto scene = sceneNamed("Options");
    scene.nodes[0].properties["codec"] = c.codec;
    // A crf left over from the new scene could be a problem of its own with the row's codec; erase
    // does nothing if the key is absent.
    scene.nodes[0].properties.erase("option.crf");
    scene.nodes[0].properties[std::string("option.") + c.option] = withTarget(c.value, "/home/u/notes.txt");
    // The check returns the problem as text and an empty string for none, so nothing needs to be
    // saved here.
    const auto problem = document.check(scene, "");
    // A row with a refusal must be turned down with that reason and the option's name. A row
    // without one must pass with no message at all.
    if (c.refusal) {
        EXPECT_NE(problem.find(c.refusal), std::string::npos) << problem;
        EXPECT_NE(problem.find(std::string("encoder option \"") + c.option), std::string::npos) << problem;
    } else {
        EXPECT_EQ(problem, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SceneDocumentEncoderOptions, testing::ValuesIn(encoderOptionCases()),
                         [](const testing::TestParamInfo<EncoderOptionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SceneDocument, ANameTakenMeanwhileIsRefused) {
    TempDirectory folder;
    const auto path = folder / "scenes.json";
    SceneDocument first(path);
    SceneDocument second(path);
    ASSERT_TRUE(first.load());
    ASSERT_TRUE(second.load());
    ASSERT_TRUE(first.save(sceneNamed("Same"), ""));
    // The second document loaded when there was no scene, so its own list does not hold the name.
    // The save has to compare with the file as it is now.
    EXPECT_FALSE(second.save(sceneNamed("Same"), ""));
    EXPECT_NE(second.error().find("exists already"), std::string::npos) << second.error();
}

TEST(SceneDocument, ASaveWaitsForTheLockAndGivesUpWithAMessage) {
    TempDirectory folder;
    const auto path = folder / "scenes.json";
    std::ofstream(path) << HandWrittenFile;
    SceneDocument document(path);
    ASSERT_TRUE(document.load());
    // The lock file is the scene file's path with ".lock" added. Taking it through a separate
    // QLockFile object plays the part of another program in the middle of a save.
    QLockFile other(QString::fromStdString(path.string() + ".lock"));
    ASSERT_TRUE(other.tryLock(0));
    EXPECT_FALSE(document.save(sceneNamed("A"), ""));
    EXPECT_NE(document.error().find("another program is saving it"), std::string::npos) << document.error();
    EXPECT_EQ(fileJson(path), nlohmann::json::parse(HandWrittenFile));
    other.unlock();
    // The same document saves once the lock is free: giving up earlier must not have left it in a
    // failed state.
    EXPECT_TRUE(document.save(sceneNamed("A"), "")) << document.error();
}

} // namespace
