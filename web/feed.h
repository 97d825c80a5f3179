#pragma once
// The calendar feed: a subscribed calendar that keeps a person's months
// current by itself. Its address carries the calculation's values sealed
// (web/feed_token.h); each fetch computes the previous month, the current
// month and the next ones in the calendar's zone from the clock, with the
// events, texts and UIDs of each month's calendar file. The answer depends
// on the token and the month window only, so it is the same bytes until the
// window moves and answers conditional requests with 304.
#include <functional>
#include <string>
#include <vector>

#include "month/form_values.h"
#include "month/month_samples.h"
#include "platform/webform/server.h"
#include "util/moment.h"
#include "web/feed_token.h"

namespace ormi {

inline constexpr std::string_view FeedPrefix = "/feed/";
inline constexpr std::string_view ApiFeedPrefix = "/api/v1/feed/";
inline constexpr std::string_view ApiFeedTokenPath = "/api/v1/feed-token";
// How often a client should fetch the feed again, and how long a cache may
// keep an answer at most.
inline constexpr std::string_view FeedRefreshInterval = "PT12H";
inline constexpr int FeedMaxAgeSeconds = 12 * 3600;

// The months a feed holds: `Count` months from the first.
struct TFeedWindow {
  int FirstYear = 2006;
  int FirstMonth = 1;  // 1..12
  int Count = 4;
};

// The window at `now` (universal time): the month before the current month
// of the calendar's zone, that month and the `months` after it.
TFeedWindow FeedWindowAt(const TFormValues& values, TMoment now, int months);

// "Personal astrological calendar", with ": <name>" when the values carry
// a print-mode name.
std::string FeedCalendarName(const TFormValues& values);

struct TFeed {
  std::string Body;  // the iCalendar text
  // When the window began and when it moves on: local midnight beginning
  // its current month and the next month, in universal time. The first is
  // the events' DTSTAMP and the answer's Last-Modified.
  TMoment Stamp = NoValue;
  TMoment Next = NoValue;
};

// The feed of the values in the window. Throws TMomentRangeError when a
// month of the window lies outside the supported years, TICalendarError
// when an event cannot be written. cache may be null (samples of its own).
// threads > 1 computes that many months at once (a feed's months are
// independent; the bytes are the same for any number).
TFeed ComputeFeed(const TFormValues& values, const TFeedWindow& window, TMonthSampleCache* cache,
                  int threads = 1);

// The entity tag of the feed of the values in the window: a hash of the
// values the token carries, the window and the program's generation. The
// same three give the same bytes, so a conditional request is answered
// before anything is computed.
std::string FeedTag(const TFormValues& values, const TFeedWindow& window,
                    std::string_view generation);

// What changes the feed's bytes besides its inputs: a hash of the running
// program's file, the same for every instance of one build; empty when the
// file cannot be read.
std::string ProgramGeneration();

// The two addresses of a token: the base URL's ("https://host") and the
// same with the webcal scheme, both ending /feed/<token>.ics.
struct TFeedLinks {
  std::string Web;
  std::string Webcal;
};
TFeedLinks FeedLinks(std::string_view baseUrl, std::string_view token);

// Seconds since 1970 of a moment, to the nearest second.
long long UnixSeconds(TMoment t);
// The moment of seconds since 1970.
TMoment MomentOfUnixSeconds(long long seconds);
// "Sun, 06 Nov 1994 08:49:37 GMT", and back (nothing for another form).
std::string HttpDateText(long long unixSeconds);
std::optional<long long> ParseHttpDate(std::string_view text);

// What the feed's services read; everything must outlive the server.
struct TFeedContext {
  const TFeedKeys* Keys = nullptr;
  TMonthSampleCache* Samples = nullptr;
  int Months = 2;          // after the current month
  int Threads = 0;         // months of one answer computed at once; 0: all of them
  std::string Generation;  // ProgramGeneration(), part of the entity tags
  std::string BaseUrl;     // of the addresses handed out: "https://calendar.example"
  std::function<TMoment()> Now;
  // The calculation's modes, the settings' (a token carries none).
  TEphemerisMode Ephemeris = TEphemerisMode::Precise;
  TDeltaTRule DeltaT = TDeltaTRule::Observed;
};

// The answer to a feed request: GET <prefix><token>.ics. A token that does
// not open is a 404, a window or birth outside the supported years a 400,
// both with a short plain text that names nothing of the token.
TFormResource AnswerFeed(const TFeedContext& context, const TWebServerSettings::TRequest& request);
// POST /api/v1/feed-token with the form's fields (the events endpoint's
// names, and `name`): {"token", "feed", "webcal"} as JSON.
TFormResource AnswerFeedToken(const TFeedContext& context,
                              const TWebServerSettings::TRequest& request);

// The services: /feed/, /api/v1/feed/ and /api/v1/feed-token.
std::vector<TWebServerSettings::TService> FeedServices(const TFeedContext& context);

}  // namespace ormi
