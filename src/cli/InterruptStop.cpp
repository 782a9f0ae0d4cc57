#include "cli/InterruptStop.h"

namespace snapwick::cli {

namespace {

volatile std::sig_atomic_t interruptCame = 0;

void noteInterrupt(int /*signal*/) {
    interruptCame = 1;
}

}  // namespace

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

void InterruptStopsDump::passOn(ScreenDump& dump) {
    if (interrupted()) {
        dump.stop();
    }
}

bool InterruptStopsDump::interrupted() {
    return interruptCame != 0;
}

}  // namespace snapwick::cli
