#pragma once
// How many new sessions a client address may open: a bucket of
// `perMinute` tokens a minute, refilled evenly, so a burst of that many
// passes and a steady stream gets one every 60/perMinute seconds.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace ormi::webserver {

class TOpenLimiter {
 public:
  using TClock = std::chrono::steady_clock;
  // perMinute 0: no limit.
  explicit TOpenLimiter(std::size_t perMinute) : PerMinute_(static_cast<double>(perMinute)) {}

  // Takes a token for the address; false with the whole seconds until the
  // next one when none is left.
  bool Take(const std::string& address, int& retryAfter);
  // Forgets the addresses whose bucket is full again.
  void Prune();

 private:
  // Past this many addresses with a bucket in use, the full ones are
  // forgotten before another is added.
  static constexpr std::size_t MaxAddresses = 100000;
  struct TBucket {
    double Tokens;
    TClock::time_point At;
  };
  void PruneLocked(TClock::time_point now);
  double Refilled(TClock::duration d) const {
    return std::chrono::duration<double>(d).count() * PerMinute_ / 60;
  }

  const double PerMinute_;
  std::mutex Mutex_;
  std::unordered_map<std::string, TBucket> Buckets_;
};

}  // namespace ormi::webserver
