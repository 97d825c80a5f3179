/*
 * Keeps the table of live sessions and hands each request a lease on one. Open and Reopen both go
 * through OpenWith, which reserves a place under the cap, builds the form and then enters the
 * session, while Find counts its lease in the table before it waits for the session's own lock.
 * Ending a lease stamps the time from which idleness is measured. Mutex_ guards the map, the lease
 * counts and those stamps, and is not held while a form is built or destroyed, so a slow page does
 * not hold up other visitors.
 */
#include "platform/webform/sessions.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

namespace ormi {

std::string RandomHex(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  std::size_t got = 0;
  while (got < bytes) {
    const ssize_t n = getrandom(buffer.data() + got, bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "random source");
    }
    // getrandom may deliver fewer bytes than asked for, so the next call continues behind those
    // already received.
    got += static_cast<std::size_t>(n);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes);
  for (unsigned char b : buffer) {
    // High half first: the byte 175 gives 10 and 15, hence "af".
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

TSessionLease::TSessionLease(TSessionTable* table, std::shared_ptr<TWebSession> session)
    : Table_(table), Session_(std::move(session)), Lock_(Session_->Serial_) {}

TSessionLease::TSessionLease(TSessionLease&& other) noexcept
    : Table_(other.Table_), Session_(std::move(other.Session_)), Lock_(std::move(other.Lock_)) {
  other.Table_ = nullptr;
}

TSessionLease& TSessionLease::operator=(TSessionLease&& other) noexcept {
  if (this != &other) {
    Release();
    Table_ = other.Table_;
    Session_ = std::move(other.Session_);
    Lock_ = std::move(other.Lock_);
    other.Table_ = nullptr;
  }
  return *this;
}

TSessionLease::~TSessionLease() { Release(); }

// The lock lives inside the session, so it is released before Session_ lets go of what may be the
// last reference. Once EndLease has run, another thread may discard the session; the reference
// held here keeps it valid until the reset.
void TSessionLease::Release() {
  if (!Session_) return;
  if (Lock_.owns_lock()) Lock_.unlock();
  Table_->EndLease(*Session_);
  Session_.reset();
  Table_ = nullptr;
}

TSessionTable::TSessionTable(TSessionSettings settings, TFormFactory factory)
    : Settings_(std::move(settings)), Factory_(std::move(factory)) {}

// Leases hold a plain pointer to the table and call back into it when they end, so they must all
// be gone before this runs.
TSessionTable::~TSessionTable() {
  std::map<std::string, std::shared_ptr<TWebSession>, std::less<>> all;
  {
    std::lock_guard lock(Mutex_);
    all.swap(Sessions_);
  }
  // The forms' destructors run here, outside the table's lock.
}

// Reads Leases_ and LastUsed_, so the caller holds Mutex_. Used_ is atomic because MarkUsed sets
// it without that lock. Idling for exactly the limit is not yet too long.
bool TSessionTable::Expired(const TWebSession& s, TSessionClock::time_point now) const {
  const auto timeout = s.Used_.load(std::memory_order_relaxed)
                           ? Settings_.Timeout
                           : std::min(Settings_.Timeout, Settings_.UnusedTimeout);
  return s.Leases_ == 0 && now - s.LastUsed_ > timeout;
}

std::size_t TSessionTable::DiscardExpired() {
  std::vector<std::shared_ptr<TWebSession>> gone;
  {
    std::lock_guard lock(Mutex_);
    const auto now = Now();
    for (auto it = Sessions_.begin(); it != Sessions_.end();) {
      if (Expired(*it->second, now)) {
        gone.push_back(std::move(it->second));
        it = Sessions_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Destroying a form may take a while (it releases what the page owns);
  // no other request waits for it.
  return gone.size();
}

TSessionTable::TOpenStatus TSessionTable::Open(TSessionLease& lease) {
  return OpenWith(lease, nullptr);
}

// A wrong field also returns Opened, with `lease` left as it was; callers tell the cases apart by
// `wrong`.
TSessionTable::TOpenStatus TSessionTable::Reopen(TSessionLease& lease, const TFormFields& fields,
                                                 std::string& wrong) {
  wrong.clear();
  return OpenWith(lease, [&](TWebSession& session) {
    wrong = session.Form().RestoreValues(fields);
    if (!wrong.empty()) return false;
    session.PendingAlert = ExpiredPostAlert;
    return true;
  });
}

TSessionTable::TOpenStatus TSessionTable::OpenWith(
    TSessionLease& lease, const std::function<bool(TWebSession&)>& prepare) {
  {
    std::unique_lock lock(Mutex_);
    if (Sessions_.size() + Opening_ >= Settings_.MaxSessions) {
      // DiscardExpired takes Mutex_ itself, so it must be free here. Others may open sessions
      // meanwhile, hence the second check.
      lock.unlock();
      DiscardExpired();
      lock.lock();
      if (Sessions_.size() + Opening_ >= Settings_.MaxSessions) return TOpenStatus::Busy;
    }
    ++Opening_;
  }
  // Gives the reserved place back on every way out, including a throwing factory and a refused
  // submission.
  struct TOpening {
    TSessionTable& Table;
    ~TOpening() {
      std::lock_guard lock(Table.Mutex_);
      --Table.Opening_;
    }
  } opening{*this};

  auto session = std::make_shared<TWebSession>();
  session->Id_ = RandomHex(16);
  if (!Settings_.InstanceName.empty()) session->Id_ = Settings_.InstanceName + "." + session->Id_;
  session->Form_ = Factory_(*session);
  if (prepare && !prepare(*session)) return TOpenStatus::Opened;
  {
    std::lock_guard lock(Mutex_);
    session->LastUsed_ = Now();
    // The lease's constructor does not count itself, so the count is set before the session
    // becomes visible in the map.
    session->Leases_ = 1;
    // 128 random bits do not repeat in practice; a repeat would replace a
    // live session, so it is refused as loudly as a failed random source.
    if (!Sessions_.emplace(session->Id_, session).second) {
      throw std::runtime_error("session id drawn twice");
    }
  }
  lease = TSessionLease(this, std::move(session));
  return TOpenStatus::Opened;
}

TSessionLease TSessionTable::Find(std::string_view id) {
  std::shared_ptr<TWebSession> session, expired;  // expired: destroyed outside the lock
  {
    std::lock_guard lock(Mutex_);
    auto it = Sessions_.find(id);
    if (it == Sessions_.end()) return {};
    if (Expired(*it->second, Now())) {
      expired = std::move(it->second);
      Sessions_.erase(it);
    } else {
      // Counted under the table's lock, so the session cannot expire while this request waits for
      // its turn.
      ++it->second->Leases_;
      session = it->second;
    }
  }
  if (!session) return {};
  // The lease takes the session's request lock, which may wait for another
  // request of the session; the table's lock is not held then.
  return TSessionLease(this, std::move(session));
}

bool TSessionTable::Has(std::string_view id) const {
  std::lock_guard lock(Mutex_);
  auto it = Sessions_.find(id);
  return it != Sessions_.end() && !Expired(*it->second, Now());
}

void TSessionTable::EndLease(TWebSession& session) {
  std::lock_guard lock(Mutex_);
  session.LastUsed_ = Now();
  --session.Leases_;
}

std::size_t TSessionTable::Size() const {
  std::lock_guard lock(Mutex_);
  return Sessions_.size();
}

}  // namespace ormi
