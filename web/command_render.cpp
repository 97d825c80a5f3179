// `render`: the calendar picture of the form's values as a GIF file.
#include <CLI/CLI.hpp>
#include <future>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "calendar/calendar_picture.h"
#include "month/form_values.h"
#include "month/month_samples.h"
#include "platform/glyphfont/glyph_font.h"
#include "web/commands.h"
#include "web/form_options.h"
#include "web/settings.h"

namespace ormi {

namespace {

struct TRenderArgs {
  TFormValues Form;
  std::string Output;
  std::string SiteAddress;
  bool SiteAddressGiven = false;
};

void Render(const TRenderArgs& args, const TSettings& settings) {
  const TLocalDateTime now = LocalNow();
  TCalendarOutput output;
  output.OutputFolder = settings.OutputFolder;
  output.OutputFile = args.Output;
  output.SiteAddress = args.SiteAddressGiven ? args.SiteAddress : settings.SiteAddress;
  output.MakerStamp = settings.MakerStamp;
  output.Month = now.Month;
  output.Day = now.Day;

  // The fonts are found on a thread of their own while the month is
  // computed (the process computes this one month: its cores share it).
  std::future<TFontSet> fonts = std::async(std::launch::async, LoadCalendarFonts);
  auto samples = std::make_unique<TSampleTable>();
  auto work = std::make_unique<TCalendarWork>();
  TCalendarResult r;
  try {
    if (args.Output.empty()) EnsureOutputFolder(output.OutputFolder);
    BuildCalendarMonth(args.Form, now, *samples, *work, OneMonthThreads());
    samples.reset();
    r = DrawCalendar(args.Form, fonts.get(), output, *work);
  } catch (const TPictureError& e) {
    throw CommandError(e.what());
  }
  nlohmann::json line;
  line["path"] = r.Path;
  line["width"] = r.Width;
  line["height"] = r.Height;
  line["legible_height"] = r.LegibleHeight;
  // A path holds whatever bytes its folder and name have; bytes that are not
  // UTF-8 print as the replacement character rather than stopping the answer.
  std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace

void AddRenderCommand(CLI::App& app, const TSettings& settings) {
  auto* cmd = app.add_subcommand(
      "render", "Draw the month calendar of the form's values and write it as a GIF file");
  auto args = std::make_shared<TRenderArgs>();
  args->Form = FormDefaults(LocalNow());
  AddFormOptions(*cmd, args->Form);
  cmd->add_option("--font-size", args->Form.FontSize,
                  "The \"Font Size\" list: small, medium, large")
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, int>{{"small", 0}, {"medium", 1}, {"large", 2}}))
      ->default_str("medium");
  cmd->add_option("--output", args->Output,
                  "Write the picture to this file (default: a new name in the output folder)");
  cmd->add_option_function<std::string>(
      "--site-address",
      [args](const std::string& text) {
        args->SiteAddress = text;
        args->SiteAddressGiven = true;
      },
      "Text at the end of the picture's title (default: the --site-address setting)");
  auto modes = std::make_shared<TModeChoice>();
  AddModeOptions(*cmd, *modes);
  cmd->callback([args, modes, &settings] {
    ApplyModes(*modes, settings, args->Form);
    Render(*args, settings);
  });
}

}  // namespace ormi
