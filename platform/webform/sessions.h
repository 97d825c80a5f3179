#pragma once
// The visitors' sessions: each holds one form (page), is named by an id of
// 128 random bits from the operating system, is discarded with its form
// after an idle timeout, and serves its requests one at a time.
#include <any>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/webform/form.h"

namespace ormi {

using TSessionClock = std::chrono::steady_clock;

struct TSessionSettings {
  std::chrono::milliseconds Timeout = std::chrono::minutes(10);
  // A session nothing was ever submitted to (a page opened and left, or a
  // flood of openings) goes after this, when shorter than Timeout.
  std::chrono::milliseconds UnusedTimeout = std::chrono::seconds(60);
  std::size_t MaxSessions = 1000;  // live sessions; past it new visitors are turned away
  std::string InstanceName;        // route tag in front of every id; empty for none
};

// A hex text of `bytes` random bytes from the operating system's source.
// Throws std::system_error when the source fails.
std::string RandomHex(std::size_t bytes);

// What the page says after a submission to an ended session was taken over.
inline constexpr std::string_view ExpiredPostAlert =
    "Your session had expired; your entries were kept. Press Calculate for again.";

class TWebSession {
 public:
  // The id as the URL carries it: "<instance>.<hex>" or "<hex>".
  const std::string& Id() const { return Id_; }
  TWebForm& Form() { return *Form_; }
  // The number of the page the visitor holds; a submission from an older
  // page changes nothing.
  std::uint64_t Sequence = 1;
  // The application's data object for the session.
  std::any Data;
  // The alert of the last submission, shown with the page that follows it.
  std::string PendingAlert;
  // Marks the session as used (a submission came), so it lives for the
  // whole timeout rather than the unused one.
  void MarkUsed() { Used_.store(true, std::memory_order_relaxed); }

 private:
  friend class TSessionTable;
  friend class TSessionLease;
  std::string Id_;
  std::unique_ptr<TWebForm> Form_;
  std::mutex Serial_;  // held by the request being served
  TSessionClock::time_point LastUsed_;
  std::atomic<bool> Used_{false};
  int Leases_ = 0;  // requests holding or waiting for the session
};

class TSessionTable;

// One request's hold on a session: counts as use, so the session is not
// discarded under it, and owns the session's request lock, so a second
// request of the same session waits for the first.
class TSessionLease {
 public:
  TSessionLease() = default;
  TSessionLease(TSessionLease&& other) noexcept;
  TSessionLease& operator=(TSessionLease&& other) noexcept;
  ~TSessionLease();
  explicit operator bool() const { return Session_ != nullptr; }
  TWebSession& operator*() const { return *Session_; }
  TWebSession* operator->() const { return Session_.get(); }

 private:
  friend class TSessionTable;
  TSessionLease(TSessionTable* table, std::shared_ptr<TWebSession> session);
  void Release();
  TSessionTable* Table_ = nullptr;
  std::shared_ptr<TWebSession> Session_;
  std::unique_lock<std::mutex> Lock_;
};

// Makes the form of a new session; runs before the session is in the table,
// so nothing else can reach it yet. May throw; the session is then not made.
using TFormFactory = std::function<std::unique_ptr<TWebForm>(TWebSession&)>;

class TSessionTable {
 public:
  TSessionTable(TSessionSettings settings, TFormFactory factory);
  ~TSessionTable();  // discards every session, running their forms' destructors

  enum class TOpenStatus { Opened, Busy };
  // A new session with a fresh form, leased; Busy when the table holds
  // MaxSessions live sessions even after the expired ones are discarded.
  TOpenStatus Open(TSessionLease& lease);
  // A new session for a submission made to a session that has ended (past
  // its timeout, or from before a restart): its form takes the submission's
  // values (TWebForm::RestoreValues) before the session enters the table,
  // runs no event, and its page says so (ExpiredPostAlert). When a field is
  // wrong, opens nothing and says what in `wrong`.
  TOpenStatus Reopen(TSessionLease& lease, const TFormFields& fields, std::string& wrong);
  // The live session of an id as the URL carries it, leased; an empty lease
  // for an unknown or expired id.
  TSessionLease Find(std::string_view id);
  // Whether the id names a live session, without waiting for its requests.
  bool Has(std::string_view id) const;
  // Discards the sessions idle for longer than the timeout that no request
  // holds; returns how many.
  std::size_t DiscardExpired();
  std::size_t Size() const;
  const TSessionSettings& Settings() const { return Settings_; }

  // The clock the table reads; tests may replace it.
  std::function<TSessionClock::time_point()> Now = [] { return TSessionClock::now(); };

 private:
  friend class TSessionLease;
  void EndLease(TWebSession& session);
  // Open, with `prepare` run on the new form before the session enters the
  // table; when it returns false nothing is opened.
  TOpenStatus OpenWith(TSessionLease& lease, const std::function<bool(TWebSession&)>& prepare);
  bool Expired(const TWebSession& s, TSessionClock::time_point now) const;

  TSessionSettings Settings_;
  TFormFactory Factory_;
  mutable std::mutex Mutex_;
  std::map<std::string, std::shared_ptr<TWebSession>, std::less<>> Sessions_;
  std::size_t Opening_ = 0;  // sessions being made, counted against the cap
};

}  // namespace ormi
