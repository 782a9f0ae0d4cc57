// The static media libraries of the Windows build (scripts/build-windows-media.sh) link into a Windows
// program and work there: a GIF goes through giflib and back, libimagequant picks an image's colours, and
// FFmpeg encodes frames with libx264 into an MP4 file.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <libimagequant.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace {

// giflib's reads and writes go through these, on a byte buffer.
struct GifBuffer {
    std::vector<GifByteType> bytes;
    std::size_t read_at = 0;
};

int write_gif_bytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* buffer = static_cast<GifBuffer*>(gif->UserData);
    buffer->bytes.insert(buffer->bytes.end(), data, data + length);
    return length;
}

int read_gif_bytes(GifFileType* gif, GifByteType* data, int length) {
    auto* buffer = static_cast<GifBuffer*>(gif->UserData);
    const std::size_t left = buffer->bytes.size() - buffer->read_at;
    const std::size_t count = std::min(left, static_cast<std::size_t>(length));
    std::copy_n(buffer->bytes.begin() + static_cast<std::ptrdiff_t>(buffer->read_at), count, data);
    buffer->read_at += count;
    return static_cast<int>(count);
}

TEST(MediaLibrariesTest, GiflibWritesAGifThatItReadsBack) {
    constexpr int kWidth = 4;
    constexpr int kHeight = 2;
    const std::array<GifByteType, kWidth* kHeight> pixels = {0, 1, 2, 3, 3, 2, 1, 0};
    std::array<GifColorType, 4> colours = {{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}};

    GifBuffer buffer;
    int error = 0;
    GifFileType* out = EGifOpen(&buffer, write_gif_bytes, &error);
    ASSERT_NE(out, nullptr) << GifErrorString(error);
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(EGifPutScreenDesc(out, kWidth, kHeight, 8, 0, map), GIF_OK);
    EXPECT_EQ(EGifPutImageDesc(out, 0, 0, kWidth, kHeight, false, nullptr), GIF_OK);
    for (int row = 0; row < kHeight; ++row) {
        std::array<GifPixelType, kWidth> line{};
        std::copy_n(pixels.begin() + row * kWidth, kWidth, line.begin());
        EXPECT_EQ(EGifPutLine(out, line.data(), kWidth), GIF_OK);
    }
    GifFreeMapObject(map);
    ASSERT_EQ(EGifCloseFile(out, &error), GIF_OK) << GifErrorString(error);
    ASSERT_GE(buffer.bytes.size(), 6U);
    EXPECT_EQ(std::string(buffer.bytes.begin(), buffer.bytes.begin() + 3), "GIF");
    EXPECT_EQ(buffer.bytes.back(), ';');  // the GIF trailer

    GifFileType* in = DGifOpen(&buffer, read_gif_bytes, &error);
    ASSERT_NE(in, nullptr) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(in), GIF_OK) << GifErrorString(in->Error);
    ASSERT_EQ(in->ImageCount, 1);
    EXPECT_EQ(in->SWidth, kWidth);
    EXPECT_EQ(in->SHeight, kHeight);
    const std::vector<GifByteType> read(in->SavedImages[0].RasterBits,
                                        in->SavedImages[0].RasterBits + kWidth * kHeight);
    EXPECT_EQ(read, std::vector<GifByteType>(pixels.begin(), pixels.end()));
    ASSERT_NE(in->SColorMap, nullptr);
    EXPECT_EQ(in->SColorMap->Colors[3].Blue, 255);
    EXPECT_EQ(in->SColorMap->Colors[3].Red, 0);
    EXPECT_EQ(DGifCloseFile(in, &error), GIF_OK);
}

// libimagequant's objects, each freed by its own function.
struct LiqFree {
    void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
    void operator()(liq_image* image) const { liq_image_destroy(image); }
    void operator()(liq_result* result) const { liq_result_destroy(result); }
};

TEST(MediaLibrariesTest, ImagequantKeepsTheColoursOfAnImageWithFew) {
    constexpr int kSide = 8;
    const std::array<liq_color, 3> colours = {{{200, 10, 10, 255}, {10, 200, 10, 255}, {10, 10, 200, 255}}};
    std::vector<liq_color> rgba(kSide * kSide);
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        rgba[i] = colours[(i / 3) % colours.size()];
    }

    std::unique_ptr<liq_attr, LiqFree> attr(liq_attr_create());
    ASSERT_NE(attr, nullptr);
    std::unique_ptr<liq_image, LiqFree> image(
        liq_image_create_rgba(attr.get(), rgba.data(), kSide, kSide, 0));
    ASSERT_NE(image, nullptr);
    liq_result* quantized = nullptr;
    ASSERT_EQ(liq_image_quantize(image.get(), attr.get(), &quantized), LIQ_OK);
    std::unique_ptr<liq_result, LiqFree> result(quantized);

    std::vector<unsigned char> indices(rgba.size());
    ASSERT_EQ(liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size()), LIQ_OK);
    const liq_palette* palette = liq_get_palette(result.get());
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->count, colours.size());
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        ASSERT_LT(indices[i], palette->count);
        const liq_color& got = palette->entries[indices[i]];
        EXPECT_EQ(got.r, rgba[i].r) << "pixel " << i;
        EXPECT_EQ(got.g, rgba[i].g) << "pixel " << i;
        EXPECT_EQ(got.b, rgba[i].b) << "pixel " << i;
    }
}

TEST(MediaLibrariesTest, FfmpegHasTheLibx264EncoderAndTheMp4Muxer) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->id, AV_CODEC_ID_H264);
    const AVOutputFormat* format = av_guess_format("mp4", nullptr, nullptr);
    ASSERT_NE(format, nullptr);
    EXPECT_STREQ(format->name, "mp4");
    EXPECT_EQ(av_guess_format(nullptr, "recording.mp4", nullptr), format);
}

struct FormatContextFree {
    void operator()(AVFormatContext* context) const {
        if (context->pb != nullptr) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};
struct CodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Hands the encoder's packets to the muxer until it wants more frames (or, after the last, has no more).
// Returns how many it wrote, or -1 on an error.
int write_packets(AVCodecContext* encoder, AVFormatContext* muxer, AVStream* stream, AVPacket* packet) {
    int written = 0;
    for (;;) {
        const int status = avcodec_receive_packet(encoder, packet);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
            return written;
        }
        if (status < 0) {
            return -1;
        }
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (av_interleaved_write_frame(muxer, packet) < 0) {
            return -1;
        }
        ++written;
    }
}

TEST(MediaLibrariesTest, FfmpegEncodesFramesWithLibx264IntoAnMp4File) {
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    constexpr int kFrames = 10;
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "snapwick-media-test.mp4";
    std::filesystem::remove(path);

    AVFormatContext* raw_muxer = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&raw_muxer, nullptr, "mp4", path.string().c_str()), 0);
    std::unique_ptr<AVFormatContext, FormatContextFree> muxer(raw_muxer);
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    ASSERT_NE(codec, nullptr);
    AVStream* stream = avformat_new_stream(muxer.get(), nullptr);
    ASSERT_NE(stream, nullptr);
    std::unique_ptr<AVCodecContext, CodecContextFree> encoder(avcodec_alloc_context3(codec));
    ASSERT_NE(encoder, nullptr);
    encoder->width = kWidth;
    encoder->height = kHeight;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = AVRational{1, 25};
    encoder->framerate = AVRational{25, 1};
    if ((muxer->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    ASSERT_EQ(av_opt_set(encoder->priv_data, "preset", "ultrafast", 0), 0);
    ASSERT_EQ(avcodec_open2(encoder.get(), codec, nullptr), 0);
    ASSERT_GE(avcodec_parameters_from_context(stream->codecpar, encoder.get()), 0);
    stream->time_base = encoder->time_base;
    ASSERT_GE(avio_open(&muxer->pb, path.string().c_str(), AVIO_FLAG_WRITE), 0) << path.string();
    ASSERT_GE(avformat_write_header(muxer.get(), nullptr), 0);

    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(packet, nullptr);
    frame->format = encoder->pix_fmt;
    frame->width = kWidth;
    frame->height = kHeight;
    ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    int packets = 0;
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_GE(av_frame_make_writable(frame.get()), 0);
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? kHeight : kHeight / 2;
            const int columns = plane == 0 ? kWidth : kWidth / 2;
            for (int y = 0; y < rows; ++y) {
                for (int x = 0; x < columns; ++x) {
                    frame->data[plane][y * frame->linesize[plane] + x] =
                        static_cast<std::uint8_t>(plane == 0 ? x * 3 + y + i * 8 : 128 + plane * 20);
                }
            }
        }
        frame->pts = i;
        ASSERT_EQ(avcodec_send_frame(encoder.get(), frame.get()), 0);
        const int written = write_packets(encoder.get(), muxer.get(), stream, packet.get());
        ASSERT_GE(written, 0);
        packets += written;
    }
    ASSERT_EQ(avcodec_send_frame(encoder.get(), nullptr), 0);
    const int flushed = write_packets(encoder.get(), muxer.get(), stream, packet.get());
    ASSERT_GE(flushed, 0);
    packets += flushed;
    EXPECT_EQ(packets, kFrames);
    ASSERT_EQ(av_write_trailer(muxer.get()), 0);
    muxer.reset();

    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    file.close();
    std::filesystem::remove(path);
    ASSERT_GT(bytes.size(), 8U);
    EXPECT_EQ(bytes.substr(4, 4), "ftyp");
    EXPECT_NE(bytes.find("moov"), std::string::npos);
    EXPECT_NE(bytes.find("mdat"), std::string::npos);
    EXPECT_NE(bytes.find("avcC"), std::string::npos);  // H.264, with its parameter sets in the header
    EXPECT_NE(bytes.find("x264"), std::string::npos);  // x264 signs its first frame
}

}  // namespace
