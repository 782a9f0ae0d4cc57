// The live view's dumps back to back: the Java keys before the first only, the frame rate and the caption
// that carries it.
#include "capture/LiveDumps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "capture/Frames.h"
#include "common/Errors.h"
#include "support/RecordingView.h"
#include "virtualphone/VirtualPhone.h"

namespace snapwick {
namespace {

using namespace std::chrono_literals;
using Clock = FrameRate::Clock;

TEST(FrameRateTest, CountsTheIntervalsOfTheLastFramesOverTheirSpan) {
    struct Case {
        const char* name;
        std::vector<Clock::duration> completions;
        std::optional<double> perSecond;
    } const cases[] = {
        {"no frame", {}, std::nullopt},
        {"one frame", {3s}, std::nullopt},
        {"two frames 100 ms apart", {0ms, 100ms}, 10.0},
        {"uneven intervals average", {0ms, 100ms, 400ms}, 5.0},
        {"two at the same moment", {1s, 1s}, std::nullopt},
        // Eleven frames: the first leaves the measure, which spans the last ten (nine 50 ms intervals).
        {"only the last ten frames",
         {0ms, 1000ms, 1050ms, 1100ms, 1150ms, 1200ms, 1250ms, 1300ms, 1350ms, 1400ms, 1450ms},
         20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRate rate;
        for (const Clock::duration at : c.completions) {
            rate.frameCompleted(Clock::time_point{} + at);
        }
        ASSERT_EQ(rate.perSecond().has_value(), c.perSecond.has_value());
        if (c.perSecond) {
            EXPECT_DOUBLE_EQ(*rate.perSecond(), *c.perSecond);
        }
    }
}

TEST(FrameRateTest, CaptionCarriesTheRateAtOneDecimal) {
    EXPECT_EQ(CaptionWithFrameRate("Bitmap - 240 x 320", 6.84), "Bitmap - 240 x 320 - 6.8 fps");
    EXPECT_EQ(CaptionWithFrameRate("Bitmap - 128 x 160", 14.96), "Bitmap - 128 x 160 - 15.0 fps");
    EXPECT_EQ(CaptionWithFrameRate("Bitmap - 128 x 160", std::nullopt), "Bitmap - 128 x 160");
}

class LiveDumpsTest : public ::testing::Test {
  protected:
    VirtualPhone phone{[] {
        VirtualPhoneConfig config;
        config.width = 24;
        config.height = 16;
        config.animate = true;
        return config;
    }()};
    DeviceChannel channel{phone, ChannelHooks{[] {}, [](int) {}}};
    ScreenDump dump{channel};
    testing::RecordingView view;
    std::unique_ptr<Bitmap> dumpBitmap;

    void SetUp() override { ASSERT_TRUE(channel.open(VirtualPhone::devicePath(), 0)); }

    long written(const KeyFrame& frame) const {
        const std::vector<std::uint8_t> wanted(frame.begin(), frame.end());
        return std::count(phone.framesWritten().begin(), phone.framesWritten().end(), wanted);
    }
};

TEST_F(LiveDumpsTest, JavaKeysGoBeforeTheFirstFrameOnly) {
    for (const bool javaMode : {false, true}) {
        SCOPED_TRACE(javaMode ? "Java mode" : "no Java mode");
        const long before = written(kExitKeyPress);
        LiveDumps live(dump, view, javaMode);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(live.next(dumpBitmap), DumpOutcome::Completed);
        }
        EXPECT_EQ(written(kExitKeyPress) - before, javaMode ? 1 : 0);
        EXPECT_EQ(live.framesCompleted(), 3);
    }
    EXPECT_EQ(written(kCancelKeyRelease), 1);
}

TEST_F(LiveDumpsTest, EachFrameIsShownAndTheCaptionGainsTheRate) {
    LiveDumps live(dump, view, false);
    ASSERT_EQ(live.next(dumpBitmap), DumpOutcome::Completed);
    EXPECT_EQ(view.caption, "Bitmap - 24 x 16") << "no rate after one frame";
    EXPECT_FALSE(live.framesPerSecond());
    const Clock::time_point first = live.lastFrameAt();
    ASSERT_EQ(live.next(dumpBitmap), DumpOutcome::Completed);
    ASSERT_TRUE(live.framesPerSecond());
    EXPECT_GT(live.lastFrameAt(), first);
    EXPECT_EQ(view.caption, CaptionWithFrameRate("Bitmap - 24 x 16", live.framesPerSecond()));
    EXPECT_NE(view.caption, "Bitmap - 24 x 16");
    EXPECT_EQ(live.plainCaption(), "Bitmap - 24 x 16");
    ASSERT_EQ(view.shown.size(), 2u);
    EXPECT_EQ(view.shown[1], *dumpBitmap);
    EXPECT_EQ(dumpBitmap->pixel(0, 0), phone.pictureOfDump(1).at(0, 0));
}

// The view as the live view moves its progress bar: every position handed on.
class ProgressPositions : public testing::RecordingView {
  public:
    std::vector<int> positions;
    void progressChanged(int position) override {
        RecordingView::progressChanged(position);
        positions.push_back(position);
    }
};

TEST(LiveDumpsProgressTest, BarMovesInStepsShortOfItsEnd) {
    struct Case {
        const char* name;
        int width;
        int height;
        std::uint8_t format;
        int lastShown;  // the first chunk of the last step shown
    } const cases[] = {
        {"82 chunks", 128, 160, 13, 54},    // more chunks than steps
        {"615 chunks", 240, 320, 12, 410},  // many more
        {"4 chunks", 32, 24, 13, 2},        // no more: every one but the end shows
    };
    constexpr int kSteps = LiveDumps::kProgressSteps;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualPhoneConfig config;
        config.width = c.width;
        config.height = c.height;
        config.formatCode = c.format;
        VirtualPhone phone(config);
        DeviceChannel channel(phone, ChannelHooks{[] {}, [](int) {}});
        ASSERT_TRUE(channel.open(VirtualPhone::devicePath(), 0));
        ScreenDump dump(channel);
        ProgressPositions view;
        std::unique_ptr<Bitmap> bitmap;
        LiveDumps live(dump, view, false);
        for (int frame = 0; frame < 2; ++frame) {
            view.positions.clear();
            ASSERT_EQ(live.next(bitmap), DumpOutcome::Completed);
            const int chunkCount = ChunkCount(
                {static_cast<std::uint16_t>(c.width), static_cast<std::uint16_t>(c.height), c.format});
            ASSERT_EQ(view.positions.size(),
                      static_cast<std::size_t>(std::min(chunkCount - 1, kSteps - 1) + 2))
                << "the start, every step but the last, and the start again";
            EXPECT_EQ(view.positions.front(), 0) << "the first chunk";
            EXPECT_EQ(view.positions[view.positions.size() - 2], c.lastShown);
            EXPECT_EQ(std::count(view.positions.begin(), view.positions.end(), chunkCount), 0)
                << "the end, which the next moment takes back, is not shown";
            EXPECT_EQ(view.positions.back(), 0) << "back to the start once decoded";
            EXPECT_TRUE(std::is_sorted(view.positions.begin(), view.positions.end() - 1));
        }
    }
}

TEST_F(LiveDumpsTest, AFailedDumpThrowsAndLeavesTheLastFrame) {
    LiveDumps live(dump, view, false);
    ASSERT_EQ(live.next(dumpBitmap), DumpOutcome::Completed);
    const Bitmap last = *dumpBitmap;
    phone.faults().failedChunk = 1;
    EXPECT_THROW(live.next(dumpBitmap), ReadError);
    EXPECT_EQ(*dumpBitmap, last);
    EXPECT_EQ(live.framesCompleted(), 1);
    phone.faults().failedChunk.reset();
    phone.faults().geometryReadFails = true;
    EXPECT_EQ(live.next(dumpBitmap), DumpOutcome::NoGeometry);
}

}  // namespace
}  // namespace snapwick
