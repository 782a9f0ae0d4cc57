#include "cli/CliCommands.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include "capture/LiveDumps.h"
#include "capture/ScreenDump.h"
#include "common/Errors.h"
#include "export/AutoName.h"
#include "export/Recording.h"
#include "export/SafeFile.h"
#include "phonelink/Connect.h"
#include "phonelink/DeviceEnumeration.h"
#include "phonelink/Mask.h"

namespace snapwick::cli {

namespace {

// The dump's progress as a line on the terminal that rewrites itself.
class ProgressLine : public DumpView {
  public:
    ProgressLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}
    ~ProgressLine() override {
        if (shown_) {
            err_ << "\n";
        }
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void setBitmapCaption(const std::string& caption) override { caption_ = caption; }
    void setProgressMin(int) override {}
    void setProgressMax(int maximum) override { maximum_ = maximum; }
    void setProgressPosition(int position) override {
        if (enabled_ && position > 0) {
            err_ << "\r" << caption_ << ": chunk " << position << " of " << maximum_ << std::flush;
            shown_ = true;
        }
    }
    void showPicture(const Bitmap&) override {}
    void enableSaveDump() override {}

  private:
    std::ostream& err_;
    bool enabled_;
    bool shown_ = false;
    std::string caption_;
    int maximum_ = 0;
};

// The frames of a recording as a line on the terminal that rewrites itself.
class RecordingLine : public DumpView {
  public:
    RecordingLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}
    ~RecordingLine() override {
        if (shown_) {
            err_ << "\n";
        }
    }
    RecordingLine(const RecordingLine&) = delete;
    RecordingLine& operator=(const RecordingLine&) = delete;

    void frameRecorded(int frames, std::chrono::steady_clock::duration elapsed) {
        if (enabled_) {
            char line[64];
            std::snprintf(line, sizeof line, ": %d frames in %.1f s", frames,
                          std::chrono::duration<double>(elapsed).count());
            err_ << "\r" << caption_ << line << std::flush;
            shown_ = true;
        }
    }

    void setBitmapCaption(const std::string& caption) override { caption_ = caption; }
    void setProgressMin(int) override {}
    void setProgressMax(int) override {}
    void setProgressPosition(int) override {}
    void showPicture(const Bitmap&) override {}
    void enableSaveDump() override {}

  private:
    std::ostream& err_;
    bool enabled_;
    bool shown_ = false;
    std::string caption_;
};

volatile std::sig_atomic_t interrupted = 0;

extern "C" void noteInterrupt(int) {
    interrupted = 1;
}

// For as long as it lives, Ctrl+C (SIGINT) only asks the recording to stop, which it sees after the frame in
// progress; the handler that was there before comes back at the end, also when it ignored the signal.
class InterruptStopsRecording {
  public:
    InterruptStopsRecording() {
        interrupted = 0;
        struct sigaction stop {};
        stop.sa_handler = noteInterrupt;
        sigemptyset(&stop.sa_mask);
        stop.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &stop, &previous_);
        // A signal that whoever started the program ignores stays ignored (a background job).
        if (previous_.sa_handler == SIG_IGN) {
            ::sigaction(SIGINT, &previous_, nullptr);
        }
    }
    ~InterruptStopsRecording() { ::sigaction(SIGINT, &previous_, nullptr); }
    InterruptStopsRecording(const InterruptStopsRecording&) = delete;
    InterruptStopsRecording& operator=(const InterruptStopsRecording&) = delete;

    bool stopAsked() const { return interrupted != 0; }

  private:
    struct sigaction previous_ {};
};

std::string outputPath(const CliOptions& options, SavedKind kind) {
    return options.output ? *options.output : FreeAutoOutputName("", std::time(nullptr), kind);
}

// The whole file is encoded before the first byte goes out, so a failure leaves standard output untouched.
void writeToStandardOutput(const Bitmap& picture, SavedKind kind) {
    std::vector<std::uint8_t> bytes;
    WritePicture(picture, kind, AppendTo(bytes));
    WriteAll(STDOUT_FILENO, bytes);
}

int savePicture(const Bitmap& picture, const CliOptions& options, std::ostream& out, std::ostream& err) {
    const SavedKind kind = ChooseFormat(options);
    try {
        if (options.output == "-") {
            writeToStandardOutput(picture, kind);
            err << "Wrote the picture (" << picture.width() << " x " << picture.height() << ", "
                << ExtensionFor(kind) << ") to standard output\n";
        } else {
            const std::string path = outputPath(options, kind);
            WritePictureFile(picture, path, kind);
            out << "Wrote " << path << " (" << picture.width() << " x " << picture.height() << ", "
                << ExtensionFor(kind) << ")\n";
        }
    } catch (const SnapwickError& e) {
        err << "snapwick-cli: " << errorBoxText(e.what()) << "\n";
        return kExitWriteFailed;
    }
    return kExitOk;
}

}  // namespace

int RunList(PhoneSystem& phones, std::ostream& out, std::ostream& err) {
    std::int32_t count = 0;
    ADeviceNames devices;
    try {
        EnumerateDevices(phones.registry(), std::string(kPhoneEnumerator), count, devices);
    } catch (const SnapwickError& e) {
        err << "snapwick-cli: " << errorBoxText(e.what()) << "\n";
        return kExitOk;
    }
    if (count == 0) {
        err << "No phone driver devices found.\n";
    }
    for (const TDeviceEntry& device : devices) {
        const std::string path = device.DevicePath.str();
        const bool phone = MatchesMask(path, std::string(kPhoneMask));
        out << device.Description.str() << "\t" << path << "\t" << (phone ? "phone" : "other") << "\n";
        // A connect that cannot open the phone says nothing, so the list is where the reason shows.
        const std::string problem = phone ? phones.accessProblem(path) : std::string();
        if (!problem.empty()) {
            err << "snapwick-cli: " << path << " cannot be opened: " << problem << "\n";
        }
    }
    return kExitOk;
}

namespace {

std::unique_ptr<FrameRecorder> startRecording(const CliOptions& options) {
    if (options.framesFolder) {
        return RecordFrameFolder(*options.framesFolder);
    }
    return RecordAnimatedPng(outputPath(options, SavedKind::Png));
}

// Whether the recording has what it was asked for.
bool limitReached(const CliOptions& options, int frames, std::chrono::steady_clock::duration elapsed) {
    return (options.frames && frames >= *options.frames) ||
           (options.seconds && std::chrono::duration<double>(elapsed).count() >= *options.seconds);
}

// Takes frames into the recorder until a limit, Ctrl+C or a failed dump, and returns the exit status so far.
// A dump that fails, or a frame the recorder refuses, ends the recording with the frames before it; an
// error of the recorder's file goes on to the caller.
int recordFrames(ScreenDump& dump, FrameRecorder& recorder, const CliOptions& options, std::ostream& err,
                 bool progressOnTerminal) {
    const InterruptStopsRecording interrupt;
    RecordingLine line(err, progressOnTerminal);
    LiveDumps live(dump, line, options.javaMode);
    std::unique_ptr<Bitmap> picture;
    const auto start = std::chrono::steady_clock::now();
    while (!interrupt.stopAsked() &&
           !limitReached(options, recorder.frameCount(), std::chrono::steady_clock::now() - start)) {
        try {
            if (live.next(picture) != DumpOutcome::Completed) {
                err << "snapwick-cli: the phone did not answer the request for its display size.\n";
                return kExitDumpFailed;
            }
        } catch (const SnapwickError& e) {
            err << "snapwick-cli: " << errorBoxText(e.what()) << "\n";
            return kExitDumpFailed;
        }
        if (const std::optional<std::string> refused = recorder.refusal(*picture)) {
            err << "snapwick-cli: " << *refused << "; the recording ends with the frames before.\n";
            return kExitDumpFailed;
        }
        recorder.addFrame(*picture, live.lastFrameAt());
        line.frameRecorded(recorder.frameCount(), live.lastFrameAt() - start);
    }
    return kExitOk;
}

}  // namespace

int RunCapture(PhoneSystem& phones, const CliOptions& options, std::ostream& out, std::ostream& err,
               bool progressOnTerminal) {
    DeviceChannel channel(phones.driver(), ChannelHooks{});
    try {
        if (!ConnectPhone(channel, phones.registry(), std::string(kPhoneMask))) {
            err << "snapwick-cli: no phone found, or the phone could not be opened.\n";
            return kExitNoPhone;
        }
    } catch (const SnapwickError& e) {
        err << "snapwick-cli: " << errorBoxText(e.what()) << "\n";
        return kExitNoPhone;
    }

    ScreenDump dump(channel);
    std::unique_ptr<Bitmap> picture;
    try {
        ProgressLine progress(err, progressOnTerminal);
        if (dump.DisplayReadClick(progress, options.javaMode, picture) != DumpOutcome::Completed) {
            err << "snapwick-cli: the phone did not answer the request for its display size.\n";
            return kExitDumpFailed;
        }
    } catch (const SnapwickError& e) {
        err << "snapwick-cli: " << errorBoxText(e.what()) << "\n";
        return kExitDumpFailed;
    }
    channel.CloseDevice();
    if (picture->empty()) {
        err << "snapwick-cli: the phone's display is " << picture->width() << " x " << picture->height()
            << " pixels: there is no picture to save.\n";
        return kExitDumpFailed;
    }
    return savePicture(*picture, options, out, err);
}

int RunRecord(PhoneSystem& phones, const CliOptions& options, std::ostream& out, std::ostream& err,
              bool progressOnTerminal) {
    DeviceChannel channel(phones.driver(), ChannelHooks{});
    try {
        if (!ConnectPhone(channel, phones.registry(), std::string(kPhoneMask))) {
            err << "snapwick-cli: no phone found, or the phone could not be opened.\n";
            return kExitNoPhone;
        }
    } catch (const SnapwickError& e) {
        err << "snapwick-cli: " << errorBoxText(e.what()) << "\n";
        return kExitNoPhone;
    }

    std::unique_ptr<FrameRecorder> recorder;
    int status = kExitOk;
    try {
        recorder = startRecording(options);
        ScreenDump dump(channel);
        status = recordFrames(dump, *recorder, options, err, progressOnTerminal);
        channel.CloseDevice();
        if (recorder->frameCount() == 0) {
            err << "snapwick-cli: no frame was recorded.\n";
            return status == kExitOk ? kExitDumpFailed : status;
        }
        recorder->finish();
    } catch (const SnapwickError& e) {
        err << "snapwick-cli: " << errorBoxText(e.what()) << "\n";
        return kExitWriteFailed;
    }
    out << "Wrote " << recorder->target() << " (" << recorder->frameCount() << " frames)\n";
    return status;
}

}  // namespace snapwick::cli
