// `render`: the calendar picture of the form's values as a GIF file.
#include <CLI/CLI.hpp>
#include <future>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/calendar_picture.h"
#include "month/form_values.h"
#include "month/month_samples.h"
#include "platform/glyphfont/glyph_font.h"
#include "web/commands.h"
#include "web/form_options.h"
#include "web/services.h"
#include "web/settings.h"

namespace ormi {

namespace {

class TRenderRequest : public TCommandRequest {
 public:
  explicit TRenderRequest(TServices& services) : Services_(services), Form_(services.NewForm()) {}

  bool Set(std::string_view name, std::string_view value) override {
    if (name == "output") {
      Output_ = value;
    } else if (name == "site-address") {
      SiteAddress_ = value;
    } else {
      return SetRequestParameter(Form_, name, value);
    }
    return true;
  }

  std::vector<TNotice> Check() override { return CheckRequest(Form_, Services_.Now()).Notices; }

  void Run(std::ostream& out) override {
    const TSettings& settings = Services_.Settings();
    const TLocalDateTime now = Services_.Now();
    TCalendarOutput output;
    output.OutputFolder = settings.OutputFolder;
    output.OutputFile = Output_;
    output.SiteAddress = SiteAddress_.value_or(settings.SiteAddress);
    output.MakerStamp = settings.MakerStamp;
    output.Month = now.Month;
    output.Day = now.Day;

    // The fonts are found on a thread of their own while the month is
    // computed (the process computes this one month: its cores share it).
    TServices& services = Services_;
    std::future<const TFontSet*> fonts =
        std::async(std::launch::async, [&services] { return &services.Fonts(); });
    auto work = std::make_unique<TCalendarWork>();
    TCalendarResult r;
    try {
      if (Output_.empty()) EnsureOutputFolder(output.OutputFolder);
      if (services.OneMonthThreads > 0) {
        auto samples = std::make_unique<TSampleTable>();
        BuildCalendarMonth(Form_, now, *samples, *work, services.OneMonthThreads);
      } else {
        BuildCalendarMonth(Form_, now, services.Samples(), *work);
      }
      r = DrawCalendar(Form_, *fonts.get(), output, *work);
    } catch (const TPictureError& e) {
      throw TUserError(std::string(e.what()));
    }
    nlohmann::json line;
    line["path"] = r.Path;
    line["width"] = r.Width;
    line["height"] = r.Height;
    line["legible_height"] = r.LegibleHeight;
    // A path holds whatever bytes its folder and name have; bytes that are not
    // UTF-8 print as the replacement character rather than stopping the answer.
    out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }

 private:
  TServices& Services_;
  TFormValues Form_;
  std::string Output_;
  std::optional<std::string> SiteAddress_;
};

}  // namespace

void AddRenderCommand(CLI::App& app, TServices& services) {
  auto* cmd = app.add_subcommand(
      "render", "Draw the month calendar of the form's values and write it as a GIF file");
  auto given = std::make_shared<TGivenParameters>();
  AddFormOptions(*cmd, *given, services.NewForm(), {});
  AddGivenOption(*cmd, "output", *given,
                 "Write the picture to this file (default: a new name in the output folder)");
  AddGivenOption(*cmd, "site-address", *given,
                 "Text at the end of the picture's title (default: the --site-address setting)");
  cmd->callback([given, &services] {
    TRenderRequest request(services);
    RunGiven(request, *given, std::cout);
  });
}

}  // namespace ormi
