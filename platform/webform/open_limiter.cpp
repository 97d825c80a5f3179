/*
 * Limits openings with one token bucket per address, refilled from the elapsed time when that
 * address asks again, with Mutex_ held around every use of Buckets_.
 */
#include "platform/webform/open_limiter.h"

#include <algorithm>

namespace ormi::webserver {

bool TOpenLimiter::Take(const std::string& address, int& retryAfter) {
  if (PerMinute_ <= 0) return true;
  const auto now = TClock::now();
  std::lock_guard lock(Mutex_);
  if (Buckets_.size() > MaxAddresses) PruneLocked(now);
  auto [it, added] = Buckets_.try_emplace(address, TBucket{PerMinute_, now});
  TBucket& b = it->second;
  if (!added) {
    b.Tokens = std::min(PerMinute_, b.Tokens + Refilled(now - b.At));
    b.At = now;
  }
  if (b.Tokens >= 1) {
    b.Tokens -= 1;
    return true;
  }
  // At 6 a minute with 0.5 tokens left, 0.5 * 60 / 6 gives 5, so the answer is 6; the added 1
  // keeps it above zero.
  retryAfter = 1 + static_cast<int>((1 - b.Tokens) * 60 / PerMinute_);
  return false;
}

void TOpenLimiter::Prune() {
  std::lock_guard lock(Mutex_);
  PruneLocked(TClock::now());
}

// Needs Mutex_ held. A full bucket acts like a missing one, so erasing it changes nothing for its
// address.
void TOpenLimiter::PruneLocked(TClock::time_point now) {
  for (auto it = Buckets_.begin(); it != Buckets_.end();) {
    if (it->second.Tokens + Refilled(now - it->second.At) >= PerMinute_) {
      it = Buckets_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace ormi::webserver
