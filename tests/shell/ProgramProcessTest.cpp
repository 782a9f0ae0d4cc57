// Runs the built snapwick with --help, --version and refused options, and checks what it prints and returns.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/ProcessRun.h"
#include "virtualphone/VirtualPhoneOptions.h"

namespace {

namespace fs = std::filesystem;
using snapwick::testing::fileText;
using snapwick::testing::ProcessRun;
using snapwick::testing::quoted;
using ::testing::HasSubstr;

// How the program finds a display: none at all, or Qt's offscreen platform.
enum class Display { None, Offscreen };

// Gives each test its own temporary folder, named after the test, with a runtime folder inside it.
// The built program runs in that folder through the shell, and its output is captured there.
class ProgramProcessTest : public ::testing::Test {
  protected:
    fs::path folder;

    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("snapwick-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears out anything left in the folder by an earlier run that stopped before TearDown.
        fs::remove_all(folder);
        fs::create_directories(folder / "runtime");
        // Sets the mode to 0700, as Qt expects for XDG_RUNTIME_DIR. Otherwise Qt may warn on
        // stderr, which would break the checks that stderr is empty.
        fs::permissions(folder / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override { fs::remove_all(folder); }

    ProcessRun run(const std::vector<std::string>& args, Display display) {
        // env -u removes every display variable inherited from the test's environment. Offscreen
        // then adds QT_QPA_PLATFORM back, so only the chosen Display decides whether a platform
        // exists.
        std::string command = "cd " + quoted(folder.string()) +
                              " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR=" +
                              quoted((folder / "runtime").string());
        if (display == Display::Offscreen) {
            command += " QT_QPA_PLATFORM=offscreen";
        }
        command += " " + quoted(SNAPWICK_PATH);
        for (const std::string& arg : args) {
            command += " " + quoted(arg);
        }
        // Output goes to dotfiles in the folder. Input comes from /dev/null, so the program can
        // never wait on the terminal.
        command += " > .stdout 2> .stderr < /dev/null";
        ProcessRun result;
        const int raw = std::system(command.c_str());
        // When the program is killed by a signal, for example by an abort without a display,
        // WIFEXITED is false and the status is -1. Such a run can never pass as 0 or 2.
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = fileText(folder / ".stdout");
        result.err = fileText(folder / ".stderr");
        return result;
    }
};

// Joins the arguments with single spaces to label each case in SCOPED_TRACE.
std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += (text.empty() ? "" : " ") + arg;
    }
    return text;
}

// With no display at all: the program would abort if it made its application object before answering.
TEST_F(ProgramProcessTest, HelpListsTheOptionsWithoutADisplay) {
    // --help is answered even after virtual-phone options or an unknown option. When it comes
    // before --version, help wins.
    const std::vector<std::string> cases[] = {
        {"--help"},
        {"--virtual-phone", "--virtual-size", "240x320", "--help"},
        {"--virtual-phone", "--virtual-format=12", "--help", "--version"},
        {"--no-such-option", "--help"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(joined(args));
        const ProcessRun help = run(args, Display::None);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_THAT(help.out, ::testing::StartsWith("Usage: snapwick [OPTION]...\n"));
        EXPECT_THAT(help.out, HasSubstr(snapwick::kVirtualPhoneUsage));
        EXPECT_THAT(help.out, HasSubstr("\n  --help "));
        EXPECT_THAT(help.out, HasSubstr("\n  --version "));
    }
}

TEST_F(ProgramProcessTest, VersionNamesTheProgramAndItsVersionWithoutADisplay) {
    const std::vector<std::string> cases[] = {
        {"--version"},
        {"--virtual-phone", "--virtual-picture", "phone.png", "--version", "--help"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(joined(args));
        const ProcessRun version = run(args, Display::None);
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.err, "");
        // SNAPWICK_VERSION is a string macro joined to the literal at compile time.
        EXPECT_EQ(version.out, "snapwick " SNAPWICK_VERSION "\n");
    }
}

// Everything but --help and --version still goes to the application's own reading of the command line.
TEST_F(ProgramProcessTest, OtherOptionsAreStillRefusedAsBefore) {
    // These run on the offscreen platform so that the application can start and read the command
    // line itself. A refusal means status 2, an empty stdout and the message on stderr.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } const cases[] = {
        {{"--no-such-option"}, "snapwick: unknown option \"--no-such-option\"\n"},
        {{"-h"}, "snapwick: unknown option \"-h\"\n"},
        {{"--help=yes"}, "snapwick: unknown option \"--help=yes\"\n"},
        // The value of --virtual-picture is a file name, even one that looks like --help.
        {{"--virtual-phone", "--virtual-picture", "--help"},
         "snapwick: Cannot read virtual picture \"--help\": No such file or directory\n"},
        {{"--virtual-size", "--version"},
         "snapwick: --virtual-size, --virtual-format, --virtual-picture, --virtual-link and "
         "--virtual-animate need --virtual-phone\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const ProcessRun refused = run(c.args, Display::Offscreen);
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.out, "");
        EXPECT_THAT(refused.err, HasSubstr(c.message));
    }
}

}  // namespace
