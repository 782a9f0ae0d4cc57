#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
#include "phonelink/RegistryPhoneDirectory.h"
#include "support/MemoryRegistry.h"
#include "virtualphone/VirtualPhone.h"

namespace snapwick::cli {
namespace {

struct ParseCase {
    std::vector<std::string> args;
    std::string error;  // empty when the arguments are good
};

TEST(CliOptionsTest, UsageErrorsAreNamed) {
    const ParseCase cases[] = {
        {{}, "no command given"},
        {{"shoot"}, "unexpected argument 'shoot'"},
        {{"capture", "list"}, "unexpected argument 'list'"},
        {{"capture", "-o"}, "-o needs a value"},
        {{"capture", "--format", "gif"}, "unknown format 'gif' (use bmp, jpg or png)"},
        {{"capture", "--output="}, "the output file name is empty"},
        {{"list", "--java"},
         "-o, --format, --java, --device, --scale, --delay, --count, --interval and --clipboard go with "
         "capture"},
        {{"list", "--clipboard"},
         "-o, --format, --java, --device, --scale, --delay, --count, --interval and --clipboard go with "
         "capture"},
        {{"list", "--count=1"},
         "-o, --format, --java, --device, --scale, --delay, --count, --interval and --clipboard go with "
         "capture"},
        {{"capture", "--java", "-o", "x.bmp", "--format=JPEG"}, ""},
        {{"list", "--device", "1"},
         "-o, --format, --java, --device, --scale, --delay, --count, --interval and --clipboard go with "
         "capture"},
        {{"capture", "--device"}, "--device needs a value"},
        {{"capture", "--device=2", "--device", "3"}, "--device is given more than once"},
        {{"record", "--device", "357888058069763"}, ""},
        {{"capture", "--reconnect"},
         "--seconds, --frames, --frames-folder, --reconnect, --fps and --changes-only go with record"},
        {{"record", "--reconnect", "--wait"}, ""},
        {{"list"}, ""},
        {{"capture", "--frames", "3"},
         "--seconds, --frames, --frames-folder, --reconnect, --fps and --changes-only go with record"},
        {{"list", "--frames-folder", "f"},
         "--seconds, --frames, --frames-folder, --reconnect, --fps and --changes-only go with record"},
        {{"record", "--seconds", "0"}, "--seconds wants a number of seconds above 0, not '0'"},
        {{"record", "--seconds=1s"}, "--seconds wants a number of seconds above 0, not '1s'"},
        {{"record", "--seconds", "nan"}, "--seconds wants a number of seconds above 0, not 'nan'"},
        {{"record", "--frames", "2.5"}, "--frames wants a whole number from 1 to 100000000, not '2.5'"},
        {{"record", "--frames", "0"}, "--frames wants a whole number from 1 to 100000000, not '0'"},
        {{"record", "--frames", "1", "--frames", "2"}, "--frames is given more than once"},
        {{"record", "-o", "a.png", "--frames-folder", "f"},
         "record writes either one file (-o) or a folder of frames (--frames-folder)"},
        {{"record", "-o", "clip.bmp"},
         "record writes .png (animated PNG), .gif, .mp4 and .y4m files; 'clip.bmp' names another type"},
        {{"record", "-o", "clip.gif", "--format", "mp4"},
         "'clip.gif' names a GIF file, not MP4 as --format says"},
        {{"record", "--format", "png"}, "unknown recording format 'png' (use apng, gif, mp4 or y4m)"},
        {{"record", "--format", "gif", "--frames-folder", "f"},
         "--frames-folder writes PNG files; --format goes with -o"},
        {{"record", "-o", "-", "--format", "mp4"},
         "record writes GIF (the default) or y4m to standard output; MP4 needs a file (name one with -o)"},
        {{"record", "-o", "-", "--format", "apng"},
         "record writes GIF (the default) or y4m to standard output; APNG needs a file (name one with -o)"},
        {{"record", "--fps", "0"}, "--fps takes a whole number from 1 to 60, not '0'"},
        {{"record", "--fps", "61"}, "--fps takes a whole number from 1 to 60, not '61'"},
        {{"capture", "--fps", "25"},
         "--seconds, --frames, --frames-folder, --reconnect, --fps and --changes-only go with record"},
        {{"capture", "--changes-only"},
         "--seconds, --frames, --frames-folder, --reconnect, --fps and --changes-only go with record"},
        {{"record", "--scale", "9"}, "--scale takes a whole number from 1 to 8, not '9'"},
        {{"record", "--clipboard"}, "--delay, --count, --interval and --clipboard go with capture"},
        {{"record", "--delay", "1"}, "--delay, --count, --interval and --clipboard go with capture"},
        {{"list", "--scale", "2"},
         "-o, --format, --java, --device, --scale, --delay, --count, --interval and --clipboard go with "
         "capture"},
        {{"record", "--frames-folder="}, "the frames folder name is empty"},
        {{"record"}, ""},
        {{"record", "--java", "--seconds", "0.5", "--frames=10", "-o", "clip.png"}, ""},
        {{"record", "--frames-folder", "frames"}, ""},
        {{"capture", "--scale", "0"}, "--scale takes a whole number from 1 to 8, not '0'"},
        {{"capture", "--scale=9"}, "--scale takes a whole number from 1 to 8, not '9'"},
        {{"capture", "--scale", "2.5"}, "--scale takes a whole number from 1 to 8, not '2.5'"},
        {{"capture", "--scale", " 2"}, "--scale takes a whole number from 1 to 8, not ' 2'"},
        {{"capture", "--scale", "2", "--scale", "3"}, "--scale is given more than once"},
        {{"capture", "--scale"}, "--scale needs a value"},
        {{"capture", "--delay", "-1"}, "--delay takes seconds from 0 to 86400, not '-1'"},
        {{"capture", "--delay", "86400.5"}, "--delay takes seconds from 0 to 86400, not '86400.5'"},
        {{"capture", "--delay", "1e3"}, "--delay takes seconds from 0 to 86400, not '1e3'"},
        {{"capture", "--delay", "inf"}, "--delay takes seconds from 0 to 86400, not 'inf'"},
        {{"capture", "--delay", "3s"}, "--delay takes seconds from 0 to 86400, not '3s'"},
        {{"capture", "--count", "0"}, "--count takes a whole number from 1 up, not '0'"},
        {{"capture", "--count", "99999999999"}, "--count takes a whole number from 1 up, not '99999999999'"},
        {{"capture", "--count", "2", "--interval", "x"}, "--interval takes seconds from 0 to 86400, not 'x'"},
        {{"capture", "--interval", "2"}, "--interval goes with --count"},
        {{"capture", "--count", "2", "-o", "shot.png"},
         "-o needs %n in the file name for --count above 1 (shot-%n.png gives shot-1.png, shot-2.png ...)"},
        {{"capture", "--count", "2", "-o", "-"},
         "-o - writes one picture; for --count above 1 give a file name with %n"},
        {{"capture", "--count", "2", "--clipboard"},
         "--clipboard takes one picture; it does not go with --count above 1"},
        {{"capture", "--scale", "8", "--delay", "0.5", "--count", "3", "--interval", "1.25", "-o",
          "s-%n.png"},
         ""},
        {{"capture", "--count=3", "--interval=0"}, ""},
        {{"capture", "--count", "1", "-o", "-", "--clipboard", "--delay", "0"}, ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::string error;
        const auto options = ParseCliOptions(c.args, error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(options.has_value(), c.error.empty());
    }
}

TEST(CliOptionsTest, RecordChoosesItsFormatFromTheNameOrFormatAndMp4DefaultsToTwiceTheSize) {
    struct Case {
        std::vector<std::string> args;
        RecordingFormat format;
        int scale;
    } const cases[] = {
        {{"record"}, RecordingFormat::AnimatedPng, 1},
        {{"record", "-o", "clip"}, RecordingFormat::AnimatedPng, 1},
        {{"record", "-o", "clip.PNG"}, RecordingFormat::AnimatedPng, 1},
        {{"record", "-o", "clip.apng"}, RecordingFormat::AnimatedPng, 1},
        {{"record", "-o", "clip.gif", "--scale", "3"}, RecordingFormat::Gif, 3},
        {{"record", "-o", "clip.Mp4"}, RecordingFormat::Mp4, 2},
        {{"record", "-o", "clip.m4v", "--scale", "1"}, RecordingFormat::Mp4, 1},
        {{"record", "-o", "clip", "--format", "mp4"}, RecordingFormat::Mp4, 2},
        {{"record", "-o", "clip.gif", "--format", "gif"}, RecordingFormat::Gif, 1},
        {{"record", "-o", "-"}, RecordingFormat::Gif, 1},
        {{"record", "-o", "-", "--format", "y4m"}, RecordingFormat::Y4m, 1},
        {{"record", "--format", "y4m"}, RecordingFormat::Y4m, 1},
        {{"record", "--frames-folder", "f", "--scale", "4"}, RecordingFormat::AnimatedPng, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::string error;
        const auto options = ParseCliOptions(c.args, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->recordingFormat, c.format);
        EXPECT_EQ(options->scale, c.scale);
    }
}

TEST(CliOptionsTest, RecordingSettingsFollowTheOptions) {
    std::string error;
    const auto steady =
        ParseCliOptions({"record", "-o", "a.gif", "--fps", "25", "--changes-only", "--frames", "9"}, error);
    ASSERT_TRUE(steady) << error;
    const RecordingSettings settings = RecordingSettingsOf(*steady);
    EXPECT_EQ(settings.format, RecordingFormat::Gif);
    EXPECT_EQ(settings.framesPerSecond, 25);
    EXPECT_TRUE(settings.changesOnly);
    EXPECT_EQ(settings.mostFrames, 9);
    const auto stream = ParseCliOptions({"record", "-o", "-", "--format", "y4m"}, error);
    ASSERT_TRUE(stream) << error;
    EXPECT_EQ(RecordingSettingsOf(*stream).framesPerSecond, 0);
    EXPECT_EQ(RecordingSettingsOf(*stream).mostFrames, 0);
}

TEST(CliOptionsTest, RecordTakesItsLimitsAndWhereToWrite) {
    std::string error;
    const auto options = ParseCliOptions(
        {"record", "--seconds=2.5", "--frames", "40", "--frames-folder", "out", "--java"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->command, Command::Record);
    EXPECT_EQ(options->seconds, 2.5);
    EXPECT_EQ(options->frames, 40);
    EXPECT_EQ(options->framesFolder, "out");
    EXPECT_TRUE(options->javaMode);
    EXPECT_FALSE(options->output);
}

TEST(CliOptionsTest, HelpAndVersionWinOverEverythingElse) {
    std::string error;
    EXPECT_EQ(ParseCliOptions({"capture", "--help"}, error)->command, Command::Help);
    EXPECT_EQ(ParseCliOptions({"--version", "bogus"}, error)->command, Command::Version);
}

TEST(CliOptionsTest, SeriesScaleAndClipboardOptionsAreTaken) {
    std::string error;
    const auto given = ParseCliOptions(
        {"capture", "--scale=3", "--delay", "2.5", "--count", "4", "--interval", ".75", "-o", "shot-%n.bmp"},
        error);
    ASSERT_TRUE(given) << error;
    EXPECT_EQ(given->scale, 3);
    EXPECT_EQ(given->delaySeconds, 2.5);
    EXPECT_EQ(given->count, 4);
    EXPECT_EQ(given->intervalSeconds, 0.75);
    EXPECT_FALSE(given->clipboard);

    const auto defaults = ParseCliOptions({"capture", "--clipboard"}, error);
    ASSERT_TRUE(defaults) << error;
    EXPECT_EQ(defaults->scale, 1);
    EXPECT_EQ(defaults->delaySeconds, 0);
    EXPECT_EQ(defaults->count, 1);
    EXPECT_EQ(defaults->intervalSeconds, 0);
    EXPECT_TRUE(defaults->clipboard);
}

TEST(CliOptionsTest, NumberedOutputPutsTheNumberForEveryMark) {
    EXPECT_EQ(NumberedOutput("shot-%n.png", 3), "shot-3.png");
    EXPECT_EQ(NumberedOutput("%n/%n-%n.bmp", 12), "12/12-12.bmp");
    EXPECT_EQ(NumberedOutput("shot.png", 2), "shot.png");
    EXPECT_EQ(NumberedOutput("100%", 5), "100%");
}

struct FormatCase {
    std::vector<std::string> args;
    SavedKind expected;
};

TEST(CliOptionsTest, FormatComesFromTheOptionThenTheExtensionThenDefaultsToPng) {
    const FormatCase cases[] = {
        {{"capture"}, SavedKind::Png},
        {{"capture", "-o", "shot.BMP"}, SavedKind::Bmp},
        {{"capture", "-o", "shot.jpeg"}, SavedKind::Jpeg},
        {{"capture", "-o", "shot.Jpg"}, SavedKind::Jpeg},
        {{"capture", "-o", "shot.txt"}, SavedKind::Png},
        {{"capture", "-o", "dir.bmp/shot"}, SavedKind::Png},
        {{"capture", "-o", "shot.png", "--format", "bmp"}, SavedKind::Bmp},
        {{"capture", "-o", "-", "--format", "jpg"}, SavedKind::Jpeg},
        {{"capture", "-o", "-"}, SavedKind::Png},
        {{"capture", "--count", "2", "-o", "shot-%n.JPG"}, SavedKind::Jpeg},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::string error;
        EXPECT_EQ(ChooseFormat(*ParseCliOptions(c.args, error)), c.expected);
    }
}

TEST(CliListTest, DevicesThatCannotBeListedAreAFailure) {
    auto registry = std::make_unique<MemoryRegistry>();
    const std::string device = "SYSTEM\\CurrentControlSet\\Enum\\NMWCD\\VID_0421&PID_051A\\0";
    registry->setString(device, "DeviceDesc", "Nokia 6300");
    registry->setString(device, "SymbolicName", "x");
    registry->failDataRead(device, "DeviceDesc");
    PhoneSystem phones(std::make_unique<RegistryPhoneDirectory>(std::move(registry)),
                       std::make_unique<NoDeviceDriver>());
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunList(phones, out, err), kExitNoPhone);
    EXPECT_EQ(err.str(), "snapwick-cli: Failed to get data for 'DeviceDesc'\n");
    EXPECT_EQ(out.str(), "");
}

TEST(CliCaptureTest, DumpThatFailsEndsWithItsMessageAndStatus3) {
    struct Case {
        const char* name;
        VirtualPhoneFaults faults;
        std::string message;
    };
    VirtualPhoneFaults shortChunks;
    shortChunks.pixelBytesPerChunk = 400;
    VirtualPhoneFaults emptyChunk;
    emptyChunk.emptyChunk = 2;
    VirtualPhoneFaults failedChunk;
    failedChunk.failedChunk = 5;
    VirtualPhoneFaults noGeometry;
    noGeometry.geometryReadFails = true;
    // The window's error box says "Stream read error" and "Stream write error" for these; the command line
    // names the cause.
    const Case cases[] = {
        {"chunks too small", shortChunks,
         "snapwick-cli: the phone's picture came short: 32800 of 40960 bytes.\n"},
        {"empty chunk", emptyChunk,
         "snapwick-cli: the phone sent a picture chunk of 0 bytes, shorter than a chunk's head of 16 "
         "bytes.\n"},
        {"failed chunk read", failedChunk,
         "snapwick-cli: the phone stopped answering, or was unplugged: 1 of the picture's 82 chunks did not "
         "come.\n"},
        {"no geometry", noGeometry,
         "snapwick-cli: the phone did not answer the request for its display size.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhoneSystem phones(std::make_unique<NoPhoneDirectory>(), std::make_unique<NoDeviceDriver>());
        VirtualPhoneConfig config;
        config.faults = c.faults;
        VirtualPhone& phone = AddVirtualPhone(phones, config);
        std::ostringstream out;
        std::ostringstream err;
        CliOptions options;
        options.command = Command::Capture;
        options.output = "never-written.png";
        EXPECT_EQ(RunCapture(phones, options, out, err, false), kExitDumpFailed);
        EXPECT_EQ(err.str(), c.message);
        EXPECT_TRUE(out.str().empty());
        EXPECT_FALSE(phone.isOpen()) << "the device is closed on the way out";
    }
}

}  // namespace
}  // namespace snapwick::cli
