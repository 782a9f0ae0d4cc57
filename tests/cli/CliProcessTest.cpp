// Runs the built snapwick-cli as a user would and checks what it prints, returns and writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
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
#include <iostream>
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

// Each test gets a new temporary folder, runs the program in it through the shell, and inspects
// what it left there. The run helpers delete .stdout and .stderr after reading them. Tests that
// start the program with startProgram write those files themselves, so they stay and appear in the
// listing.
class CliProcessTest : public ::testing::Test {
  protected:
    // Set by SetUp and deleted with all its contents by TearDown. Every run uses it as the working
    // directory, so relative names in the arguments resolve inside it.
    fs::path folder;

    // A folder of the test's own, also when another clone runs the same tests at the same time.
    void SetUp() override {
        // mkdtemp fills in the trailing six X's in place, so the pattern has to sit in a writable
        // buffer; that is why it is a std::string passed by data(). The test's name in the pattern
        // makes a leftover folder easy to match to its test.
        std::string pattern =
            (fs::temp_directory_path() /
             ("snapwick-cli-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
              "-XXXXXX"))
                .string();
        // mkdtemp returns null when it cannot make the folder, and the ASSERT then ends the test
        // before folder is set.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // The filled-in name, such as a folder called snapwick-cli-HelpAndVersion-a1B2c3 in the
        // temp directory.
        folder = pattern;
    }
    // Removes every file, FIFO and subfolder the test left behind.
    void TearDown() override { fs::remove_all(folder); }

    // prefix: words put before the program, such as "env -u DISPLAY"; standardOutput names where its standard
    // output goes, when not to the run's out.
    ProcessRun run(const std::vector<std::string>& args, const std::string& prefix = "",
                   const std::string& standardOutput = ".stdout") {
        // The prefix comes first so that words such as env or timeout wrap the program. With an
        // empty prefix the command starts with a space, which the shell ignores.
        std::string command = prefix + " " + quoted(SNAPWICK_CLI_PATH);
        for (const std::string& arg : args) {
            command += " " + quoted(arg);
        }
        return runInFolder(command, standardOutput);
    }

    // A shell command run in the folder, as run runs the program.
    ProcessRun runInFolder(const std::string& command, const std::string& standardOutput = ".stdout") {
        // The cd makes every relative name, including standardOutput, resolve in the folder; an
        // absolute standardOutput such as /dev/full is used as it is. Standard error always goes
        // to .stderr, and standard input comes from /dev/null, so the program never waits for
        // input and its streams are never a terminal. The redirections bind to the program's
        // command, not to the cd.
        const std::string inFolder = "cd " + quoted(folder.string()) + " && " + command + " > " +
                                     quoted(standardOutput) + " 2> .stderr < /dev/null";
        ProcessRun result;
        // std::system runs the line with /bin/sh -c and returns a wait status, not the exit code.
        const int raw = std::system(inFolder.c_str());
        // Only a normal exit gives a code from 0 to 255. Death by a signal, or a failed system
        // call, becomes -1, which no expected status uses.
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = fileText(folder / ".stdout");
        result.err = fileText(folder / ".stderr");
        // Both captures are read first and then removed, so the next run starts without them and
        // picturesWritten lists only what the program made.
        fs::remove(folder / ".stdout");
        fs::remove(folder / ".stderr");
        return result;
    }

    // Lists every entry, not only pictures: folders, FIFOs and any .stdout or .stderr left by
    // startProgram runs. directory_iterator gives no fixed order, so the names are sorted bytewise
    // for ElementsAre. For example ".stderr" < ".stdout" < "clip.png", because '.' sorts before
    // letters.
    std::vector<std::string> picturesWritten() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Uses the steady clock, so a change to the wall clock during a test cannot shorten or lengthen a
// measured wait.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The expected line has the phone's name, its device path and its kind, separated by tabs and
// ending in a newline.
TEST_F(CliProcessTest, ListShowsTheVirtualPhoneAsAPhone) {
    const ProcessRun listed = run({"list", "--virtual-phone"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "Snapwick virtual phone\t" + VirtualPhone::devicePath() + "\tphone\n");
}

// Both virtual pixel formats are written in each file kind. The kind comes from the name's
// extension, with upper case ".BMP" and the long ".jpeg" included.
TEST_F(CliProcessTest, CaptureWritesWhatSaveDumpWritesForEachFormatAndFileType) {
    struct Case {
        std::uint8_t format;
        const char* name;
        SavedKind kind;
    } const cases[] = {
        {12, "a.bmp", SavedKind::Bmp}, {12, "b.jpg", SavedKind::Jpeg},  {12, "c.png", SavedKind::Png},
        {13, "d.BMP", SavedKind::Bmp}, {13, "e.jpeg", SavedKind::Jpeg}, {13, "f.png", SavedKind::Png},
    };
    // Each case is its own process run, and the files stay side by side in the folder.
    // SCOPED_TRACE labels a failure with the output name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessRun captured = run({"capture", "-o", c.name, "--virtual-phone", "--virtual-size",
                                         "176x208", "--virtual-format", std::to_string(c.format)});
        EXPECT_EQ(captured.status, 0) << captured.err;
        // Only the start is checked; the size and kind that follow are checked in other tests.
        EXPECT_THAT(captured.out, ::testing::StartsWith(std::string("Wrote ") + c.name));
        // The whole file, byte for byte, must match what the test computes in process for the same
        // size, format and kind.
        EXPECT_EQ(fileText(folder / c.name), VirtualPhoneFile(176, 208, c.format, c.kind));
    }
}

TEST_F(CliProcessTest, StandardOutputGetsTheSameBytesAsTheFile) {
    const ProcessRun toFile = run({"capture", "--virtual-phone", "--java", "-o", "shot.png"});
    // "-" sends the picture to standard output. With no file name to take the kind from, --format
    // gives it here.
    const ProcessRun toStdout = run({"capture", "--virtual-phone", "--java", "-o", "-", "--format", "png"});
    ASSERT_EQ(toFile.status, 0);
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out, fileText(folder / "shot.png"));
    // Only shot.png is in the folder, which shows that the standard output run made no file;
    // runInFolder has already deleted .stdout.
    EXPECT_THAT(picturesWritten(), ::testing::ElementsAre("shot.png"));
}

TEST_F(CliProcessTest, FileNamesAreTheBytesGivenEvenWhenTheyAreNoText) {
    // A Latin-1 e acute alone is no valid UTF-8, as in names made on a system whose names are Latin-1.
    const std::string picture = "phone\xE9.bmp";
    const std::string shot = "shot\xE9.png";
    // The input picture is 30 x 20, so the size printed for the capture comes from this file and
    // not from the phone's default.
    WritePictureFile(Bitmap(30, 20, PixelFormat::Bit24), (folder / picture).string(), SavedKind::Bmp);

    const ProcessRun captured = run({"capture", "--virtual-phone", "--virtual-picture", picture, "-o", shot});
    EXPECT_EQ(captured.status, 0) << captured.err;
    // The name is printed back with the same bytes it was given, with no replacement character.
    EXPECT_EQ(captured.out, "Wrote " + shot + " (30 x 20, png)\n");
    // Sorted bytewise, "phone\xE9.bmp" comes before "shot\xE9.png" because 'p' < 's'.
    EXPECT_THAT(picturesWritten(), ::testing::ElementsAre(picture, shot));
}

TEST_F(CliProcessTest, AutomaticNamesNeverOverwrite) {
    // Three runs in quick succession can fall within the same second, so they can compete for the
    // same automatic name.
    for (int i = 0; i < 3; ++i) {
        const ProcessRun captured = run({"capture", "--virtual-phone", "--format", "bmp"});
        ASSERT_EQ(captured.status, 0) << captured.err;
    }
    const std::vector<std::string> names = picturesWritten();
    // Three entries after three runs means no run replaced another's file.
    ASSERT_EQ(names.size(), 3u);
    for (const std::string& name : names) {
        // Eight digits, a dash and six digits, with an optional "-1" or "-2" before the extension
        // for a name that was already taken.
        EXPECT_THAT(name, ::testing::MatchesRegex("snapwick-[0-9]{8}-[0-9]{6}(-[12])?\\.bmp"));
    }
}

// Exit statuses are grouped: 1 when no phone can be opened, 2 for bad options or input refused
// before capture, and 4 when the output cannot be written.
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
    // SCOPED_TRACE uses the last argument. Several cases end in the same word, so the trace alone
    // does not always single out a case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ProcessRun failed = run(c.args);
        EXPECT_EQ(failed.status, c.status);
        // StartsWith lets cases whose message tail varies, such as format 14 or size 0x0, be
        // checked by their opening words only.
        EXPECT_THAT(failed.err, ::testing::StartsWith(c.err));
        EXPECT_TRUE(failed.out.empty());
    }
    // This includes the %n series, whose first name "missing/shot-1.png" already failed. That
    // leaves no shot-2 and nothing else in the folder.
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
        // Format 13 with no --virtual-size gives the 128 x 160 pictures that the expected sizes
        // below start from.
        std::vector<std::string> args{"capture", "--virtual-phone", "--virtual-format", "13"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessRun captured = run(args);
        EXPECT_EQ(captured.status, 0) << captured.err;
        // The size is 128 and 160 times the factor; scale 3, for example, prints "384 x 480". Case
        // "c" has no extension, so its kind comes from --format jpg, and the printed word is
        // ExtensionFor of that kind.
        EXPECT_EQ(captured.out, std::string("Wrote ") + c.name + " (" + std::to_string(128 * c.factor) +
                                    " x " + std::to_string(160 * c.factor) + ", " +
                                    std::string(ExtensionFor(c.kind)) + ")\n");
        // EXPECT_TRUE with == reports a mismatch without gtest printing both files, which reach
        // 1024 x 1280 pixels at scale 8. Scale 1 must equal the unscaled file exactly.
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
    // Each case is traced as, for example, "bmp at 8": 128 x 8 = 1024 and 160 x 8 = 1280, the size
    // in its message.
    for (const StdoutCase& c : toStdoutCases) {
        SCOPED_TRACE(std::string(c.format) + " at " + c.scale);
        const ProcessRun toStdout =
            run({"capture", "--virtual-phone", "--virtual-format", std::to_string(c.pixelFormat), "--scale",
                 c.scale, "--format", c.format, "-o", "-"});
        EXPECT_EQ(toStdout.status, 0);
        // std::stoi turns the scale text into the factor for the expected bytes.
        EXPECT_TRUE(toStdout.out == VirtualPhoneFile(128, 160, c.pixelFormat, c.kind, std::stoi(c.scale)));
        // The message goes to standard error because standard output carries the picture.
        EXPECT_EQ(toStdout.err, c.told);
    }
}

TEST_F(CliProcessTest, ASeriesGivesEachPictureTheNextFreeAutomaticName) {
    const ProcessRun series = run({"capture", "--virtual-phone", "--count", "3", "--format", "bmp"});
    EXPECT_EQ(series.status, 0) << series.err;
    const std::vector<std::string> names = picturesWritten();
    // One process writes three files without replacing any, even if all three fall within the same
    // second.
    ASSERT_EQ(names.size(), 3u);
    std::string wrote;
    for (const std::string& name : names) {
        EXPECT_THAT(name, ::testing::MatchesRegex("snapwick-[0-9]{8}-[0-9]{6}(-[12])?\\.bmp"));
        // No --virtual-format is given here, yet every file is expected to equal the format 13,
        // 128 x 160 BMP.
        EXPECT_TRUE(fileText(folder / name) == VirtualPhoneFile(128, 160, 13, SavedKind::Bmp));
        // HasSubstr is used because the order of the lines is not tied to the sorted order of the
        // names.
        EXPECT_THAT(series.out, ::testing::HasSubstr("Wrote " + name + " (128 x 160, bmp)\n"));
    }
}

TEST_F(CliProcessTest, ASeriesNumbersTheOutputFromOneAndKeepsItsInterval) {
    const auto start = std::chrono::steady_clock::now();
    // %n becomes the picture's number in the series, counted from 1. Scale 2 doubles 128 x 160 to
    // 256 x 320.
    const ProcessRun series = run({"capture", "--virtual-phone", "--count", "3", "--interval", "0.4", "-o",
                                   "shot-%n.jpg", "--scale", "2"});
    // The time covers the whole process, start-up included, so it can only be compared against a
    // lower bound.
    const double took = secondsSince(start);
    EXPECT_EQ(series.status, 0) << series.err;
    EXPECT_EQ(series.out,
              "Wrote shot-1.jpg (256 x 320, jpg)\nWrote shot-2.jpg (256 x 320, jpg)\nWrote shot-3.jpg (256 x "
              "320, jpg)\n");
    EXPECT_THAT(picturesWritten(), ::testing::ElementsAre("shot-1.jpg", "shot-2.jpg", "shot-3.jpg"));
    for (const char* name : {"shot-1.jpg", "shot-2.jpg", "shot-3.jpg"}) {
        EXPECT_TRUE(fileText(folder / name) == VirtualPhoneFile(128, 160, 13, SavedKind::Jpeg, 2)) << name;
    }
    // Three shots 0.4 s apart need at least 2 x 0.4 = 0.8 s. A slow machine only makes the run
    // longer, so there is no upper bound.
    EXPECT_GE(took, 0.8) << "the third picture starts two intervals after the first";
}

TEST_F(CliProcessTest, ASeriesThatCannotWriteStopsAtTheFirstFileItCannotWrite) {
    // A folder already using the second name makes creating that file fail, while the first name
    // is still free.
    fs::create_directory(folder / "shot-2.png");
    const ProcessRun series = run({"capture", "--virtual-phone", "--count", "3", "-o", "shot-%n.png"});
    EXPECT_EQ(series.status, 4);
    EXPECT_EQ(series.out, "Wrote shot-1.png (128 x 160, png)\n");
    EXPECT_THAT(series.err, ::testing::StartsWith("snapwick-cli: Cannot create file \"shot-2.png\"."));
    // shot-2.png is still the folder made above and there is no shot-3.png, so the series did not
    // skip ahead after the failure.
    EXPECT_THAT(picturesWritten(), ::testing::ElementsAre("shot-1.png", "shot-2.png"));
}

TEST_F(CliProcessTest, DelayWaitsAndCountsDownOnlyOnATerminal) {
    const auto start = std::chrono::steady_clock::now();
    // Under runInFolder, standard output and standard error are files and standard input is
    // /dev/null, so the program sees no terminal.
    const ProcessRun quiet = run({"capture", "--virtual-phone", "--delay", "0.6", "-o", "quiet.png"});
    EXPECT_GE(secondsSince(start), 0.6);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "") << "no countdown where no one watches";

    // script(1) runs the program on a terminal of its own and copies what it shows to standard output.
    const std::string onTerminal =
        quoted(SNAPWICK_CLI_PATH) + " capture --virtual-phone --delay 1.5 -o shown.png";
    // script -q drops its own banner, -e passes on the child's exit status, -c names the command,
    // and /dev/null as the log file leaves only what reached the terminal. That output arrives on
    // script's standard output and so in shown.out.
    const ProcessRun shown = runInFolder("script -qec " + quoted(onTerminal) + " /dev/null");
    EXPECT_EQ(shown.status, 0) << shown.out;
    // A 1.5 s delay counts down from 2 s, so part of a second is shown as a whole one. Each step
    // starts with a carriage return, so it overwrites the same terminal line.
    EXPECT_THAT(shown.out, ::testing::HasSubstr("\rCapturing in 2 s\rCapturing in 1 s\r"));
    EXPECT_THAT(shown.out, ::testing::HasSubstr("Wrote shown.png (128 x 160, png)"));
    EXPECT_THAT(picturesWritten(), ::testing::ElementsAre("quiet.png", "shown.png"));
}

TEST_F(CliProcessTest, ClipboardWithoutADesktopSessionIsRefusedBeforeTheCapture) {
    // env -u removes the variables only from the program's environment, whatever the test runner
    // has set.
    const ProcessRun refused = run({"capture", "--virtual-phone", "--clipboard", "-o", "shot.png"},
                                   "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM");
    // Status 2 and an empty folder show the refusal came before any picture was taken or written.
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
    // The part of the message between the two checked ends is left unchecked.
    EXPECT_THAT(failed.err,
                ::testing::StartsWith("snapwick-cli: the picture could not be put on the clipboard: "));
    EXPECT_THAT(failed.err,
                ::testing::EndsWith("the platform offscreen keeps no clipboard for other programs.\n"));
    EXPECT_TRUE(failed.out.empty());
}

TEST_F(CliProcessTest, AnUnreadableVirtualPictureIsNamedWithTheReasonAlone) {
    // A text file with a picture's extension, to get the "not a picture" reason.
    std::ofstream(folder / "notes.png") << "a list of things to do\n";
    // A folder, and files that reading whole would never finish: a FIFO without a writer, a device without an
    // end, and one just above the size limit (sparse, so it takes no room).
    ASSERT_EQ(::mkfifo((folder / "fifo.png").c_str(), 0600), 0);
    fs::create_directory(folder / "folder.png");
    std::ofstream(folder / "huge.png").close();
    // 256 x 1024 x 1024 + 1 = 268,435,457 bytes, one byte over the limit. The value still fits in
    // an int.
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
        // The message quotes the name as given and adds only the reason. For example:
        // snapwick-cli: Cannot read virtual picture "missing.png": No such file or directory.
        EXPECT_EQ(failed.err, std::string("snapwick-cli: Cannot read virtual picture \"") + name +
                                  "\": " + reason + "\n");
        EXPECT_TRUE(failed.out.empty());
    }
    // missing.png and /dev/zero are not in the folder. The four entries made above remain, and
    // there is no shot.png.
    EXPECT_THAT(picturesWritten(), ::testing::ElementsAre("fifo.png", "folder.png", "huge.png", "notes.png"));
}

TEST_F(CliProcessTest, OutputThatCannotBeWrittenIsAFailure) {
    // Every write to /dev/full fails with ENOSPC, whose text is "No space left on device".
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
        {{"capture", "--virtual-phone", "-o", "-"},
         "snapwick-cli: cannot write to standard output: No space left on device.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        // The absolute path /dev/full becomes standard output, so .stdout is never made. Every
        // command here, --help and --version included, must notice the failed write and exit with
        // 4.
        const ProcessRun failed = run(c.args, "", "/dev/full");
        EXPECT_EQ(failed.status, 4);
        EXPECT_EQ(failed.err, c.err);
    }
}

// Starts snapwick-cli with its standard output and errors into the given files (else thrown away) and the
// given signals at their default actions, whatever the test itself was started with.
pid_t startProgram(const std::vector<std::string>& args, std::initializer_list<int> defaultSignals,
                   const std::string& standardOutput = "/dev/null",
                   const std::string& standardError = "/dev/null") {
    // argv[0] is the full path to the program, because posix_spawn, unlike posix_spawnp, does not
    // search PATH. The child does not cd into the test folder, so callers pass absolute paths.
    std::vector<std::string> words{SNAPWICK_CLI_PATH};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers refer to the strings held in words, which outlive the spawn because both are
    // locals of this function.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    // exec needs argv to end with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // The child opens these files itself before exec. O_TRUNC empties a file left by an earlier
    // case, so each run's text stands alone.
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, standardOutput.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, standardError.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so these signals are reset to their default
    // actions even when the test runner ignores them.
    for (const int signal : defaultSignals) {
        sigaddset(&defaults, signal);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The empty mask unblocks every signal in the child, whatever mask the test thread holds.
    posix_spawnattr_setsigmask(&attributes, &none);
    // The default and mask settings above take effect only when these flags are set.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child = -1;
    // The child inherits the test's environment through environ.
    const int failed = posix_spawn(&child, argv[0], &files, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    // posix_spawn returns an error number rather than -1, so failure is turned into -1 for the
    // callers' ASSERT_GT.
    return failed == 0 ? child : -1;
}

// Whether the process holds open an unnamed file of the folder (one made to become a file of it), within a
// minute.
bool awaitUnnamedFileOpen(pid_t process, const fs::path& folder) {
    // On Linux, a file opened without a name in a folder appears in /proc/PID/fd as the folder
    // path, "/#", a number and " (deleted)". The prefix and suffix checks match that form.
    const std::string unnamed = folder.string() + "/#";
    // 6000 rounds of 10 ms give the one minute limit.
    for (int wait = 0; wait < 6000; ++wait) {
        // The error_code overloads do not throw when the process has ended or a descriptor closes
        // while it is being read; the check just finds nothing that round.
        std::error_code ignored;
        for (const auto& entry :
             fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", ignored)) {
            const std::string target = fs::read_symlink(entry.path(), ignored).string();
            if (target.starts_with(unnamed) && target.ends_with("(deleted)")) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The reference file whole.png is saved without a signal. Each case then signals a save of the
// same input midway and checks that what remains is all of it or none of it.
TEST_F(CliProcessTest, ASignalDuringASaveLeavesTheWholeFileOrNone) {
    // Random pixels compress slowly: the PNG file is still being written when the signal comes.
    Bitmap noise(1024, 1024, PixelFormat::Bit24);
    // A fixed seed gives the same noise on every run, so the input picture and whole.png are the
    // same each time.
    std::mt19937 random(7);
    for (int y = 0; y < noise.height(); ++y) {
        // Each row is filled for its whole stride, padding included, from the same generator.
        std::generate_n(noise.scanLine(y), noise.stride(),
                        [&] { return static_cast<std::uint8_t>(random()); });
    }
    const std::string picture = (folder / "noise.bmp").string();
    WritePictureFile(noise, picture, SavedKind::Bmp);
    // The arguments end in -o, so each case appends its own output path.
    const std::vector<std::string> capture = {"capture", "--virtual-phone", "--virtual-picture", picture,
                                              "-o"};
    std::vector<std::string> whole = capture;
    whole.push_back("whole.png");
    ASSERT_EQ(run(whole).status, 0);

    struct Case {
        int signal;
        bool saveFinished;  // else the program ended as the signal ends it
    } const cases[] = {{SIGINT, true}, {SIGTERM, false}, {SIGHUP, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::strsignal(c.signal));
        std::vector<std::string> args = capture;
        // This must be an absolute path, because startProgram does not change into the folder.
        args.push_back((folder / "shot.png").string());
        const pid_t child =
            startProgram(args, {SIGINT, SIGTERM, SIGHUP}, "/dev/null", (folder / ".stderr").string());
        ASSERT_GT(child, 0);
        // This returns once the unnamed file that becomes the output is open, so the save is under
        // way. SIGSTOP then holds the program while the signal is sent, and SIGCONT lets it go on.
        const bool saving = awaitUnnamedFileOpen(child, folder);
        ::kill(child, SIGSTOP);
        EXPECT_TRUE(saving) << "the save was not seen under way";
        ::kill(child, c.signal);
        ::kill(child, SIGCONT);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        if (c.saveFinished) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "status " << status;
            EXPECT_EQ(fileText(folder / ".stderr"), "snapwick-cli: Capture stopped.\n");
            // After SIGINT the file is complete: the same bytes as the save with no signal.
            EXPECT_EQ(fileText(folder / "shot.png"), fileText(folder / "whole.png"));
            // Removed so that the next case starts from the same listing.
            fs::remove(folder / "shot.png");
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
        }
        fs::remove(folder / ".stderr");
        // Only the input and the reference are left. After a signal that ended the program, no
        // partial shot.png exists under any name.
        EXPECT_THAT(picturesWritten(), ::testing::ElementsAre("noise.bmp", "whole.png"));
    }
}

TEST_F(CliProcessTest, CtrlCBetweenTheShotsOfASeriesStopsItAndKeepsTheShotsTaken) {
    // The first shot is taken at once, and the 30 s interval leaves the program waiting when
    // SIGINT arrives.
    const pid_t child = startProgram({"capture", "--virtual-phone", "--count", "3", "--interval", "30", "-o",
                                      (folder / "shot-%n.png").string()},
                                     {SIGINT}, (folder / ".stdout").string(), (folder / ".stderr").string());
    ASSERT_GT(child, 0);
    // Polls for up to a minute until the first "Wrote" line appears in .stdout.
    for (int wait = 0; wait < 6000 && fileText(folder / ".stdout").empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Status 3 is the same as for a stopped capture. The shot taken before the signal is kept, and
    // no second shot is taken.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "status " << status;
    EXPECT_EQ(fileText(folder / ".stdout"),
              "Wrote " + (folder / "shot-1.png").string() + " (128 x 160, png)\n");
    EXPECT_EQ(fileText(folder / ".stderr"), "snapwick-cli: Capture stopped.\n");
    // .stderr and .stdout stay because startProgram wrote them into the folder; they sort before
    // shot-1.png.
    EXPECT_THAT(picturesWritten(), ::testing::ElementsAre(".stderr", ".stdout", "shot-1.png"));
}

TEST_F(CliProcessTest, StandardOutputThatGoesAwayOrIsNamedIsWrittenAsAnyOther) {
    // The expected bytes for the second case, checked after the loop against what cat wrote.
    const std::string png = VirtualPhoneFile(128, 160, 13, SavedKind::Png);
    struct Case {
        const char* name;
        std::string options;
        std::string reader;  // what standard output goes into
        std::string err;
        int status;
    } const cases[] = {
        // Far more than a pipe holds, so that the reader is gone before the picture is out.
        {"reader that stops early", " --format bmp --scale 4 -o -", "head -c 10 > /dev/null",
         "snapwick-cli: cannot write to standard output: Broken pipe.\n", 4},
        {"/dev/stdout into a pipe", " -o /dev/stdout", "cat > piped.png",
         "Wrote the picture (128 x 160, png) to standard output\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // PIPESTATUS needs bash, hence bash -c. Exiting with PIPESTATUS[0] makes the status the
        // program's rather than the reader's. Only the program's standard error goes to .stderr.
        const std::string command = "cd " + quoted(folder.string()) + " && " + quoted(SNAPWICK_CLI_PATH) +
                                    " capture --virtual-phone" + c.options + " 2> .stderr | " + c.reader +
                                    "; exit ${PIPESTATUS[0]}";
        const int raw = std::system(("bash -c " + quoted(command)).c_str());
        // The first case expects status 4 and a "Broken pipe" message, not death by SIGPIPE. That
        // means the program must see its write fail with EPIPE.
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == c.status) << "status " << raw;
        EXPECT_EQ(fileText(folder / ".stderr"), c.err);
    }
    // A named /dev/stdout led into a pipe must carry the same PNG bytes as any other output.
    EXPECT_TRUE(fileText(folder / "piped.png") == png);
}

// The phone of the recording tests: small, animated, as fast as a full-speed link.
std::vector<std::string> movingPhone(int format) {
    // The size is element 5 of this list, which is what the disk test overwrites. The format code
    // is the last element.
    return {"--virtual-phone", "--virtual-animate", "--virtual-link",      "full-speed", "--virtual-size",
            "80x60",           "--virtual-format",  std::to_string(format)};
}

// Builds the same picture source in process: 80 x 60, the given format, animated. No link speed is
// set, because only the pictures are compared.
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
    // An empty problem means ffmpeg decoded the file without complaint.
    EXPECT_EQ(decoded.problem, "");
    EXPECT_EQ(decoded.codec, "apng");
    EXPECT_EQ(decoded.width, 80);
    EXPECT_EQ(decoded.height, 60);
    EXPECT_EQ(decoded.durations.size(), frames);
    // ASSERT keeps the loop below within the decoded frames.
    ASSERT_EQ(decoded.frames.size(), frames);
    const VirtualPhone phone = phoneLike(format);
    for (std::size_t i = 0; i < frames; ++i) {
        // Frame i must equal dump i, so the recording may neither skip nor repeat a dump.
        EXPECT_TRUE(decoded.frames[i] == testing::RgbBytes(phone.pictureOfDump(static_cast<int>(i))))
            << "frame " << i << " is not the phone's picture of dump " << i;
    }
}

TEST_F(CliProcessTest, RecordingDecodesFrameByFrameAsThePhoneShowedIt) {
    for (const int format : {12, 13}) {
        SCOPED_TRACE("format " + std::to_string(format));
        // A .png output name gives an animated PNG, which is why the decoded codec must be "apng".
        std::vector<std::string> args = {"record", "--frames", "6", "-o", "clip.png"};
        const std::vector<std::string> phone = movingPhone(format);
        args.insert(args.end(), phone.begin(), phone.end());
        const ProcessRun recorded = run(args);
        EXPECT_EQ(recorded.status, 0) << recorded.err;
        EXPECT_EQ(recorded.out, "Wrote clip.png (6 frames)\n");
        EXPECT_EQ(recorded.err, "");

        // A scratch folder for the decoder's files, removed after each format.
        const fs::path work = folder / "frames";
        fs::create_directories(work);
        const testing::DecodedAnimation decoded = testing::DecodeWithFfmpeg(folder / "clip.png", work);
        expectFramesOfThePhone(decoded, format, 6);
        // Each frame lasts until the next came, which the link made take its bytes' time. One interval may
        // come out short by as much as the sleep that ended the frame before overslept; the sum cannot.
        const double bytesPerFrame = (80 * 60 * (format == 12 ? 4 : 2) / 500 + 1) * 516.0;
        const double wireSeconds = bytesPerFrame / kFullSpeedBytesPerSecond;
        double intervals = 0;
        // The last duration is left out of the sum; it is checked on its own below.
        for (std::size_t i = 0; i + 1 < decoded.durations.size(); ++i) {
            EXPECT_GT(decoded.durations[i], 0) << "frame " << i;
            intervals += decoded.durations[i];
        }
        // With six frames, five intervals are summed but only four wire times are required. That
        // leaves room for the one short interval.
        EXPECT_GE(intervals, (static_cast<double>(decoded.durations.size()) - 2) * wireSeconds);
        EXPECT_EQ(decoded.durations.back(), decoded.durations[decoded.durations.size() - 2])
            << "the last frame keeps the interval before it";
        fs::remove_all(work);
        fs::remove(folder / "clip.png");
    }
}

TEST_F(CliProcessTest, RecordingFormatsReadBackAsAskedFor) {
    struct Case {
        std::vector<std::string> args;
        // For "-", the captured standard output is first written to a file so that ffmpeg can read
        // it.
        const char* file;  // what ffmpeg reads: the -o file, or "-" for what came on standard output
        const char* codec;
        int scale;
        std::size_t frames;
        // The y4m case gives no --fps and still expects 1/30 s per frame.
        double frameSeconds;    // each frame's duration at a steady rate; 0 as captured
        bool framesOfThePhone;  // every frame is the picture of its dump, exactly
    } const cases[] = {
        // clang-format off
        {{"record", "--frames", "4", "-o", "clip.gif", "--scale", "2"}, "clip.gif", "gif", 2, 4, 0, true},
        {{"record", "--frames", "5", "--fps", "25", "-o", "-"}, "-", "gif", 1, 5, 0.04, false},
        {{"record", "--frames", "3", "--format", "apng", "--scale", "3", "-o", "clip"}, "clip", "apng", 3, 3, 0, true},
        // An MP4 is 2x unless --scale says otherwise, at the rate asked for.
        {{"record", "--frames", "6", "--fps", "20", "-o", "clip.mp4"}, "clip.mp4", "h264", 2, 6, 0.05, false},
        {{"record", "--frames", "4", "-o", "-", "--format", "y4m"}, "-", "rawvideo", 1, 4, 1.0 / 30, false},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        const std::vector<std::string> phone = movingPhone(13);
        args.insert(args.end(), phone.begin(), phone.end());
        const ProcessRun recorded = run(args);
        EXPECT_EQ(recorded.status, 0) << recorded.err;
        fs::path file = folder / c.file;
        // When the clip goes to standard output, the "Wrote" message comes on standard error
        // instead.
        if (std::string(c.file) == "-") {
            EXPECT_EQ(recorded.err, "Wrote " + std::to_string(c.frames) + " frames to standard output\n");
            file = folder / "standard-output";
            std::ofstream(file, std::ios::binary) << recorded.out;
        } else {
            EXPECT_EQ(recorded.out,
                      "Wrote " + std::string(c.file) + " (" + std::to_string(c.frames) + " frames)\n");
        }
        const fs::path work = folder / "frames";
        fs::create_directories(work);
        const testing::DecodedAnimation decoded = testing::DecodeWithFfmpeg(file, work);
        EXPECT_EQ(decoded.problem, "");
        EXPECT_EQ(decoded.codec, c.codec);
        // Each side is the phone's 80 x 60 times the case's scale. The MP4 case is at 2 without
        // asking for it.
        EXPECT_EQ(decoded.width, 80 * c.scale);
        EXPECT_EQ(decoded.height, 60 * c.scale);
        ASSERT_EQ(decoded.frames.size(), c.frames);
        const VirtualPhone expected = phoneLike(13);
        for (std::size_t i = 0; i < c.frames; ++i) {
            if (c.frameSeconds > 0) {
                // A steady rate must hold for every frame, within a microsecond.
                EXPECT_NEAR(decoded.durations[i], c.frameSeconds, 1e-6) << "frame " << i;
            }
            if (c.framesOfThePhone) {
                // RgbBytes with the scale gives the enlarged picture that the frame must equal
                // exactly.
                EXPECT_TRUE(decoded.frames[i] ==
                            testing::RgbBytes(expected.pictureOfDump(static_cast<int>(i)), c.scale))
                    << "frame " << i << " is not the phone's picture of dump " << i;
            }
        }
        fs::remove_all(work);
        fs::remove(file);
    }
}

TEST_F(CliProcessTest, ChangesOnlyOfAStillDisplayKeepsOneFrame) {
    // Without --virtual-animate the display stays the same, so half a second of recording has
    // nothing new after the first frame.
    const ProcessRun recorded = run({"record", "--seconds", "0.5", "--changes-only", "--frames-folder",
                                     "screens", "--virtual-phone", "--virtual-size", "80x60"});
    EXPECT_EQ(recorded.status, 0) << recorded.err;
    // The count is printed as a number followed by the word "frames", even for one.
    EXPECT_EQ(recorded.out, "Wrote screens (1 frames)\n");
    EXPECT_TRUE(fs::exists(folder / "screens" / "frame-0001.png"));
    EXPECT_FALSE(fs::exists(folder / "screens" / "frame-0002.png"));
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
        // Names are numbered from 1 with four digits, so i = 0 gives frame-0001.png.
        std::snprintf(name, sizeof name, "frame-%04d.png", i + 1);
        int status = 0;
        // ffmpeg decodes the PNG to raw RGB with 8 bits per channel on standard output, and
        // outputOf returns its status through the reference.
        const std::string raw =
            testing::outputOf("ffmpeg -v error -i " + quoted((folder / "frames" / name).string()) +
                                  " -f rawvideo -pix_fmt rgb24 -",
                              status);
        EXPECT_EQ(status, 0) << name;
        EXPECT_TRUE(std::vector<std::uint8_t>(raw.begin(), raw.end()) ==
                    testing::RgbBytes(expected.pictureOfDump(i)))
            << name;
    }
    // Three frames asked for, so no fourth file.
    EXPECT_FALSE(fs::exists(folder / "frames" / "frame-0004.png"));
}

// The frames the first line of the run's output says were written, -1 when it says none.
int framesWritten(const std::string& out, const fs::path& clip) {
    // Stays -1 when the text does not match. For example, "Wrote /tmp/x/clip.png (12 frames)" with
    // clip /tmp/x/clip.png gives 12.
    int frames = -1;
    std::sscanf(out.c_str(), ("Wrote " + clip.string() + " (%d frames)").c_str(), &frames);
    return frames;
}

TEST_F(CliProcessTest, EverySignalLeavesTheFramesRecordedBeforeItAsAPlayableFile) {
    struct Case {
        int signal;
        int status;  // -1: ended by the signal itself
        const char* err;
    } const cases[] = {
        {SIGINT, 0, ""},
        {SIGTERM, 3, "snapwick-cli: the recording was ended by SIGTERM; its %d frames are kept.\n"},
        {SIGHUP, 3, "snapwick-cli: the recording was ended by SIGHUP; its %d frames are kept.\n"},
        {SIGKILL, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::strsignal(c.signal));
        const fs::path clip = folder / "clip.png";
        // There is no --frames, so only the signal ends the recording.
        std::vector<std::string> args = {"record", "-o", clip.string()};
        const std::vector<std::string> phone = movingPhone(13);
        args.insert(args.end(), phone.begin(), phone.end());
        const pid_t child = startProgram(args, {SIGINT, SIGTERM, SIGHUP}, (folder / ".stdout").string(),
                                         (folder / ".stderr").string());
        ASSERT_GT(child, 0);
        // Some frames in: the file is past the head and the first frame.
        for (int wait = 0; wait < 6000 && (!fs::exists(clip) || fs::file_size(clip) < 1500); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(child, c.signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.status < 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << "status " << status;
        }

        // Only the recording and the two captures remain, so no scratch file was left behind, even
        // after SIGKILL.
        EXPECT_THAT(picturesWritten(), ::testing::ElementsAre(".stderr", ".stdout", "clip.png"));
        const fs::path work = folder / "frames";
        fs::create_directories(work);
        const testing::DecodedAnimation decoded = testing::DecodeWithFfmpeg(clip, work);
        // The file waited for holds more than the head and the first frame, so at least two frames
        // must decode.
        EXPECT_GE(decoded.frames.size(), 2u);
        if (c.status >= 0) {
            const int frames = framesWritten(fileText(folder / ".stdout"), clip);
            EXPECT_EQ(decoded.frames.size(), static_cast<std::size_t>(frames));
            char said[160];
            // c.err is the format for the count; for SIGINT it is empty, so standard error must be
            // empty.
            std::snprintf(said, sizeof said, c.err, frames);
            EXPECT_EQ(fileText(folder / ".stderr"), said);
        }
        // Even after SIGKILL, each decoded frame must be the phone's picture of that dump.
        expectFramesOfThePhone(decoded, 13, decoded.frames.size());
        fs::remove_all(work);
        // The next case's startProgram truncates .stdout and .stderr, so they need not be removed.
        fs::remove(clip);
    }
}

TEST_F(CliProcessTest, ARecordingThatCannotGoOnKeepsTheFramesBefore) {
    std::vector<std::string> phone = movingPhone(12);
    phone[5] = "240x320";  // frames that soon outgrow the room given below
    struct Case {
        const char* name;
        // The words run in the same bash before the program, so trap, ulimit and the mount apply
        // to it.
        std::string before;  // shell words before the program
        std::string output;
        bool root;  // needs root
        int status;
        std::string err;
        bool kept;
    } const cases[] = {
        {"folder missing", "", "missing/clip.png", false, 4,
         "snapwick-cli: Cannot create file \"missing/clip.png\". No such file or directory.\n", false},
        // SIGXFSZ ignored: a write past the limit fails with EFBIG instead of ending the program.
        {"file size limit", "trap '' XFSZ; ulimit -f 8; ", "clip.png", false, 4,
         "snapwick-cli: cannot write \"clip.png\": File too large; the recording ends with the frames "
         "before it.\n",
         true},
        {"file size limit, GIF", "trap '' XFSZ; ulimit -f 64; ", "clip.gif", false, 4,
         "snapwick-cli: cannot write \"clip.gif\": File too large; the recording ends with the frames "
         "before it.\n",
         true},
        {"file size limit, YUV4MPEG2", "trap '' XFSZ; ulimit -f 512; ", "clip.y4m", false, 4,
         "snapwick-cli: cannot write \"clip.y4m\": File too large; the recording ends with the frames "
         "before it.\n",
         true},
        // An MP4 plays only once its index is written at the end: there is nothing to keep.
        {"file size limit, MP4", "trap '' XFSZ; ulimit -f 2; ", "clip.mp4", false, 4,
         "snapwick-cli: cannot write \"clip.mp4\": File too large; the recording cannot be completed, and "
         "nothing of it is kept.\n",
         false},
        {"disk full", "mount -t tmpfs -o size=8k tmpfs disk && ", "disk/clip.png", true, 4,
         "snapwick-cli: cannot write \"disk/clip.png\": No space left on device; the recording ends with the "
         "frames before it.\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // continue skips only this case. GTEST_SKIP would end the whole test.
        if (c.root && ::geteuid() != 0) {
            std::cout << "[ SKIPPED  ] " << c.name << ": mounting a small disk needs root\n";
            continue;
        }
        // Made for every case but used as a mount point only by the disk case, and removed after
        // each.
        fs::create_directories(folder / "disk");
        std::string command = "cd " + quoted(folder.string()) + " && " + c.before +
                              quoted(SNAPWICK_CLI_PATH) + " record --frames 20 -o " + c.output;
        for (const std::string& arg : phone) {
            command += " " + testing::quoted(arg);
        }
        command += " > .stdout 2> .stderr < /dev/null";
        // bash -c runs the trap, ulimit and mount steps ahead of the program in one shell.
        const int raw = std::system(("bash -c " + testing::quoted(command)).c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == c.status) << "status " << raw;
        EXPECT_EQ(fileText(folder / ".stderr"), c.err);
        // A kept clip must state at least one frame, and must decode with exactly that many frames
        // and no problem.
        if (c.kept) {
            const fs::path clip = folder / c.output;
            const int frames = framesWritten(fileText(folder / ".stdout"), c.output);
            EXPECT_GE(frames, 1) << fileText(folder / ".stdout");
            const fs::path work = folder / "frames";
            fs::create_directories(work);
            const testing::DecodedAnimation decoded = testing::DecodeWithFfmpeg(clip, work);
            EXPECT_EQ(decoded.problem, "");
            EXPECT_EQ(decoded.frames.size(), static_cast<std::size_t>(frames));
            fs::remove_all(work);
            fs::remove(clip);
        } else {
            // Nothing is printed on standard output when nothing is kept.
            EXPECT_EQ(fileText(folder / ".stdout"), "");
        }
        ::umount2((folder / "disk").c_str(), MNT_DETACH);
        fs::remove_all(folder / "disk");
        // The clip of a kept case has been removed above. So this listing shows that the cases
        // that keep nothing leave no file, the MP4 included.
        EXPECT_THAT(picturesWritten(), ::testing::ElementsAre(".stderr", ".stdout"));
    }
}

TEST_F(CliProcessTest, AFramesFolderOfAnotherRecordingIsRefused) {
    fs::create_directories(folder / "frames");
    // A file with the name of a first frame is enough for the folder to be refused.
    std::ofstream(folder / "frames" / "frame-0001.png") << "a frame of yesterday";
    std::vector<std::string> args = {"record", "--frames", "2", "--frames-folder", "frames"};
    const std::vector<std::string> phone = movingPhone(12);
    args.insert(args.end(), phone.begin(), phone.end());
    const ProcessRun refused = run(args);
    EXPECT_EQ(refused.status, 4);
    EXPECT_EQ(
        refused.err,
        "snapwick-cli: The folder \"frames\" already holds frames of a recording (frame-0001.png); record "
        "into an empty or new folder, or remove them first.\n");
    // The old frame is left with its contents unchanged.
    EXPECT_EQ(fileText(folder / "frames" / "frame-0001.png"), "a frame of yesterday");
}

TEST_F(CliProcessTest, HelpAndVersion) {
    const ProcessRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // Only the usage line of the capture command is checked, not the whole help text.
    EXPECT_THAT(help.out, ::testing::HasSubstr("snapwick-cli capture [-o FILE]"));
    const ProcessRun version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // The version line is checked exactly, newline included.
    EXPECT_EQ(version.out, "snapwick-cli 2.0\n");
}

}  // namespace
}  // namespace snapwick
