// Animated PNG recordings: the chunks in their order, each frame's image data, the delays, and the file
// that is complete after every frame, whatever ends the recording.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Animations.h"
#include "Files.h"
#include "Pictures.h"
#include "PngChunks.h"
#include "common/Errors.h"
#include "export/ApngWriter.h"
#include "export/PictureFile.h"
#include "export/PngWriter.h"
#include "export/Recording.h"

namespace snapwick {
namespace {

using namespace std::chrono_literals;
using testing::big32;
using testing::Chunk;
using testing::kPngSignature;
using testing::readChunks;
using Clock = std::chrono::steady_clock;

// Truncates the duration to whole milliseconds and gives it over a denominator of 1000: 40ms times
// 2 becomes {80, 1000}, and 1.9ms would become {1, 1000}.
FrameTime msAt(Clock::duration at) {
    return {std::chrono::duration_cast<std::chrono::milliseconds>(at).count(), 1000};
}

// Reads a big-endian 16-bit value, the byte order of PNG fields: bytes 0x03 0xE8 at `at` give
// 1000. The caller must keep at + 1 inside the vector.
std::uint16_t big16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

using testing::MemoryAnimation;

// Every chunk of the animation after the signature, each CRC checked.
std::vector<Chunk> chunksOf(const MemoryAnimation& animation) {
    const std::vector<std::uint8_t>& bytes = animation.bytes;
    // An animated PNG still opens with the plain PNG signature, so a reader that knows no
    // animation sees a still picture.
    EXPECT_TRUE(std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin()));
    std::vector<Chunk> read;
    // The bytes readChunks consumes plus the signature's length must equal the file's length, so a
    // chunk cut short or stray bytes after IEND show as a failure here rather than passing
    // unnoticed.
    EXPECT_EQ(readChunks(std::span(bytes).subspan(kPngSignature.size()), read) + kPngSignature.size(),
              bytes.size())
        << "bytes after the last whole chunk";
    return read;
}

// One frame's control and its compressed image data, taken from the chunks.
struct Frame {
    // The fcTL data as written, its own sequence number still at offset 0, so the offsets read in
    // the tests match the fcTL layout.
    std::vector<std::uint8_t> control;
    // Every data chunk of the frame joined, with the fdAT sequence numbers removed, so it is one
    // zlib stream comparable with level7.
    std::vector<std::uint8_t> compressed;
    // The payload size of each data chunk in order, to check how the writer splits a frame's
    // stream across chunks.
    std::vector<std::size_t> pieceSizes;
};

// Splits the chunks into frames, checking that the sequence numbers of fcTL and fdAT count up from 0.
std::vector<Frame> framesOf(const std::vector<Chunk>& chunks) {
    std::vector<Frame> frames;
    // fcTL and fdAT draw from one shared counter, while IDAT carries none and leaves it as it is:
    // frame 0 takes fcTL 0 then IDATs, frame 1 takes fcTL 1, then fdAT 2, 3 and so on.
    std::uint32_t sequence = 0;
    for (const Chunk& chunk : chunks) {
        if (chunk.type == "fcTL") {
            EXPECT_EQ(big32(chunk.data, 0), sequence++) << "fcTL of frame " << frames.size();
            frames.push_back({chunk.data, {}, {}});
        } else if (chunk.type == "IDAT" || chunk.type == "fdAT") {
            // Data before any fcTL is reported and skipped, which also keeps frames.back() from
            // being called on an empty vector.
            if (frames.empty()) {
                ADD_FAILURE() << chunk.type << " before the first fcTL";
                continue;
            }
            // Only the first frame may use IDAT, the still picture's data; each later frame must
            // use fdAT.
            EXPECT_EQ(chunk.type, frames.size() == 1 ? "IDAT" : "fdAT") << "frame " << frames.size() - 1;
            std::size_t lead = 0;
            if (chunk.type == "fdAT") {
                EXPECT_EQ(big32(chunk.data, 0), sequence++) << "fdAT of frame " << frames.size() - 1;
                // fdAT payloads begin with a 4-byte sequence number that is not part of the
                // compressed stream, so it is skipped.
                lead = 4;
            }
            frames.back().compressed.insert(frames.back().compressed.end(), chunk.data.begin() + lead,
                                            chunk.data.end());
            frames.back().pieceSizes.push_back(chunk.data.size() - lead);
        }
    }
    return frames;
}

// The reference stream: the picture's rows with the Sub filter, compressed by zlib at level 7 into
// a buffer sized by compressBound and then shrunk to the size compress2 reports. The comparison is
// byte for byte, so the writer must use the same filter and level.
std::vector<std::uint8_t> level7(const Bitmap& picture) {
    const std::vector<std::uint8_t> filtered = testing::subFilteredRows(picture);
    std::vector<std::uint8_t> compressed(compressBound(static_cast<uLong>(filtered.size())));
    uLongf size = static_cast<uLongf>(compressed.size());
    EXPECT_EQ(compress2(compressed.data(), &size, filtered.data(), static_cast<uLong>(filtered.size()), 7),
              Z_OK);
    compressed.resize(size);
    return compressed;
}

TEST(ApngWriter, WritesTheChunksOfAnAnimationInOrder) {
    // Random pixels fill several data chunks per frame.
    const std::vector<Bitmap> pictures = {testing::noise(200, 150, PixelFormat::Bit24, 1),
                                          testing::noise(200, 150, PixelFormat::Bit24, 2),
                                          testing::noise(200, 150, PixelFormat::Bit16, 3)};
    MemoryAnimation animation;
    ApngWriter writer(animation.file(), 1);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // Frames at 0, 40 and 80 ms.
        writer.addFrame(pictures[i], msAt(i * 40ms));
    }
    EXPECT_EQ(writer.frameCount(), 3);

    const std::vector<Chunk> chunks = chunksOf(animation);
    // The fewest chunks that can be read: IHDR, acTL, one fcTL and IEND.
    ASSERT_GE(chunks.size(), 4u);
    ASSERT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(big32(chunks[0].data, 0), 200u);
    EXPECT_EQ(big32(chunks[0].data, 4), 150u);
    // Bit depth 8, colour type 2 (RGB without alpha), then compression, filter and interlace
    // methods, all 0.
    EXPECT_EQ(std::vector<std::uint8_t>(chunks[0].data.begin() + 8, chunks[0].data.end()),
              (std::vector<std::uint8_t>{8, 2, 0, 0, 0}));
    ASSERT_EQ(chunks[1].type, "acTL");
    ASSERT_EQ(chunks[1].data.size(), 8u);
    EXPECT_EQ(big32(chunks[1].data, 0), 3u) << "frame count";
    // In acTL a play count of 0 means the animation repeats without end.
    EXPECT_EQ(big32(chunks[1].data, 4), 0u) << "loops for ever";
    ASSERT_EQ(chunks[2].type, "fcTL") << "the first frame is the still picture too: its fcTL precedes IDAT";
    EXPECT_EQ(chunks.back().type, "IEND");

    const std::vector<Frame> frames = framesOf(chunks);
    ASSERT_EQ(frames.size(), pictures.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const std::vector<std::uint8_t>& control = frames[i].control;
        // fcTL is 26 bytes: sequence, width, height, x and y offsets at 0, 4, 8, 12 and 16, delay
        // numerator at 20, denominator at 22, dispose at 24, blend at 25.
        ASSERT_EQ(control.size(), 26u);
        EXPECT_EQ(big32(control, 4), 200u) << "width";
        EXPECT_EQ(big32(control, 8), 150u) << "height";
        EXPECT_EQ(big32(control, 12), 0u) << "x offset";
        EXPECT_EQ(big32(control, 16), 0u) << "y offset";
        EXPECT_EQ(big16(control, 22), 1000) << "delays count milliseconds";
        EXPECT_EQ(control[24], 0) << "dispose: none";
        EXPECT_EQ(control[25], 0) << "blend: source";
        ASSERT_GE(frames[i].pieceSizes.size(), 2u) << "random pixels fill more than one chunk";
        // Every piece but the last must be exactly kPngIdatSize; only the last may be shorter.
        for (std::size_t p = 0; p + 1 < frames[i].pieceSizes.size(); ++p) {
            EXPECT_EQ(frames[i].pieceSizes[p], kPngIdatSize) << "piece " << p;
        }
        EXPECT_TRUE(frames[i].compressed == level7(pictures[i]))
            << "not the picture's Sub-filtered rows through zlib at level 7";
    }
}

TEST(ApngWriter, EachFrameIsShownUntilTheNextFramesTimeExactly) {
    // One picture serves every case, since only the delays are checked.
    const Bitmap picture = testing::gradient(8, 6, PixelFormat::Bit24);
    struct Case {
        const char* name;
        std::vector<FrameTime> times;
        // When empty, the last frame's delay comes from the interval before it, or is one second
        // for a lone frame.
        std::optional<FrameTime> end;                                 // given to finish
        // Traced for the first case: times 0, 100, 250 and 300 give gaps of 100, 150 and 50, and
        // the last frame repeats 50.
        std::vector<std::pair<std::uint16_t, std::uint16_t>> delays;  // numerator, denominator
    } const cases[] = {
        // The last frame keeps the interval before it.
        {"as captured",
         {{0, 1000}, {100, 1000}, {250, 1000}, {300, 1000}},
         {},
         {{100, 1000}, {150, 1000}, {50, 1000}, {50, 1000}}},
        {"to the end given", {{0, 1000}, {100, 1000}}, FrameTime{1100, 1000}, {{100, 1000}, {1000, 1000}}},
        {"a steady rate: one tick each",
         {{0, 30}, {1, 30}, {2, 30}},
         FrameTime{3, 30},
         {{1, 30}, {1, 30}, {1, 30}}},
        {"longer than the fields hold", {{0, 1000}, {70000, 1000}}, {}, {{65535, 1000}, {65535, 1000}}},
        {"a single frame: a second", {{5000, 1000}}, {}, {{1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryAnimation animation;
        ApngWriter writer(animation.file(), 1);
        for (const FrameTime at : c.times) {
            writer.addFrame(picture, at);
        }
        // A default optional is passed for the cases with no end, so finish must cope without one.
        writer.finish(c.end);
        const std::vector<Frame> frames = framesOf(chunksOf(animation));
        ASSERT_EQ(frames.size(), c.delays.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            // The numerator is a 16-bit field: the 70000 ms gap clamps to 65535 over 1000, and the
            // last frame, which copies it, clamps too.
            EXPECT_EQ(big16(frames[i].control, 20), c.delays[i].first) << "frame " << i;
            EXPECT_EQ(big16(frames[i].control, 22), c.delays[i].second) << "frame " << i;
        }
    }
}

// The writer must leave a whole, readable file after each addFrame, not only after finish, so a
// recording stopped abruptly still plays.
TEST(ApngWriter, IsACompleteAnimationAfterEveryFrame) {
    MemoryAnimation animation;
    ApngWriter writer(animation.file(), 1);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const Bitmap picture = testing::noise(64, 64, PixelFormat::Bit24, static_cast<unsigned>(i));
        writer.addFrame(picture, msAt(i * 10ms));
        const std::vector<Chunk> chunks = chunksOf(animation);
        // acTL's frame count is rewritten in place as frames come: 1, 2, 3.
        EXPECT_EQ(big32(chunks[1].data, 0), static_cast<std::uint32_t>(i + 1)) << "frame count";
        EXPECT_EQ(chunks.back().type, "IEND");
        EXPECT_EQ(
            std::count_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.type == "IEND"; }), 1);
        const std::vector<Frame> frames = framesOf(chunks);
        ASSERT_EQ(frames.size(), static_cast<std::size_t>(i + 1));
        // The newest frame's stream must be complete when addFrame returns, with nothing held back
        // for later.
        EXPECT_TRUE(frames.back().compressed == level7(picture)) << "not all out";
    }
}

TEST(ApngWriter, AFrameThatDoesNotFitIsCutOffAndTheFramesBeforeStayComplete) {
    MemoryAnimation animation;
    ApngWriter writer(animation.file(), 1);
    const Bitmap smooth = testing::gradient(64, 64, PixelFormat::Bit24);
    writer.addFrame(smooth, msAt(0ms));
    writer.addFrame(smooth, msAt(20ms));
    const std::vector<std::uint8_t> twoFrames = animation.bytes;
    // Random pixels take far more room than is left.
    animation.room = twoFrames.size() + 1000;
    EXPECT_THROW(writer.addFrame(testing::noise(64, 64, PixelFormat::Bit24, 1), msAt(40ms)), WriteError);
    // A frame that fails is not counted.
    EXPECT_EQ(writer.frameCount(), 2);
    // chunksOf demands that the file end at a whole chunk, so the part of the third frame already
    // written must have been removed and IEND put back.
    const std::vector<Chunk> chunks = chunksOf(animation);
    EXPECT_EQ(big32(chunks[1].data, 0), 2u);
    EXPECT_EQ(framesOf(chunks).size(), 2u);
    EXPECT_EQ(chunks.back().type, "IEND");

    // With room again the animation goes on where it was, its sequence numbers unbroken.
    animation.room = SIZE_MAX;
    writer.addFrame(smooth, msAt(60ms));
    EXPECT_EQ(framesOf(chunksOf(animation)).size(), 3u);
    EXPECT_EQ(big32(chunksOf(animation)[1].data, 0), 3u);
}

TEST(ApngWriter, RefusesAFrameOfAnotherSizeAndLeavesTheAnimationAsItWas) {
    MemoryAnimation animation;
    ApngWriter writer(animation.file(), 1);
    // Zero width is refused before any frame; the text is the one that addFrame's error carries.
    EXPECT_EQ(writer.refusal(Bitmap(0, 10, PixelFormat::Bit24)),
              "A picture of 0 x 10 pixels cannot be recorded");
    EXPECT_EQ(writer.refusal(testing::gradient(12, 10, PixelFormat::Bit24)), std::nullopt)
        << "any size first";
    writer.addFrame(testing::gradient(10, 10, PixelFormat::Bit24), msAt(0ms));
    // A change of pixel format alone is accepted; only width and height must match the first
    // frame.
    EXPECT_EQ(writer.refusal(testing::gradient(10, 10, PixelFormat::Bit16)), std::nullopt);
    EXPECT_EQ(writer.refusal(testing::gradient(10, 12, PixelFormat::Bit24)),
              "The display changed from 10 x 10 to 10 x 12 pixels during the recording");
    // The refused frame below must not write or cut a single byte.
    const std::size_t before = animation.bytes.size();
    try {
        writer.addFrame(testing::gradient(12, 10, PixelFormat::Bit24), msAt(1s));
        FAIL() << "no error";
    } catch (const SnapwickError& error) {
        EXPECT_STREQ(error.what(), "The display changed from 10 x 10 to 12 x 10 pixels during the recording");
    }
    EXPECT_EQ(animation.bytes.size(), before);
    // The zero-size picture is refused by addFrame too, not only reported by refusal.
    EXPECT_THROW(writer.addFrame(Bitmap(0, 10, PixelFormat::Bit24), msAt(0ms)), SnapwickError);
    const std::vector<Chunk> chunks = chunksOf(animation);
    EXPECT_EQ(big32(chunks[1].data, 0), 1u);
    EXPECT_EQ(framesOf(chunks).size(), 1u);
}

// Reads an animation file back: its frame count in acTL and in frames.
std::size_t framesInFile(const std::filesystem::path& path, std::uint32_t& counted) {
    MemoryAnimation animation;
    animation.bytes = testing::readFile(path);
    const std::vector<Chunk> chunks = chunksOf(animation);
    // A file whose second chunk is not acTL, such as a still PNG, counts 0, which also avoids
    // indexing past a file of one chunk.
    counted = chunks.size() > 1 && chunks[1].type == "acTL" ? big32(chunks[1].data, 0) : 0;
    return framesOf(chunks).size();
}

TEST(AnimatedPngRecording, TakesItsNameWithTheFirstFrameAndIsCompleteAfterEach) {
    const testing::TempDir dir;
    const std::string target = dir.file("clip.png");
    auto recording = RecordIntoFile(target, {});
    // The target name does not exist before the first frame, so the file only appears once there
    // is something to show.
    EXPECT_EQ(testing::namesIn(dir.path()).count("clip.png"), 0u);
    for (int i = 0; i < 4; ++i) {
        recording->addFrame(testing::phoneScreen(48, 32, PixelFormat::Bit16), Clock::time_point{} + i * 50ms);
        // After each frame the folder holds clip.png alone, with no second working file visible
        // beside it.
        EXPECT_EQ(testing::namesIn(dir.path()), std::set<std::string>{"clip.png"});
        std::uint32_t counted = 0;
        EXPECT_EQ(framesInFile(target, counted), static_cast<std::size_t>(i + 1));
        EXPECT_EQ(counted, static_cast<std::uint32_t>(i + 1));
    }
    EXPECT_EQ(recording->target(), target);
    // finish must leave the same four frames that were already readable.
    recording->finish(Clock::now());
    EXPECT_EQ(testing::namesIn(dir.path()), std::set<std::string>{"clip.png"});
    std::uint32_t counted = 0;
    EXPECT_EQ(framesInFile(target, counted), 4u);
    EXPECT_EQ(counted, 4u);
}

// A full disk made by a file-size limit, a file of two names rewritten in place and a device as the target
// are POSIX matters, as in the picture file tests.
#ifndef _WIN32
TEST(AnimatedPngRecording, KeepsTheFramesBeforeWhenDroppedOrWhenWritingFails) {
    struct Case {
        const char* name;
        // The recording is then dropped at the end of the block without finish.
        int frames;        // added before the recording is dropped
        bool diskFull;     // a frame after those fails for want of room
        std::size_t kept;  // frames in the file at the end; 0: the older file as it was
    } const cases[] = {
        {"dropped before its first frame", 0, false, 0},
        {"dropped after two frames", 2, false, 2},
        {"disk full at the first frame", 0, true, 0},
        {"disk full at the third frame", 2, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::TempDir dir;
        // An older file already sits at the target; whether it survives shows when the recording
        // replaces it.
        testing::writeFile(dir.path() / "clip.png", "older");
        {
            // The recording lives only inside this block, so its destruction is the drop being
            // tested.
            auto recording = RecordIntoFile(dir.file("clip.png"), {});
            for (int i = 0; i < c.frames; ++i) {
                recording->addFrame(testing::gradient(256, 256, PixelFormat::Bit24), Clock::time_point{});
            }
            if (c.diskFull) {
                // Room for the frames of smooth pixels, which compress well, not for random ones.
                const testing::FileSizeLimit limit(40000);
                // 256 x 256 x 3 random bytes, about 196 KB, cannot fit under the 40000-byte limit,
                // while the gradient frames compress to far less.
                EXPECT_THROW(recording->addFrame(testing::noise(256, 256, PixelFormat::Bit24), Clock::now()),
                             WriteError);
            }
        }
        // Neither a drop nor a failure may leave a working file behind.
        EXPECT_EQ(testing::namesIn(dir.path()), std::set<std::string>{"clip.png"});
        if (c.kept == 0) {
            // A recording that fails or is dropped before its first frame must not touch the older
            // file at all.
            EXPECT_EQ(testing::readText(dir.path() / "clip.png"), "older");
        } else {
            std::uint32_t counted = 0;
            EXPECT_EQ(framesInFile(dir.path() / "clip.png", counted), c.kept);
            EXPECT_EQ(counted, c.kept);
        }
    }
}

TEST(AnimatedPngRecording, FileWithTwoNamesIsRewrittenInPlaceAsTheFramesCome) {
    const testing::TempDir dir;
    testing::writeFile(dir.path() / "clip.png", "older content, longer than nothing");
    // Both names refer to the same file, so rewriting it in place shows through either name, while
    // writing a new file and renaming it would leave other-name.png with the old text.
    std::filesystem::create_hard_link(dir.path() / "clip.png", dir.path() / "other-name.png");
    auto recording = RecordIntoFile(dir.file("clip.png"), {});
    for (int i = 0; i < 3; ++i) {
        recording->addFrame(testing::gradient(20, 10, PixelFormat::Bit24), Clock::time_point{} + i * 1ms);
        // Each frame is in the file at once, not gathered in memory until the end.
        std::uint32_t counted = 0;
        // The frames are read through the other name, proving each one reaches that same file as
        // it comes.
        EXPECT_EQ(framesInFile(dir.path() / "other-name.png", counted), static_cast<std::size_t>(i + 1));
        EXPECT_EQ(counted, static_cast<std::uint32_t>(i + 1));
    }
    recording->finish(Clock::now());
    for (const char* name : {"clip.png", "other-name.png"}) {
        SCOPED_TRACE(name);
        std::uint32_t counted = 0;
        EXPECT_EQ(framesInFile(dir.path() / name, counted), 3u);
        EXPECT_EQ(counted, 3u);
    }
}

TEST(AnimatedPngRecording, EndsAtOnceWhenItsFolderIsRemoved) {
    const testing::TempDir dir;
    const std::filesystem::path folder = dir.path() / "clips";
    std::filesystem::create_directory(folder);
    auto recording = RecordIntoFile((folder / "clip.png").string(), {});
    recording->addFrame(testing::gradient(20, 10, PixelFormat::Bit24), Clock::time_point{});
    // The folder is removed while the recording is still open.
    std::filesystem::remove_all(folder);
    try {
        recording->addFrame(testing::gradient(20, 10, PixelFormat::Bit24), Clock::time_point{} + 1ms);
        FAIL() << "no error";
    } catch (const SnapwickError& error) {
        // The error names the full path and says it or its folder is gone, instead of writing into
        // a file that no longer has a name.
        EXPECT_EQ(error.what(), "The recording's file \"" + (folder / "clip.png").string() +
                                    "\" was deleted, or its folder");
    }
}

TEST(AnimatedPngRecording, RefusesATargetItCannotGoBackInto) {
    try {
        // /dev/null can be written but not gone back into, which the writer needs to rewrite acTL
        // and IEND after each frame.
        RecordIntoFile("/dev/null", {});
        FAIL() << "no error";
    } catch (const SnapwickError& error) {
        EXPECT_STREQ(error.what(),
                     "Cannot record into \"/dev/null\": an animated PNG needs a file that can be gone back "
                     "into, not a device or a pipe");
    }
}
#endif

TEST(FrameFolderRecording, WritesNumberedPngFilesIntoAFolderItMakes) {
    const testing::TempDir dir;
    const std::filesystem::path folder = dir.path() / "frames" / "today";
    // Two folder levels that do not exist yet: the recording must create both.
    auto recording = RecordFrameFolder(folder.string(), {});
    std::vector<Bitmap> pictures;
    for (unsigned i = 0; i < 3; ++i) {
        pictures.push_back(testing::noise(9, 7, PixelFormat::Bit24, i));
        recording->addFrame(pictures.back(), Clock::now());
    }
    recording->finish(Clock::now());
    EXPECT_EQ(recording->frameCount(), 3);
    EXPECT_EQ(testing::namesIn(folder),
              (std::set<std::string>{"frame-0001.png", "frame-0002.png", "frame-0003.png"}));
    for (int i = 0; i < 3; ++i) {
        std::vector<std::uint8_t> png;
        // The expected bytes are the same picture saved as an ordinary PNG, so each frame file
        // must match a single saved picture exactly.
        WritePicture(pictures[i], SavedKind::Png, AppendTo(png));
        EXPECT_EQ(testing::readFile(folder / FrameFileName(i + 1)), png) << "frame " << i;
    }
    // Past four digits the number widens rather than being cut: 12345 gives frame-12345.png.
    EXPECT_EQ(FrameFileName(12345), "frame-12345.png");
}

TEST(FrameFolderRecording, RefusesAFolderThatHoldsFramesOfAnotherRecording) {
    const testing::TempDir dir;
    testing::writeFile(dir.path() / "notes.txt", "other files are no frames");
    // Files not named like frames do not stop a recording.
    EXPECT_NO_THROW(RecordFrameFolder(dir.path().string(), {}));
    testing::writeFile(dir.path() / "frame-0007.png", "an older frame");
    try {
        // A single frame-named file, whatever it holds, is enough to refuse the folder, and the
        // error names that file.
        RecordFrameFolder(dir.path().string(), {});
        FAIL() << "no error";
    } catch (const SnapwickError& error) {
        EXPECT_EQ(error.what(), "The folder \"" + dir.path().string() +
                                    "\" already holds frames of a recording (frame-0007.png); record into an "
                                    "empty or new folder, or remove them first");
    }
    // The refusal must leave the older frame as it was.
    EXPECT_EQ(testing::readText(dir.path() / "frame-0007.png"), "an older frame");
}

}  // namespace
}  // namespace snapwick
