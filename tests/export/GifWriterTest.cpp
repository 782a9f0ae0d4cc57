// Animated GIF recordings: the blocks in their order, the frames as ffmpeg decodes them, the delays in
// hundredths with their rounding carried, and the file that is complete after every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Animations.h"
#include "Files.h"
#include "Pictures.h"
#include "common/Errors.h"
#include "export/GifWriter.h"
#include "support/FfmpegDecode.h"

namespace snapwick {
namespace {

using testing::MemoryAnimation;

// What a GIF's blocks say, read block by block: the screen, the loop, and each frame's control and place.
struct GifFrame {
    int delay = -1;
    int disposal = -1;
    int x = 0, y = 0, width = 0, height = 0;
    int localColours = 0;  // 0: the frame uses the global table
};
struct GifLayout {
    int width = 0, height = 0;
    int globalColours = 0;
    bool loopsForEver = false;
    std::vector<GifFrame> frames;
    std::string problem;  // empty for a whole GIF that ends in its trailer
};

GifLayout readLayout(const std::vector<std::uint8_t>& gif) {
    GifLayout layout;
    std::size_t at = 0;
    const auto take = [&](std::size_t count) -> const std::uint8_t* {
        if (at + count > gif.size()) {
            throw std::out_of_range("cut short");
        }
        at += count;
        return &gif[at - count];
    };
    const auto little16 = [](const std::uint8_t* p) { return p[0] | p[1] << 8; };
    const auto subBlocks = [&] {
        std::vector<std::uint8_t> data;
        for (std::uint8_t size; (size = *take(1)) != 0;) {
            const std::uint8_t* block = take(size);
            data.insert(data.end(), block, block + size);
        }
        return data;
    };
    try {
        if (std::string(reinterpret_cast<const char*>(take(6)), 6) != "GIF89a") {
            layout.problem = "not GIF89a";
            return layout;
        }
        const std::uint8_t* screen = take(7);
        layout.width = little16(screen);
        layout.height = little16(screen + 2);
        if (screen[4] & 0x80) {
            layout.globalColours = 2 << (screen[4] & 7);
            take(3 * static_cast<std::size_t>(layout.globalColours));
        }
        std::optional<GifFrame> control;
        for (;;) {
            const std::uint8_t introducer = *take(1);
            if (introducer == 0x3B) {
                if (at != gif.size()) {
                    layout.problem = "bytes after the trailer";
                }
                return layout;
            }
            if (introducer == 0x21) {
                const std::uint8_t label = *take(1);
                const std::vector<std::uint8_t> data = subBlocks();
                if (label == 0xF9 && data.size() == 4) {
                    control = GifFrame{little16(&data[1]), (data[0] >> 2) & 7};
                } else if (label == 0xFF && data.size() == 14 &&
                           std::string(data.begin(), data.begin() + 11) == "NETSCAPE2.0") {
                    layout.loopsForEver = data[11] == 1 && data[12] == 0 && data[13] == 0;
                }
            } else if (introducer == 0x2C) {
                const std::uint8_t* descriptor = take(9);
                GifFrame frame = control.value_or(GifFrame{});
                control.reset();
                frame.x = little16(descriptor);
                frame.y = little16(descriptor + 2);
                frame.width = little16(descriptor + 4);
                frame.height = little16(descriptor + 6);
                if (descriptor[8] & 0x80) {
                    frame.localColours = 2 << (descriptor[8] & 7);
                    take(3 * static_cast<std::size_t>(frame.localColours));
                }
                take(1);  // LZW code size
                subBlocks();
                layout.frames.push_back(frame);
            } else {
                layout.problem = "unknown block " + std::to_string(introducer);
                return layout;
            }
        }
    } catch (const std::out_of_range&) {
        layout.problem = "no trailer";
    }
    return layout;
}

std::vector<int> delaysOf(const GifLayout& layout) {
    std::vector<int> delays;
    for (const GifFrame& frame : layout.frames) {
        delays.push_back(frame.delay);
    }
    return delays;
}

// A picture of a few colours in stripes and blocks; shift moves them, so frames differ.
Bitmap fewColours(int width, int height, PixelFormat format, int shift = 0) {
    static constexpr Bitmap::Rgb kColours[] = {{0, 0, 0},     {255, 255, 255}, {200, 30, 40},
                                               {20, 180, 60}, {16, 40, 248},   {128, 128, 128}};
    return testing::paint(width, height, format, [&](int x, int y) {
        return kColours[(x / 3 + y / 2 + shift) % std::size(kColours)];
    });
}

using testing::expectedRgb;

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    testing::writeFile(path, std::string(bytes.begin(), bytes.end()));
}

FrameTime ms(std::int64_t ticks) {
    return {ticks, 1000};
}

TEST(GifWriter, FramesOfUpTo256ColoursReadBackExactlyWithTheirDurations) {
    SNAPWICK_READS_BACK_WITH_FFMPEG();
    struct Case {
        PixelFormat format;
        int scale;
    } const cases[] = {{PixelFormat::Bit24, 1}, {PixelFormat::Bit16, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format == PixelFormat::Bit24 ? 24 : 16) + " bits, scale " +
                     std::to_string(c.scale));
        // The second frame changes a corner to a colour the first lacks (a table of its own); the third
        // repeats it; the fourth moves the stripes, in the first frame's colours.
        std::vector<Bitmap> pictures(4, fewColours(24, 16, c.format));
        for (int y = 2; y < 6; ++y) {
            for (int x = 17; x < 21; ++x) {
                testing::setPixel(pictures[1], x, y, {250, 250, 0});
            }
        }
        pictures[2] = pictures[1];
        pictures[3] = fewColours(24, 16, c.format, 1);
        const std::vector<std::int64_t> captured = {0, 33, 67, 100};

        MemoryAnimation animation;
        std::vector<std::uint8_t> streamed;
        GifWriter file(animation.file(), c.scale);
        GifWriter stream(AppendTo(streamed), c.scale);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            file.addFrame(pictures[i], ms(captured[i]));
            stream.addFrame(pictures[i], ms(captured[i]));
        }
        file.finish(ms(140));
        stream.finish(ms(140));
        EXPECT_EQ(streamed, animation.bytes) << "the stream holds the same GIF as the file";

        const GifLayout layout = readLayout(animation.bytes);
        ASSERT_EQ(layout.problem, "");
        EXPECT_TRUE(layout.loopsForEver);
        ASSERT_EQ(layout.frames.size(), 4u);
        EXPECT_EQ(layout.frames[1].localColours, 2)
            << "the changed corner's one new colour, in the smallest table";
        EXPECT_EQ(layout.frames[3].localColours, 0);

        const testing::TempDir dir;
        writeBytes(dir.path() / "clip.gif", animation.bytes);
        const testing::DecodedAnimation decoded =
            testing::DecodeWithFfmpeg(dir.path() / "clip.gif", dir.path());
        ASSERT_EQ(decoded.problem, "");
        EXPECT_EQ(decoded.codec, "gif");
        EXPECT_EQ(decoded.width, 24 * c.scale);
        EXPECT_EQ(decoded.height, 16 * c.scale);
        ASSERT_EQ(decoded.frames.size(), pictures.size());
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_TRUE(decoded.frames[i] == expectedRgb(pictures[i], c.scale)) << "frame " << i;
        }
        // Shown from 0, 3, 7 and 10 hundredths until 14.
        const std::vector<double> durations = {0.03, 0.04, 0.03, 0.04};
        ASSERT_EQ(decoded.durations.size(), durations.size());
        for (std::size_t i = 0; i < durations.size(); ++i) {
            EXPECT_NEAR(decoded.durations[i], durations[i], 1e-9) << "frame " << i;
        }
    }
}

TEST(GifWriter, AFrameOfMoreThan256ColoursReadsBackClose) {
    SNAPWICK_READS_BACK_WITH_FFMPEG();
    // Smooth gradients of about 3,000 colours, two channels changing by 4 to 5 levels a pixel. 256 colours
    // give each about 12 of them, a patch some 3.5 pixels across, 15 levels deep in each changing channel,
    // and a pixel is then off by about a quarter of that on average: 5 levels a channel at most. A palette
    // spread evenly over the whole cube (6 x 7 x 6 levels) would be off by 10 and more.
    const Bitmap pictures[] = {testing::gradient(64, 48, PixelFormat::Bit24),
                               testing::paint(64, 48, PixelFormat::Bit24, [](int x, int y) {
                                   return Bitmap::Rgb{static_cast<std::uint8_t>(y * 5),
                                                      static_cast<std::uint8_t>(255 - x * 4),
                                                      static_cast<std::uint8_t>(x * 2 + y)};
                               })};
    MemoryAnimation animation;
    GifWriter writer(animation.file(), 2);
    writer.addFrame(pictures[0], ms(0));
    writer.addFrame(pictures[1], ms(100));
    writer.finish(std::nullopt);

    const testing::TempDir dir;
    writeBytes(dir.path() / "clip.gif", animation.bytes);
    const testing::DecodedAnimation decoded = testing::DecodeWithFfmpeg(dir.path() / "clip.gif", dir.path());
    ASSERT_EQ(decoded.problem, "");
    ASSERT_EQ(decoded.frames.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const std::vector<std::uint8_t> expected = expectedRgb(pictures[i], 2);
        ASSERT_EQ(decoded.frames[i].size(), expected.size());
        double error = 0;
        for (std::size_t b = 0; b < expected.size(); ++b) {
            error += std::abs(decoded.frames[i][b] - expected[b]);
        }
        EXPECT_LE(error / static_cast<double>(expected.size()), 5.0) << "mean error per channel";
        EXPECT_NE(decoded.frames[i], expected) << "more than 256 colours cannot come back exactly";
    }
}

TEST(GifWriter, EncodesOnlyTheRectangleThatChanged) {
    const int scale = 2;
    Bitmap picture = fewColours(40, 30, PixelFormat::Bit16);
    MemoryAnimation animation;
    GifWriter writer(animation.file(), scale);
    writer.addFrame(picture, ms(0));
    writer.addFrame(picture, ms(100));
    testing::setPixel(picture, 5, 7, {255, 255, 255});
    testing::setPixel(picture, 12, 20, {0, 0, 0});
    writer.addFrame(picture, ms(200));
    const GifLayout layout = readLayout(animation.bytes);
    ASSERT_EQ(layout.problem, "");
    EXPECT_EQ(layout.width, 80);
    EXPECT_EQ(layout.height, 60);
    ASSERT_EQ(layout.frames.size(), 3u);
    struct Place {
        int x, y, width, height;
    } const places[] = {{0, 0, 80, 60}, {0, 0, 2, 2}, {10, 14, 16, 28}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const GifFrame& frame = layout.frames[i];
        EXPECT_EQ(frame.disposal, 1) << "do not dispose: the next frame is drawn over this one";
        EXPECT_EQ(frame.localColours, 0) << "the first frame's colours";
        EXPECT_EQ(frame.x, places[i].x);
        EXPECT_EQ(frame.y, places[i].y);
        EXPECT_EQ(frame.width, places[i].width);
        EXPECT_EQ(frame.height, places[i].height);
    }
}

TEST(GifWriter, DelaysCountHundredthsAndCarryTheirRounding) {
    struct Case {
        const char* name;
        std::int32_t ticksPerSecond;
        std::vector<std::int64_t> shownFrom;
        std::optional<std::int64_t> end;
        std::vector<int> delays;
    };
    std::vector<int> thirtyFps;
    for (int i = 0; i < 10; ++i) {
        thirtyFps.insert(thirtyFps.end(), {3, 4, 3});
    }
    std::vector<std::int64_t> thirtyFrames(30);
    for (std::size_t i = 0; i < thirtyFrames.size(); ++i) {
        thirtyFrames[i] = static_cast<std::int64_t>(i);
    }
    const Case cases[] = {
        {"a second at 30 a second", 30, thirtyFrames, 30, thirtyFps},
        // The last frame keeps the interval before it: 40 ms.
        {"as captured", 1000, {0, 33, 67, 100, 140}, std::nullopt, {3, 4, 3, 4, 4}},
        // At least 2 each; the time shown too long is taken off the frames after, back on time at 10.
        {"too close together", 1000, {0, 5, 10, 15, 100}, std::nullopt, {2, 2, 2, 4, 9}},
        {"not starting at 0", 1000, {12345, 12400}, 12500, {5, 10}},
        {"a single frame", 1000, {5000}, std::nullopt, {100}},
        {"a single frame with its end", 1000, {0}, 250, {25}},
        {"an end before the frame", 1000, {0, 500}, 400, {50, 2}},
        {"longer than the field holds", 1000, {0, 700'000}, std::nullopt, {65535, 65535}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap picture = fewColours(6, 4, PixelFormat::Bit24);
        MemoryAnimation animation;
        std::vector<std::uint8_t> streamed;
        GifWriter file(animation.file(), 1);
        GifWriter stream(AppendTo(streamed), 1);
        for (const std::int64_t at : c.shownFrom) {
            file.addFrame(picture, {at, c.ticksPerSecond});
            stream.addFrame(picture, {at, c.ticksPerSecond});
        }
        const std::optional<FrameTime> end =
            c.end ? std::optional<FrameTime>(FrameTime{*c.end, c.ticksPerSecond}) : std::nullopt;
        file.finish(end);
        stream.finish(end);
        const GifLayout layout = readLayout(animation.bytes);
        ASSERT_EQ(layout.problem, "");
        EXPECT_EQ(delaysOf(layout), c.delays);
        EXPECT_EQ(streamed, animation.bytes) << "the stream holds the same GIF as the file";
    }
}

TEST(GifWriter, IsACompleteGifAfterEveryFrame) {
    SNAPWICK_READS_BACK_WITH_FFMPEG();
    const testing::TempDir dir;
    MemoryAnimation animation;
    GifWriter writer(animation.file(), 1);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        writer.addFrame(fewColours(16, 12, PixelFormat::Bit24, i), ms(i * 50));
        const GifLayout layout = readLayout(animation.bytes);
        ASSERT_EQ(layout.problem, "");
        // The frames before have their delays; the last keeps the interval before it, a second when alone.
        EXPECT_EQ(delaysOf(layout), i == 0 ? std::vector<int>{100} : std::vector<int>(i + 1, 5));

        const std::filesystem::path work = dir.path() / std::to_string(i);
        std::filesystem::create_directory(work);
        writeBytes(work / "clip.gif", animation.bytes);
        const testing::DecodedAnimation decoded = testing::DecodeWithFfmpeg(work / "clip.gif", work);
        EXPECT_EQ(decoded.problem, "");
        ASSERT_EQ(decoded.frames.size(), static_cast<std::size_t>(i + 1));
        EXPECT_TRUE(decoded.frames.back() == expectedRgb(fewColours(16, 12, PixelFormat::Bit24, i), 1));
    }
}

TEST(GifWriter, AFrameThatDoesNotFitIsCutOffAndTheFramesBeforeStayComplete) {
    MemoryAnimation animation;
    GifWriter writer(animation.file(), 1);
    const Bitmap still = fewColours(64, 64, PixelFormat::Bit24);
    writer.addFrame(still, ms(0));
    writer.addFrame(still, ms(20));
    const std::vector<std::uint8_t> twoFrames = animation.bytes;
    // Random pixels take far more room than is left.
    animation.room = twoFrames.size() + 1000;
    EXPECT_THROW(writer.addFrame(testing::noise(64, 64, PixelFormat::Bit24, 1), ms(90)), WriteError);
    EXPECT_EQ(writer.frameCount(), 2);
    EXPECT_EQ(animation.bytes, twoFrames) << "the file as it was, the last delay included";

    // With room again the animation goes on where it was.
    animation.room = SIZE_MAX;
    writer.addFrame(fewColours(64, 64, PixelFormat::Bit24, 1), ms(60));
    const GifLayout layout = readLayout(animation.bytes);
    ASSERT_EQ(layout.problem, "");
    EXPECT_EQ(delaysOf(layout), (std::vector<int>{2, 4, 4}));

    // A first frame that does not fit leaves nothing.
    MemoryAnimation full;
    full.room = 100;
    GifWriter first(full.file(), 1);
    EXPECT_THROW(first.addFrame(testing::noise(64, 64, PixelFormat::Bit24), ms(0)), WriteError);
    EXPECT_EQ(first.frameCount(), 0);
    EXPECT_TRUE(full.bytes.empty());
}

TEST(GifWriter, RefusesFramesItCannotHoldAndLeavesTheAnimationAsItWas) {
    MemoryAnimation animation;
    GifWriter writer(animation.file(), 8);
    GifWriter plain(animation.file(), 1);
    struct Case {
        const GifWriter& writer;
        Bitmap frame;
        const char* refusal;
    } const before[] = {
        {writer, Bitmap(0, 10, PixelFormat::Bit24), "A picture of 0 x 10 pixels cannot be recorded"},
        {writer, Bitmap(8192, 2, PixelFormat::Bit16),
         "A picture of 8192 x 2 pixels enlarged 8 times (65536 x 16) is larger than a GIF can hold, at most "
         "65535 x 65535 pixels"},
        {plain, Bitmap(10, 70000, PixelFormat::Bit16),
         "A picture of 10 x 70000 pixels is larger than a GIF can hold, at most 65535 x 65535 pixels"},
    };
    for (const Case& c : before) {
        EXPECT_EQ(c.writer.refusal(c.frame), c.refusal);
    }
    EXPECT_EQ(writer.refusal(Bitmap(8191, 2, PixelFormat::Bit16)), std::nullopt) << "65528 fits";

    writer.addFrame(fewColours(10, 10, PixelFormat::Bit24), ms(0));
    EXPECT_EQ(writer.refusal(fewColours(10, 10, PixelFormat::Bit16)), std::nullopt);
    EXPECT_EQ(writer.refusal(fewColours(10, 12, PixelFormat::Bit24)),
              "The display changed from 10 x 10 to 10 x 12 pixels during the recording");
    const std::vector<std::uint8_t> oneFrame = animation.bytes;
    try {
        writer.addFrame(fewColours(12, 10, PixelFormat::Bit24), ms(1000));
        FAIL() << "no error";
    } catch (const SnapwickError& error) {
        EXPECT_STREQ(error.what(), "The display changed from 10 x 10 to 12 x 10 pixels during the recording");
    }
    EXPECT_THROW(writer.addFrame(Bitmap(0, 10, PixelFormat::Bit24), ms(1000)), SnapwickError);
    EXPECT_EQ(animation.bytes, oneFrame);
    EXPECT_EQ(writer.frameCount(), 1);
}

}  // namespace
}  // namespace snapwick
