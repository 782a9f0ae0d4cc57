#pragma once

#include <csignal>

#include "capture/ScreenDump.h"

namespace snapwick::cli {

// While it lives, Ctrl+C (SIGINT) stops the dump instead of ending the program. The signal handler only notes
// the signal; passOn, which the channel's pump calls (between reads, and inside the driver's waits for a
// phone that does not answer), hands it to the dump as ScreenDump::stop. When it goes, SIGINT is handled as
// it was before, so whatever the program installed for the other steps (saving the file) applies there.
class InterruptStopsDump {
  public:
    InterruptStopsDump();
    ~InterruptStopsDump();
    InterruptStopsDump(const InterruptStopsDump&) = delete;
    InterruptStopsDump& operator=(const InterruptStopsDump&) = delete;

    // Stops the dump when Ctrl+C came since this object was made.
    static void passOn(ScreenDump& dump);
    // Whether Ctrl+C came since this object was made: a series of dumps ends there too.
    static bool interrupted();

  private:
#ifdef _WIN32
    void (*previous_)(int) = SIG_DFL;
#else
    struct sigaction previous_ {};
#endif
};

}  // namespace snapwick::cli
