#include "export/GifWriter.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>

#include "common/Errors.h"
#include "export/FrameRefusal.h"
#include "export/RgbRows.h"

namespace snapwick {

namespace {

constexpr std::uint8_t kTrailer = 0x3B;
constexpr int kLargestSide = 65535;          // the screen descriptor's fields are 16 bits
constexpr std::uint16_t kShortestDelay = 2;  // browsers show 0 and 1 as 10
constexpr std::int64_t kLongestDelay = 65535;
constexpr std::uint16_t kLoneFrameDelay = 100;
constexpr std::uint8_t kDoNotDispose = 1 << 2;  // the graphic control's packed field: disposal 1
constexpr std::size_t kDelayInControl = 4;      // bytes from the extension's start to its delay

std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
    const std::int64_t quotient = a / b;
    return quotient * b > a ? quotient - 1 : quotient;
}

void putLittle16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

// Where giflib's output goes: appended to a vector, except the trailer that closing adds, which the writer
// puts where it belongs itself. giflib is C: nothing may be thrown through it, so a failure is a short write.
struct Output {
    std::vector<std::uint8_t>* bytes;
    bool closing = false;
    bool outOfMemory = false;
};

int appendOutput(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* output = static_cast<Output*>(gif->UserData);
    if (output->closing) {
        return length;
    }
    try {
        output->bytes->insert(output->bytes->end(), bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        output->outOfMemory = true;
        return 0;
    }
    return length;
}

// One frame's blocks through giflib's encoder, appended to the bytes.
class GifBlocks {
  public:
    explicit GifBlocks(std::vector<std::uint8_t>& bytes) : output_{&bytes} {
        int error = E_GIF_SUCCEEDED;
        gif_ = EGifOpen(&output_, appendOutput, &error);
        if (gif_ == nullptr) {
            fail(error);
        }
    }
    ~GifBlocks() {
        output_.closing = true;
        EGifCloseFile(gif_, nullptr);
    }
    GifBlocks(const GifBlocks&) = delete;
    GifBlocks& operator=(const GifBlocks&) = delete;

    GifFileType* get() const { return gif_; }
    void check(int result) const {
        if (result == GIF_ERROR) {
            fail(gif_->Error);
        }
    }

  private:
    [[noreturn]] void fail(int error) const {
        if (output_.outOfMemory || error == E_GIF_ERR_NOT_ENOUGH_MEM) {
            throw SnapwickError("There is not enough memory to encode a GIF frame");
        }
        const char* reason = GifErrorString(error);
        throw SnapwickError(std::string("Cannot encode a GIF frame: ") +
                            (reason != nullptr ? reason : "giflib error " + std::to_string(error)));
    }

    Output output_;
    GifFileType* gif_ = nullptr;
};

using ColourMap = std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)>;

// The palette as a colour table of giflib's, its size the power of two that holds it.
ColourMap colourMap(const GifPalette& palette) {
    std::array<GifColorType, GifPalette::kMaxColours> colours{};
    for (int i = 0; i < palette.size(); ++i) {
        const PackedRgb c = palette.colour(i);
        colours[static_cast<std::size_t>(i)] = {
            static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)};
    }
    ColourMap map(GifMakeMapObject(1 << GifBitSize(std::max(palette.size(), 2)), colours.data()),
                  GifFreeMapObject);
    if (!map) {
        throw SnapwickError("There is not enough memory to encode a GIF frame");
    }
    return map;
}

}  // namespace

std::int64_t GifCentiseconds(FrameTime time) {
    const std::int64_t perSecond = std::max<std::int64_t>(time.ticksPerSecond, 1);
    // Halves round up: floor((ticks × 100 + perSecond / 2) / perSecond), kept exact in whole numbers.
    return floorDivide(time.ticks * 200 + perSecond, 2 * perSecond);
}

GifWriter::GifWriter(AnimationFile file, int scale) : GifWriter(scale, std::move(file), {}) {}

GifWriter::GifWriter(ByteSink stream, int scale) : GifWriter(scale, std::nullopt, std::move(stream)) {}

GifWriter::GifWriter(int scale, std::optional<AnimationFile> file, ByteSink stream)
    : file_(std::move(file)), stream_(std::move(stream)), scale_(scale) {
    if (scale < 1 || scale > 8) {
        throw std::invalid_argument("GifWriter: enlargement " + std::to_string(scale) + " is not 1 to 8");
    }
}

std::optional<std::string> GifWriter::refusal(const Bitmap& frame) const {
    if (std::optional<std::string> refused = RecordingFrameRefusal(frame, frameCount_ > 0, width_, height_)) {
        return refused;
    }
    const std::int64_t width = std::int64_t{frame.width()} * scale_;
    const std::int64_t height = std::int64_t{frame.height()} * scale_;
    if (width > kLargestSide || height > kLargestSide) {
        const std::string enlarged = scale_ == 1 ? std::string()
                                                 : " enlarged " + std::to_string(scale_) + " times (" +
                                                       PictureSizeText(width, height) + ")";
        return "A picture of " + PictureSizeText(frame.width(), frame.height()) + " pixels" + enlarged +
               " is larger than a GIF can hold, at most " + PictureSizeText(kLargestSide, kLargestSide) +
               " pixels";
    }
    return std::nullopt;
}

void GifWriter::readPixels(const Bitmap& frame) {
    const std::size_t width = static_cast<std::size_t>(width_);
    current_.resize(width * static_cast<std::size_t>(height_));
    rowRgb_.resize(width * 3);
    for (int y = 0; y < height_; ++y) {
        ReadRgbRow(frame, y, rowRgb_.data());
        PackedRgb* out = &current_[static_cast<std::size_t>(y) * width];
        const std::uint8_t* rgb = rowRgb_.data();
        for (std::size_t x = 0; x < width; ++x, rgb += 3) {
            out[x] = static_cast<PackedRgb>(rgb[0]) << 16 | static_cast<PackedRgb>(rgb[1]) << 8 | rgb[2];
        }
    }
}

GifWriter::Rect GifWriter::changedRect() const {
    const std::size_t width = static_cast<std::size_t>(width_);
    const auto row = [&](const std::vector<PackedRgb>& pixels, int y) {
        return &pixels[static_cast<std::size_t>(y) * width];
    };
    const auto rowChanged = [&](int y) {
        return std::memcmp(row(current_, y), row(previous_, y), width * sizeof(PackedRgb)) != 0;
    };
    int top = 0;
    while (top < height_ && !rowChanged(top)) {
        ++top;
    }
    if (top == height_) {
        // Nothing changed; a frame has at least one pixel, which it repeats.
        return {0, 0, 1, 1};
    }
    int bottom = height_ - 1;
    while (!rowChanged(bottom)) {
        --bottom;
    }
    int left = width_;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const PackedRgb* now = row(current_, y);
        const PackedRgb* before = row(previous_, y);
        for (int x = 0; x < left; ++x) {
            if (now[x] != before[x]) {
                left = x;
                break;
            }
        }
        for (int x = width_ - 1; x > right; --x) {
            if (now[x] != before[x]) {
                right = x;
                break;
            }
        }
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

void GifWriter::encodeFrame(const Rect& rect, std::uint16_t delay) {
    const PixelRect pixels{&current_[static_cast<std::size_t>(rect.y) * static_cast<std::size_t>(width_) +
                                     static_cast<std::size_t>(rect.x)],
                           static_cast<std::size_t>(width_), rect.width, rect.height};
    indices_.resize(static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height));
    // The first frame's colours become the global table; a later frame has a table of its own only when it
    // needs colours that the global one lacks.
    bool ownTable = false;
    if (frameCount_ > 0 && MapExactly(pixels, global_, false, indices_.data())) {
        ownTable = false;
    } else {
        ownTable = frameCount_ > 0;
        local_.clear();
        if (!MapExactly(pixels, local_, true, indices_.data())) {
            quantiser_.quantise(pixels, local_, indices_.data());
        }
    }

    GifBlocks gif(pending_);
    if (frameCount_ == 0) {
        EGifSetGifVersion(gif.get(), true);
        const ColourMap map = colourMap(local_);
        gif.check(EGifPutScreenDesc(gif.get(), width_ * scale_, height_ * scale_, 8, 0, map.get()));
        // The application extension of Netscape 2.0 that makes the animation loop: 0 times means for ever.
        static constexpr std::uint8_t kLoop[] = {1, 0, 0};
        gif.check(EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE));
        gif.check(EGifPutExtensionBlock(gif.get(), 11, "NETSCAPE2.0"));
        gif.check(EGifPutExtensionBlock(gif.get(), sizeof kLoop, kLoop));
        gif.check(EGifPutExtensionTrailer(gif.get()));
    } else if (!ownTable) {
        // giflib sizes the LZW codes by the global table, which it knows only from a screen descriptor it
        // wrote itself; here it is told. It frees the table on closing.
        gif.get()->SColorMap = colourMap(global_).release();
    }

    std::uint8_t control[4] = {kDoNotDispose, 0, 0, 0};  // no transparent colour
    putLittle16(control + 1, delay);
    pendingDelayAt_ = pending_.size() + kDelayInControl;
    gif.check(EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, sizeof control, control));

    const ColourMap ownMap = ownTable ? colourMap(local_) : ColourMap(nullptr, GifFreeMapObject);
    gif.check(EGifPutImageDesc(gif.get(), rect.x * scale_, rect.y * scale_, rect.width * scale_,
                               rect.height * scale_, false, ownMap.get()));
    const std::size_t lineLength = static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(scale_);
    line_.resize(lineLength);
    for (int y = 0; y < rect.height; ++y) {
        std::uint8_t* row = &indices_[static_cast<std::size_t>(y) * static_cast<std::size_t>(rect.width)];
        std::uint8_t* line = row;
        if (scale_ > 1) {
            line = line_.data();
            for (int x = 0; x < rect.width; ++x) {
                std::memset(line + static_cast<std::size_t>(x * scale_), row[x],
                            static_cast<std::size_t>(scale_));
            }
        }
        for (int repeat = 0; repeat < scale_; ++repeat) {
            gif.check(EGifPutLine(gif.get(), line, static_cast<int>(lineLength)));
        }
    }
}

GifWriter::Delay GifWriter::delayFrom(std::int64_t startsAt, std::int64_t endsAt) {
    const std::int64_t shown = endsAt - startsAt;
    if (shown < kShortestDelay) {
        // Shown a little too long; the frames after it make up for it.
        return {kShortestDelay, startsAt + kShortestDelay};
    }
    if (shown > kLongestDelay) {
        // A pause longer than eleven minutes is cut short, and the frames after it keep their own delays.
        return {static_cast<std::uint16_t>(kLongestDelay), endsAt};
    }
    return {static_cast<std::uint16_t>(shown), endsAt};
}

void GifWriter::writeDelayInFile(std::uint16_t delay) {
    std::uint8_t bytes[2];
    putLittle16(bytes, delay);
    file_->writeAt(lastDelayAt_, bytes);
}

void GifWriter::cutBackToLastFrame() noexcept {
    try {
        file_->cutTo(end_);
        if (frameCount_ > 0) {
            file_->writeAt(end_, std::span(&kTrailer, 1));
            writeDelayInFile(lastDelay_);
        }
    } catch (const SnapwickError&) {
        // The file keeps what it could not be cut back from; the error of the frame is what is reported.
    }
}

void GifWriter::writeIntoFile(const std::optional<Delay>& before) {
    pending_.push_back(kTrailer);
    try {
        if (before) {
            writeDelayInFile(before->delay);
        }
        file_->writeAt(end_, pending_);
    } catch (const SnapwickError&) {
        cutBackToLastFrame();
        throw;
    }
    lastDelayAt_ = end_ + pendingDelayAt_;
    end_ += pending_.size() - 1;
}

void GifWriter::writeIntoStream(const std::optional<Delay>& before) {
    if (before) {
        putLittle16(&held_[heldDelayAt_], before->delay);
        stream_(held_);
    }
    std::swap(held_, pending_);
    heldDelayAt_ = pendingDelayAt_;
}

void GifWriter::addFrame(const Bitmap& frame, FrameTime shownFrom) {
    if (finished_) {
        throw std::logic_error("GifWriter: a frame added after the recording was finished");
    }
    if (const std::optional<std::string> refused = refusal(frame)) {
        throw SnapwickError(*refused);
    }
    if (frameCount_ == 0) {
        width_ = frame.width();
        height_ = frame.height();
    }
    readPixels(frame);
    const Rect rect = frameCount_ == 0 ? Rect{0, 0, width_, height_} : changedRect();

    std::optional<Delay> before;
    std::int64_t startsAt = GifCentiseconds(shownFrom);
    std::uint16_t delay = kLoneFrameDelay;
    if (frameCount_ > 0) {
        // The frame before was shown until now; this one gets the same interval until its own end is known.
        before = delayFrom(lastStartsAt_, GifCentiseconds(shownFrom));
        startsAt = before->next;
        const FrameTime sameAgain{2 * shownFrom.ticks - lastShownFrom_.ticks, shownFrom.ticksPerSecond};
        delay = delayFrom(startsAt, GifCentiseconds(sameAgain)).delay;
    }

    pending_.clear();
    encodeFrame(rect, delay);
    if (file_) {
        writeIntoFile(before);
    } else {
        writeIntoStream(before);
    }

    if (frameCount_ == 0) {
        global_ = local_;
    }
    std::swap(current_, previous_);
    lastShownFrom_ = shownFrom;
    lastStartsAt_ = startsAt;
    lastDelay_ = delay;
    ++frameCount_;
}

void GifWriter::finish(std::optional<FrameTime> end) {
    if (finished_ || frameCount_ == 0) {
        finished_ = true;
        return;
    }
    // Whatever happens to the last write, the recording ends here.
    finished_ = true;
    const std::uint16_t delay = end ? delayFrom(lastStartsAt_, GifCentiseconds(*end)).delay : lastDelay_;
    if (file_) {
        if (delay != lastDelay_) {
            writeDelayInFile(delay);
            lastDelay_ = delay;
        }
    } else {
        putLittle16(&held_[heldDelayAt_], delay);
        held_.push_back(kTrailer);
        stream_(held_);
        held_.clear();
    }
}

}  // namespace snapwick
