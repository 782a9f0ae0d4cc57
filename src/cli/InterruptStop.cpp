#include "cli/InterruptStop.h"

namespace snapwick::cli {

namespace {

volatile std::sig_atomic_t interrupted = 0;

void noteInterrupt(int /*signal*/) {
    interrupted = 1;
}

}  // namespace

InterruptStopsDump::InterruptStopsDump() {
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = noteInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &previous_);
}

InterruptStopsDump::~InterruptStopsDump() {
    sigaction(SIGINT, &previous_, nullptr);
}

void InterruptStopsDump::passOn(ScreenDump& dump) {
    if (interrupted != 0) {
        dump.stop();
    }
}

}  // namespace snapwick::cli
