#include "cli/CliCommands.h"

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "capture/ScreenDump.h"
#include "cli/InterruptStop.h"
#include "cli/OutputName.h"
#include "common/Errors.h"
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

std::string outputPath(const CliOptions& options, SavedKind kind) {
    if (options.output) {
        return *options.output;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return AutoOutputName("", local, kind, [](const std::string& name) {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(name, ignored));
    });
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

int RunCapture(PhoneSystem& phones, const CliOptions& options, std::ostream& out, std::ostream& err,
               bool progressOnTerminal) {
    // There is no window to keep alive: the pump only passes a Ctrl+C on to the dump that is running.
    ScreenDump* dumping = nullptr;
    const auto passOnInterrupt = [&dumping] {
        if (dumping != nullptr) {
            InterruptStopsDump::passOn(*dumping);
        }
    };
    DeviceChannel channel(phones.driver(), ChannelHooks{passOnInterrupt, {}});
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
    dumping = &dump;  // the channel pumps no more once the dump is gone: it only closes on the way out
    std::unique_ptr<Bitmap> picture;
    DumpOutcome outcome = DumpOutcome::Completed;
    try {
        ProgressLine progress(err, progressOnTerminal);
        const InterruptStopsDump interrupts;
        outcome = dump.DisplayReadClick(progress, options.javaMode, picture);
    } catch (const SnapwickError& e) {
        err << "snapwick-cli: " << errorBoxText(e.what()) << "\n";
        return kExitDumpFailed;
    }
    if (outcome == DumpOutcome::Stopped) {
        err << "snapwick-cli: Capture stopped.\n";
        return kExitDumpFailed;
    }
    if (outcome != DumpOutcome::Completed) {
        err << "snapwick-cli: the phone did not answer the request for its display size.\n";
        return kExitDumpFailed;
    }
    channel.CloseDevice();
    return savePicture(*picture, options, out, err);
}

}  // namespace snapwick::cli
