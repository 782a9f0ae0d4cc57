// Recordings as the recorder picks and times their frames: a steady rate that shows the newest phone frame
// at each tick, changes only, the enlargement and the limit on frames, read back by ffmpeg in the formats
// that hold them exactly.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Animations.h"
#include "Files.h"
#include "Pictures.h"
#include "common/Errors.h"
#include "export/Recording.h"
#include "support/FfmpegDecode.h"

namespace snapwick {
namespace {

using namespace std::chrono_literals;
using Clock = FrameRecorder::Clock;

// A phone frame of the recording: its picture and when it was complete.
struct Captured {
    int picture;  // index into the pictures
    Clock::duration at;
};

struct Expected {
    int picture;
    double seconds;
};

// Pictures of few colours, so that a GIF holds them exactly, each unlike the others.
std::vector<Bitmap> distinctPictures() {
    std::vector<Bitmap> pictures;
    for (int i = 0; i < 4; ++i) {
        pictures.push_back(testing::paint(12, 10, PixelFormat::Bit16, [i](int x, int y) {
            return Bitmap::Rgb{static_cast<std::uint8_t>(x == i ? 255 : 0), static_cast<std::uint8_t>(y * 8),
                               static_cast<std::uint8_t>(i * 60)};
        }));
    }
    return pictures;
}

// Records the captured frames in the format with the settings, finishing at `end`, and checks what ffmpeg
// reads: the frames, each the picture expected, enlarged, and shown for its time.
void expectRecording(RecordingSettings settings, const std::vector<Captured>& captured, Clock::duration end,
                     const std::vector<Expected>& expected) {
    const std::vector<Bitmap> pictures = distinctPictures();
    for (const RecordingFormat format : {RecordingFormat::AnimatedPng, RecordingFormat::Gif}) {
        SCOPED_TRACE(std::string(RecordingFormatName(format)));
        settings.format = format;
        const testing::TempDir dir;
        const std::filesystem::path file = dir.path() / ("clip." + std::string(RecordingExtension(format)));
        const auto recording = RecordIntoFile(file.string(), settings);
        const Clock::time_point start = Clock::now();
        for (const Captured& frame : captured) {
            recording->addFrame(pictures[frame.picture], start + frame.at);
        }
        recording->finish(start + end);
        EXPECT_EQ(recording->frameCount(), static_cast<int>(expected.size()));

        const testing::DecodedAnimation decoded = testing::DecodeWithFfmpeg(file, dir.path());
        ASSERT_EQ(decoded.problem, "");
        EXPECT_EQ(decoded.width, 12 * settings.scale);
        EXPECT_EQ(decoded.height, 10 * settings.scale);
        ASSERT_EQ(decoded.frames.size(), expected.size());
        ASSERT_EQ(decoded.durations.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_TRUE(decoded.frames[i] ==
                        testing::expectedRgb(pictures[expected[i].picture], settings.scale))
                << "frame " << i << " is not picture " << expected[i].picture;
            EXPECT_NEAR(decoded.durations[i], expected[i].seconds, 1e-6) << "frame " << i;
        }
    }
}

TEST(Recording, ASteadyRateShowsTheNewestPhoneFrameAtEachTick) {
    SNAPWICK_READS_BACK_WITH_FFMPEG();
    RecordingSettings settings;
    settings.framesPerSecond = 10;
    settings.scale = 2;
    // Ticks at 0, 100, 200, 300 ms: picture 1 came too soon after 0 to be shown at a tick of its own, picture
    // 2 is the newest at 100 and 200 ms, picture 3 came just at 300 ms. The end at 400 ms ends at its tick.
    expectRecording(settings, {{0, 0ms}, {1, 10ms}, {2, 95ms}, {3, 300ms}}, 400ms,
                    {{0, 0.1}, {2, 0.1}, {2, 0.1}, {3, 0.1}});
}

TEST(Recording, ChangesOnlyHoldsEachScreenUntilTheNextOrTheEnd) {
    SNAPWICK_READS_BACK_WITH_FFMPEG();
    RecordingSettings settings;
    settings.changesOnly = true;
    expectRecording(settings, {{0, 0ms}, {0, 100ms}, {1, 200ms}, {1, 300ms}, {0, 400ms}}, 500ms,
                    {{0, 0.2}, {1, 0.2}, {0, 0.1}});
}

TEST(Recording, ASteadyRateStopsAtTheMostFramesAsked) {
    SNAPWICK_READS_BACK_WITH_FFMPEG();
    RecordingSettings settings;
    settings.framesPerSecond = 20;
    settings.mostFrames = 3;
    // A phone that stalls for half a second would repeat its frame ten times; three are asked for.
    expectRecording(settings, {{0, 0ms}, {1, 500ms}}, 600ms, {{0, 0.05}, {0, 0.05}, {0, 0.05}});
}

TEST(Recording, ASingleFrameAtASteadyRateIsOneTick) {
    SNAPWICK_READS_BACK_WITH_FFMPEG();
    RecordingSettings settings;
    settings.framesPerSecond = 25;
    expectRecording(settings, {{3, 0ms}}, 0ms, {{3, 0.04}});
}

#ifndef _WIN32
// A frame that cannot be written leaves the recording as it was: when it was the first, there is nothing to
// finish, no file, and an older file of the name as it was.
TEST(Recording, AFirstFrameThatCannotBeWrittenLeavesNothingToFinish) {
    struct Case {
        const char* name;
        RecordingFormat format;
        int framesPerSecond;
    } const cases[] = {
        {"GIF as captured", RecordingFormat::Gif, 0},
        {"GIF at a steady rate", RecordingFormat::Gif, 10},
        {"animated PNG as captured", RecordingFormat::AnimatedPng, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::TempDir dir;
        const std::filesystem::path file = dir.path() / "clip";
        testing::writeFile(file, "older");
        RecordingSettings settings;
        settings.format = c.format;
        settings.framesPerSecond = c.framesPerSecond;
        const auto recording = RecordIntoFile(file.string(), settings);
        const Clock::time_point start = Clock::now();
        {
            // Random pixels take far more than the room left. As captured the first frame is written at
            // once; at a steady rate once the next came.
            const testing::FileSizeLimit limit(2000);
            bool failed = false;
            for (unsigned i = 0; i < 2 && !failed; ++i) {
                try {
                    recording->addFrame(testing::noise(64, 64, PixelFormat::Bit24, i), start + i * 200ms);
                } catch (const WriteError&) {
                    failed = true;
                }
            }
            EXPECT_TRUE(failed);
        }
        EXPECT_FALSE(recording->hasFrames());
        EXPECT_EQ(recording->frameCount(), 0);
        EXPECT_EQ(testing::namesIn(dir.path()), std::set<std::string>{"clip"});
        EXPECT_EQ(testing::readText(file), "older");
    }
}

// A raw stream into a file that meets a full disk ends after its last whole frame: no part of a frame is
// left for a reader to stumble over.
TEST(Recording, AStreamIntoAFileThatFillsUpEndsAfterItsLastWholeFrame) {
    const testing::TempDir dir;
    const std::filesystem::path file = dir.path() / "clip.y4m";
    RecordingSettings settings;
    settings.format = RecordingFormat::Y4m;
    settings.framesPerSecond = 10;
    const auto recording = RecordIntoFile(file.string(), settings);
    const Clock::time_point start = Clock::now();
    const Bitmap picture = testing::gradient(40, 30, PixelFormat::Bit24);
    const std::size_t frameBytes = std::string("FRAME\n").size() + 40 * 30 * 3;
    {
        // Room for the head and two frames and a half.
        const testing::FileSizeLimit limit(100 + frameBytes * 5 / 2);
        EXPECT_THROW(
            for (int i = 0; i < 10; ++i) { recording->addFrame(picture, start + i * 100ms); }, WriteError);
    }
    const std::string bytes = testing::readText(file);
    const std::size_t head = bytes.find('\n') + 1;
    EXPECT_EQ((bytes.size() - head) % frameBytes, 0u) << bytes.size() << " bytes";
    EXPECT_EQ((bytes.size() - head) / frameBytes, static_cast<std::size_t>(recording->frameCount()));
    EXPECT_GE(recording->frameCount(), 2);
}
#endif

}  // namespace
}  // namespace snapwick
