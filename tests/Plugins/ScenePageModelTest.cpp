// The property page's logic without its window, and the Designer started as the page starts it.
#include "ScenePageModel.h"
#include "DesignerLauncher.h"
#include "DesignerProcess.h"

#include "support/TempDirectory.h"
#include "support/TestCores.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Vegas::ScenePageModel;

// Makes new SceneInfo objects with no nodes on every call, so a model that keeps its choice across
// two lists can only have matched it by name.
QuorvexPro::SceneList scenes(std::initializer_list<const char*> names) {
    QuorvexPro::SceneList list;
    for (const char* name : names) {
        list.push_back(std::make_shared<QuorvexPro::SceneInfo>(QuorvexPro::SceneInfo{name, {}}));
    }
    return list;
}

// Records what the page asked to start; the test plays the Designer's exit.
class FakeLauncher final : public DesignerLauncher {
public:
    // Notes the arguments even when the start is refused. It keeps just the latest callback and
    // does not run it; the test does that through exit.
    bool start(const std::vector<std::string>& arguments, std::function<void()> onExit) override {
        started.push_back(arguments);
        exit = std::move(onExit);
        return startable;
    }
    std::vector<std::vector<std::string>> started;
    std::function<void()> exit;
    bool startable = true;
};

struct Fixture {
    // An empty optional plays a failed read, which differs from a successful read of no scenes.
    std::optional<QuorvexPro::SceneList> current = scenes({"Alpha", "Beta"});
    FakeLauncher launcher;
    ScenePageModel::SceneLoader loader() {
        // Reads current anew on each load, so a test changes what the model sees by assigning to
        // it. The lambda holds this, so the fixture must outlive the model.
        return [this] { return current; };
    }
};

TEST(ScenePageModel, KeepsTheChoiceByNameWhenTheListIsReadAgain) {
    Fixture f;
    ScenePageModel model(f.loader(), f.launcher, "Beta");
    EXPECT_EQ(model.sceneNames(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(model.chosenIndex(), 1);
    // Beta moves from index 1 to index 0, so a choice kept by position would now name another
    // scene.
    f.current = scenes({"Beta", "Gamma", "Alpha"});
    model.reload();
    EXPECT_EQ(model.chosenIndex(), 0);
    EXPECT_EQ(model.chosenScene(), "Beta");
    EXPECT_TRUE(model.missingNote().empty());
    // A failed read keeps what the page shows.
    f.current.reset();
    model.reload();
    EXPECT_EQ(model.sceneNames().size(), 3u);
    model.choose(2);
    EXPECT_EQ(model.chosenScene(), "Alpha");
    // With three names the valid indexes are 0 to 2; one past the end and a negative index both
    // leave the choice alone.
    model.choose(3);
    model.choose(-1);
    EXPECT_EQ(model.chosenScene(), "Alpha");
}

TEST(ScenePageModel, AChosenSceneThatIsGoneStaysAndIsMarkedMissing) {
    Fixture f;
    ScenePageModel model(f.loader(), f.launcher, "beta"); // letter case counts
    EXPECT_EQ(model.chosenIndex(), -1);
    EXPECT_EQ(model.missingNote(), "beta (missing)");
    EXPECT_FALSE(model.canEdit());
    // The refusal must come before the launcher is reached, which the empty list of starts
    // confirms.
    EXPECT_FALSE(model.editScene([] {}));
    EXPECT_TRUE(f.launcher.started.empty());
    model.choose(0);
    EXPECT_TRUE(model.missingNote().empty());
}

TEST(ScenePageModel, WithoutAChoiceTheFirstSceneIsTaken) {
    Fixture f;
    ScenePageModel model(f.loader(), f.launcher, "");
    // An empty name means that nothing was chosen yet, so the first scene is taken and nothing is
    // reported missing.
    EXPECT_EQ(model.chosenScene(), "Alpha");
    f.current = scenes({});
    // This loader succeeds with an empty list. There is no scene to choose, but no name to miss
    // either, so the index is -1 and the note stays empty.
    ScenePageModel empty([] { return std::optional(scenes({})); }, f.launcher, "");
    EXPECT_EQ(empty.chosenIndex(), -1);
    EXPECT_TRUE(empty.missingNote().empty());
}

TEST(ScenePageModel, TheDesignerCreatesAndEditsScenesAndTheListFollowsItsExit) {
    Fixture f;
    ScenePageModel model(f.loader(), f.launcher, "Alpha");
    bool exited = false;
    ASSERT_TRUE(model.editScene([&] { exited = true; }));
    ASSERT_TRUE(model.newScene([&] { exited = true; }));
    // Editing passes the scene's name after "--", by convention the end of the options, so that a
    // name with a leading dash is not read as one. A new scene passes no arguments at all.
    EXPECT_EQ(f.launcher.started, (std::vector<std::vector<std::string>>{{"--", "Alpha"}, {}}));
    // The Designer saved a new scene and exited; the view reloads on its own thread.
    f.current = scenes({"Alpha", "Beta", "New one"});
    // The second start replaced the first one's callback, so this runs the one given to newScene.
    f.launcher.exit();
    EXPECT_TRUE(exited);
    model.reload();
    EXPECT_EQ(model.sceneNames().back(), "New one");
    // The launcher's refusal has to reach the caller as false.
    f.launcher.startable = false;
    EXPECT_FALSE(model.newScene([] {}));
}

struct CommandLineCase {
    std::vector<std::string> arguments;
    const char* line;
};

// Found by googletest through the type's namespace; a failure then shows the command line instead
// of the raw bytes of the case.
void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << c.line;
}

class DesignerCommandLine : public testing::TestWithParam<CommandLineCase> {};

// What the system's CommandLineToArgvW splits back into exactly the arguments given.
TEST_P(DesignerCommandLine, SplitsBackUnchanged) {
    EXPECT_EQ(DesignerProcess::windowsCommandLine("C:\\Q\\Designer.exe", GetParam().arguments),
              GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DesignerCommandLine,
    testing::Values(CommandLineCase{{}, R"x("C:\Q\Designer.exe")x"},
                    CommandLineCase{{"--", "AAC"}, R"x("C:\Q\Designer.exe" -- AAC)x"},
                    CommandLineCase{{"--", "H.264 MP4 (AAC)"},
                                    R"x("C:\Q\Designer.exe" -- "H.264 MP4 (AAC)")x"},
                    CommandLineCase{{""}, R"x("C:\Q\Designer.exe" "")x"},
                    CommandLineCase{{"say \"hi\""}, R"x("C:\Q\Designer.exe" "say \"hi\"")x"},
                    CommandLineCase{{"C:\\Program Files\\"}, R"x("C:\Q\Designer.exe" "C:\Program Files\\")x"},
                    CommandLineCase{{"ends\\ in\\"}, R"x("C:\Q\Designer.exe" "ends\ in\\")x"},
                    CommandLineCase{{"a\\\"b"}, R"x("C:\Q\Designer.exe" "a\\\"b")x"},
                    CommandLineCase{{"a\\\"b c"}, R"x("C:\Q\Designer.exe" "a\\\"b c")x"},
                    CommandLineCase{{"C:\\x\\y"}, R"x("C:\Q\Designer.exe" C:\x\y)x"}));

TEST(SystemDesignerLauncher, StartsTheDesignerFromTheCoreHomeAndTellsWhenItExits) {
    TempDirectory home;
    const auto record = home / "arguments.txt";
    {
        // A shell script plays the Designer and writes one argument per line, so a name split at
        // its space would show as two lines. The inner block closes the file before it is started,
        // as Linux refuses to run a file that is still open for writing.
        std::ofstream script(home / "Designer");
        script << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" << record.string() << "'; done\n";
    }
    // A newly written file is not executable, so the start would fail without this.
    std::filesystem::permissions(home / "Designer", std::filesystem::perms::owner_all);
    ScopedCoreHome scoped(home.path().string());
    std::mutex mutex;
    std::condition_variable changed;
    bool exited = false;
    // The callback may run on another thread, hence the mutex and the condition variable. It
    // refers to locals of this test, which must live until it has run.
    ASSERT_TRUE(systemDesignerLauncher().start({"--", "My scene"}, [&] {
        const std::lock_guard lock(mutex);
        exited = true;
        changed.notify_all();
    }));
    std::unique_lock lock(mutex);
    // The predicate also covers an exit that came before the wait began; the time limit turns a
    // lost callback into a failure instead of a hang.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return exited; }));
    // Read only after the exit was reported, when the script has written all its lines.
    std::ifstream in(record);
    std::string first;
    std::string second;
    std::getline(in, first);
    std::getline(in, second);
    EXPECT_EQ(first, "--");
    EXPECT_EQ(second, "My scene");

    // Replaces the home set above with a folder that does not exist, so there is no Designer to
    // start and the launcher must say so at once.
    ScopedCoreHome nowhere((home / "missing").string());
    EXPECT_FALSE(systemDesignerLauncher().start({}, [] {}));
    // A relative home would start whatever Designer the current folder holds.
    ScopedCoreHome relative(".");
    EXPECT_FALSE(systemDesignerLauncher().start({}, [] {}));
}

} // namespace
