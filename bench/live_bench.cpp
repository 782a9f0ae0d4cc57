// The live view and its recording against the virtual phone on a full-speed USB link: how close the frame
// rate comes to the rate the wire allows (link bytes per second over the bytes of one frame). Each
// iteration is one frame; the time is wall time, as the link's is.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "DiscardingObserver.h"
#include "capture/LiveDumps.h"
#include "export/Recording.h"
#include "virtualphone/VirtualPhone.h"

namespace snapwick {
namespace {

VirtualPhoneConfig fullSpeedPhone(std::uint8_t format) {
    VirtualPhoneConfig config;
    config.width = 240;
    config.height = 320;
    config.formatCode = format;
    config.link = VirtualLink::FullSpeed;
    config.animate = true;
    return config;
}

// Runs the live view for the benchmark's iterations, each frame handed to the recorder when there is one,
// and reports the frame rate beside the wire's, and the recorder's time per frame beside the time between
// frames on the wire.
void runLive(benchmark::State& state, FrameRecorder* recorder) {
    const auto format = static_cast<std::uint8_t>(state.range(0));
    VirtualPhone phone(fullSpeedPhone(format));
    DeviceChannel channel(phone, ChannelHooks{[] {}, [](int) {}});
    channel.open(VirtualPhone::devicePath(), 0);
    ScreenDump dump(channel);
    DiscardingObserver view;
    LiveDumps live(dump, view, false);
    std::unique_ptr<Bitmap> frame;
    // One frame first, outside the measure: the link's clock starts.
    live.next(frame);
    const std::uint64_t bytesBefore = phone.bytesSent();
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration recording{};
    for (auto _ : state) {
        if (live.next(frame) != DumpOutcome::Completed) {
            state.SkipWithError("a dump did not complete");
            return;
        }
        if (recorder != nullptr) {
            const auto before = std::chrono::steady_clock::now();
            recorder->addFrame(*frame, live.lastFrameAt());
            recording += std::chrono::steady_clock::now() - before;
        }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const auto frames = static_cast<double>(state.iterations());
    const double bytesPerFrame = static_cast<double>(phone.bytesSent() - bytesBefore) / frames;
    const double fps = frames / took.count();
    const double wireFps = kFullSpeedBytesPerSecond / bytesPerFrame;
    state.counters["bytes_per_frame"] = bytesPerFrame;
    state.counters["fps"] = fps;
    state.counters["wire_fps"] = wireFps;
    state.counters["of_wire"] = fps / wireFps;
    if (recorder != nullptr) {
        const double encodeMs = std::chrono::duration<double, std::milli>(recording).count() / frames;
        state.counters["encode_ms"] = encodeMs;
        state.counters["of_wire_interval"] = encodeMs / (1000 / wireFps);
    }
}

void BM_LiveFullSpeed(benchmark::State& state) {
    runLive(state, nullptr);
}
BENCHMARK(BM_LiveFullSpeed)->Arg(12)->Arg(13)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

// Recording at 2x in each format (the second argument: RecordingFormat), each phone frame a frame of the
// file as captured.
void BM_LiveRecordingFullSpeed(benchmark::State& state) {
    RecordingSettings settings;
    settings.format = static_cast<RecordingFormat>(state.range(1));
    settings.scale = 2;
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("snapwick-live-bench-" + std::to_string(::getpid()) + "." +
                                                  std::string(RecordingExtension(settings.format)));
    {
        const std::unique_ptr<FrameRecorder> recorder = RecordIntoFile(file.string(), settings);
        runLive(state, recorder.get());
        recorder->finish(std::chrono::steady_clock::now());
    }
    std::filesystem::remove(file);
}
BENCHMARK(BM_LiveRecordingFullSpeed)
    ->ArgsProduct({{12, 13},
                   {static_cast<int>(RecordingFormat::AnimatedPng), static_cast<int>(RecordingFormat::Gif),
                    static_cast<int>(RecordingFormat::Mp4)}})
    ->ArgNames({"format", "recording"})
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace snapwick

BENCHMARK_MAIN();
