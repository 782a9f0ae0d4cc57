// The writers beside the bare library calls on the same data, for a phone screen of 240 x 320 in each pixel
// format (argument: bits per pixel): what the writers add to libjpeg, zlib and a plain file write. Likewise
// the 4x enlargement beside a plain copy of as many bytes as it makes: the goal is at most 1.5 times the
// copy.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Files.h"
#include "Pictures.h"
#include "PlainLibjpeg.h"
#include "export/ApngWriter.h"
#include "export/BmpWriter.h"
#include "export/Enlarge.h"
#include "export/FileKind.h"
#include "export/FileName.h"
#include "export/GifWriter.h"
#include "export/JpegWriter.h"
#include "export/Mp4Writer.h"
#include "export/PictureFile.h"
#include "export/PngWriter.h"
#include "export/RgbRows.h"
#include "export/Y4mWriter.h"

namespace snapwick {
namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 320;

Bitmap screen(const benchmark::State& state) {
    return testing::phoneScreen(kWidth, kHeight,
                                state.range(0) == 16 ? PixelFormat::Bit16 : PixelFormat::Bit24);
}

std::vector<std::uint8_t> rgbRows(const Bitmap& picture) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(picture.width()) * picture.height() * 3);
    for (int y = 0; y < picture.height(); ++y) {
        ReadRgbRow(picture, y, &rgb[static_cast<std::size_t>(y) * picture.width() * 3]);
    }
    return rgb;
}

void BM_JpegLibjpegIntoMemory(benchmark::State& state) {
    const Bitmap picture = screen(state);
    const std::vector<std::uint8_t> rgb = rgbRows(picture);
    for (auto _ : state) {
        benchmark::DoNotOptimize(testing::PlainLibjpeg(rgb.data(), kWidth, kHeight).size);
    }
}

void BM_JpegEncodeJpeg(benchmark::State& state) {
    const Bitmap picture = screen(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncodeJpeg(picture).data());
    }
}

void BM_PngDeflateLevel7(benchmark::State& state) {
    const Bitmap picture = screen(state);
    const std::vector<std::uint8_t> rgb = rgbRows(picture);
    // The same Sub-filtered rows that the PNG encoder compresses.
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < kHeight; ++y) {
        const std::uint8_t* row = &rgb[static_cast<std::size_t>(y) * kWidth * 3];
        rows.push_back(1);
        for (int i = 0; i < kWidth * 3; ++i) {
            rows.push_back(static_cast<std::uint8_t>(row[i] - (i >= 3 ? row[i - 3] : 0)));
        }
    }
    std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(rows.size())));
    for (auto _ : state) {
        z_stream stream{};
        deflateInit(&stream, kPngCompressionLevel);
        stream.next_in = rows.data();
        stream.avail_in = static_cast<uInt>(rows.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_FINISH);
        benchmark::DoNotOptimize(stream.total_out);
        deflateEnd(&stream);
    }
}

void BM_PngWritePng(benchmark::State& state) {
    const Bitmap picture = screen(state);
    for (auto _ : state) {
        std::size_t size = 0;
        WritePng(picture, [&](std::span<const std::uint8_t> piece) { size += piece.size(); });
        benchmark::DoNotOptimize(size);
    }
}

// One frame of an animated PNG as the recording adds it: the same rows filtered and compressed, into fdAT
// chunks with IEND after them, the delay of the frame before and the frame count written over. Beside
// BM_PngDeflateLevel7, what the animation adds.
void BM_ApngAddFrame(benchmark::State& state) {
    const Bitmap picture = screen(state);
    std::size_t size = 0;
    ApngWriter writer({[&](std::uint64_t, std::span<const std::uint8_t> piece) { size += piece.size(); },
                       [](std::uint64_t) {}},
                      1);
    FrameTime shownFrom;
    writer.addFrame(picture, shownFrom);
    for (auto _ : state) {
        shownFrom.ticks += 100;
        writer.addFrame(picture, shownFrom);
        benchmark::DoNotOptimize(size);
    }
}

// One frame of an animated GIF at scale 2 as the recording adds it, for a 16-bit phone screen of few colours
// (argument 0: the test picture, 191 colours, taken exactly) and of many (1: a gradient of thousands,
// quantised). Frames alternate between the picture and its negative, so that every pixel changes and the
// whole frame is encoded each time, with a colour table of its own: the dearest case. Goal: 13 ms a frame on
// one core, a tenth of a frame's time over a full-speed link.
void BM_GifAddFrame(benchmark::State& state) {
    const Bitmap source = state.range(0) == 0 ? testing::phoneScreen(kWidth, kHeight, PixelFormat::Bit16)
                                              : testing::gradient(kWidth, kHeight, PixelFormat::Bit16);
    const auto picture = [&](bool negative) {
        return testing::paint(kWidth, kHeight, PixelFormat::Bit16, [&](int x, int y) {
            const Bitmap::Rgb c = source.pixel(x, y);
            return negative ? Bitmap::Rgb{static_cast<std::uint8_t>(255 - c.red),
                                          static_cast<std::uint8_t>(255 - c.green),
                                          static_cast<std::uint8_t>(255 - c.blue)}
                            : c;
        });
    };
    const Bitmap pictures[] = {picture(false), picture(true)};
    std::size_t size = 0;
    GifWriter writer(
        AnimationFile{[&](std::uint64_t, std::span<const std::uint8_t> piece) { size += piece.size(); },
                      [](std::uint64_t) {}},
        2);
    std::int64_t ticks = 0;
    writer.addFrame(pictures[0], {ticks, 1000});
    for (auto _ : state) {
        ticks += 100;
        writer.addFrame(pictures[ticks / 100 % 2], {ticks, 1000});
        benchmark::DoNotOptimize(size);
    }
    std::set<std::uint32_t> colours;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Bitmap::Rgb c = pictures[0].pixel(x, y);
            colours.insert(static_cast<std::uint32_t>(c.red << 16 | c.green << 8 | c.blue));
        }
    }
    state.counters["colours"] = static_cast<double>(colours.size());
    state.counters["bytes/frame"] =
        benchmark::Counter(static_cast<double>(size), benchmark::Counter::kAvgIterations);
}

void BM_BmpPlainWrite(benchmark::State& state) {
    const std::vector<std::uint8_t> file = testing::encodedFile(SavedKind::Bmp, screen(state));
    const testing::TempDir dir;
    const std::string path = dir.file("plain.bmp");
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        benchmark::DoNotOptimize(::write(fd, file.data(), file.size()));
        ::close(fd);
    }
}

void BM_BmpWritePictureFile(benchmark::State& state) {
    const Bitmap picture = screen(state);
    const testing::TempDir dir;
    const std::string path = dir.file("writer.bmp");
    for (auto _ : state) {
        WritePictureFile(picture, path, SavedKind::Bmp);
    }
}

constexpr int kEnlargement = 4;

void BM_EnlargeBitmap4x(benchmark::State& state) {
    const Bitmap picture = screen(state);
    for (auto _ : state) {
        const Bitmap enlarged = EnlargeBitmap(picture, kEnlargement);
        benchmark::DoNotOptimize(enlarged.bits().data());
    }
}

void BM_MemcpyOfThe4xBytes(benchmark::State& state) {
    const Bitmap enlarged = EnlargeBitmap(screen(state), kEnlargement);
    std::vector<std::uint8_t> copy(enlarged.bits().size());
    for (auto _ : state) {
        std::memcpy(copy.data(), enlarged.bits().data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

// The phone screen with a 40-pixel box moving across it by 8 pixels a frame, as a video sees a screen that
// changes: a still one costs an encoder next to nothing.
std::vector<Bitmap> movingScreens(const benchmark::State& state) {
    std::vector<Bitmap> frames;
    for (int i = 0; i < 25; ++i) {
        Bitmap frame = screen(state);
        for (int y = 100; y < 140; ++y) {
            for (int x = 0; x < 40; ++x) {
                testing::setPixel(frame, (i * 8 + x) % kWidth, y, {255, 255, 255});
            }
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

constexpr int kVideoScale = 2;

// One frame of an H.264 MP4 recording at scale 2 (480 x 640), colour conversion, x264 on one thread and
// the muxer's writes: the goal is at most 13 ms, a tenth of a frame's time over a full-speed USB link.
void BM_Mp4AddFrame(benchmark::State& state) {
    const std::vector<Bitmap> frames = movingScreens(state);
    std::uint64_t bytes = 0;
    Mp4Writer writer({{[&](std::uint64_t, std::span<const std::uint8_t> piece) { bytes += piece.size(); },
                       [](std::uint64_t) {}},
                      [](std::uint64_t, std::span<std::uint8_t>) { return std::size_t{0}; }},
                     kVideoScale);
    std::int64_t tick = 0;
    for (auto _ : state) {
        writer.addFrame(frames[static_cast<std::size_t>(tick) % frames.size()], {tick, 30});
        ++tick;
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(tick);
}

// One frame of a YUV4MPEG2 stream at scale 2: colour conversion and the 4:4:4 planes, into a sink that
// takes them.
void BM_Y4mAddFrame(benchmark::State& state) {
    const std::vector<Bitmap> frames = movingScreens(state);
    std::uint64_t bytes = 0;
    Y4mWriter writer([&](std::span<const std::uint8_t> piece) { bytes += piece.size(); }, kVideoScale, 30);
    std::int64_t tick = 0;
    for (auto _ : state) {
        writer.addFrame(frames[static_cast<std::size_t>(tick) % frames.size()], {tick, 30});
        ++tick;
    }
    benchmark::DoNotOptimize(bytes);
}

}  // namespace

BENCHMARK(BM_Mp4AddFrame)->Arg(24)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Y4mAddFrame)->Arg(24)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnlargeBitmap4x)->Arg(24)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyOfThe4xBytes)->Arg(24)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JpegLibjpegIntoMemory)->Arg(24)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncodeJpeg)->Arg(24)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDeflateLevel7)->Arg(24)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngWritePng)->Arg(24)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApngAddFrame)->Arg(24)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifAddFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpPlainWrite)->Arg(24)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BmpWritePictureFile)->Arg(24)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace snapwick
