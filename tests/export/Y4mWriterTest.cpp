// YUV4MPEG2 streams: the header, each frame's planes in one piece, repeats that keep the stream's time, and
// ffmpeg reading the stream back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Files.h"
#include "Pictures.h"
#include "common/Errors.h"
#include "export/Y4mWriter.h"
#include "export/YuvPictures.h"
#include "support/FfmpegDecode.h"

namespace snapwick {
namespace {

using Piece = std::vector<std::uint8_t>;

ByteSink collect(std::vector<Piece>& pieces) {
    return
        [&pieces](std::span<const std::uint8_t> piece) { pieces.emplace_back(piece.begin(), piece.end()); };
}

Piece bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(Y4mWriter, WritesAHeaderThenEachFrameAsItsEnlargedPlanesInOnePiece) {
    const Bitmap::Rgb colours[] = {{255, 0, 0},     {0, 255, 0}, {0, 0, 255},
                                   {255, 255, 255}, {0, 0, 0},   {30, 60, 90}};
    for (const PixelFormat format : {PixelFormat::Bit24, PixelFormat::Bit16}) {
        SCOPED_TRACE(format == PixelFormat::Bit24 ? "24 bits" : "16 bits");
        const Bitmap picture = testing::paint(3, 2, format, [&](int x, int y) { return colours[y * 3 + x]; });
        std::vector<Piece> pieces;
        Y4mWriter writer(collect(pieces), 2, 25);
        writer.addFrame(picture, {0, 25});
        writer.finish(std::nullopt);
        ASSERT_EQ(pieces.size(), 2u);
        EXPECT_EQ(pieces[0], bytesOf("YUV4MPEG2 W6 H4 F25:1 Ip A1:1 C444 XYSCSS=444 XCOLORRANGE=LIMITED\n"));
        Piece expected = bytesOf("FRAME\n");
        for (int plane = 0; plane < 3; ++plane) {
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 6; ++x) {
                    const Bitmap::Rgb rgb = picture.pixel(x / 2, y / 2);
                    const Ycbcr sample = RgbToYcbcr(rgb.red, rgb.green, rgb.blue);
                    expected.push_back(plane == 0 ? sample.y : plane == 1 ? sample.cb : sample.cr);
                }
            }
        }
        EXPECT_EQ(pieces[1], expected);
        EXPECT_EQ(writer.frameCount(), 1);
    }
}

TEST(Y4mWriter, RepeatsTheFrameBeforeIntoGapsSoTheStreamKeepsItsTime) {
    struct Case {
        const char* name;
        std::vector<FrameTime> times;
        std::optional<FrameTime> end;
        std::vector<int> stream;  // which frame each frame of the stream shows
    } const cases[] = {
        {"steady", {{0, 10}, {1, 10}, {2, 10}}, std::nullopt, {0, 1, 2}},
        {"ticks skipped", {{0, 10}, {3, 10}, {4, 10}}, std::nullopt, {0, 0, 0, 1, 2}},
        {"to the end", {{0, 10}, {1, 10}}, FrameTime{4, 10}, {0, 1, 1, 1}},
        {"starting late", {{5, 10}, {6, 10}}, FrameTime{8, 10}, {0, 1, 1}},
        {"milliseconds, rounded to frames",
         {{0, 1000}, {100, 1000}, {349, 1000}},
         std::nullopt,
         {0, 1, 1, 2}},
        {"the same frame twice: the second follows", {{0, 10}, {0, 10}, {2, 10}}, std::nullopt, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Piece> pieces;
        Y4mWriter writer(collect(pieces), 1, 10);
        std::vector<Piece> frames;  // each picture's piece, as written on its own
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            const Bitmap picture = testing::noise(4, 3, PixelFormat::Bit24, static_cast<unsigned>(i));
            std::vector<Piece> alone;
            Y4mWriter single(collect(alone), 1, 10);
            single.addFrame(picture, {0, 10});
            frames.push_back(alone.back());
            writer.addFrame(picture, c.times[i]);
        }
        writer.finish(c.end);
        EXPECT_EQ(writer.frameCount(), static_cast<int>(c.times.size()));
        ASSERT_EQ(pieces.size(), c.stream.size() + 1);
        for (std::size_t i = 0; i < c.stream.size(); ++i) {
            EXPECT_TRUE(pieces[i + 1] == frames[static_cast<std::size_t>(c.stream[i])])
                << "stream frame " << i;
        }
    }
}

// Every pixel read back by ffmpeg is the phone pixel's colour give or take kRoundTrip: 8-bit Y'CbCr in
// limited range steps by 1.16 levels of 255 in brightness and 1.14 in colour, so each channel can be off by
// about 1.5 after rounding both ways, and ffmpeg's own fixed-point conversion back to RGB adds to that.
constexpr int kRoundTrip = 3;

TEST(Y4mWriter, FfmpegReadsTheStreamBackAtItsSizeAndRatePixelClose) {
    SNAPWICK_READS_BACK_WITH_FFMPEG();
    struct Case {
        const char* name;
        Bitmap picture;
        int scale;
    } const cases[] = {
        {"a phone screen of 16 bits, scale 3", testing::phoneScreen(40, 30, PixelFormat::Bit16), 3},
        {"random pixels of 24 bits, scale 1", testing::noise(33, 17, PixelFormat::Bit24), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::TempDir dir;
        const std::filesystem::path path = dir.path() / "clip.y4m";
        {
            std::vector<Piece> pieces;
            Y4mWriter writer(collect(pieces), c.scale, 25);
            writer.addFrame(c.picture, {0, 25});
            writer.addFrame(c.picture, {2, 25});
            writer.finish(std::nullopt);
            std::string bytes;
            for (const Piece& piece : pieces) {
                bytes.append(piece.begin(), piece.end());
            }
            testing::writeFile(path, bytes);
        }
        std::filesystem::create_directory(dir.path() / "frames");
        const testing::DecodedAnimation video = testing::DecodeWithFfmpeg(path, dir.path() / "frames");
        ASSERT_EQ(video.problem, "");
        EXPECT_EQ(video.codec, "rawvideo");
        EXPECT_EQ(video.pixelFormat, "yuv444p");
        const int width = c.picture.width() * c.scale;
        EXPECT_EQ(video.width, width);
        EXPECT_EQ(video.height, c.picture.height() * c.scale);
        ASSERT_EQ(video.durations.size(), 3u);
        for (const double duration : video.durations) {
            EXPECT_NEAR(duration, 0.04, 1e-6);
        }
        ASSERT_EQ(video.frames.size(), 3u);
        for (const std::vector<std::uint8_t>& frame : video.frames) {
            ASSERT_EQ(frame.size(), static_cast<std::size_t>(width) * video.height * 3);
            int worst = 0;
            for (int y = 0; y < video.height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const Bitmap::Rgb rgb = c.picture.pixel(x / c.scale, y / c.scale);
                    const std::uint8_t* got = &frame[(static_cast<std::size_t>(y) * width + x) * 3];
                    worst = std::max({worst, std::abs(got[0] - rgb.red), std::abs(got[1] - rgb.green),
                                      std::abs(got[2] - rgb.blue)});
                }
            }
            EXPECT_LE(worst, kRoundTrip);
        }
    }
}

TEST(Y4mWriter, RefusesAFrameOfAnotherSizeAndPassesOnWriteErrors) {
    std::vector<Piece> pieces;
    bool full = false;
    Y4mWriter writer(
        [&](std::span<const std::uint8_t> piece) {
            if (full) {
                throw WriteError("cannot write to standard output: Broken pipe");
            }
            pieces.emplace_back(piece.begin(), piece.end());
        },
        1, 30);
    EXPECT_EQ(writer.refusal(Bitmap(5, 0, PixelFormat::Bit24)),
              "A picture of 5 x 0 pixels cannot be recorded");
    writer.addFrame(testing::gradient(10, 10, PixelFormat::Bit24), {0, 30});
    try {
        writer.addFrame(testing::gradient(10, 12, PixelFormat::Bit24), {1, 30});
        FAIL() << "no error";
    } catch (const SnapwickError& error) {
        EXPECT_STREQ(error.what(), "The display changed from 10 x 10 to 10 x 12 pixels during the recording");
    }
    EXPECT_EQ(pieces.size(), 2u);
    full = true;
    try {
        writer.addFrame(testing::gradient(10, 10, PixelFormat::Bit24), {1, 30});
        FAIL() << "no error";
    } catch (const WriteError& error) {
        EXPECT_EQ(error.cause(), "cannot write to standard output: Broken pipe");
    }
}

}  // namespace
}  // namespace snapwick
