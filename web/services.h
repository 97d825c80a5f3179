#pragma once
// What every front of the process uses and nobody changes while it runs:
// the settings (the atlas's folder among them), the calendar fonts, the
// atlas files' content and the month samples shared by every calculation. One object is made at
// start (main) and handed to the page, the commands and the API; the fonts and the samples' cache
// are made at their first use, after the settings have been read.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "month/form_values.h"

namespace ormi {

struct TSettings;
class TFontSet;
class TMonthSampleCache;
class TAtlasListCache;
class TPageLayout;
struct TAtlasCache;
struct TPageServices;

class TServices {
 public:
  explicit TServices(const TSettings& settings);
  ~TServices();
  TServices(const TServices&) = delete;
  TServices& operator=(const TServices&) = delete;

  const TSettings& Settings() const { return Settings_; }
  // Loaded at the first call; throws TFontError naming the missing package.
  const TFontSet& Fonts();
  // The month samples of every calculation of the process, kept up to the
  // SampleCacheMegabytes setting.
  TMonthSampleCache& Samples();
  // The atlas lists' texts, shared by every visitor's page.
  TAtlasListCache& Lists() { return *Lists_; }
  // The page's controls as every visitor's page shows them, made at the
  // first call from the settings.
  const TPageLayout& PageLayout();
  // The atlas files' content, shared by every page, command and health
  // check of these services.
  TAtlasCache& Atlas() { return *Atlas_; }
  // The page's view of these services; valid while this object lives.
  TPageServices PageServices();

  // A new form as a front starts it: today's date and time (FormDefaults
  // of Now) with the settings' ephemeris and Delta T.
  TFormValues NewForm() const;

  // The server's local date and time; tests fix it.
  std::function<TLocalDateTime()> Now = LocalNow;
  // Threads of a calculation that does not use the shared samples: a
  // process computing one month (a command) gives it its cores. 0: every
  // calculation takes its samples from Samples().
  int OneMonthThreads = 0;

 private:
  const TSettings& Settings_;
  std::once_flag FontsOnce_, SamplesOnce_, LayoutOnce_;
  std::unique_ptr<TFontSet> Fonts_;
  std::unique_ptr<TMonthSampleCache> Samples_;
  std::unique_ptr<TAtlasListCache> Lists_;
  std::unique_ptr<const TPageLayout> Layout_;
  std::unique_ptr<TAtlasCache> Atlas_;
};

}  // namespace ormi
