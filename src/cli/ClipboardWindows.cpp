#include <windows.h>

#include <QImage>
#include <chrono>
#include <cstring>
#include <thread>

#include "cli/Clipboard.h"
#include "common/Errors.h"

// On Windows the clipboard itself keeps what a program puts there after the program ends, so no keeper
// process is needed: the picture goes there at once, as a device-independent bitmap (which every program
// pastes) and as "PNG" (which programs that keep pictures exactly prefer).
namespace snapwick::cli {

namespace {

// Another program may hold the clipboard open for a moment; it is tried for up to a second.
constexpr int kOpenAttempts = 20;
constexpr auto kBetweenAttempts = std::chrono::milliseconds(50);

// A movable global memory block holding the bytes, as SetClipboardData takes them.
HGLOBAL globalCopy(const void* head, std::size_t headSize, const void* rest, std::size_t restSize) {
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, headSize + restSize);
    if (block == nullptr) {
        return nullptr;
    }
    auto* bytes = static_cast<unsigned char*>(::GlobalLock(block));
    std::memcpy(bytes, head, headSize);
    if (restSize != 0) {
        std::memcpy(bytes + headSize, rest, restSize);
    }
    ::GlobalUnlock(block);
    return block;
}

// The picture as a packed bottom-up 24-bit DIB: the info header, then the rows from the bottom, each padded
// to four bytes.
HGLOBAL dibOf(const QImage& picture) {
    const QImage rows = picture.convertToFormat(QImage::Format_BGR888).mirrored();
    const auto stride = static_cast<std::size_t>((rows.width() * 3 + 3) / 4 * 4);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = rows.width();
    header.biHeight = rows.height();
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(stride * static_cast<std::size_t>(rows.height()));
    std::string pixels(header.biSizeImage, '\0');
    for (int y = 0; y < rows.height(); ++y) {
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * stride, rows.constScanLine(y),
                    static_cast<std::size_t>(rows.width()) * 3);
    }
    return globalCopy(&header, sizeof header, pixels.data(), pixels.size());
}

bool openClipboard() {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        if (::OpenClipboard(nullptr)) {
            return true;
        }
        std::this_thread::sleep_for(kBetweenAttempts);
    }
    return false;
}

// Hands the block to the clipboard, which owns it from then on; frees it when the clipboard does not take it.
bool give(UINT format, HGLOBAL block) {
    if (block != nullptr && ::SetClipboardData(format, block) != nullptr) {
        return true;
    }
    if (block != nullptr) {
        ::GlobalFree(block);
    }
    return false;
}

}  // namespace

std::string ClipboardUnavailable() {
    return {};
}

pid_t PutOnClipboard(std::span<const std::uint8_t> png) {
    const QImage picture = QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG");
    if (picture.isNull()) {
        throw SnapwickError("the picture could not be put on the clipboard: no PNG picture was given");
    }
    if (!openClipboard()) {
        throw SnapwickError("the picture could not be put on the clipboard: another program holds it open");
    }
    ::EmptyClipboard();
    const bool bitmapGiven = give(CF_DIB, dibOf(picture));
    const bool pngGiven =
        give(::RegisterClipboardFormatA("PNG"), globalCopy(png.data(), png.size(), nullptr, 0));
    ::CloseClipboard();
    if (!bitmapGiven || !pngGiven) {
        throw SnapwickError("the picture could not be put on the clipboard: it took not every format");
    }
    return 0;
}

}  // namespace snapwick::cli
