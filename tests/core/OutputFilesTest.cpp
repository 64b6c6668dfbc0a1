/*
 * Exercises the life of an output file on a real temporary folder: an empty placeholder takes the
 * final name, data goes into a partial file whose name records the writer's process and host, and
 * the finished partial then takes the placeholder's place. An Identity taken at creation tells a
 * test's own file from another one that later appears under the same name. Clearing removes
 * partials left by ended writers together with their empty placeholders, but leaves a partial that
 * a writer still holds open. Several tests fork, because holding and clearing have to work between
 * processes.
 */
#include "scene/OutputFiles.h"
#include "scene/LeftoverClearing.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as an empty string, so a comparison with expected text fails
// rather than throws.
std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates an existing file in place, which keeps its identity, and creates one where the name is
// free. The temporary stream closes at the end of the statement, so the data is on view for the
// next call.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The number of a process that has ended.
std::int64_t endedProcess() {
    const pid_t child = fork();
    if (child == 0) {
        // Leaves without running exit handlers or flushing the buffers copied from the test
        // process, which would print its output twice.
        _exit(0);
    }
    // Reaping the child matters: until then it stays a zombie and its number still counts as an
    // existing process.
    waitpid(child, nullptr, 0);
    return child;
}

TEST(OutputFiles, PartialNamesSayWhoseTheyAreAndReadBack) {
    const OutputFiles::Owner owner{4242, "render-07"};
    const auto partial = OutputFiles::partialPath("/out/Clip (1).final.mp4", owner);
    EXPECT_EQ(partial, std::filesystem::path("/out/Clip (1).final.mp4.4242@render-07.partial"));
    const auto parsed = OutputFiles::parsePartial(partial);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->finalPath, std::filesystem::path("/out/Clip (1).final.mp4"));
    EXPECT_EQ(parsed->owner, owner);
    // A host's domain is left out and odd characters are replaced, so that every name reads back.
    const auto self = OutputFiles::currentOwner();
    EXPECT_EQ(self.host.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"),
              std::string::npos);
    // An @ in the clip's own name must not be mistaken for the one between process number and
    // host.
    EXPECT_EQ(OutputFiles::parsePartial(OutputFiles::partialPath("/o/a@b.mp4"))->owner, self);
    EXPECT_EQ(OutputFiles::parsePartial(OutputFiles::partialPath("/o/a@b.mp4"))->finalPath,
              std::filesystem::path("/o/a@b.mp4"));
}

// Covers in turn a missing owner, an empty host, a process number with a letter, a host with a
// dot, an empty final name and a suffix that is not at the end.
TEST(OutputFiles, OtherNamesAreNoPartials) {
    for (const char* name :
         {"Clip.mp4", "Clip.partial", "Clip.mp4.partial", "Clip.mp4.12@.partial", "Clip.mp4.x12@host.partial",
          "Clip.mp4.12@ho.st.partial", ".12@host.partial", "Clip.mp4.12@host.partial.mp4"}) {
        EXPECT_FALSE(OutputFiles::parsePartial(name).has_value()) << name;
    }
}

TEST(OutputFiles, APartialIsLiveWhileAWriterHoldsIt) {
    const TempDirectory folder;
    // The name claims a process that has ended, so the open writer is the one thing that can keep
    // this partial from being cleared.
    const OutputFiles::Owner ended{endedProcess(), OutputFiles::currentOwner().host};
    const auto held = OutputFiles::partialPath(folder / "held.mp4", ended);
    writeFile(folder / "held.mp4", "");
    OutputFiles::Identity identity;
    std::error_code error;
    const int writer = OutputFiles::openForWriting(held, false, identity, error);
    ASSERT_GE(writer, 0) << error.message();
    // A writer in another process (its own open file) holds it too.
    const pid_t child = fork();
    if (child == 0) {
        // Gives up the inherited descriptor first, so that the hold the clearing meets is the
        // parent's and not the child's own.
        OutputFiles::closeFile(writer);
        // The exit code carries the result, since a failed expectation in the child would not
        // reach the parent's test report.
        _exit(OutputFiles::clearLeftovers(folder.path()).empty() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(OutputFiles::clearLeftovers(folder.path()).empty());
    EXPECT_TRUE(std::filesystem::exists(held));
    OutputFiles::closeFile(writer);
    const auto removed = OutputFiles::clearLeftovers(folder.path());
    // Compared as sets, so the order in which the clearing reports files does not matter.
    EXPECT_EQ(std::set<std::filesystem::path>(removed.begin(), removed.end()),
              (std::set<std::filesystem::path>{held, folder / "held.mp4"}));
}

TEST(OutputFiles, LongNamesGetShortPartialNamesThatFindTheirPlaceholder) {
    const TempDirectory folder;
    for (const std::size_t length : {200, 240, 250, 255}) {
        // The extension takes 4 of the characters, so the whole name has exactly the given length.
        // At 255 it already fills Linux's limit for a file name, and an owner suffix cannot simply
        // be appended.
        const std::string name = std::string(length - 4, 'n') + ".mp4";
        const auto partial =
            OutputFiles::partialPath(folder / name, {123456, OutputFiles::currentOwner().host});
        EXPECT_LE(partial.filename().native().size(), OutputFiles::NameMax) << length;
        writeFile(folder / name, "");
        writeFile(partial, "");
        const auto removed = OutputFiles::clearLeftovers(folder.path());
        // The placeholder must be found even where the partial's name no longer holds the full
        // final name.
        EXPECT_EQ(std::set<std::filesystem::path>(removed.begin(), removed.end()),
                  (std::set<std::filesystem::path>{partial, folder / name}))
            << length;
    }
    // Two long names that share their start get partial names of their own.
    const std::string start(250, 'x');
    // Both names are 255 characters long and differ in the 251st, so cutting them to a common
    // length would give the same partial name twice.
    EXPECT_NE(OutputFiles::partialPath(folder / (start + "1.mp4")),
              OutputFiles::partialPath(folder / (start + "2.mp4")));
}

TEST(OutputFiles, CreateNewTakesOnlyFreeNamesAndFollowsNoLink) {
    TempDirectory folder;
    OutputFiles::Identity identity;
    // The functions here that return an error code convert to false on success, so EXPECT_FALSE
    // means that the call worked.
    EXPECT_FALSE(OutputFiles::createNew(folder / "a.mp4", &identity));
    EXPECT_EQ(OutputFiles::regularFile(folder / "a.mp4")->identity, identity);
    EXPECT_EQ(OutputFiles::createNew(folder / "a.mp4"), std::errc::file_exists);

    std::filesystem::create_symlink(folder / "target.mp4", folder / "dangling.mp4");
    // The link's target does not exist, yet the link itself occupies the name. Following it would
    // create target.mp4, which the next line rules out.
    EXPECT_EQ(OutputFiles::createNew(folder / "dangling.mp4"), std::errc::file_exists);
    EXPECT_FALSE(std::filesystem::exists(folder / "target.mp4"));
    EXPECT_FALSE(OutputFiles::regularFile(folder / "dangling.mp4").has_value());

    // An existing file is opened for writing only while it is empty, and never through a link.
    std::error_code error;
    writeFile(folder / "full.mp4", "data");
    // The second argument admits an existing file. A refusal returns a negative descriptor and
    // must leave the content untouched, as the last line of the test checks.
    EXPECT_LT(OutputFiles::openForWriting(folder / "full.mp4", true, identity, error), 0);
    EXPECT_LT(OutputFiles::openForWriting(folder / "dangling.mp4", true, identity, error), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "target.mp4"));
    EXPECT_EQ(contentOf(folder / "full.mp4"), "data");
}

TEST(OutputFiles, MoveIntoPlaceNeverReplaces) {
    TempDirectory folder;
    writeFile(folder / "done.partial", "complete");
    writeFile(folder / "taken.mp4", "theirs");
    EXPECT_TRUE(OutputFiles::moveIntoPlace(folder / "done.partial", folder / "taken.mp4"));
    EXPECT_EQ(contentOf(folder / "taken.mp4"), "theirs");
    // The refused move above left done.partial in place, so the same file can be moved again to a
    // free name.
    EXPECT_FALSE(OutputFiles::moveIntoPlace(folder / "done.partial", folder / "free.mp4"));
    EXPECT_EQ(contentOf(folder / "free.mp4"), "complete");
    EXPECT_FALSE(std::filesystem::exists(folder / "done.partial"));
}

TEST(OutputFiles, OnlyTheOwnPlaceholderGivesWay) {
    TempDirectory folder;
    OutputFiles::Identity placeholder;
    ASSERT_FALSE(OutputFiles::createNew(folder / "a.mp4", &placeholder));
    writeFile(folder / "a.partial", "complete");
    EXPECT_FALSE(OutputFiles::replacePlaceholder(folder / "a.partial", folder / "a.mp4", placeholder));
    EXPECT_EQ(contentOf(folder / "a.mp4"), "complete");
    EXPECT_FALSE(std::filesystem::exists(folder / "a.partial"));

    // A file that took the placeholder's place, or a placeholder that got data, stays as it is.
    ASSERT_FALSE(OutputFiles::createNew(folder / "b.mp4", &placeholder));
    // Renaming keeps the placeholder alive under another name, so the file written next cannot be
    // given the same identity.
    std::filesystem::rename(folder / "b.mp4", folder / "kept.mp4");
    writeFile(folder / "b.mp4", "theirs");
    writeFile(folder / "b.partial", "complete");
    EXPECT_EQ(OutputFiles::replacePlaceholder(folder / "b.partial", folder / "b.mp4", placeholder),
              std::errc::file_exists);
    EXPECT_EQ(contentOf(folder / "b.mp4"), "theirs");
    EXPECT_EQ(contentOf(folder / "b.partial"), "complete");
    // Now the other condition fails: the original placeholder returns under its name with a
    // matching identity, but it holds data. The partial is still there because the first refusal
    // did not touch it.
    writeFile(folder / "kept.mp4", "filled");
    std::filesystem::remove(folder / "b.mp4");
    std::filesystem::rename(folder / "kept.mp4", folder / "b.mp4");
    EXPECT_EQ(OutputFiles::replacePlaceholder(folder / "b.partial", folder / "b.mp4", placeholder),
              std::errc::file_exists);
    EXPECT_EQ(contentOf(folder / "b.mp4"), "filled");
}

TEST(OutputFiles, RemoveIfUnchangedSparesAnotherFileUnderTheName) {
    TempDirectory folder;
    OutputFiles::Identity mine;
    ASSERT_FALSE(OutputFiles::createNew(folder / "a.mp4", &mine));
    // Kept under another name, so that the new file cannot get the same number.
    std::filesystem::rename(folder / "a.mp4", folder / "kept.mp4");
    // Empty like the placeholder was, so the identity is the only thing that tells the two apart.
    writeFile(folder / "a.mp4", "");
    EXPECT_FALSE(OutputFiles::removeIfUnchanged(folder / "a.mp4", mine, true));
    EXPECT_TRUE(std::filesystem::exists(folder / "a.mp4"));
    const auto now = OutputFiles::regularFile(folder / "a.mp4")->identity;
    writeFile(folder / "a.mp4", "filled");
    // With true as the last argument the file must also be empty; with false a matching identity
    // is enough, so the next call removes the same filled file.
    EXPECT_FALSE(OutputFiles::removeIfUnchanged(folder / "a.mp4", now, true));
    EXPECT_TRUE(OutputFiles::removeIfUnchanged(folder / "a.mp4", now, false));
    EXPECT_FALSE(std::filesystem::exists(folder / "a.mp4"));
}

} // namespace

TEST(OutputFiles, ANewPartialSurvivesAClearingRunningBesideIt) {
    const TempDirectory folder;
    // The child clears without end and never returns into the test framework; the SIGKILL below
    // ends it. An ASSERT between the two would return early and leave it running, so the loop uses
    // EXPECT and a counter.
    const pid_t clearer = fork();
    if (clearer == 0) {
        for (;;) {
            OutputFiles::clearLeftovers(folder.path());
        }
    }
    // Each new file lives unlocked for a moment before its lock; a clearing that takes it then must not make
    // the writer fail as if the name were taken.
    int failed = 0;
    std::string firstError;
    for (int i = 0; i < 10000; ++i) {
        OutputFiles::Identity identity;
        std::error_code error;
        // The number makes each name new, so a failed open cannot come from a real clash. Without
        // an owner argument the partial belongs to this process.
        const auto partial = OutputFiles::partialPath(folder / ("clip" + std::to_string(i) + ".mp4"));
        const int writer = OutputFiles::openForWriting(partial, false, identity, error);
        if (writer < 0) {
            ++failed;
            // Keeps the first message, as later failures would otherwise overwrite it.
            firstError = firstError.empty() ? error.message() : firstError;
            continue;
        }
        // A descriptor alone proves little: the clearing could have unlinked the file between its
        // creation and its lock, and the data would then have no name.
        EXPECT_TRUE(std::filesystem::exists(partial));
        OutputFiles::closeFile(writer);
    }
    kill(clearer, SIGKILL);
    waitpid(clearer, nullptr, 0);
    EXPECT_EQ(failed, 0) << firstError;
}
