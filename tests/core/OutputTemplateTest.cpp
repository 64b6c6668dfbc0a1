/*
 * Checks how an output name is built from a template and whether a file lies inside a folder. The
 * first table resolves templates against one fixed output file and expects either a full path or a
 * refusal, expressed as an empty optional. The second table asks the containment question for one
 * folder, written with and without a trailing separator. Both work on path text and write no
 * files.
 */
#include "scene/OutputTemplate.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

struct TemplateCase {
    const char* name;
    // A std::string because the nul row needs a NUL in the middle, where a C string would end.
    std::string fileNameTemplate;
    // No value means that the template must be refused.
    std::optional<std::string> expected;
};

void PrintTo(const TemplateCase& c, std::ostream* os) {
    *os << c.name;
}

class OutputTemplateResolution : public testing::TestWithParam<TemplateCase> {};

TEST_P(OutputTemplateResolution, AgainstTheOutputFile) {
    const auto resolved =
        SceneNodes::resolveOutputTemplate(GetParam().fileNameTemplate, "/media/out/Clip 1.mp4");
    if (GetParam().expected) {
        // Stops here on a refusal, since the next line dereferences the result.
        ASSERT_TRUE(resolved.has_value());
        EXPECT_EQ(resolved->string(), *GetParam().expected);
    } else {
        EXPECT_FALSE(resolved.has_value());
    }
}

// The extension comes without its dot, so a template writes the dot itself. A relative result is
// placed in the output file's folder, which turns proxies/ into /media/out/proxies/. A dollar sign
// without an opening bracket after it stays literal. The nul row passes its length, 18 characters
// of placeholder, the NUL and 4 of extension, because the literal would otherwise end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputTemplateResolution,
    testing::Values(
        TemplateCase{"outputFilename", "$(OutputFilename)", "/media/out/Clip 1.mp4"},
        TemplateCase{"outputFilenameBraces", "${OutputFilename}", "/media/out/Clip 1.mp4"},
        TemplateCase{"absolute", "${OutputFile.Absolute}", "/media/out/Clip 1.mp4"},
        TemplateCase{"parts", "${OutputFile.Path}/${OutputFile.Name}_proxy.${OutputFile.Extension}",
                     "/media/out/Clip 1_proxy.mp4"},
        TemplateCase{"partsInParentheses", "$(OutputFile.Path)/$(OutputFile.Name).mov",
                     "/media/out/Clip 1.mov"},
        TemplateCase{"relativeGoesBesideTheOutput", "${OutputFile.Name}.wav", "/media/out/Clip 1.wav"},
        TemplateCase{"otherFolder", "/archive/${OutputFile.Name}.mkv", "/archive/Clip 1.mkv"},
        TemplateCase{"subfolder", "proxies/${OutputFile.Name}.mp4", "/media/out/proxies/Clip 1.mp4"},
        TemplateCase{"literalDollar", "$${OutputFile.Name}$.mp4", "/media/out/$Clip 1$.mp4"},
        TemplateCase{"unknownPlaceholder", "${OutputFile.Size}", std::nullopt},
        TemplateCase{"unclosed", "${OutputFile.Name", std::nullopt},
        TemplateCase{"folderOnly", "${OutputFile.Path}/", std::nullopt},
        TemplateCase{"empty", "", std::nullopt},
        TemplateCase{"nul", std::string("${OutputFile.Name}\0.mp4", 23), std::nullopt},
        TemplateCase{"lineBreak", "${OutputFile.Name}\n.mp4", std::nullopt},
        TemplateCase{"delete", "${OutputFile.Name}\x7f.mp4", std::nullopt}),
    [](const testing::TestParamInfo<TemplateCase>& info) { return std::string(info.param.name); });

// An extension is part of the output file: one with a NUL resolves no name, whatever the template.
TEST(OutputTemplate, AnOutputFileWithAControlCharacterResolvesNothing) {
    // The length 8 takes in the NUL after the seven visible characters.
    EXPECT_FALSE(SceneNodes::resolveOutputTemplate("$(OutputFilename)", std::string("/a/b.mp\0", 8)));
    // The template never uses the extension, yet the tab inside it is enough to refuse the name.
    EXPECT_FALSE(SceneNodes::resolveOutputTemplate("${OutputFile.Name}.mkv", "/a/b.\tmp4"));
}

TEST(OutputTemplate, FileWithoutExtensionGivesAnEmptyExtension) {
    // Here the extension is empty, so the name b, the template's dot and its x give b.x.
    EXPECT_EQ(
        SceneNodes::resolveOutputTemplate("${OutputFile.Name}.${OutputFile.Extension}x", "/a/b")->string(),
        "/a/b.x");
}

// One path and the answer expected for the folder /media/out.
struct InsideCase {
    const char* name;
    const char* file;
    bool inside;
};

void PrintTo(const InsideCase& c, std::ostream* os) {
    *os << c.name;
}

class OutputFolderContainment : public testing::TestWithParam<InsideCase> {};

TEST_P(OutputFolderContainment, OfTheSessionsFolder) {
    EXPECT_EQ(SceneNodes::liesInside(GetParam().file, "/media/out"), GetParam().inside);
    // A trailing separator on the folder must not change the answer.
    EXPECT_EQ(SceneNodes::liesInside(GetParam().file, "/media/out/"), GetParam().inside);
}

// Parent steps count before the comparison: /media/out/a/../../etc/cfr.mp4 comes to
// /media/etc/cfr.mp4 and lies outside. The sibling /media/outside shares the folder's characters
// but not its path component, so a plain prefix test would wrongly accept it. The folder itself
// does not count as inside.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputFolderContainment,
    testing::Values(InsideCase{"besideTheOutput", "/media/out/Clip.mp4", true},
                    InsideCase{"subfolder", "/media/out/proxies/Clip.mp4", true},
                    InsideCase{"relative", "proxies/Clip.mp4", true},
                    InsideCase{"downAndBackIn", "/media/out/a/../Clip.mp4", true},
                    InsideCase{"parent", "/media/out/../Clip.mp4", false},
                    InsideCase{"relativeParent", "../Clip.mp4", false},
                    InsideCase{"throughASubfolder", "/media/out/a/../../etc/cfr.mp4", false},
                    InsideCase{"absoluteElsewhere", "/etc/cfr.mp4", false},
                    InsideCase{"siblingWithTheSamePrefix", "/media/outside/Clip.mp4", false},
                    InsideCase{"theFolderItself", "/media/out", false},
                    InsideCase{"theFolderWithASeparator", "/media/out/", false}),
    [](const testing::TestParamInfo<InsideCase>& info) { return std::string(info.param.name); });

} // namespace
