/*
 * Answers calendar feed requests and hands out the feeds' addresses. A posted form is checked and
 * sealed into a token; a later GET opens that token, places a window of months around the clock's
 * current month, and derives the entity tag and dates from these inputs. Only when the client's
 * copy is out of date are the months computed, on several threads if asked, and joined into one
 * calendar text. The handlers keep no state of their own: they read the shared context, which has
 * to outlive them.
 */
#include "web/feed.h"

#include <sodium.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>

#include "astro/supported_moments.h"
#include "calendar/month_listing.h"
#include "month/month_events.h"
#include "month/request.h"
#include "text/icalendar.h"
#include "web/command_line.h"
#include "web/form_options.h"

namespace ormi {

namespace {

constexpr std::string_view BaseName = "Personal astrological calendar";
constexpr std::string_view PlainText = "text/plain; charset=utf-8";
// Days from the moments' origin (JD 2415020.0) to 1970 January 1, 0h.
constexpr double UnixEpochDays = 25567.5;

// Indexed by tm_wday and tm_mon. HTTP dates are English whatever the locale, so strftime's names
// would not do.
constexpr const char* WeekdayAbbreviations[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MonthAbbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

[[noreturn]] void Refuse(int status, std::string_view text) {
  throw TServiceError(status, std::string(PlainText), std::string(text) + "\n");
}

// The window counts months from 1, the form from 0; the year goes in as the text a visitor would
// type.
TFormValues MonthValues(const TFormValues& values, int year, int month) {
  TFormValues v = values;
  v.CalendarYear = std::to_string(year);
  v.CalendarMonth = month - 1;
  return v;
}

// Works on a count of months since year 0, and rounds the division down for negative counts too.
// January 2006 less one is 24071, giving 2005 and month 12; January of year 0 less one is -1,
// giving year -1 and month 12, where plain division would give year 0 and month 0.
void StepMonth(int& year, int& month, int by) {
  const int index = year * 12 + (month - 1) + by;
  year = index >= 0 ? index / 12 : -((-index + 11) / 12);
  month = index - year * 12 + 1;
}

// The token of a feed path's rest, "<token>.ics", or empty.
std::string_view TokenOfPath(std::string_view rest) {
  // The result is a view into the request's path, so it is good only as long as the request. A
  // bare ".ics" counts as no token, and length and alphabet are checked before any attempt to open
  // it.
  constexpr std::string_view extension = ".ics";
  if (rest.size() <= extension.size() || !rest.ends_with(extension)) return {};
  rest.remove_suffix(extension.size());
  if (rest.size() > MaxFeedTokenLength) return {};
  for (const char c : rest) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_')) {
      return {};
    }
  }
  return rest;
}

// Ends the state, which must have been started for a 16-byte hash; the text is 32 hexadecimal
// digits.
std::string HexOf(crypto_generichash_state& state) {
  unsigned char hash[16];
  crypto_generichash_final(&state, hash, sizeof hash);
  char hex[sizeof hash * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return hex;
}

// Adds the bytes alone, with no length or separator: a caller whose fields could run together has
// to part them itself.
void Hash(crypto_generichash_state& state, std::string_view bytes) {
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()),
                            bytes.size());
}

// The readings of the window's months, each checked (TMomentRangeError).
std::vector<TFormReading> WindowReadings(const TFormValues& values, const TFeedWindow& window) {
  std::vector<TFormReading> readings;
  for (int k = 0; k < window.Count; ++k) {
    int year = window.FirstYear, month = window.FirstMonth;
    StepMonth(year, month, k);
    readings.push_back(ReadForm(MonthValues(values, year, month), TLocalDateTime{}));
    CheckSupportedReading(readings.back());
  }
  return readings;
}

// The window's current month's start and the next month's (see TFeed).
void WindowStamps(const TFormValues& values, const TFeedWindow& window, TFeed& feed) {
  // The window starts a month before the current one, so one step reaches the current month and a
  // second the next.
  int year = window.FirstYear, month = window.FirstMonth;
  StepMonth(year, month, 1);
  feed.Stamp = MonthStartMoment(ReadForm(MonthValues(values, year, month), TLocalDateTime{}));
  StepMonth(year, month, 1);
  feed.Next = MonthStartMoment(ReadForm(MonthValues(values, year, month), TLocalDateTime{}));
}

// Whether an If-None-Match list names the tag (weak comparison, as RFC
// 9110 asks for this header), or is "*".
bool NamesTag(std::string_view list, std::string_view tag) {
  while (!list.empty()) {
    // Without a comma the whole rest is the item and the list becomes empty, which ends the loop.
    const std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (item.starts_with("W/")) item.remove_prefix(2);
    if (item == "*" || item == tag) return true;
  }
  return false;
}

// A refusal of the token endpoint: JSON naming what is wrong.
[[noreturn]] void RefuseJson(const std::string& error, const std::string& parameter = {}) {
  nlohmann::json body = {{"error", error}};
  if (!parameter.empty()) body["parameter"] = parameter;
  // The parameter's name comes from the request and may not be valid UTF-8; dump would throw on
  // it, so bad bytes are replaced.
  throw TServiceError(400, "application/json",
                      body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

// The form's values of the API's fields: the events endpoint's names (a
// switch as 1 or 0) and `name`, the print-mode name, checked as the page
// checks a calculation's values.
TFormValues ValuesOfFields(const TFormFields& fields) {
  TFormValues values;
  // With no `name` field the name stays empty, and the calendar gets its plain title.
  values.Name.clear();
  try {
    for (const auto& [name, value] : fields.Items) {
      if (name == "name") {
        values.Name = value;
      } else if (name == "font-size" || !SetRequestParameter(values, name, value)) {
        RefuseJson("no parameter of that name here", name);
      }
    }
    // Only once every field is in, since the check is of the values together.
    CheckRequest(values, TLocalDateTime{});
  } catch (const TUserError& e) {
    // The error's own parameter name comes first, then the name belonging to its field; with
    // neither, the answer has no "parameter" entry.
    RefuseJson(e.what(), e.Parameter.empty() && e.Field != TRequestField::None
                             ? std::string(ParameterOf(e.Field).Name)
                             : e.Parameter);
  }
  return values;
}

}  // namespace

TFeedWindow FeedWindowAt(const TFormValues& values, TMoment now, int months) {
  // The current month is that of the calendar's zone: at 23:30 universal time on 31 January, a
  // zone one hour ahead is already in February, and the window has moved.
  const TFormReading reading = ReadForm(values, TLocalDateTime{});
  const TCalendarDate local =
      MomentToDate(now + PackedToDecimal(reading.CurrentZone) * HourInCenturies);
  TFeedWindow w;
  // The calendar's years count as typed: 1 BC is the year 0.
  w.FirstYear = local.Year < 0 ? local.Year + 1 : local.Year;
  w.FirstMonth = local.Month;
  StepMonth(w.FirstYear, w.FirstMonth, -1);
  // The previous and the current month besides those after: 2 months ahead make a window of 4.
  w.Count = months + 2;
  return w;
}

std::string FeedCalendarName(const TFormValues& values) {
  std::string name(BaseName);
  if (!values.Name.empty()) name += ": " + values.Name;
  return name;
}

TFeed ComputeFeed(const TFormValues& values, const TFeedWindow& window, TMonthSampleCache* cache,
                  int threads) {
  TFeed feed;
  TIcsCalendar calendar;
  calendar.Name = FeedCalendarName(values);
  calendar.RefreshInterval = std::string(FeedRefreshInterval);
  // Read and checked before any part starts, so an unsupported month throws here with nothing
  // computed.
  const std::vector<TFormReading> readings = WindowReadings(values, window);
  WindowStamps(values, window, feed);
  // Each month's events on a part of its own, in the window's order.
  std::vector<std::vector<TIcsEvent>> months(readings.size());
  // No more parts than months. The window must hold at least one month, or the clamp's bounds
  // would cross.
  const int parts = std::clamp(threads, 1, static_cast<int>(readings.size()));
  RunParts(parts, [&](int part) {
    // Without the shared cache each part fills a table of its own, so the parts share no samples.
    auto samples = cache ? nullptr : std::make_unique<TSampleTable>();
    // The parts take the months in turn: with 3 parts and 4 months, part 0 takes months 0 and 3.
    // Each month's list is written by one part only and so needs no lock.
    for (std::size_t k = std::size_t(part); k < readings.size(); k += std::size_t(parts)) {
      TMonthEvents events;
      if (cache) {
        ComputeMonthEvents(readings[k], *cache, events);
      } else {
        ComputeMonthEvents(readings[k], *samples, events);
      }
      AppendIcsEvents(readings[k], ListMonthEvents(events), months[k]);
    }
  });
  // Joined in the window's order, not the order of finishing, so the bytes do not depend on the
  // number of parts.
  for (std::vector<TIcsEvent>& m : months) {
    std::move(m.begin(), m.end(), std::back_inserter(calendar.Events));
  }
  // Stamped with the current month's start, not the clock, or each fetch would give other bytes
  // under the same tag.
  feed.Body = WriteICalendar(calendar, UtcDateTimeOf(feed.Stamp));
  return feed;
}

std::string FeedTag(const TFormValues& values, const TFeedWindow& window,
                    std::string_view generation) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, 16);
  Hash(state, PackFeedValues(values));
  // The spaces keep the numbers apart: month 1 with 14 months and month 11 with 4 would otherwise
  // hash alike.
  Hash(state, std::to_string(window.FirstYear) + " " + std::to_string(window.FirstMonth) + " " +
                  std::to_string(window.Count) + " ");
  Hash(state, generation);
  // The quotes belong to the tag, and NamesTag compares them too.
  return "\"" + HexOf(state) + "\"";
}

std::string ProgramGeneration() {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  if (!in) return {};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, 16);
  std::vector<char> buffer(1 << 16);
  // The last read usually falls short and fails, yet has bytes to hash: 100000 bytes come as 65536
  // and then 34464.
  while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
    Hash(state, std::string_view(buffer.data(), std::size_t(in.gcount())));
  }
  return HexOf(state);
}

TFeedLinks FeedLinks(std::string_view baseUrl, std::string_view token) {
  while (baseUrl.ends_with('/')) baseUrl.remove_suffix(1);
  const std::string path = std::string(FeedPrefix) + std::string(token) + ".ics";
  TFeedLinks links;
  links.Web = std::string(baseUrl) + path;
  // A base address without a scheme is taken whole.
  const std::size_t scheme = baseUrl.find("://");
  links.Webcal =
      "webcal://" +
      std::string(scheme == std::string_view::npos ? baseUrl : baseUrl.substr(scheme + 3)) + path;
  return links;
}

long long UnixSeconds(TMoment t) {
  // A moment counts centuries, so it is first turned into days: day 25568.5 is one day past the
  // epoch and gives 86400. Rounding, not truncating, keeps a whole second from falling to the one
  // before.
  return std::llround((static_cast<long double>(t) / DayInCenturies - UnixEpochDays) * 86400.0L);
}

TMoment MomentOfUnixSeconds(long long seconds) {
  return static_cast<TMoment>((static_cast<long double>(seconds) / 86400.0L + UnixEpochDays) *
                              DayInCenturies);
}

std::string HttpDateText(long long unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                WeekdayAbbreviations[utc.tm_wday % 7], utc.tm_mday,
                MonthAbbreviations[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                utc.tm_sec);
  return text;
}

std::optional<long long> ParseHttpDate(std::string_view text) {
  // IMF-fixdate only: "Sun, 06 Nov 1994 08:49:37 GMT".
  if (text.size() != 29 || text.substr(3, 2) != ", " || text.substr(25) != " GMT") return {};
  // sscanf needs a terminating null, which a view need not have.
  const std::string s(text);
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  // %3c writes no terminator, and the month is compared by its three characters.
  char month[4] = {};
  int consumed = 0;
  // Reading starts after "Sun, ", whose day name is not compared with the date. Of the 29
  // characters 24 remain, and %n, which does not count among the 6 values, shows that all of them
  // matched.
  if (std::sscanf(s.c_str() + 5, "%2d %3c %4d %2d:%2d:%2d GMT%n", &day, month, &year, &hour,
                  &minute, &second, &consumed) != 6 ||
      consumed != 24) {
    return {};
  }
  int monthIndex = -1;
  for (int m = 0; m < 12; ++m)
    if (std::string_view(month, 3) == MonthAbbreviations[m]) monthIndex = m;
  // Second 60 is let through for leap seconds.
  if (monthIndex < 0 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return {};
  std::tm utc{};
  utc.tm_year = year - 1900;
  utc.tm_mon = monthIndex;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  // timegm reads the fields as universal time; mktime would apply the server's zone.
  return static_cast<long long>(timegm(&utc));
}

// Goes from the cheap to the costly: method, token, range, validators, and only then the
// calculation. Refusals leave by exception.
TFormResource AnswerFeed(const TFeedContext& context, const TWebServerSettings::TRequest& request) {
  if (request.Post) Refuse(405, "This address answers GET only.");
  const std::string_view token = TokenOfPath(request.Rest);
  std::optional<TFormValues> values =
      token.empty() ? std::nullopt : OpenFeedToken(*context.Keys, token);
  // A malformed path and a token that does not open get the same answer.
  if (!values) Refuse(404, "Not found.");
  // The modes are the server's, not the token's.
  values->Ephemeris = context.Ephemeris;
  values->DeltaT = context.DeltaT;
  // The clock is read once, so the window and the cache time rest on the same moment.
  const TMoment now = context.Now();
  TFeedWindow window;
  TFeed feed;
  const auto refuseRange = [] {
    Refuse(400, "This feed's dates lie outside the years the calendar can compute.");
  };
  try {
    CheckSupportedBirth(ReadForm(*values, TLocalDateTime{}));
    window = FeedWindowAt(*values, now, context.Months);
    // The readings are dropped: the call is made for its range check, so that an unsupported
    // window is refused before a conditional request could be answered with 304.
    WindowReadings(*values, window);
    // Fills the two moments only; the body waits until it is known to be needed.
    WindowStamps(*values, window, feed);
  } catch (const TMomentRangeError&) {
    refuseRange();
  }

  // The validators come from the inputs alone, so an unchanged feed costs
  // no calculation.
  TFormResource answer;
  const std::string tag = FeedTag(*values, window, context.Generation);
  const long long modified = UnixSeconds(feed.Stamp);
  // Kept until the window moves, 12 hours at most, a minute at least.
  const long long untilNext = UnixSeconds(feed.Next) - UnixSeconds(now);
  // With 5 hours left in the month it is 18000 seconds, with 20 days 43200, with 10 seconds 60.
  const long long maxAge = std::max(60LL, std::min<long long>(FeedMaxAgeSeconds, untilNext));
  answer.Headers = {{"ETag", tag},
                    {"Last-Modified", HttpDateText(modified)},
                    {"Cache-Control", "public, max-age=" + std::to_string(maxAge)}};
  bool unchanged = false;
  // When If-None-Match is there it alone decides, and the date is not looked at even if no tag
  // matches.
  if (const std::string* match = request.Header("If-None-Match")) {
    unchanged = NamesTag(*match, tag);
  } else if (const std::string* since = request.Header("If-Modified-Since")) {
    const std::optional<long long> time = ParseHttpDate(*since);
    // A date that cannot be read counts as no condition, and the full feed is sent.
    unchanged = time && modified <= *time;
  }
  if (unchanged) {
    // The validators and the cache time set above go out with the 304 too, so the client can renew
    // its copy.
    answer.Status = 304;
    return answer;
  }
  try {
    // Replaces the whole feed; its moments come out the same, being derived from the same values
    // and window. With Threads at 0 each month gets a part of its own.
    feed = ComputeFeed(*values, window, context.Samples,
                       context.Threads > 0 ? context.Threads : window.Count);
  } catch (const TMomentRangeError&) {
    refuseRange();
  } catch (const TICalendarError&) {
    Refuse(400, "This feed's dates lie outside the years a calendar file can hold.");
  } catch (const std::exception&) {
    // The message might name the token's values: the log gets none of it.
    std::cerr << "a calendar feed could not be computed\n";
    Refuse(500, "The feed cannot be made now.");
  }
  answer.ContentType = "text/calendar; charset=utf-8";
  answer.Body = std::move(feed.Body);
  return answer;
}

TFormResource AnswerFeedToken(const TFeedContext& context,
                              const TWebServerSettings::TRequest& request) {
  // The service is registered by prefix, so a longer path arrives here as well and is turned away.
  if (!request.Rest.empty()) Refuse(404, "Not found.");
  if (!request.Post) {
    throw TServiceError(405, "application/json",
                        "{\"error\": \"this address answers POST with the form's fields\"}\n");
  }
  const TFormValues values = ValuesOfFields(request.Fields);
  std::string token;
  try {
    // The birth is checked before sealing, so no address is handed out that could only answer 400
    // for its birth.
    CheckSupportedBirth(ReadForm(values, TLocalDateTime{}));
    token = SealFeedToken(*context.Keys, values);
  } catch (const TMomentRangeError& e) {
    throw TServiceError(400, "application/json",
                        nlohmann::json({{"error", e.what()}}).dump() + "\n");
  } catch (const TFeedTokenError& e) {
    throw TServiceError(400, "application/json",
                        nlohmann::json({{"error", e.what()}}).dump() + "\n");
  }
  // The base address is read at each request, so it may be filled in after the services are made,
  // but before the first request.
  const TFeedLinks links = FeedLinks(context.BaseUrl, token);
  TFormResource answer;
  answer.ContentType = "application/json";
  // The ordered kind keeps the entries as written here. The name is the visitor's text, so bytes
  // that are not UTF-8 are replaced rather than thrown on.
  answer.Body = nlohmann::ordered_json({{"token", token},
                                        {"feed", links.Web},
                                        {"webcal", links.Webcal},
                                        {"name", FeedCalendarName(values)}})
                    .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                "\n";
  return answer;
}

std::vector<TWebServerSettings::TService> FeedServices(const TFeedContext& context) {
  std::vector<TWebServerSettings::TService> services;
  // The handlers hold the context by reference, not a copy: later changes to it are seen, and it
  // must stay in place while they can be called.
  const auto feed = [&context](const TWebServerSettings::TRequest& r) {
    return AnswerFeed(context, r);
  };
  // Both prefixes share one handler, so a token gives the same answer under either.
  for (const std::string_view prefix : {FeedPrefix, ApiFeedPrefix}) {
    TWebServerSettings::TService s;
    s.Prefix = std::string(prefix);
    s.AnswerRequest = feed;
    services.push_back(std::move(s));
  }
  TWebServerSettings::TService token;
  token.Prefix = std::string(ApiFeedTokenPath);
  token.AnswerRequest = [&context](const TWebServerSettings::TRequest& r) {
    return AnswerFeedToken(context, r);
  };
  token.AcceptsPost = true;
  services.push_back(std::move(token));
  return services;
}

}  // namespace ormi
