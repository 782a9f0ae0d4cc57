// Runs the built snapwick-cli as a user would and checks what it prints, returns and writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "capture/ScreenDump.h"
#include "export/AutoName.h"
#include "export/Enlarge.h"
#include "export/FileKind.h"
#include "export/FileName.h"
#include "export/PictureFile.h"
#include "export/SaveDump.h"
#include "support/FfmpegDecode.h"
#include "support/ProcessRun.h"
#include "support/VirtualPhoneFile.h"
#include "virtualphone/VirtualPhone.h"

namespace snapwick {
namespace {

namespace fs = std::filesystem;
using testing::fileText;
using testing::ProcessRun;
using testing::quoted;
// The file Save Dump writes for a dump of the same virtual phone.
using testing::VirtualPhoneFile;

class CliProcessTest : public ::testing::Test {
  protected:
    fs::path folder;

    // A folder of the test's own, also when another clone runs the same tests at the same time.
    void SetUp() override {
        std::string pattern =
            (fs::temp_directory_path() /
             ("snapwick-cli-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
              "-XXXXXX"))
                .string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    // prefix: words put before the program, such as "env -u DISPLAY"; standardOutput names where its standard
    // output goes, when not to the run's out.
    ProcessRun run(const std::vector<std::string>& args, const std::string& prefix = "",
                   const std::string& standardOutput = ".stdout") {
        std::string command = prefix + " " + quoted(SNAPWICK_CLI_PATH);
        for (const std::string& arg : args) {
            command += " " + quoted(arg);
        }
        return runInFolder(command, standardOutput);
    }

    // A shell command run in the folder, as run runs the program.
    ProcessRun runInFolder(const std::string& command, const std::string& standardOutput = ".stdout") {
        const std::string inFolder = "cd " + quoted(folder.string()) + " && " + command + " > " +
                                     quoted(standardOutput) + " 2> .stderr < /dev/null";
        ProcessRun result;
        const int raw = std::system(inFolder.c_str());
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = fileText(folder / ".stdout");
        result.err = fileText(folder / ".stderr");
        fs::remove(folder / ".stdout");
        fs::remove(folder / ".stderr");
        return result;
    }

    std::vector<std::string> picturesWritten() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(CliProcessTest, ListShowsTheVirtualPhoneAsAPhone) {
    const ProcessRun listed = run({"list", "--virtual-phone"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "Snapwick virtual phone\t" + VirtualPhone::devicePath() + "\tphone\n");
}

TEST_F(CliProcessTest, CaptureWritesWhatSaveDumpWritesForEachFormatAndFileType) {
    struct Case {
        std::uint8_t format;
        const char* name;
        SavedKind kind;
    } const cases[] = {
        {12, "a.bmp", SavedKind::Bmp}, {12, "b.jpg", SavedKind::Jpeg},  {12, "c.png", SavedKind::Png},
        {13, "d.BMP", SavedKind::Bmp}, {13, "e.jpeg", SavedKind::Jpeg}, {13, "f.png", SavedKind::Png},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessRun captured = run({"capture", "-o", c.name, "--virtual-phone", "--virtual-size",
                                         "176x208", "--virtual-format", std::to_string(c.format)});
        EXPECT_EQ(captured.status, 0) << captured.err;
        EXPECT_THAT(captured.out, ::testing::StartsWith(std::string("Wrote ") + c.name));
        EXPECT_EQ(fileText(folder / c.name), VirtualPhoneFile(176, 208, c.format, c.kind));
    }
}

TEST_F(CliProcessTest, StandardOutputGetsTheSameBytesAsTheFile) {
    const ProcessRun toFile = run({"capture", "--virtual-phone", "--java", "-o", "shot.png"});
    const ProcessRun toStdout = run({"capture", "--virtual-phone", "--java", "-o", "-", "--format", "png"});
    ASSERT_EQ(toFile.status, 0);
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out, fileText(folder / "shot.png"));
    EXPECT_THAT(picturesWritten(), ::testing::ElementsAre("shot.png"));
}

TEST_F(CliProcessTest, FileNamesAreTheBytesGivenEvenWhenTheyAreNoText) {
    // A Latin-1 e acute alone is no valid UTF-8, as in names made on a system whose names are Latin-1.
    const std::string picture = "phone\xE9.bmp";
    const std::string shot = "shot\xE9.png";
    WritePictureFile(Bitmap(30, 20, PixelFormat::Bit24), (folder / picture).string(), SavedKind::Bmp);

    const ProcessRun captured = run({"capture", "--virtual-phone", "--virtual-picture", picture, "-o", shot});
    EXPECT_EQ(captured.status, 0) << captured.err;
    EXPECT_EQ(captured.out, "Wrote " + shot + " (30 x 20, png)\n");
    EXPECT_THAT(picturesWritten(), ::testing::ElementsAre(picture, shot));
}

TEST_F(CliProcessTest, AutomaticNamesNeverOverwrite) {
    for (int i = 0; i < 3; ++i) {
        const ProcessRun captured = run({"capture", "--virtual-phone", "--format", "bmp"});
        ASSERT_EQ(captured.status, 0) << captured.err;
    }
    const std::vector<std::string> names = picturesWritten();
    ASSERT_EQ(names.size(), 3u);
    for (const std::string& name : names) {
        EXPECT_THAT(name, ::testing::MatchesRegex("snapwick-[0-9]{8}-[0-9]{6}(-[12])?\\.bmp"));
    }
}

TEST_F(CliProcessTest, EachFailureHasItsStatusAndMessage) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } const cases[] = {
        {{"capture"}, 1, "snapwick-cli: no phone found, or the phone could not be opened.\n"},
        {{"capture", "--virtual-format", "14", "--virtual-phone"}, 2, "snapwick-cli: "},
        {{"capture", "--format", "tiff"}, 2, "snapwick-cli: unknown format 'tiff' (use bmp, jpg or png)\n"},
        {{"capture", "--virtual-phone", "-o", "missing/shot.png"},
         4,
         "snapwick-cli: Cannot create file \"missing/shot.png\". No such file or directory.\n"},
        {{"capture", "--virtual-phone", "--virtual-size", "0x0"}, 2, "snapwick-cli: --virtual-size"},
        {{"capture", "--virtual-phone", "--count", "2", "-o", "shot.png"},
         2,
         "snapwick-cli: -o needs %n in the file name for --count above 1"},
        {{"capture", "--virtual-phone", "--scale", "9"},
         2,
         "snapwick-cli: --scale takes a whole number from 1 to 8, not '9'\n"},
        {{"capture", "--virtual-phone", "--count", "2", "-o", "missing/shot-%n.png"},
         4,
         "snapwick-cli: Cannot create file \"missing/shot-1.png\". No such file or directory.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ProcessRun failed = run(c.args);
        EXPECT_EQ(failed.status, c.status);
        EXPECT_THAT(failed.err, ::testing::StartsWith(c.err));
        EXPECT_TRUE(failed.out.empty());
    }
    EXPECT_TRUE(picturesWritten().empty()) << "nothing is left half-written";
}

TEST_F(CliProcessTest, ScaleEnlargesEveryKindOfOutputAndOneLeavesThePictureAsItIs) {
    struct Case {
        std::vector<std::string> args;
        const char* name;
        SavedKind kind;
        int factor;
    } const cases[] = {
        {{"--scale", "3", "-o", "a.png"}, "a.png", SavedKind::Png, 3},
        {{"--scale", "8", "-o", "b.bmp"}, "b.bmp", SavedKind::Bmp, 8},
        {{"--scale=2", "--format", "jpg", "-o", "c"}, "c", SavedKind::Jpeg, 2},
        {{"--scale", "1", "-o", "d.bmp"}, "d.bmp", SavedKind::Bmp, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"capture", "--virtual-phone", "--virtual-format", "13"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessRun captured = run(args);
        EXPECT_EQ(captured.status, 0) << captured.err;
        EXPECT_EQ(captured.out, std::string("Wrote ") + c.name + " (" + std::to_string(128 * c.factor) +
                                    " x " + std::to_string(160 * c.factor) + ", " +
                                    std::string(ExtensionFor(c.kind)) + ")\n");
        EXPECT_TRUE(fileText(folder / c.name) == VirtualPhoneFile(128, 160, 13, c.kind, c.factor));
    }
    // Standard output gets the same bytes, BMP rows as they are enlarged.
    struct StdoutCase {
        const char* format;
        SavedKind kind;
        const char* scale;
        std::uint8_t pixelFormat;
        const char* told;
    } const toStdoutCases[] = {
        {"png", SavedKind::Png, "4", 13, "Wrote the picture (512 x 640, png) to standard output\n"},
        {"bmp", SavedKind::Bmp, "3", 13, "Wrote the picture (384 x 480, bmp) to standard output\n"},
        {"bmp", SavedKind::Bmp, "8", 12, "Wrote the picture (1024 x 1280, bmp) to standard output\n"},
        {"bmp", SavedKind::Bmp, "1", 12, "Wrote the picture (128 x 160, bmp) to standard output\n"},
    };
    for (const StdoutCase& c : toStdoutCases) {
        SCOPED_TRACE(std::string(c.format) + " at " + c.scale);
        const ProcessRun toStdout =
            run({"capture", "--virtual-phone", "--virtual-format", std::to_string(c.pixelFormat), "--scale",
                 c.scale, "--format", c.format, "-o", "-"});
        EXPECT_EQ(toStdout.status, 0);
        EXPECT_TRUE(toStdout.out == VirtualPhoneFile(128, 160, c.pixelFormat, c.kind, std::stoi(c.scale)));
        EXPECT_EQ(toStdout.err, c.told);
    }
}

TEST_F(CliProcessTest, ASeriesGivesEachPictureTheNextFreeAutomaticName) {
    const ProcessRun series = run({"capture", "--virtual-phone", "--count", "3", "--format", "bmp"});
    EXPECT_EQ(series.status, 0) << series.err;
    const std::vector<std::string> names = picturesWritten();
    ASSERT_EQ(names.size(), 3u);
    std::string wrote;
    for (const std::string& name : names) {
        EXPECT_THAT(name, ::testing::MatchesRegex("snapwick-[0-9]{8}-[0-9]{6}(-[12])?\\.bmp"));
        EXPECT_TRUE(fileText(folder / name) == VirtualPhoneFile(128, 160, 13, SavedKind::Bmp));
        EXPECT_THAT(series.out, ::testing::HasSubstr("Wrote " + name + " (128 x 160, bmp)\n"));
    }
}

TEST_F(CliProcessTest, ASeriesNumbersTheOutputFromOneAndKeepsItsInterval) {
    const auto start = std::chrono::steady_clock::now();
    const ProcessRun series = run({"capture", "--virtual-phone", "--count", "3", "--interval", "0.4", "-o",
                                   "shot-%n.jpg", "--scale", "2"});
    const double took = secondsSince(start);
    EXPECT_EQ(series.status, 0) << series.err;
    EXPECT_EQ(series.out,
              "Wrote shot-1.jpg (256 x 320, jpg)\nWrote shot-2.jpg (256 x 320, jpg)\nWrote shot-3.jpg (256 x "
              "320, jpg)\n");
    EXPECT_THAT(picturesWritten(), ::testing::ElementsAre("shot-1.jpg", "shot-2.jpg", "shot-3.jpg"));
    for (const char* name : {"shot-1.jpg", "shot-2.jpg", "shot-3.jpg"}) {
        EXPECT_TRUE(fileText(folder / name) == VirtualPhoneFile(128, 160, 13, SavedKind::Jpeg, 2)) << name;
    }
    EXPECT_GE(took, 0.8) << "the third picture starts two intervals after the first";
}

TEST_F(CliProcessTest, ASeriesThatCannotWriteStopsAtTheFirstFileItCannotWrite) {
    fs::create_directory(folder / "shot-2.png");
    const ProcessRun series = run({"capture", "--virtual-phone", "--count", "3", "-o", "shot-%n.png"});
    EXPECT_EQ(series.status, 4);
    EXPECT_EQ(series.out, "Wrote shot-1.png (128 x 160, png)\n");
    EXPECT_THAT(series.err, ::testing::StartsWith("snapwick-cli: Cannot create file \"shot-2.png\"."));
    EXPECT_THAT(picturesWritten(), ::testing::ElementsAre("shot-1.png", "shot-2.png"));
}

TEST_F(CliProcessTest, DelayWaitsAndCountsDownOnlyOnATerminal) {
    const auto start = std::chrono::steady_clock::now();
    const ProcessRun quiet = run({"capture", "--virtual-phone", "--delay", "0.6", "-o", "quiet.png"});
    EXPECT_GE(secondsSince(start), 0.6);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "") << "no countdown where no one watches";

    // script(1) runs the program on a terminal of its own and copies what it shows to standard output.
    const std::string onTerminal =
        quoted(SNAPWICK_CLI_PATH) + " capture --virtual-phone --delay 1.5 -o shown.png";
    const ProcessRun shown = runInFolder("script -qec " + quoted(onTerminal) + " /dev/null");
    EXPECT_EQ(shown.status, 0) << shown.out;
    EXPECT_THAT(shown.out, ::testing::HasSubstr("\rCapturing in 2 s\rCapturing in 1 s\r"));
    EXPECT_THAT(shown.out, ::testing::HasSubstr("Wrote shown.png (128 x 160, png)"));
    EXPECT_THAT(picturesWritten(), ::testing::ElementsAre("quiet.png", "shown.png"));
}

TEST_F(CliProcessTest, ClipboardWithoutADesktopSessionIsRefusedBeforeTheCapture) {
    const ProcessRun refused = run({"capture", "--virtual-phone", "--clipboard", "-o", "shot.png"},
                                   "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              "snapwick-cli: --clipboard needs a desktop session, and neither DISPLAY nor WAYLAND_DISPLAY is "
              "set\n");
    EXPECT_TRUE(refused.out.empty());
    EXPECT_TRUE(picturesWritten().empty());
}

TEST_F(CliProcessTest, ClipboardOfAPlatformThatKeepsItToItselfIsAnError) {
    const ProcessRun failed = run({"capture", "--virtual-phone", "--clipboard"},
                                  "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen");
    EXPECT_EQ(failed.status, 4);
    EXPECT_THAT(failed.err,
                ::testing::StartsWith("snapwick-cli: the picture could not be put on the clipboard: "));
    EXPECT_THAT(failed.err,
                ::testing::EndsWith("the platform offscreen keeps no clipboard for other programs.\n"));
    EXPECT_TRUE(failed.out.empty());
}

TEST_F(CliProcessTest, AnUnreadableVirtualPictureIsNamedWithTheReasonAlone) {
    std::ofstream(folder / "notes.png") << "a list of things to do\n";
    // A folder, and files that reading whole would never finish: a FIFO without a writer, a device without an
    // end, and one just above the size limit (sparse, so it takes no room).
    ASSERT_EQ(::mkfifo((folder / "fifo.png").c_str(), 0600), 0);
    fs::create_directory(folder / "folder.png");
    std::ofstream(folder / "huge.png").close();
    fs::resize_file(folder / "huge.png", 256 * 1024 * 1024 + 1);
    const std::pair<const char*, const char*> cases[] = {
        {"missing.png", "No such file or directory"},
        {"notes.png", "not a picture"},
        {"folder.png", "Is a directory"},
        // Refused before a byte of them is read.
        {"fifo.png", "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {"huge.png", "larger than 256 MiB"},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        // A program that waits for a writer or reads on for ever fails here instead of stopping the tests.
        const ProcessRun failed =
            run({"capture", "--virtual-phone", "--virtual-picture", name, "-o", "shot.png"}, "timeout 60");
        EXPECT_EQ(failed.status, 2);
        EXPECT_EQ(failed.err, std::string("snapwick-cli: Cannot read virtual picture \"") + name +
                                  "\": " + reason + "\n");
        EXPECT_TRUE(failed.out.empty());
    }
    EXPECT_THAT(picturesWritten(), ::testing::ElementsAre("fifo.png", "folder.png", "huge.png", "notes.png"));
}

TEST_F(CliProcessTest, OutputThatCannotBeWrittenIsAFailure) {
    if (!fs::is_character_file("/dev/full")) {
        GTEST_SKIP() << "no /dev/full, the device that is always full";
    }
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } const cases[] = {
        {{"list", "--virtual-phone"},
         "snapwick-cli: cannot write to standard output: No space left on device\n"},
        {{"--help"}, "snapwick-cli: cannot write to standard output: No space left on device\n"},
        {{"--version"}, "snapwick-cli: cannot write to standard output: No space left on device\n"},
        {{"capture", "--virtual-phone", "-o", "-"}, "snapwick-cli: Stream write error.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const ProcessRun failed = run(c.args, "", "/dev/full");
        EXPECT_EQ(failed.status, 4);
        EXPECT_EQ(failed.err, c.err);
    }
}

// Starts snapwick-cli with its standard output into the given file (else thrown away), its errors thrown
// away and the given signals at their default actions, whatever the test itself was started with.
pid_t startProgram(const std::vector<std::string>& args, std::initializer_list<int> defaultSignals,
                   const std::string& standardOutput = "/dev/null") {
    std::vector<std::string> words{SNAPWICK_CLI_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, standardOutput.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : defaultSignals) {
        sigaddset(&defaults, signal);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child = -1;
    const int failed = posix_spawn(&child, argv[0], &files, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    return failed == 0 ? child : -1;
}

// The name of the next file whose making the watch reports with a name starting so; "" after a minute
// without one.
std::string awaitFileMade(int watch, const std::string& prefix) {
    std::array<char, 4096> events{};
    pollfd ready{watch, POLLIN, 0};
    while (::poll(&ready, 1, 60'000) == 1) {
        const ssize_t size = ::read(watch, events.data(), events.size());
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
            const std::string name = event->len > 0 ? event->name : "";
            if (name.rfind(prefix, 0) == 0) {
                return name;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return {};
}

TEST_F(CliProcessTest, ASaveEndedByASignalLeavesNoTemporaryFile) {
    // Random pixels compress slowly: the PNG file is still being written when the signal comes.
    Bitmap noise(1024, 1024, PixelFormat::Bit24);
    std::mt19937 random(7);
    for (int y = 0; y < noise.height(); ++y) {
        std::generate_n(noise.scanLine(y), noise.stride(),
                        [&] { return static_cast<std::uint8_t>(random()); });
    }
    const std::string picture = (folder / "noise.bmp").string();
    WritePictureFile(noise, picture, SavedKind::Bmp);

    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(::strsignal(signal));
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
        const pid_t child = startProgram({"capture", "--virtual-phone", "--virtual-picture", picture, "-o",
                                          (folder / "shot.png").string()},
                                         {SIGINT, SIGTERM});
        ASSERT_GT(child, 0);

        const std::string temporary = awaitFileMade(watch, ".snapwick-");
        ::kill(child, SIGSTOP);
        ::close(watch);
        EXPECT_FALSE(temporary.empty()) << "no temporary file was made";
        EXPECT_TRUE(fs::exists(folder / temporary)) << "the save ended before the signal came";
        ::kill(child, signal);
        ::kill(child, SIGCONT);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_THAT(picturesWritten(), ::testing::ElementsAre("noise.bmp"));
    }
}

// The phone of the recording tests: small, animated, as fast as a full-speed link.
std::vector<std::string> movingPhone(int format) {
    return {"--virtual-phone", "--virtual-animate", "--virtual-link",      "full-speed", "--virtual-size",
            "80x60",           "--virtual-format",  std::to_string(format)};
}

VirtualPhone phoneLike(int format) {
    VirtualPhoneConfig config;
    config.width = 80;
    config.height = 60;
    config.formatCode = static_cast<std::uint8_t>(format);
    config.animate = true;
    return VirtualPhone(config);
}

// Every frame of the animation as ffmpeg decodes it is the picture the phone held for that dump.
void expectFramesOfThePhone(const testing::DecodedAnimation& decoded, int format, std::size_t frames) {
    EXPECT_EQ(decoded.problem, "");
    EXPECT_EQ(decoded.codec, "apng");
    EXPECT_EQ(decoded.width, 80);
    EXPECT_EQ(decoded.height, 60);
    EXPECT_EQ(decoded.durations.size(), frames);
    ASSERT_EQ(decoded.frames.size(), frames);
    const VirtualPhone phone = phoneLike(format);
    for (std::size_t i = 0; i < frames; ++i) {
        EXPECT_TRUE(decoded.frames[i] == testing::RgbBytes(phone.pictureOfDump(static_cast<int>(i))))
            << "frame " << i << " is not the phone's picture of dump " << i;
    }
}

TEST_F(CliProcessTest, RecordingDecodesFrameByFrameAsThePhoneShowedIt) {
    for (const int format : {12, 13}) {
        SCOPED_TRACE("format " + std::to_string(format));
        std::vector<std::string> args = {"record", "--frames", "6", "-o", "clip.png"};
        const std::vector<std::string> phone = movingPhone(format);
        args.insert(args.end(), phone.begin(), phone.end());
        const ProcessRun recorded = run(args);
        EXPECT_EQ(recorded.status, 0) << recorded.err;
        EXPECT_EQ(recorded.out, "Wrote clip.png (6 frames)\n");
        EXPECT_EQ(recorded.err, "");

        const fs::path work = folder / "frames";
        fs::create_directories(work);
        const testing::DecodedAnimation decoded = testing::DecodeWithFfmpeg(folder / "clip.png", work);
        expectFramesOfThePhone(decoded, format, 6);
        // Each frame lasts until the next came, which the link made take its bytes' time. One interval may
        // come out short by as much as the sleep that ended the frame before overslept; the sum cannot.
        const double bytesPerFrame = (80 * 60 * (format == 12 ? 4 : 2) / 500 + 1) * 516.0;
        const double wireSeconds = bytesPerFrame / kFullSpeedBytesPerSecond;
        double intervals = 0;
        for (std::size_t i = 0; i + 1 < decoded.durations.size(); ++i) {
            EXPECT_GT(decoded.durations[i], 0) << "frame " << i;
            intervals += decoded.durations[i];
        }
        EXPECT_GE(intervals, (static_cast<double>(decoded.durations.size()) - 2) * wireSeconds);
        EXPECT_EQ(decoded.durations.back(), decoded.durations[decoded.durations.size() - 2])
            << "the last frame keeps the interval before it";
        fs::remove_all(work);
        fs::remove(folder / "clip.png");
    }
}

TEST_F(CliProcessTest, RecordingIntoAFolderWritesNumberedPictures) {
    std::vector<std::string> args = {"record", "--frames", "3", "--frames-folder", "frames"};
    const std::vector<std::string> phone = movingPhone(12);
    args.insert(args.end(), phone.begin(), phone.end());
    const ProcessRun recorded = run(args);
    EXPECT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_EQ(recorded.out, "Wrote frames (3 frames)\n");
    const VirtualPhone expected = phoneLike(12);
    for (int i = 0; i < 3; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.png", i + 1);
        int status = 0;
        const std::string raw =
            testing::outputOf("ffmpeg -v error -i " + quoted((folder / "frames" / name).string()) +
                                  " -f rawvideo -pix_fmt rgb24 -",
                              status);
        EXPECT_EQ(status, 0) << name;
        EXPECT_TRUE(std::vector<std::uint8_t>(raw.begin(), raw.end()) ==
                    testing::RgbBytes(expected.pictureOfDump(i)))
            << name;
    }
    EXPECT_FALSE(fs::exists(folder / "frames" / "frame-0004.png"));
}

TEST_F(CliProcessTest, CtrlCEndsARecordingWithAFinishedFile) {
    std::vector<std::string> args = {"record", "-o", (folder / "clip.png").string()};
    const std::vector<std::string> phone = movingPhone(13);
    args.insert(args.end(), phone.begin(), phone.end());
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
    const pid_t child = startProgram(args, {SIGINT}, (folder / ".stdout").string());
    ASSERT_GT(child, 0);
    const std::string temporary = awaitFileMade(watch, ".snapwick-");
    ::close(watch);
    ASSERT_FALSE(temporary.empty()) << "no temporary file was made";
    // Some frames in, the temporary file has grown past the head and the first frame.
    for (int wait = 0;
         wait < 600 && fs::exists(folder / temporary) && fs::file_size(folder / temporary) < 4000; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    EXPECT_THAT(picturesWritten(), ::testing::ElementsAre(".stdout", "clip.png"));
    const std::string out = fileText(folder / ".stdout");
    int frames = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), ("Wrote " + (folder / "clip.png").string() + " (%d frames)").c_str(),
                          &frames),
              1)
        << out;
    EXPECT_GE(frames, 2);
    const fs::path work = folder / "frames";
    fs::create_directories(work);
    expectFramesOfThePhone(testing::DecodeWithFfmpeg(folder / "clip.png", work), 13,
                           static_cast<std::size_t>(frames));
}

TEST_F(CliProcessTest, AFailedRecordingLeavesNoFile) {
    std::vector<std::string> phone = movingPhone(12);
    phone[5] = "240x320";  // frames that soon outgrow the room given below
    struct Case {
        const char* name;
        std::string command;
        int status;
        const char* err;
    } const cases[] = {
        {"folder missing", "", 4,
         "snapwick-cli: Cannot create file \"missing/clip.png\". No such file or directory.\n"},
        // SIGXFSZ ignored: a write past the limit fails with EFBIG instead of ending the program.
        {"disk full", "trap '' XFSZ; ulimit -f 8; ", 4, "snapwick-cli: Stream write error.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string command = "cd " + quoted(folder.string()) + " && " + c.command +
                              quoted(SNAPWICK_CLI_PATH) + " record --frames 20 -o " +
                              (c.command.empty() ? "missing/clip.png" : "clip.png");
        for (const std::string& arg : phone) {
            command += " " + quoted(arg);
        }
        command += " > .stdout 2> .stderr < /dev/null";
        const int raw = std::system(("bash -c " + testing::quoted(command)).c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == c.status) << "status " << raw;
        EXPECT_EQ(fileText(folder / ".stderr"), c.err);
        EXPECT_EQ(fileText(folder / ".stdout"), "");
        EXPECT_THAT(picturesWritten(), ::testing::ElementsAre(".stderr", ".stdout"));
    }
}

TEST_F(CliProcessTest, HelpAndVersion) {
    const ProcessRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, ::testing::HasSubstr("snapwick-cli capture [-o FILE]"));
    const ProcessRun version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "snapwick-cli 2.0\n");
}

}  // namespace
}  // namespace snapwick
