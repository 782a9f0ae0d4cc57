// snapwick-cli as a user runs it, against a phone on the emulated bus: the program inherits the umockdev
// preload and finds the phone through its own platform layer.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "UsbFixture.h"
#include "capture/Bitmap.h"
#include "export/FileKind.h"
#include "export/FileName.h"
#include "export/PictureFile.h"

namespace snapwick::test {
namespace {

namespace fs = std::filesystem;

ProgramRun runCli(const std::string& arguments) {
    return RunProgram(std::string(SNAPWICK_CLI_PATH) + " " + arguments + " 2>&1");
}

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The 24-bit picture a format-12 dump of the phone gives, as Save Dump writes it.
std::vector<std::uint8_t> expectedBmp(const RgbPicture& picture) {
    Bitmap bitmap(picture.width, picture.height, PixelFormat::Bit24);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const Bitmap::Rgb& c = picture.at(x, y);
            std::uint8_t* pixel = bitmap.ScanLine(y) + 3 * x;
            pixel[0] = c.blue;
            pixel[1] = c.green;
            pixel[2] = c.red;
        }
    }
    std::vector<std::uint8_t> bytes;
    WritePicture(bitmap, SavedKind::Bmp, AppendTo(bytes));
    return bytes;
}

TEST_F(UsbBusTest, CliListsAndCapturesThePhoneOnTheBus) {
    EmulatedDevice& phone = plugPhone({0x83, 0x04, 64});
    VirtualPhoneConfig config;
    config.width = 96;
    config.height = 65;
    config.formatCode = 12;
    phone.connectPhone(config);
    const fs::path shot = fs::temp_directory_path() / "cli-shot.bmp";
    fs::remove(shot);

    const ProgramRun listed = runCli("list");
    EXPECT_EQ(listed.status, 0);
    EXPECT_THAT(listed.output,
                ::testing::HasSubstr(std::string(kPhoneProduct) + "\t" + PhonePath() + "\tphone\n"));

    const ProgramRun captured = runCli("capture --java -o " + shot.string());
    ASSERT_EQ(captured.status, 0) << captured.output;
    EXPECT_EQ(readBytes(shot), expectedBmp(phone.phonePicture()));
    fs::remove(shot);
}

TEST_F(UsbBusTest, CliListClaimsNothingAndDetachesNothing) {
    EmulatedDevice& phone = plugPhone();

    const ProgramRun listed = runCli("list");
    EXPECT_EQ(listed.status, 0);
    EXPECT_THAT(listed.output,
                ::testing::HasSubstr(std::string(kPhoneProduct) + "\t" + PhonePath() + "\tphone\n"));
    EXPECT_THAT(listed.output, ::testing::Not(::testing::HasSubstr("cannot be opened")));
    EXPECT_THAT(phone.requests(), ::testing::IsEmpty());
    EXPECT_EQ(phone.driverOf(kPhonetControl), "cdc_phonet");
    EXPECT_EQ(phone.driverOf(kPhonetData), "cdc_phonet");
}

}  // namespace
}  // namespace snapwick::test
