#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "phonelink/DeviceChannel.h"
#include "phonelink/DeviceDriver.h"

namespace snapwick::testing {

// A driver whose answers a test lays down in advance, and that writes every call into a shared event log
// together with the channel's pumps and sleeps, so the order of everything the channel does can be checked.
class ScriptedDriver : public DeviceDriver {
  public:
    struct Read {
        bool ok = true;
        std::vector<std::uint8_t> bytes;
    };

    std::vector<std::string> log;
    std::set<std::string> openable;          // paths that open
    std::deque<bool> openOutcomes;           // when not empty, decides each open in turn instead
    std::deque<Read> reads;                  // answers to reads; a read with none left fails
    std::optional<std::int32_t> writeLimit;  // a driver that takes fewer bytes than asked
    bool writeFails = false;
    std::vector<std::int32_t> readCounts;  // the counts asked for
    WaitHook waitHook;                     // as the channel handed it over

    void setWaitHook(const WaitHook& hook) override { waitHook = hook; }

    ChannelHooks hooks() {
        return ChannelHooks{[this] { log.push_back("pump"); },
                            [this](int ms) { log.push_back("sleep " + std::to_string(ms)); }};
    }

    Handle open(const std::string& path) override {
        log.push_back("open " + path);
        bool ok = openable.count(path) != 0;
        if (!openOutcomes.empty()) {
            ok = openOutcomes.front();
            openOutcomes.pop_front();
        }
        return ok ? ++lastHandle_ : INVALID_HANDLE_VALUE;
    }
    bool write(Handle, const std::uint8_t*, std::int32_t count, std::int32_t& written) override {
        log.push_back("write " + std::to_string(count));
        written = writeLimit ? std::min(count, *writeLimit) : count;
        return !writeFails;
    }
    bool read(Handle, std::uint8_t* buffer, std::int32_t count, std::int32_t& received) override {
        log.push_back("read");
        readCounts.push_back(count);
        if (reads.empty()) {
            return false;
        }
        const Read next = reads.front();
        reads.pop_front();
        received = static_cast<std::int32_t>(next.bytes.size());
        std::copy(next.bytes.begin(), next.bytes.end(), buffer);
        return next.ok;
    }
    void close(Handle handle) override { log.push_back("close " + std::to_string(handle)); }

    std::size_t count(const std::string& prefix) const {
        std::size_t n = 0;
        for (const std::string& entry : log) {
            n += entry.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }

  private:
    Handle lastHandle_ = 100;
};

}  // namespace snapwick::testing
