#pragma once

// What a killed render leaves in its folder, beside files that are no leftovers and a partial file with a
// living writer: the plug-ins' hosts check that the next render into the folder clears exactly the leftovers.
#include "scene/OutputFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class KilledRunLeftovers {
public:
    KilledRunLeftovers(const std::filesystem::path& outputFolder, const std::string& outputExtension)
        : folder(outputFolder)
        , extension("." + outputExtension) {
        // The pid in a name tells nothing; whether the lock can be taken does.
        const OutputFiles::Owner writer{KilledPid, OutputFiles::currentOwner().host};
        // The killed render: its empty placeholder, and its half-written partial whose lock went with it.
        write(named("killed"), "");
        killedPartial = OutputFiles::partialPath(named("killed"), writer);
        write(killedPartial, "half a file");
        // A killed render whose name the user has since given to a file of theirs: that is no placeholder.
        write(named("taken"), "the user's file");
        takenPartial = OutputFiles::partialPath(named("taken"), writer);
        write(takenPartial, "");
        // A render still writing: a second open file of its partial holds the lock.
        write(named("live"), "");
        livePartial = OutputFiles::partialPath(named("live"), writer);
        OutputFiles::Identity identity;
        std::error_code error;
        liveWriter = OutputFiles::openForWriting(livePartial, false, identity, error);
        EXPECT_GE(liveWriter, 0) << error.message();
        // Files no render left: an empty file, and names that only look partial.
        write(named("empty"), "");
        write(folder / ("notes" + extension + ".partial"), "notes");
        write(folder / ("notes" + extension + ".1@elsewhere"), "notes");
    }
    ~KilledRunLeftovers() {
        if (liveWriter >= 0) {
            OutputFiles::closeFile(liveWriter);
        }
    }
    KilledRunLeftovers(const KilledRunLeftovers&) = delete;
    KilledRunLeftovers& operator=(const KilledRunLeftovers&) = delete;

    std::filesystem::path named(const std::string& stem) const { return folder / (stem + extension); }

    // The leftovers are gone; everything else is there as it was.
    void expectOnlyLeftoversCleared() const {
        EXPECT_FALSE(std::filesystem::exists(killedPartial));
        EXPECT_FALSE(std::filesystem::exists(named("killed")));
        EXPECT_FALSE(std::filesystem::exists(takenPartial));
        EXPECT_EQ(read(named("taken")), "the user's file");
        EXPECT_TRUE(std::filesystem::exists(livePartial));
        EXPECT_TRUE(std::filesystem::exists(named("live")));
        EXPECT_TRUE(std::filesystem::exists(named("empty")));
        EXPECT_EQ(read(folder / ("notes" + extension + ".partial")), "notes");
        EXPECT_EQ(read(folder / ("notes" + extension + ".1@elsewhere")), "notes");
    }

private:
    static constexpr std::int64_t KilledPid = 4194305; // above any Linux pid_max

    static void write(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path folder;
    std::string extension;
    std::filesystem::path killedPartial;
    std::filesystem::path takenPartial;
    std::filesystem::path livePartial;
    int liveWriter = -1;
};
