#include "cli/Clipboard.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/Errors.h"

namespace snapwick::cli {

namespace {

// The keeper's last line to the run that started it once the picture is on the clipboard.
constexpr std::string_view kOnClipboard = "snapwick-cli: on the clipboard\n";

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

void sendAll(int socket, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return;  // the keeper has gone; what it said tells why
        }
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
    }
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// What the keeper said before it ended, as one line.
std::string lastWords(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    for (char& c : text) {
        if (c == '\n') {
            c = ' ';
        }
    }
    return text.empty() ? "the keeper ended without a word" : text;
}

// The keeper's side: runs between fork and exec, where only async-signal-safe calls may be made.
[[noreturn]] void becomeKeeper(int socket) {
    // A session of its own, so that closing the terminal does not end the keeper, and the root folder, so
    // that it keeps no folder of the user's busy.
    ::setsid();
    if (::chdir("/") != 0) {
        ::_exit(127);
    }
    const int nothing = ::open("/dev/null", O_RDWR);
    ::dup2(socket, STDIN_FILENO);
    ::dup2(nothing, STDOUT_FILENO);
    ::dup2(socket, STDERR_FILENO);  // what Qt says on the way up reaches the run that waits
    ::close_range(3, ~0U, 0);
    const char* const args[] = {"snapwick-cli", kKeepClipboardArgument.data(), nullptr};
    ::execv("/proc/self/exe", const_cast<char* const*>(args));
    ::_exit(127);
}

}  // namespace

std::string ClipboardUnavailable() {
    if (isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM")) {
        return {};
    }
    return "--clipboard needs a desktop session, and neither DISPLAY nor WAYLAND_DISPLAY is set";
}

pid_t PutOnClipboard(std::span<const std::uint8_t> png) {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        throw SnapwickError(std::string("cannot start the clipboard's keeper: ") + std::strerror(errno));
    }
    const pid_t keeper = ::fork();
    if (keeper == 0) {
        becomeKeeper(sockets[1]);
    }
    const int forkError = errno;
    ::close(sockets[1]);
    if (keeper < 0) {
        ::close(sockets[0]);
        throw SnapwickError(std::string("cannot start the clipboard's keeper: ") + std::strerror(forkError));
    }
    sendAll(sockets[0], png);
    ::shutdown(sockets[0], SHUT_WR);
    const std::string said = readAll(sockets[0]);
    ::close(sockets[0]);
    if (said.ends_with(kOnClipboard)) {
        return keeper;
    }
    ::waitpid(keeper, nullptr, 0);
    throw SnapwickError("the picture could not be put on the clipboard: " + lastWords(said));
}

int KeepClipboard(int argc, char** argv) {
    // Started through /proc/self/exe, the keeper would be listed as "exe".
    ::prctl(PR_SET_NAME, "snapwick-cli");
    const std::string file = readAll(STDIN_FILENO);
    // A Wayland desktop hands the clipboard only to a program with a window in focus; X11, which such a
    // desktop also offers, to any, and the desktop passes it on to its Wayland programs.
    if (isSet("DISPLAY") && !isSet("QT_QPA_PLATFORM")) {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    // A display that cannot be reached ends Qt with an abort: its message is enough, a core file is not.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const QGuiApplication application(argc, argv);
    const QByteArray png(file.data(), static_cast<qsizetype>(file.size()));
    const QImage picture = QImage::fromData(png, "PNG");
    if (picture.isNull()) {
        std::fputs("no PNG picture was given\n", stderr);
        return 1;
    }
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    data->setImageData(picture);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data);
    if (!clipboard->ownsClipboard()) {
        std::fprintf(stderr, "the platform %s keeps no clipboard for other programs\n",
                     qPrintable(QGuiApplication::platformName()));
        return 1;
    }
    QObject::connect(clipboard, &QClipboard::changed, &application, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard()) {
            QCoreApplication::quit();
        }
    });
    std::fputs(kOnClipboard.data(), stderr);
    std::fflush(stderr);
    // Let go of the socket, so that the run that waits sees its end and returns.
    const int nothing = ::open("/dev/null", O_RDWR);
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(nothing, STDERR_FILENO);
    ::close(nothing);
    return QGuiApplication::exec();
}

}  // namespace snapwick::cli
