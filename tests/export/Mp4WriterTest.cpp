// H.264 recordings in MP4 files, read back by ffprobe and ffmpeg: their stream, their frames and times, the
// index in front, the phone's pixels after 4:2:0 and compression; and the Y'CbCr pictures they are made of.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Files.h"
#include "Pictures.h"
#include "PngChunks.h"
#include "common/Errors.h"
#include "export/Mp4Writer.h"
#include "export/RgbRows.h"
#include "export/SafeFile.h"
#include "export/YuvPictures.h"
#include "support/FfmpegDecode.h"

namespace snapwick {
namespace {

// Each case pairs an RGB triple with the exact bytes expected, so both the limited range and the
// rounding of every plane are pinned. Black gives luma 16 with neutral chroma 128, and white gives
// luma 235.
TEST(YcbcrConversion, GivesBt601LimitedRangeValues) {
    struct Case {
        Bitmap::Rgb rgb;
        Ycbcr expected;
    } const cases[] = {
        {{0, 0, 0}, {16, 128, 128}},        {{255, 255, 255}, {235, 128, 128}},
        {{128, 128, 128}, {126, 128, 128}}, {{255, 0, 0}, {81, 90, 240}},
        {{0, 255, 0}, {145, 54, 34}},       {{0, 0, 255}, {41, 240, 110}},
        {{255, 255, 0}, {210, 16, 146}},    {{0, 255, 255}, {170, 166, 16}},
    };
    for (const Case& c : cases) {
        const Ycbcr got = RgbToYcbcr(c.rgb.red, c.rgb.green, c.rgb.blue);
        // The bytes are printed through int because std::uint8_t would otherwise stream as
        // characters.
        EXPECT_EQ(got, c.expected) << int(c.rgb.red) << "," << int(c.rgb.green) << "," << int(c.rgb.blue)
                                   << " gave " << int(got.y) << "," << int(got.cb) << "," << int(got.cr);
    }
}

// A 3 x 2 picture of six colours, each plane's samples distinct.
Bitmap sixColours() {
    // Listed row by row: pixel (x, y) takes colours[y * 3 + x], so all six differ and a sample
    // taken from the wrong pixel shows.
    const Bitmap::Rgb colours[] = {{255, 0, 0},   {0, 255, 0},  {0, 0, 255},
                                   {255, 255, 0}, {20, 40, 60}, {250, 200, 150}};
    return testing::paint(3, 2, PixelFormat::Bit24, [&](int x, int y) { return colours[y * 3 + x]; });
}

// Converts just the one source pixel and picks the requested plane, which gives the expected value
// of any sample that copies or enlarges that pixel.
std::uint8_t sampleOf(const Bitmap& picture, YuvPlane plane, int x, int y) {
    const Bitmap::Rgb rgb = picture.pixel(x, y);
    const Ycbcr sample = RgbToYcbcr(rgb.red, rgb.green, rgb.blue);
    return plane == YuvPlane::Y ? sample.y : plane == YuvPlane::Cb ? sample.cb : sample.cr;
}

// Factor 1 is included: the plane is then the picture's own size plus the padding.
TEST(YcbcrPicture, EnlargesPlanesAndRepeatsTheLastColumnAndRowIntoPadding) {
    const Bitmap picture = sixColours();
    YcbcrPicture ycbcr;
    ycbcr.assign(picture);
    for (const int factor : {1, 2, 3}) {
        SCOPED_TRACE("factor " + std::to_string(factor));
        // One column and row more than the enlarged plane, rows with room after them.
        const int width = 3 * factor + 1;
        const int height = 2 * factor + 1;
        // For factor 2 the plane is 7 x 5 with a stride of 12, so each row ends in five bytes the
        // call must leave alone.
        const int stride = width + 5;
        // Filled with 0xEE so that a byte written past a row's width would change it and fail the
        // check.
        std::vector<std::uint8_t> plane(static_cast<std::size_t>(stride) * height, 0xEE);
        // The plane is passed as data pointer, stride, width and height.
        ycbcr.enlarge(YuvPlane::Cr, factor, {plane.data(), stride, width, height});
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < stride; ++x) {
                // Inside the width, sample (x, y) must copy source pixel (x / factor, y / factor),
                // clamped to column 2 and row 1. At factor 3, x 9 gives column 3, clamped to 2, so
                // the padding repeats the last column.
                const std::uint8_t expected =
                    x < width
                        ? sampleOf(picture, YuvPlane::Cr, std::min(x / factor, 2), std::min(y / factor, 1))
                        : 0xEE;
                ASSERT_EQ(plane[static_cast<std::size_t>(y * stride + x)], expected) << x << "," << y;
            }
        }
    }
}

TEST(YcbcrPicture, HalvesColourExactlyAtEvenFactorsAndByMeansAtOddOnes) {
    const Bitmap picture = sixColours();
    YcbcrPicture ycbcr;
    ycbcr.assign(picture);
    for (const int factor : {1, 2, 3, 4}) {
        SCOPED_TRACE("factor " + std::to_string(factor));
        // The enlarged plane is 3 * factor wide, halved rounding up: factor 3 gives 9 columns and
        // 5 chroma samples, the fifth covering column 8 and a copy of it. The enlarged height 2 *
        // factor is even, so it halves to factor exactly.
        const int width = (3 * factor + 1) / 2;
        const int height = factor;
        std::vector<std::uint8_t> plane(static_cast<std::size_t>(width) * height);
        ycbcr.enlargeAndHalve(YuvPlane::Cb, factor, {plane.data(), width, width, height});
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The 2 x 2 square of the enlarged plane, the odd width's extra column repeating the last.
                int sum = 0;
                for (const int dy : {0, 1}) {
                    for (const int dx : {0, 1}) {
                        // Only the column needs clamping, since 2 * y + dy stays below the even
                        // enlarged height. At factor 3, x 4 with dx 1 reads column 9 / 3 = 3,
                        // clamped to 2.
                        sum += sampleOf(picture, YuvPlane::Cb, std::min((2 * x + dx) / factor, 2),
                                        (2 * y + dy) / factor);
                    }
                }
                const std::uint8_t got = plane[static_cast<std::size_t>(y * width + x)];
                // Adding 2 before dividing by 4 rounds the mean of the four samples to the nearest
                // value, halves up.
                EXPECT_EQ(got, (sum + 2) / 4) << x << "," << y;
                // At an even factor, columns 2x and 2x + 1 fall in the same source block, and so
                // do the two rows. All four samples then belong to one pixel, and the mean equals
                // it exactly.
                if (factor % 2 == 0) {
                    EXPECT_EQ(got, sampleOf(picture, YuvPlane::Cb, 2 * x / factor, 2 * y / factor))
                        << x << "," << y;
                }
            }
        }
    }
}

// A video written into memory, as a file of at most `room` bytes would hold it.
struct MemoryVideo {
    // Grows to the end of the furthest write; bytes never written in between are zero, as
    // std::vector::resize leaves them.
    std::vector<std::uint8_t> bytes;
    // Stays at SIZE_MAX unless a test lowers it, so by default no write is refused.
    std::size_t room = SIZE_MAX;
    // When false, every read throws ReadError while writes still succeed.
    bool readable = true;
    // Builds the writer's view of the file from three callbacks: a write at an offset and a cut to
    // a size in the inner braces, then a read at an offset. Each captures this, so the MemoryVideo
    // must outlive the writer that uses it.
    VideoFile file() {
        return {{[this](std::uint64_t offset, std::span<const std::uint8_t> piece) {
                     // Checked before resizing, so a refused write leaves the bytes as they were.
                     if (offset + piece.size() > room) {
                         throw WriteError("disk full");
                     }
                     // Taking the larger size lets a rewrite inside the file keep its length,
                     // while a write past the end extends it.
                     bytes.resize(std::max<std::size_t>(bytes.size(), offset + piece.size()));
                     std::copy(piece.begin(), piece.end(),
                               bytes.begin() + static_cast<std::ptrdiff_t>(offset));
                 },
                 [this](std::uint64_t size) { bytes.resize(std::min<std::size_t>(bytes.size(), size)); }},
                [this](std::uint64_t offset, std::span<std::uint8_t> into) -> std::size_t {
                    if (!readable) {
                        throw ReadError("cannot read back");
                    }
                    // A read at or past the end gives 0 bytes, and one that straddles the end is
                    // cut short. With 100 bytes, offset 90 and room for 20, count is 10.
                    const std::size_t count =
                        offset < bytes.size() ? std::min<std::size_t>(into.size(), bytes.size() - offset) : 0;
                    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), count, into.begin());
                    return count;
                }};
    }
};

// The types of the boxes at the top level of an MP4 file, in order.
std::vector<std::string> topLevelBoxes(const std::vector<std::uint8_t>& file) {
    std::vector<std::string> boxes;
    // Each box starts with a 4-byte big-endian size and a 4-byte type. The loop needs a whole
    // 8-byte header left and steps on by the box's size.
    for (std::size_t at = 0; at + 8 <= file.size();) {
        std::uint64_t size = testing::big32(file, at);
        boxes.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        // A size of 1 means the real size follows as a 64-bit value in the next 8 bytes, read as
        // two big-endian halves.
        if (size == 1 && at + 16 <= file.size()) {
            size = std::uint64_t{testing::big32(file, at + 8)} << 32 | testing::big32(file, at + 12);
        }
        // A size below 8 could not hold its own header and would stop the walk from advancing (0
        // would loop forever), so it is marked and the walk stops.
        if (size < 8) {
            boxes.emplace_back("(bad size)");
            break;
        }
        // A box that runs past the end of the data moves at beyond the size, so the loop ends
        // without reading further.
        at += size;
    }
    return boxes;
}

// PSNR in dB of the decoded frame against the phone's picture over its red, green and blue: every phone
// pixel is read back from the centre of its block (the mean of the middle 2 x 2 pixels at even scales, the
// middle pixel at odd ones), where neither neighbouring blocks nor the encoder's block edges reach.
double phonePsnr(const Bitmap& phone, const std::vector<std::uint8_t>& decoded, int decodedWidth, int scale) {
    // One row of the phone picture at three bytes a pixel, refilled for each row.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(phone.width()) * 3);
    // The rows and columns of each block that are averaged: scale 2 gives 0 to 1 (the middle 2 x
    // 2), scale 3 gives 1 to 1 (the middle pixel), and scale 4 gives 1 to 2.
    const int from = (scale - 1) / 2;
    const int to = scale / 2;
    double squares = 0;
    for (int y = 0; y < phone.height(); ++y) {
        ReadRgbRow(phone, y, rgb.data());
        for (int x = 0; x < phone.width(); ++x) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                int count = 0;
                for (int dy = from; dy <= to; ++dy) {
                    for (int dx = from; dx <= to; ++dx) {
                        // The decoded frame is packed RGB with decodedWidth pixels a row, so the
                        // padded width must be passed rather than the phone's width times scale.
                        const std::size_t at =
                            (static_cast<std::size_t>(y * scale + dy) * decodedWidth + x * scale + dx) * 3 +
                            c;
                        // A sample beyond the decoded data counts as 0, lowering the score instead
                        // of reading out of bounds.
                        sum += at < decoded.size() ? decoded[at] : 0;
                        ++count;
                    }
                }
                const double error = sum / count - rgb[static_cast<std::size_t>(x) * 3 + c];
                squares += error * error;
            }
        }
    }
    // Mean squared error over every channel of every phone pixel.
    const double mean = squares / (3.0 * phone.width() * phone.height());
    // Identical pictures give infinity instead of dividing by zero. A mean of 6.5 gives 10 *
    // log10(65025 / 6.5), just over 40 dB.
    return mean == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / mean);
}

// One-pixel squares of pure red and blue, whose colour changes at every pixel: the hardest picture for
// 4:2:0, and moved by `shift` pixels so that each frame differs.
Bitmap checkerboard(int width, int height, PixelFormat format, int shift) {
    // An odd shift swaps the two colours everywhere, so frames 0 and 1 differ at every pixel and
    // frames two apart are the same.
    return testing::paint(width, height, format, [&](int x, int y) {
        return (x + y + shift) % 2 == 0 ? Bitmap::Rgb{255, 0, 0} : Bitmap::Rgb{0, 0, 255};
    });
}

// A smooth picture like a photo's, a band of it moving down a row a frame.
Bitmap movingGradient(int width, int height, PixelFormat format, int shift) {
    Bitmap picture = testing::gradient(width, height, format);
    for (int x = 0; x < width; ++x) {
        // The white row sits at shift % height, wrapping back to the top after height frames.
        testing::setPixel(picture, x, shift % height, {255, 255, 255});
    }
    return picture;
}

// The decoder's view of the file, together with its raw bytes for walking its boxes.
struct Recorded {
    testing::DecodedAnimation decoded;
    std::vector<std::uint8_t> bytes;
};

// The frames recorded into a file with a SafeFile, as the recording does, and read back.
Recorded recordMp4(const std::vector<Bitmap>& frames, const std::vector<FrameTime>& times,
                   std::optional<FrameTime> end, int scale) {
    const testing::TempDir dir;
    const std::string path = dir.file("clip.mp4");
    {
        SafeFile file(path);
        // The writer's callbacks capture the SafeFile by reference; the inner block destroys both
        // before ffmpeg opens the path.
        Mp4Writer writer(
            {{[&](std::uint64_t offset, std::span<const std::uint8_t> bytes) { file.writeAt(offset, bytes); },
              [&](std::uint64_t size) { file.cutTo(size); }},
             [&](std::uint64_t offset, std::span<std::uint8_t> into) { return file.readAt(offset, into); }},
            scale);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // Frames and times are paired by index, so times must be at least as long as frames.
            writer.addFrame(frames[i], times[i]);
        }
        writer.finish(end);
        // Checked before commit, while the writer still exists.
        EXPECT_EQ(writer.frameCount(), static_cast<int>(frames.size()));
        // Publishes the written content under the path so that ffmpeg can open it.
        file.commit();
    }
    // A folder of its own inside the temporary folder for the decoder's frames.
    std::filesystem::create_directory(dir.path() / "frames");
    return {testing::DecodeWithFfmpeg(path, dir.path() / "frames"), testing::readFile(path)};
}

std::vector<FrameTime> steady(int count, int rate) {
    std::vector<FrameTime> times;
    for (int i = 0; i < count; ++i) {
        // Frame i is at i ticks of 1/rate second: steady(3, 30) gives 0, 1/30 and 2/30 s.
        times.push_back({i, rate});
    }
    return times;
}

// The threshold: 40 dB PSNR is a mean error of 2.5 levels in 255, which no eye tells from the phone's
// picture; a colour that bled into its neighbours (a red pixel half blue) falls far below it.
constexpr double kLeastPsnr = 40.0;

TEST(Mp4Writer, KeepsEveryFrameAndThePhonesPixelsInAPlayableH264File) {
    SNAPWICK_READS_BACK_WITH_FFMPEG();
    struct Case {
        const char* name;
        // Both generators share this signature, so each case names the one it draws with; the last
        // argument is the frame's shift.
        Bitmap (*picture)(int, int, PixelFormat, int);
        int width, height;
        PixelFormat format;
        int scale;
    } const cases[] = {
        {"one-pixel red and blue squares, 24 bits, scale 2", checkerboard, 40, 30, PixelFormat::Bit24, 2},
        {"one-pixel red and blue squares, 16 bits, scale 4", checkerboard, 20, 16, PixelFormat::Bit16, 4},
        {"a gradient, 16 bits, scale 3: 99 x 75 padded to 100 x 76", movingGradient, 33, 25,
         PixelFormat::Bit16, 3},
    };
    constexpr int kFrames = 12;  // more than x264 holds back to look ahead
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bitmap> frames;
        for (int i = 0; i < kFrames; ++i) {
            // The frame index is used as the shift, so consecutive frames differ.
            frames.push_back(c.picture(c.width, c.height, c.format, i));
        }
        const Recorded recorded = recordMp4(frames, steady(kFrames, 30), std::nullopt, c.scale);
        const testing::DecodedAnimation& video = recorded.decoded;
        ASSERT_EQ(video.problem, "");
        EXPECT_EQ(video.codec, "h264");
        EXPECT_EQ(video.pixelFormat, "yuv420p");
        // The enlarged size is rounded up to even, since 4:2:0 halves colour in both directions:
        // 33 x 3 = 99 becomes 100, and 25 x 3 = 75 becomes 76.
        const int width = (c.width * c.scale + 1) / 2 * 2;
        EXPECT_EQ(video.width, width);
        EXPECT_EQ(video.height, (c.height * c.scale + 1) / 2 * 2);
        ASSERT_EQ(video.durations.size(), frames.size());
        for (const double duration : video.durations) {
            EXPECT_NEAR(duration, 1.0 / 30, 1e-6);
        }
        ASSERT_EQ(video.frames.size(), frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // The padded width is passed so rows are found where the decoder put them; padding
            // columns and rows are never compared.
            EXPECT_GE(phonePsnr(frames[i], video.frames[i], width, c.scale), kLeastPsnr) << "frame " << i;
        }
        const std::vector<std::string> boxes = topLevelBoxes(recorded.bytes);
        const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
        const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
        ASSERT_EQ(boxes.front(), "ftyp");
        // Checking mdat against end stops a file without any mdat from passing once moov is found.
        EXPECT_TRUE(moov < mdat && mdat != boxes.end()) << "the index is not in front of the frames";
    }
}

// Frame times are given as ticks and ticks per second, and a frame lasts until the next one's
// time: 100 then 250 at 1000 a second gives 0.15 s. The last frame lasts until end when one is
// given (560 - 140 = 0.42 s), and otherwise repeats the interval before it. A lone frame without
// an end lasts one second, and equal times are pulled one tick apart.
TEST(Mp4Writer, ShowsEachFrameUntilTheNextFramesTime) {
    SNAPWICK_READS_BACK_WITH_FFMPEG();
    struct Case {
        const char* name;
        std::vector<FrameTime> times;
        std::optional<FrameTime> end;
        std::vector<double> durations;  // seconds
    } const cases[] = {
        // The last frame keeps the interval before it.
        {"as captured",
         {{0, 1000}, {100, 1000}, {250, 1000}, {300, 1000}},
         std::nullopt,
         {0.1, 0.15, 0.05, 0.05}},
        {"as captured, to the end", {{40, 1000}, {140, 1000}}, FrameTime{560, 1000}, {0.1, 0.42}},
        {"a single frame", {{7, 1000}}, std::nullopt, {1.0}},
        {"at 30 a second, some skipped",
         {{0, 30}, {1, 30}, {4, 30}},
         FrameTime{5, 30},
         {1 / 30., 3 / 30., 1 / 30.}},
        {"the same time twice: one tick apart",
         {{0, 1000}, {50, 1000}, {50, 1000}},
         std::nullopt,
         {0.05, 0.001, 0.001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bitmap> frames;
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            // Each frame's white row is in a different place, so every frame differs from the one
            // before.
            frames.push_back(movingGradient(16, 12, PixelFormat::Bit24, static_cast<int>(i)));
        }
        // At scale 2 the 16 x 12 frames make a 32 x 24 video.
        const testing::DecodedAnimation video = recordMp4(frames, c.times, c.end, 2).decoded;
        ASSERT_EQ(video.problem, "");
        ASSERT_EQ(video.durations.size(), c.durations.size());
        for (std::size_t i = 0; i < c.durations.size(); ++i) {
            EXPECT_NEAR(video.durations[i], c.durations[i], 1e-6) << "frame " << i;
        }
        // Every time must also come back as a decoded frame, with none merged or dropped.
        EXPECT_EQ(video.frames.size(), c.durations.size());
    }
}

// Records the same ten frames twice into memory and requires the two files to match byte for byte.
TEST(Mp4Writer, MakesTheSameFileOfTheSameFrames) {
    std::vector<std::uint8_t> files[2];
    for (std::vector<std::uint8_t>& bytes : files) {
        MemoryVideo video;
        Mp4Writer writer(video.file(), 2);
        for (int i = 0; i < 10; ++i) {
            // The shift changes every third frame, so runs of three identical frames are recorded,
            // 33 ms apart.
            writer.addFrame(checkerboard(24, 20, PixelFormat::Bit24, i / 3), {i * 33, 1000});
        }
        writer.finish(std::nullopt);
        bytes = video.bytes;
    }
    // Guards against two equal but empty or nearly empty outputs passing the comparison.
    EXPECT_GT(files[0].size(), 1000u);
    EXPECT_TRUE(files[0] == files[1]);
}

// The first case runs out of room while frames are written; the second writes freely and fails
// when reading back.
TEST(Mp4Writer, AFailingFileEndsTheVideoWithItsCause) {
    struct Case {
        const char* name;
        std::size_t room;
        bool readable;
    } const cases[] = {
        {"the disk fills up while recording", 20000, true},
        {"the file cannot be read back at the end", SIZE_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryVideo video;
        video.room = c.room;
        video.readable = c.readable;
        // Held by pointer so that its destruction can be checked after the failure.
        auto writer = std::make_unique<Mp4Writer>(video.file(), 2);
        std::string cause;
        try {
            // Random pixels fill the room within a few frames.
            for (int i = 0; i < 50; ++i) {
                writer->addFrame(testing::noise(64, 48, PixelFormat::Bit24, static_cast<unsigned>(i)),
                                 {i, 10});
            }
            writer->finish(std::nullopt);
            // Reached only if neither the 50 frames nor finish throws.
            FAIL() << "no error";
        } catch (const SnapwickError& error) {
            // cause() gives the underlying message, which is compared with the text the
            // MemoryVideo threw.
            cause = error.cause();
        }
        EXPECT_EQ(cause, c.readable ? "disk full" : "cannot read back");
        // It stays failed, with the same error, and lets go without one.
        try {
            // After a failure, every later call must throw again with the first cause.
            writer->addFrame(testing::noise(64, 48, PixelFormat::Bit24), {100, 10});
            FAIL() << "no error";
        } catch (const SnapwickError& error) {
            EXPECT_EQ(error.cause(), cause);
        }
        EXPECT_THROW(writer->finish(std::nullopt), SnapwickError);
        // Destroying the failed writer must throw nothing.
        EXPECT_NO_THROW(writer.reset());
    }
}

TEST(Mp4Writer, RefusesAFrameOfAnotherSizeAndGoesOn) {
    MemoryVideo video;
    Mp4Writer writer(video.file(), 2);
    // refusal reports why a picture cannot be recorded without throwing; here the width is 0.
    EXPECT_EQ(writer.refusal(Bitmap(0, 10, PixelFormat::Bit24)),
              "A picture of 0 x 10 pixels cannot be recorded");
    writer.addFrame(testing::gradient(10, 10, PixelFormat::Bit24), {0, 30});
    try {
        // A frame of another size is refused by throwing, but the writer is not left failed.
        writer.addFrame(testing::gradient(12, 10, PixelFormat::Bit24), {1, 30});
        FAIL() << "no error";
    } catch (const SnapwickError& error) {
        EXPECT_STREQ(error.what(), "The display changed from 10 x 10 to 12 x 10 pixels during the recording");
    }
    // The same size in another pixel format is accepted; only the dimensions must match the first
    // frame.
    writer.addFrame(testing::gradient(10, 10, PixelFormat::Bit16), {2, 30});
    writer.finish(std::nullopt);
    // The refused frame is not counted, leaving only frames 0 and 2.
    EXPECT_EQ(writer.frameCount(), 2);
    const std::vector<std::string> boxes = topLevelBoxes(video.bytes);
    // Exactly one index, written once by finish.
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moov"), 1);
}

// Destroyed without finish, the writer must neither throw nor write an index.
TEST(Mp4Writer, DroppedBeforeItsEndLeavesWithoutAnError) {
    MemoryVideo video;
    {
        Mp4Writer writer(video.file(), 3);
        writer.addFrame(testing::gradient(10, 10, PixelFormat::Bit24), {0, 30});
    }
    const std::vector<std::string> boxes = topLevelBoxes(video.bytes);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moov"), 0) << "no index: nothing to play";
}

// A file of two names is rewritten in place, its content gathered in memory until published.
#ifndef _WIN32
TEST(SafeFile, ReadsBackWhatWasWrittenWhereverItIsKept) {
    // A second hard link makes the file one of two names; in both cases the same content must read
    // back.
    for (const bool twoNames : {false, true}) {
        SCOPED_TRACE(twoNames ? "gathered for a file of two names" : "in a file of its own");
        const testing::TempDir dir;
        const std::filesystem::path path = dir.path() / "clip.mp4";
        // The file exists beforehand with shorter content.
        testing::writeFile(path, "older");
        if (twoNames) {
            std::filesystem::create_hard_link(path, dir.path() / "other.mp4");
        }
        SafeFile file(path.string());
        const std::string text = "hello world";
        // The content starts at offset 0 and is 11 bytes long.
        file.write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        // Overwrites bytes 6 to 10 in place without changing the length.
        file.writeAt(6, std::span(reinterpret_cast<const std::uint8_t*>("WORLD"), 5));
        std::vector<std::uint8_t> into(20, '.');
        // Only the 11 bytes there are returned; the rest of the buffer keeps its dots.
        EXPECT_EQ(file.readAt(0, into), 11u);
        EXPECT_EQ(std::string(into.begin(), into.end()), "hello WORLD.........");
        EXPECT_EQ(file.readAt(4, std::span(into).first(3)), 3u);
        EXPECT_EQ(std::string(into.begin(), into.begin() + 3), "o W");
        EXPECT_EQ(file.readAt(11, into), 0u);
        // Reads at or past the end return 0 rather than failing.
        EXPECT_EQ(file.readAt(100, into), 0u);
    }
}
#endif

}  // namespace
}  // namespace snapwick
