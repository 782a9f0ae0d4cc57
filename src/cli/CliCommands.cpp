#include "cli/CliCommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capture/LiveDumps.h"
#include "capture/ScreenDump.h"
#include "cli/Clipboard.h"
#include "cli/InterruptStop.h"
#include "common/Ascii.h"
#include "common/Errors.h"
#include "export/AutoName.h"
#include "export/Enlarge.h"
#include "export/FileKind.h"
#include "export/PictureFile.h"
#include "export/Recording.h"
#include "export/SafeFile.h"
#include "phonelink/Connect.h"
#include "phonelink/PhoneChoice.h"

namespace snapwick::cli {

std::ostream& StartErrorLine(std::ostream& err) {
    return err << "snapwick-cli: ";
}

void ReportError(std::ostream& err, const SnapwickError& error) {
    StartErrorLine(err) << errorBoxText(error.cause()) << "\n";
}

namespace {

// A sentence to go on after the program's name: its first letter in lower case.
std::string MidSentence(std::string sentence) {
    if (!sentence.empty()) {
        sentence[0] = LowerAscii(sentence[0]);
    }
    return sentence;
}

// A line on the terminal that rewrites itself; a line break ends it once it has been shown.
class TerminalLine {
  public:
    TerminalLine(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}
    ~TerminalLine() {
        if (shown_) {
            err_ << "\n";
        }
    }
    TerminalLine(const TerminalLine&) = delete;
    TerminalLine& operator=(const TerminalLine&) = delete;

    void show(const std::string& text) {
        if (enabled_) {
            err_ << "\r" << text << std::flush;
            shown_ = true;
        }
    }

  private:
    std::ostream& err_;
    bool enabled_;
    bool shown_ = false;
};

// The dump's view in a terminal: its caption and the chunks arriving, on one line.
class ProgressLine : public DumpObserver {
  public:
    ProgressLine(std::ostream& err, bool enabled) : line_(err, enabled) {}

    void captionChanged(const std::string& caption) override { caption_ = caption; }
    void progressRangeChanged(int chunkCount) override { maximum_ = chunkCount; }
    void progressChanged(int position) override {
        if (position > 0) {
            line_.show(caption_ + ": chunk " + std::to_string(position) + " of " + std::to_string(maximum_));
        }
    }

  private:
    TerminalLine line_;
    std::string caption_;
    int maximum_ = 0;
};

// A recording's view in a terminal: the caption and the frames recorded so far, on one line.
class RecordingLine : public DumpObserver {
  public:
    RecordingLine(std::ostream& err, bool enabled) : line_(err, enabled) {}

    void frameRecorded(int frames, std::chrono::steady_clock::duration elapsed) {
        char counts[64];
        std::snprintf(counts, sizeof counts, ": %d frames in %.1f s", frames,
                      std::chrono::duration<double>(elapsed).count());
        line_.show(caption_ + counts);
    }

    void captionChanged(const std::string& caption) override { caption_ = caption; }

  private:
    TerminalLine line_;
    std::string caption_;
};

std::string outputPath(const CliOptions& options, SavedKind kind, int number) {
    if (options.output) {
        return NumberedOutput(*options.output, number);
    }
    return FreeAutoOutputName("", std::time(nullptr), ExtensionFor(kind));
}

// A picture that cannot be encoded leaves standard output untouched. JPEG and PNG files are encoded whole
// before the first byte goes out; the BMP writer refuses what it cannot write before its first byte, and
// its rows then go out as they are made, as the largest files would not fit in memory.
void writeToStandardOutput(const Bitmap& picture, int factor, SavedKind kind) {
    const ByteSink standardOutput = [](std::span<const std::uint8_t> bytes) {
        WriteAll(STDOUT_FILENO, bytes, "standard output");
    };
    if (kind == SavedKind::Bmp) {
        WritePicture(picture, factor, kind, standardOutput);
        return;
    }
    std::vector<std::uint8_t> bytes;
    WritePicture(picture, factor, kind, AppendTo(bytes));
    standardOutput(bytes);
}

// The clipboard gets the picture as PNG, whatever the file type.
void putOnClipboard(const Bitmap& picture, std::ostream& report) {
    std::vector<std::uint8_t> png;
    WritePicture(picture, SavedKind::Png, AppendTo(png));
    const pid_t keeper = PutOnClipboard(png);
    report << "Put the picture (" << picture.width() << " x " << picture.height() << ") on the clipboard";
    if (keeper != 0) {
        report << "; process " << keeper << " keeps it there until something else is copied";
    }
    report << "\n";
}

// Whether the file named is the one standard output goes to (/dev/stdout into a pipe, say): it is then
// written as standard output is, and what was written is said on standard error, out of the picture's way.
bool namesStandardOutput(const std::string& path) {
#ifdef _WIN32
    static_cast<void>(path);
    return false;
#else
    struct stat named {};
    struct stat standard {};
    return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &standard) == 0 &&
           named.st_dev == standard.st_dev && named.st_ino == standard.st_ino;
#endif
}

bool toStandardOutput(const CliOptions& options, SavedKind kind, int number) {
    return options.output == "-" ||
           (options.output && namesStandardOutput(outputPath(options, kind, number)));
}

int savePicture(const Bitmap& dump, const CliOptions& options, int number, std::ostream& out,
                std::ostream& err) {
    const SavedKind kind = ChooseFormat(options);
    const bool standardOutput = toStandardOutput(options, kind, number);
    const std::string sizeAndKind = std::to_string(dump.width() * options.scale) + " x " +
                                    std::to_string(dump.height() * options.scale) + ", " +
                                    std::string(ExtensionFor(kind));
    try {
        if (standardOutput) {
            writeToStandardOutput(dump, options.scale, kind);
            err << "Wrote the picture (" << sizeAndKind << ") to standard output\n";
        } else if (options.output || !options.clipboard) {
            const std::string path = outputPath(options, kind, number);
            WritePictureFile(dump, options.scale, path, kind);
            // Flushed at once, so that the line of a file written stays when a signal ends the run.
            out << "Wrote " << path << " (" << sizeAndKind << ")\n" << std::flush;
        }
        if (options.clipboard) {
            WithEnlargement(dump, options.scale, [&](const Bitmap& picture) {
                putOnClipboard(picture, standardOutput ? err : out);
            });
        }
    } catch (const SnapwickError& e) {
        ReportError(err, e);
        return kExitWriteFailed;
    }
    return kExitOk;
}

std::chrono::steady_clock::duration secondsOf(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

// Sleeps until the moment, or until Ctrl+C; whether the moment came.
bool sleepUntilUnlessInterrupted(std::chrono::steady_clock::time_point end) {
    constexpr std::chrono::milliseconds kLookBetween{100};
    while (!InterruptStopsDump::interrupted()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) {
            return true;
        }
        std::this_thread::sleep_until(std::min(end, now + kLookBetween));
    }
    return false;
}

// Waits the seconds given before the first picture; on a terminal the whole seconds left count down on err.
// Whether the wait ran out (not ended by Ctrl+C).
bool waitBeforeCapture(double seconds, std::ostream& err, bool countdown) {
    using std::chrono::steady_clock;
    const steady_clock::time_point end = steady_clock::now() + secondsOf(seconds);
    if (!countdown || seconds <= 0) {
        return sleepUntilUnlessInterrupted(end);
    }
    std::string line;
    bool waited = true;
    for (auto left = end - steady_clock::now(); waited && left > steady_clock::duration::zero();
         left = end - steady_clock::now()) {
        const auto whole = std::chrono::ceil<std::chrono::seconds>(left);
        line = "Capturing in " + std::to_string(whole.count()) + " s";
        err << "\r" << line << std::flush;
        waited = sleepUntilUnlessInterrupted(end - (whole - std::chrono::seconds(1)));
    }
    err << "\r" << std::string(line.size(), ' ') << "\r" << std::flush;
    return waited;
}

int reportStopped(std::ostream& err) {
    StartErrorLine(err) << "Capture stopped.\n";
    return kExitDumpFailed;
}

int takePicture(ScreenDump& dump, const CliOptions& options, std::ostream& err, bool progressOnTerminal,
                std::unique_ptr<Bitmap>& picture) {
    DumpOutcome outcome = DumpOutcome::Completed;
    try {
        ProgressLine progress(err, progressOnTerminal);
        outcome = dump.run(progress, options.javaMode, picture);
    } catch (const SnapwickError& e) {
        ReportError(err, e);
        return kExitDumpFailed;
    }
    if (outcome == DumpOutcome::Stopped) {
        return reportStopped(err);
    }
    if (outcome != DumpOutcome::Completed) {
        StartErrorLine(err) << errorBoxText(MidSentence(kNoGeometryMessage)) << "\n";
        return kExitDumpFailed;
    }
    return kExitOk;
}

}  // namespace

namespace {

// A connect that cannot open a phone says nothing, so the list and a failed connect are where the reasons
// show: why a phone's PhoNet function cannot be opened, and which phones offer none.
void reportAccessProblem(PhoneDirectory& phones, const std::string& path, std::ostream& err) {
    const std::string problem = phones.accessProblem(path);
    if (!problem.empty()) {
        StartErrorLine(err) << path << " cannot be opened: " << problem << "\n";
    }
}

void reportPhonesWithoutPhonet(PhoneDirectory& phones, std::ostream& err) {
    for (const std::string& told : phones.phonesWithoutPhonet()) {
        StartErrorLine(err) << errorBoxText(told) << "\n";
    }
}

}  // namespace

int RunList(PhoneSystem& phones, std::ostream& out, std::ostream& err) {
    std::vector<PhoneEntry> entries;
    try {
        entries = phones.directory().list();
    } catch (const SnapwickError& e) {
        ReportError(err, e);
        return kExitNoPhone;
    }
    if (entries.empty()) {
        err << "No phone driver devices found.\n";
    }
    for (const PhoneEntry& entry : entries) {
        const bool phone = IsPhone(entry);
        out << entry.description() << "\t" << entry.devicePath() << "\t" << (phone ? "phone" : "other");
        if (!entry.serialNumber().empty()) {
            out << "\t" << entry.serialNumber();
        }
        out << "\n";
        if (phone) {
            reportAccessProblem(phones.directory(), entry.devicePath(), err);
        }
    }
    reportPhonesWithoutPhonet(phones.directory(), err);
    return kExitOk;
}

namespace {

// There is no window to keep alive: the channel's pump only passes a Ctrl+C on to the dump that is running,
// the one `dumping` points to (none: nothing to stop).
ChannelHooks interruptHooks(ScreenDump*& dumping) {
    const auto passOnInterrupt = [&dumping] {
        if (dumping != nullptr) {
            InterruptStopsDump::passOn(*dumping);
        }
    };
    return ChannelHooks{passOnInterrupt, {}};
}

// Why no phone opened, where the directory can tell.
void explainNoPhone(PhoneDirectory& phones, std::ostream& err) {
    try {
        for (const PhoneEntry& entry : phones.list()) {
            if (IsPhone(entry)) {
                reportAccessProblem(phones, entry.devicePath(), err);
            }
        }
    } catch (const SnapwickError&) {
        // A list that fails now has nothing more to tell.
    }
    reportPhonesWithoutPhonet(phones, err);
}

// Opens the phone that --device names; kExitNoPhone, said on err, when no phone has that ID or it cannot be
// opened.
int connectNamedPhone(DeviceChannel& channel, PhoneDirectory& phones, const std::string& id,
                      std::ostream& err) {
    const std::optional<PhoneEntry> phone = FindPhone(phones.list(), id, kPhoneMask);
    if (!phone) {
        StartErrorLine(err) << "no phone has the ID '" << id
                            << "': give a phone's line number in snapwick-cli "
                            << "list, its device path or its serial number.\n";
        return kExitNoPhone;
    }
    if (!OpenPhone(channel, phone->devicePath())) {
        StartErrorLine(err) << phone->description() << " (" << phone->devicePath()
                            << ") could not be opened.\n";
        reportAccessProblem(phones, phone->devicePath(), err);
        return kExitNoPhone;
    }
    return kExitOk;
}

// Whether the phone the options ask for is listed now: the one --device names, else any phone.
bool wantedPhoneListed(PhoneDirectory& phones, const CliOptions& options) {
    const std::vector<PhoneEntry> entries = phones.list();
    if (options.device) {
        return FindPhone(entries, *options.device, kPhoneMask).has_value();
    }
    return std::any_of(entries.begin(), entries.end(), IsPhone);
}

// --wait: until the phone the options ask for is listed, the time is up, or Ctrl+C. The platform's device
// notifications wake the wait; it looks at the clock and for Ctrl+C a few times a second between them.
// False, said on err, when no such phone came.
bool waitForPhone(PhoneDirectory& phones, const CliOptions& options, std::ostream& err) {
    if (wantedPhoneListed(phones, options)) {
        return true;
    }
    // Taken over before the wait is announced, so that a Ctrl+C that answers the announcement ends the wait.
    const InterruptStopsDump interrupts;
    StartErrorLine(err) << "waiting for "
                        << (options.device ? "the phone '" + *options.device + "'" : "a phone")
                        << " to be attached; Ctrl+C ends the wait.\n";
    using Clock = std::chrono::steady_clock;
    constexpr std::chrono::milliseconds kLookBetween{250};
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(*options.waitSeconds));
    const bool endless = *options.waitSeconds == 0;
    while (!InterruptStopsDump::interrupted()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (!endless && left.count() <= 0) {
            StartErrorLine(err) << "no phone came within " << *options.waitSeconds << " seconds.\n";
            return false;
        }
        if (phones.waitForChange(endless ? kLookBetween : std::min(left, kLookBetween)) &&
            wantedPhoneListed(phones, options)) {
            return true;
        }
    }
    StartErrorLine(err) << "the wait for a phone was ended.\n";
    return false;
}

// Connects to the phone --device names, else as File > Connect does, after waiting for it with --wait;
// kExitNoPhone, said on err, when no phone could be opened.
int connectPhone(DeviceChannel& channel, PhoneSystem& phones, const CliOptions& options, std::ostream& err) {
    try {
        if (options.waitSeconds && !waitForPhone(phones.directory(), options, err)) {
            return kExitNoPhone;
        }
        if (options.device) {
            return connectNamedPhone(channel, phones.directory(), *options.device, err);
        }
        if (!OpenFirstPhone(channel, phones.directory(), std::string(kPhoneMask))) {
            StartErrorLine(err) << "no phone found, or the phone could not be opened.\n";
            explainNoPhone(phones.directory(), err);
            return kExitNoPhone;
        }
    } catch (const SnapwickError& e) {
        ReportError(err, e);
        return kExitNoPhone;
    }
    return kExitOk;
}

// Whether the recording goes to standard output: -o -, or a name of the file standard output goes to.
bool recordsToStandardOutput(const CliOptions& options) {
    return options.output && (*options.output == "-" || namesStandardOutput(*options.output));
}

std::unique_ptr<FrameRecorder> startRecording(const CliOptions& options) {
    const RecordingSettings settings = RecordingSettingsOf(options);
    if (options.framesFolder) {
        return RecordFrameFolder(*options.framesFolder, settings);
    }
    if (recordsToStandardOutput(options)) {
        return RecordIntoStream(
            [](std::span<const std::uint8_t> bytes) { WriteAll(STDOUT_FILENO, bytes, "standard output"); },
            "standard output", settings);
    }
    return RecordIntoFile(
        options.output ? *options.output
                       : FreeAutoOutputName("", std::time(nullptr), RecordingExtension(settings.format)),
        settings);
}

// Whether the recording has what it was asked for.
bool limitReached(const CliOptions& options, int frames, std::chrono::steady_clock::duration elapsed) {
    return (options.frames && frames >= *options.frames) ||
           (options.seconds && std::chrono::duration<double>(elapsed).count() >= *options.seconds);
}

// When a recording that began at start and ended now is over: at its --seconds when it ran past them.
std::chrono::steady_clock::time_point recordingEnd(const CliOptions& options,
                                                   std::chrono::steady_clock::time_point start) {
    const auto now = std::chrono::steady_clock::now();
    if (!options.seconds) {
        return now;
    }
    return std::min(now, start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(*options.seconds)));
}

// The phone a recording is taken from, and how to get it back when it goes away (--reconnect).
struct RecordedPhone {
    DeviceChannel& channel;
    PhoneDirectory& phones;
    std::optional<PhoneEntry> entry;  // what the list said of it when the recording began
};

// After a failed frame with --reconnect: lets the phone go, waits until the same phone is listed again and
// opens it. False when Ctrl+C ended the wait, or when there is no telling which phone it was.
bool awaitSamePhone(RecordedPhone& phone, std::ostream& err) {
    phone.channel.close();
    if (!phone.entry) {
        return false;
    }
    StartErrorLine(err) << "the phone went away or stopped answering; waiting for it to come back (Ctrl+C "
                           "ends the recording).\n";
    constexpr std::chrono::milliseconds kLookBetween{250};
    bool changed = true;
    while (!InterruptStopsDump::interrupted()) {
        if (changed && ReopenSamePhone(phone.channel, phone.phones, *phone.entry)) {
            StartErrorLine(err) << "the phone is back; the recording goes on.\n";
            return true;
        }
        changed = phone.phones.waitForChange(kLookBetween);
    }
    return false;
}

// Takes frames into the recorder until a limit, Ctrl+C or a failed dump, and returns the exit status so far.
// A dump that fails, or a frame the recorder refuses, ends the recording with the frames before it; an
// error of the recorder's file goes on to the caller. With --reconnect a failed dump waits for the phone to
// be back instead, unless frames keep failing right after it is back.
int recordFrames(ScreenDump& dump, FrameRecorder& recorder, RecordedPhone& phone, const CliOptions& options,
                 std::chrono::steady_clock::time_point start, std::ostream& err, bool progressOnTerminal) {
    constexpr int kFailuresWhenBack = 3;
    const InterruptStopsDump interrupt(StopSignals::InterruptTerminateHangUp);
    RecordingLine line(err, progressOnTerminal);
    LiveDumps live(dump, line, options.javaMode);
    std::unique_ptr<Bitmap> picture;
    int failuresInARow = 0;
    while (!InterruptStopsDump::interrupted() &&
           !limitReached(options, recorder.frameCount(), std::chrono::steady_clock::now() - start)) {
        DumpOutcome outcome = DumpOutcome::Completed;
        std::string failure;
        try {
            outcome = live.next(picture);
        } catch (const SnapwickError& e) {
            failure = errorBoxText(e.cause());
        }
        if (outcome == DumpOutcome::Stopped) {
            // Ctrl+C during a frame: the recording ends with the frames before it.
            break;
        }
        if (failure.empty() && outcome != DumpOutcome::Completed) {
            failure = errorBoxText(MidSentence(kNoGeometryMessage));
        }
        if (!failure.empty()) {
            if (options.reconnect && ++failuresInARow < kFailuresWhenBack && awaitSamePhone(phone, err)) {
                continue;
            }
            if (InterruptStopsDump::interrupted()) {
                break;
            }
            StartErrorLine(err) << failure << "\n";
            return kExitDumpFailed;
        }
        failuresInARow = 0;
        if (const std::optional<std::string> refused = recorder.refusal(*picture)) {
            StartErrorLine(err) << *refused << "; the recording ends with the frames before.\n";
            return kExitDumpFailed;
        }
        try {
            recorder.addFrame(*picture, live.lastFrameAt());
        } catch (const SnapwickError& e) {
            StartErrorLine(err) << errorBoxText(e.cause() +
                                                (recorder.playableWhileRecording()
                                                     ? "; the recording ends with the frames before it"
                                                     : "; the recording cannot be completed, and "
                                                       "nothing of it is kept"))
                                << "\n";
            return kExitWriteFailed;
        }
        line.frameRecorded(recorder.frameCount(), live.lastFrameAt() - start);
    }
    return kExitOk;
}

}  // namespace

int RunCapture(PhoneSystem& phones, const CliOptions& options, std::ostream& out, std::ostream& err,
               bool progressOnTerminal) {
    if (const std::string unavailable = options.clipboard ? ClipboardUnavailable() : "";
        !unavailable.empty()) {
        StartErrorLine(err) << unavailable << "\n";
        return kExitUsage;
    }
    // Ctrl+C at any moment stops the run: a save under way is finished, and nothing comes after it.
    const InterruptStopsDump interrupts;
    ScreenDump* dumping = nullptr;
    DeviceChannel channel(phones.driver(), interruptHooks(dumping));
    if (const int status = connectPhone(channel, phones, options, err); status != kExitOk) {
        return status;
    }

    if (!waitBeforeCapture(options.delaySeconds, err, progressOnTerminal)) {
        return reportStopped(err);
    }
    ScreenDump dump(channel);
    dumping = &dump;  // the channel pumps no more once the dump is gone: it only closes on the way out
    std::unique_ptr<Bitmap> picture;
    const auto firstStart = std::chrono::steady_clock::now();
    for (int number = 1; number <= options.count; ++number) {
        if (!sleepUntilUnlessInterrupted(firstStart + secondsOf(options.intervalSeconds) * (number - 1))) {
            return reportStopped(err);
        }
        if (const int status = takePicture(dump, options, err, progressOnTerminal, picture);
            status != kExitOk) {
            return status;
        }
        if (picture->empty()) {
            channel.close();
            StartErrorLine(err) << "the phone's display is " << picture->width() << " x " << picture->height()
                                << " pixels: there is no picture to save.\n";
            return kExitDumpFailed;
        }
        if (number == options.count) {
            channel.close();
        }
        if (const int status = savePicture(*picture, options, number, out, err); status != kExitOk) {
            return status;
        }
    }
    return InterruptStopsDump::interrupted() ? reportStopped(err) : kExitOk;
}

namespace {

const char* signalName(int signal) {
    switch (signal) {
#ifdef SIGHUP
        case SIGHUP:
            return "SIGHUP";
#endif
        case SIGTERM:
            return "SIGTERM";
        default:
            return "Ctrl+C";
    }
}

// Completes a recording that ended for whatever reason with the frames it has, and says so; the exit status
// of the run.
int keepRecordedFrames(FrameRecorder& recorder, int status, std::chrono::steady_clock::time_point endedAt,
                       bool toStandardOutput, std::ostream& out, std::ostream& err) {
    if (!recorder.hasFrames()) {
        StartErrorLine(err) << "no frame was recorded.\n";
        return status == kExitOk ? kExitDumpFailed : status;
    }
    if (status == kExitWriteFailed && !recorder.playableWhileRecording()) {
        return status;
    }
    try {
        recorder.finish(endedAt);
    } catch (const SnapwickError& e) {
        ReportError(err, e);
        return kExitWriteFailed;
    }
    if (toStandardOutput) {
        // Standard output holds the recording itself; what was written is said beside it.
        err << "Wrote " << recorder.frameCount() << " frames to standard output\n" << std::flush;
    } else {
        out << "Wrote " << recorder.target() << " (" << recorder.frameCount() << " frames)\n" << std::flush;
    }
    // Ctrl+C is how a recording is ended; any other signal stopped it short.
    if (const int signal = InterruptStopsDump::signalThatCame(); signal != 0 && signal != SIGINT) {
        StartErrorLine(err) << "the recording was ended by " << signalName(signal) << "; its "
                            << recorder.frameCount() << " frames are kept.\n";
        return status == kExitOk ? kExitDumpFailed : status;
    }
    return status;
}

}  // namespace

int RunRecord(PhoneSystem& phones, const CliOptions& options, std::ostream& out, std::ostream& err,
              bool progressOnTerminal) {
    ScreenDump* dumping = nullptr;
    DeviceChannel channel(phones.driver(), interruptHooks(dumping));
    if (const int status = connectPhone(channel, phones, options, err); status != kExitOk) {
        return status;
    }

    std::unique_ptr<FrameRecorder> recorder;
    try {
        recorder = startRecording(options);
    } catch (const SnapwickError& e) {
        ReportError(err, e);
        return kExitWriteFailed;
    }
    int status = kExitOk;
    ScreenDump dump(channel);
    dumping = &dump;
    const auto start = std::chrono::steady_clock::now();
    try {
        RecordedPhone phone{channel, phones.directory(),
                            options.reconnect ? OpenPhoneEntry(channel, phones.directory()) : std::nullopt};
        status = recordFrames(dump, *recorder, phone, options, start, err, progressOnTerminal);
    } catch (const SnapwickError& e) {
        // The phone list failed while a phone was looked for: the recording ends with the frames it has.
        ReportError(err, e);
        status = kExitDumpFailed;
    }
    dumping = nullptr;
    channel.close();
    return keepRecordedFrames(*recorder, status, recordingEnd(options, start),
                              recordsToStandardOutput(options), out, err);
}

}  // namespace snapwick::cli
