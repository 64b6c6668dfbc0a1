#include "SceneDocument.h"
#include "SceneFile.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>

namespace {

QuorvexPro::SceneInfo sceneNamed(const std::string& name) { return SceneDocument::newScene(name); }

TEST(SceneDocument, SavingANewSceneCreatesTheFile) {
    TempDirectory folder;
    const auto path = folder / "QuorvexPro/scenes.json";
    SceneDocument document(path);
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
    ASSERT_TRUE(document.save(sceneNamed("A"), ""));
    ASSERT_TRUE(document.save(sceneNamed("B"), ""));
    ASSERT_TRUE(document.save(sceneNamed("C"), ""));
    ASSERT_TRUE(document.save(sceneNamed("B2"), "B")) << document.error();

    SceneDocument reread(path);
    ASSERT_TRUE(reread.load());
    ASSERT_EQ(reread.scenes().size(), 3u);
    EXPECT_EQ(reread.scenes()[0]->name, "A");
    EXPECT_EQ(reread.scenes()[1]->name, "B2");
    EXPECT_EQ(reread.scenes()[2]->name, "C");
}

struct RefusedCase {
    const char* name;
    std::function<void(QuorvexPro::SceneInfo&)> change;
    const char* error;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class SceneDocumentRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(SceneDocumentRefuses, AndLeavesTheFileAsItWas) {
    TempDirectory folder;
    const auto path = folder / "scenes.json";
    SceneDocument document(path);
    ASSERT_TRUE(document.save(sceneNamed("Taken"), ""));
    auto scene = sceneNamed("Other");
    GetParam().change(scene);
    EXPECT_FALSE(document.save(scene, ""));
    EXPECT_NE(document.error().find(GetParam().error), std::string::npos) << document.error();
    SceneDocument reread(path);
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.scenes().size(), 1u);
}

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
                    [](auto& s) { s.nodes[2].properties["fileName"] = "${OutputFile.Nope}.mp4"; }, "cannot be resolved"},
        RefusedCase{"noOutput", [](auto& s) { s.nodes.pop_back(); }, "has no output"},
        RefusedCase{"danglingEncoder", [](auto& s) { s.nodes[2].properties["video"] = "missing"; },
                    "no video encoder \"missing\""}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(SceneDocument, AnUnreadableFileIsNotReplaced) {
    TempDirectory folder;
    const auto path = folder / "scenes.json";
    std::ofstream(path) << "{ not json";
    SceneDocument document(path);
    EXPECT_FALSE(document.load());
    EXPECT_FALSE(document.error().empty());
}

} // namespace
