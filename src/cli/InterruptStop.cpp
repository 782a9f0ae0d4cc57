#include "cli/InterruptStop.h"

namespace snapwick::cli {

namespace {

volatile std::sig_atomic_t signalCame = 0;
int nesting = 0;

void noteSignal(int signal) {
    signalCame = signal;
}

}  // namespace

InterruptStopsDump::InterruptStopsDump(StopSignals signals) {
    if (nesting++ == 0) {
        signalCame = 0;
    }
    signals_[signalCount_++] = SIGINT;
#ifndef _WIN32
    if (signals == StopSignals::InterruptTerminateHangUp) {
        signals_[signalCount_++] = SIGTERM;
        signals_[signalCount_++] = SIGHUP;
    }
#else
    // Windows sends a console program no SIGTERM or SIGHUP of its own.
    static_cast<void>(signals);
#endif
    for (int i = 0; i < signalCount_; ++i) {
#ifdef _WIN32
        // Windows has no sigaction; its C library runs the handler on its own thread when Ctrl+C is pressed.
        previous_[i] = std::signal(signals_[i], noteSignal);
#else
        struct sigaction action {};
        action.sa_handler = noteSignal;
        sigemptyset(&action.sa_mask);
        sigaction(signals_[i], &action, &previous_[i]);
        // A signal that whoever started the program ignores stays ignored (nohup, a background job).
        if (previous_[i].sa_handler == SIG_IGN) {
            sigaction(signals_[i], &previous_[i], nullptr);
        }
#endif
    }
}

InterruptStopsDump::~InterruptStopsDump() {
    for (int i = 0; i < signalCount_; ++i) {
#ifdef _WIN32
        std::signal(signals_[i], previous_[i]);
#else
        sigaction(signals_[i], &previous_[i], nullptr);
#endif
    }
    --nesting;
}

void InterruptStopsDump::passOn(ScreenDump& dump) {
    if (interrupted()) {
        dump.stop();
    }
}

bool InterruptStopsDump::interrupted() {
    return signalCame != 0;
}

int InterruptStopsDump::signalThatCame() {
    return signalCame;
}

}  // namespace snapwick::cli
