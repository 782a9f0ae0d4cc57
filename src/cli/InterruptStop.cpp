#include "cli/InterruptStop.h"

namespace snapwick::cli {

namespace {

volatile std::sig_atomic_t interruptCame = 0;

void noteInterrupt(int /*signal*/) {
    interruptCame = 1;
}

}  // namespace

#ifdef _WIN32
// Windows has no sigaction; its C library runs the handler on its own thread when Ctrl+C is pressed.
InterruptStopsDump::InterruptStopsDump() : previous_(std::signal(SIGINT, noteInterrupt)) {
    interruptCame = 0;
}

InterruptStopsDump::~InterruptStopsDump() {
    std::signal(SIGINT, previous_);
}
#else
InterruptStopsDump::InterruptStopsDump() {
    interruptCame = 0;
    struct sigaction action {};
    action.sa_handler = noteInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_);
}

InterruptStopsDump::~InterruptStopsDump() {
    sigaction(SIGINT, &previous_, nullptr);
}
#endif

void InterruptStopsDump::passOn(ScreenDump& dump) {
    if (interrupted()) {
        dump.stop();
    }
}

bool InterruptStopsDump::interrupted() {
    return interruptCame != 0;
}

}  // namespace snapwick::cli
