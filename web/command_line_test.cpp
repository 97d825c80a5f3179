#include "web/command_line.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "month/form_values.h"
#include "month/request.h"
#include "web/form_options.h"
#include "web/settings.h"

namespace ormi {
namespace {

// The program's settings with a subcommand of the form's options.
struct TCommandLine {
  CLI::App App;
  TSettings Settings;
  TFormValues Form;
  TGivenParameters Given;
  bool Ran = false;
  TCommandLine() {
    AddSettingsOptions(App, Settings);
    CLI::App* render = App.add_subcommand("render");
    AddFormOptions(*render, Given, Form);
    render->callback([this] {
      for (const auto& [name, value] : Given) SetRequestParameter(Form, name, value);
      Ran = true;
    });
  }
};

TEST(CommandLine, AnEmptyValueAfterTheEqualsSignIsTheValue) {
  const TLocalDateTime now{2031, 7, 9, 10, 0};
  {
    TCommandLine c;
    ParseCommandLine(c.App, {"render", "--year=", "--month=3"});
    EXPECT_EQ(c.Form.CalendarYear, "");
    EXPECT_EQ(c.Form.CalendarMonth, 2);
    EXPECT_EQ(ReadForm(c.Form, now).CalendarYear, 2031);  // an empty year reads as today's
  }
  {
    TCommandLine c;
    ParseCommandLine(c.App,
                     {"render", "--birth-year=", "--latitude=10", "--zone=", "--zone-side=E"});
    EXPECT_EQ(c.Form.BirthYear, "");
    EXPECT_EQ(c.Form.Latitude, "10");
    EXPECT_EQ(c.Form.Zone, "");
    EXPECT_EQ(c.Form.ZoneSide, 0);
    const TFormReading r = ReadForm(c.Form, now);
    EXPECT_EQ(r.BirthYear, 2006);
    EXPECT_EQ(r.Latitude, 10);
    EXPECT_EQ(r.Zone, 0);
  }
  {
    TCommandLine c;  // a setting before the command: the command still runs
    ParseCommandLine(c.App, {"--output-folder=", "render"});
    EXPECT_EQ(c.Settings.OutputFolder, "");
    EXPECT_TRUE(c.Ran);
  }
  {
    TCommandLine c;  // a flag written with '=' stays a flag; "--name=value" as before
    c.Form.NatalTransit = false;
    ParseCommandLine(c.App, {"render", "--natal-transit=", "--year=1990", "--birth-day=="});
    EXPECT_TRUE(c.Form.NatalTransit);
    EXPECT_EQ(c.Form.CalendarYear, "1990");
    EXPECT_EQ(c.Form.BirthDay, "=");
  }
  // Where the empty text is no value, it is the option's error, never the next argument.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--port=", "render"},
                                               {"render", "--month=", "--year=3"},
                                               {"render", "--latitude-side=", "--year=N"}}) {
    TCommandLine c;
    EXPECT_ANY_THROW(ParseCommandLine(c.App, args)) << args[0] << args[1];
    EXPECT_EQ(c.Settings.Port, 8080);
    EXPECT_FALSE(c.Ran);
  }
}

}  // namespace
}  // namespace ormi
