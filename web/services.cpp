/*
 * Holds the resources shared by the whole process and builds the costly ones at first use. Each of
 * those has its own once_flag, so concurrent first callers wait for one construction and then
 * share the object.
 */
#include "web/services.h"

#include "atlas/towns.h"
#include "month/month_samples.h"
#include "platform/glyphfont/glyph_font.h"
#include "web/page.h"
#include "web/settings.h"

namespace ormi {

TServices::TServices(const TSettings& settings)
    : Settings_(settings),
      Lists_(std::make_unique<TAtlasListCache>()),
      Atlas_(std::make_unique<TAtlasCache>()) {}

// Defined here because the unique_ptr members need complete types to delete, and the header only
// declares them.
TServices::~TServices() = default;

TFormValues TServices::NewForm() const {
  TFormValues f = FormDefaults(Now());
  f.Ephemeris = Settings_.Ephemeris;
  f.DeltaT = Settings_.DeltaT;
  return f;
}

const TFontSet& TServices::Fonts() {
  // If loading throws, the flag stays unset and the next call tries again.
  std::call_once(FontsOnce_, [this] { Fonts_ = std::make_unique<TFontSet>(LoadCalendarFonts()); });
  return *Fonts_;
}

TMonthSampleCache& TServices::Samples() {
  std::call_once(SamplesOnce_, [this] {
    Samples_ =
        std::make_unique<TMonthSampleCache>(std::size_t(Settings_.SampleCacheMegabytes) << 20);
  });
  return *Samples_;
}

const TPageLayout& TServices::PageLayout() {
  std::call_once(LayoutOnce_, [this] { Layout_ = std::make_unique<const TPageLayout>(Settings_); });
  return *Layout_;
}

TPageServices TServices::PageServices() {
  // Building this view forces the fonts, samples and layout into existence, so a font failure
  // surfaces here.
  TPageServices page;
  page.Settings = &Settings_;
  page.Fonts = &Fonts();
  page.SampleCache = &Samples();
  page.Lists = Lists_.get();
  page.Layout = &PageLayout();
  page.Atlas = Atlas_.get();
  page.Now = Now;
  return page;
}

}  // namespace ormi
