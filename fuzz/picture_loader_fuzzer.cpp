// The virtual phone's picture loader on a file of the input's bytes: it must give a picture of the size
// asked for (or the file's own size, with every pixel as Qt reads the file) or say which file it cannot read
// and why; nothing else.
//
// Input: byte 0 flags (1: fit the picture to a display), bytes 1 and 2 the display's width and height (1 to
// 64), then the file.
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "Check.h"
#include "FuzzInput.h"
#include "virtualphone/QtPictureLoader.h"

namespace snapwick::fuzz {
namespace {

constexpr std::uint8_t kFit = 1;
// Pictures larger than this are loaded but not compared pixel by pixel, which would make a run slow.
constexpr qint64 kMostPixelsCompared = 1 << 20;

std::string& picturePath() {
    static std::string path;
    return path;
}

void removePictureFolder() {
    std::remove(picturePath().c_str());
    rmdir(picturePath().substr(0, picturePath().rfind('/')).c_str());
}

void writeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr, path);
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    std::fclose(file);
}

std::uint32_t big32(const std::uint8_t* at) {
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

// Whether the file is a PNG one of whose chunks, up to IEND, claims more bytes than the file has left.
// libpng takes such a chunk's length at its word and clears a buffer of that size, up to 2 GB, before it
// finds out. What follows IEND is never read.
bool pngChunkPastTheEnd(std::span<const std::uint8_t> file) {
    constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (file.size() < kSignature.size() || !std::equal(kSignature.begin(), kSignature.end(), file.begin())) {
        return false;
    }
    for (std::size_t at = kSignature.size(); at + 8 <= file.size();) {
        const std::uint64_t end = at + 12 + std::uint64_t{big32(file.data() + at)};
        if (end > file.size()) {
            return true;
        }
        if (std::equal(file.begin() + at + 4, file.begin() + at + 8, "IEND")) {
            return false;
        }
        at = static_cast<std::size_t>(end);
    }
    return false;
}

// Every pixel against Qt reading the same bytes on its own.
void checkPixels(const RgbPicture& picture, std::span<const std::uint8_t> bytes) {
    const QImage image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
    FUZZ_CHECK(!image.isNull() && picture.width == image.width() && picture.height == image.height());
    if (qint64{image.width()} * image.height() > kMostPixelsCompared) {
        return;
    }
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb expected = rgb.pixel(x, y);
            const Bitmap::Rgb got = picture.at(x, y);
            FUZZ_CHECK(
                got.red == qRed(expected) && got.green == qGreen(expected) && got.blue == qBlue(expected),
                "pixel " + std::to_string(x) + ", " + std::to_string(y));
        }
    }
}

void checkLoad(FuzzInput& input) {
    const bool fit = (input.byte() & kFit) != 0;
    const int fitWidth = 1 + input.byte() % 64;
    const int fitHeight = 1 + input.byte() % 64;
    const std::span<const std::uint8_t> file = input.rest();
    writeFile(picturePath(), file);

    PictureRequest request{picturePath(), std::nullopt, std::nullopt};
    if (fit) {
        request.fitWidth = fitWidth;
        request.fitHeight = fitHeight;
    }
    std::string error;
    const std::optional<RgbPicture> picture = LoadPictureWithQt(request, error);
    // Such a file would have the PNG library allocate what the damaged length claims.
    FUZZ_CHECK(!pngChunkPastTheEnd(file) || !picture, "a PNG chunk runs past the end of the file");
    if (!picture) {
        const std::string start = "Cannot read virtual picture \"" + picturePath() + "\": ";
        const std::set<std::string> reasons = {"not a picture", "truncated", "damaged"};
        FUZZ_CHECK(error.starts_with(start) && reasons.count(error.substr(start.size())) == 1, error);
        return;
    }
    FUZZ_CHECK(picture->width > 0 && picture->height > 0);
    FUZZ_CHECK(picture->pixels.size() == static_cast<std::size_t>(picture->width) * picture->height);
    if (fit) {
        FUZZ_CHECK(picture->width == fitWidth && picture->height == fitHeight);
    } else {
        checkPixels(*picture, file);
    }
}

}  // namespace
}  // namespace snapwick::fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The image format plugins are found through the application object, as in the programs.
    static QCoreApplication application(*argc, *argv);
    std::string folder =
        (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/snapwick-fuzz-XXXXXX");
    FUZZ_CHECK(mkdtemp(folder.data()) != nullptr, folder);
    snapwick::fuzz::picturePath() = folder + "/picture";
    std::atexit(snapwick::fuzz::removePictureFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    snapwick::fuzz::FuzzInput input(data, size);
    snapwick::fuzz::checkLoad(input);
    return 0;
}
