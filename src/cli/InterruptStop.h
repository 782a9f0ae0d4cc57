#pragma once

#include <csignal>

#include "capture/ScreenDump.h"

namespace snapwick::cli {

// The signals that stop a run gently while an InterruptStopsDump lives.
enum class StopSignals {
    Interrupt,  // Ctrl+C (SIGINT)
    // Also SIGTERM and SIGHUP (a kill, a closed terminal, a timeout), which must not cost a recording its
    // frames.
    InterruptTerminateHangUp,
};

// While it lives, the signals taken over stop the dump instead of ending the program. The signal handler only
// notes the signal; passOn, which the channel's pump calls (between reads, and inside the driver's waits for
// a phone that does not answer), hands it to the dump as ScreenDump::stop. When it goes, the signals are
// handled as they were before, so whatever the program installed for the other steps applies there. They
// nest: an inner one keeps what the outer one noted.
class InterruptStopsDump {
  public:
    explicit InterruptStopsDump(StopSignals signals = StopSignals::Interrupt);
    ~InterruptStopsDump();
    InterruptStopsDump(const InterruptStopsDump&) = delete;
    InterruptStopsDump& operator=(const InterruptStopsDump&) = delete;

    // Stops the dump when a signal came since the outermost of these objects was made.
    static void passOn(ScreenDump& dump);
    // Whether a signal came since the outermost of these objects was made: a series of dumps ends there too.
    static bool interrupted();
    // The signal that came, 0 when none did; it stays known after the object is gone.
    static int signalThatCame();

  private:
    static constexpr int kMostSignals = 3;
    int signals_[kMostSignals] = {};
    int signalCount_ = 0;
#ifdef _WIN32
    void (*previous_[kMostSignals])(int) = {};
#else
    struct sigaction previous_[kMostSignals] {};
#endif
};

}  // namespace snapwick::cli
