// Runs the built snapwick-cli as a user would and checks what it prints, returns and writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "capture/ScreenDump.h"
#include "export/AutoName.h"
#include "export/Enlarge.h"
#include "export/FileKind.h"
#include "export/FileName.h"
#include "export/PictureFile.h"
#include "virtualphone/VirtualPhone.h"

namespace snapwick {
namespace {

namespace fs = std::filesystem;

struct ProcessRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string quoted(const std::string& arg) {
    std::string result = "'";
    for (const char c : arg) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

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
        result.out = readFile(folder / ".stdout");
        result.err = readFile(folder / ".stderr");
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

// The file Save Dump writes for a dump of the same virtual phone, enlarged factor times.
std::string expectedFile(int width, int height, std::uint8_t format, SavedKind kind, int factor = 1) {
    VirtualPhoneConfig config;
    config.width = width;
    config.height = height;
    config.formatCode = format;
    VirtualPhone phone(config);
    DeviceChannel channel(phone, ChannelHooks{[] {}, [](int) {}});
    channel.OpenDevice(VirtualPhone::devicePath(), 0);
    struct NoView : DumpView {
        void setBitmapCaption(const std::string&) override {}
        void setProgressMin(int) override {}
        void setProgressMax(int) override {}
        void setProgressPosition(int) override {}
        void showPicture(const Bitmap&) override {}
        void enableSaveDump() override {}
    } view;
    std::unique_ptr<Bitmap> bitmap;
    ScreenDump(channel).DisplayReadClick(view, false, bitmap);
    std::vector<std::uint8_t> bytes;
    WritePicture(factor == 1 ? *bitmap : EnlargeBitmap(*bitmap, factor), kind, AppendTo(bytes));
    return {bytes.begin(), bytes.end()};
}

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
        EXPECT_EQ(readFile(folder / c.name), expectedFile(176, 208, c.format, c.kind));
    }
}

TEST_F(CliProcessTest, StandardOutputGetsTheSameBytesAsTheFile) {
    const ProcessRun toFile = run({"capture", "--virtual-phone", "--java", "-o", "shot.png"});
    const ProcessRun toStdout = run({"capture", "--virtual-phone", "--java", "-o", "-", "--format", "png"});
    ASSERT_EQ(toFile.status, 0);
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out, readFile(folder / "shot.png"));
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
        EXPECT_TRUE(readFile(folder / c.name) == expectedFile(128, 160, 13, c.kind, c.factor));
    }
    const ProcessRun toStdout = run({"capture", "--virtual-phone", "--scale", "4", "-o", "-"});
    EXPECT_EQ(toStdout.status, 0);
    EXPECT_TRUE(toStdout.out == expectedFile(128, 160, 13, SavedKind::Png, 4));
    EXPECT_EQ(toStdout.err, "Wrote the picture (512 x 640, png) to standard output\n");
}

TEST_F(CliProcessTest, ASeriesGivesEachPictureTheNextFreeAutomaticName) {
    const ProcessRun series = run({"capture", "--virtual-phone", "--count", "3", "--format", "bmp"});
    EXPECT_EQ(series.status, 0) << series.err;
    const std::vector<std::string> names = picturesWritten();
    ASSERT_EQ(names.size(), 3u);
    std::string wrote;
    for (const std::string& name : names) {
        EXPECT_THAT(name, ::testing::MatchesRegex("snapwick-[0-9]{8}-[0-9]{6}(-[12])?\\.bmp"));
        EXPECT_TRUE(readFile(folder / name) == expectedFile(128, 160, 13, SavedKind::Bmp));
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
        EXPECT_TRUE(readFile(folder / name) == expectedFile(128, 160, 13, SavedKind::Jpeg, 2)) << name;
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
    const std::pair<const char*, const char*> cases[] = {
        {"missing.png", "No such file or directory"},
        {"notes.png", "not a picture"},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        const ProcessRun failed =
            run({"capture", "--virtual-phone", "--virtual-picture", name, "-o", "shot.png"});
        EXPECT_EQ(failed.status, 2);
        EXPECT_EQ(failed.err, std::string("snapwick-cli: Cannot read virtual picture \"") + name +
                                  "\": " + reason + "\n");
        EXPECT_TRUE(failed.out.empty());
    }
    EXPECT_THAT(picturesWritten(), ::testing::ElementsAre("notes.png"));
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

// Starts snapwick-cli with its output thrown away and the given signals at their default actions, whatever
// the test itself was started with.
pid_t startProgram(const std::vector<std::string>& args, std::initializer_list<int> defaultSignals) {
    std::vector<std::string> words{SNAPWICK_CLI_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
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
        std::generate_n(noise.ScanLine(y), noise.stride(),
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
