// A submission of arbitrary bytes to a form with a control of each kind: its
// values applied, the event run, the page rendered. What a visitor sends may
// change only the visible, enabled inputs, and reaches the page's HTML only
// as text: the page has the same markup, byte for byte outside the texts, as
// the same form with every text blank.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/webform/controls.h"
#include "platform/webform/form.h"
#include "platform/webform/request.h"

namespace {

using ormi::TControlDescription;
using ormi::TControlKind;
using ormi::TWebControl;

TControlDescription Look(std::string name, TControlKind kind, std::string caption = "") {
  TControlDescription c;
  c.Name = std::move(name);
  c.Kind = kind;
  c.Caption = std::move(caption);
  c.Width = 100;
  c.Height = 20;
  return c;
}

// The form describes its own controls, so its handlers may change even
// what a shared description would fix (the list's no-selection text).
class TFuzzForm : public ormi::TWebForm {
 public:
  TFuzzForm() : TWebForm(640, 480) {
    Title = "Fuzz";
    ListLook.Items = {"one", "two", "three"};
    ListLook.ItemIndex = 0;
    HiddenEditLook.Visible = false;
    DisabledEditLook.Enabled = false;
    DisabledButtonLook.Enabled = false;
    ImageLook.Url = "/pictures/x.gif";
    LinkLook.Url = "https://example.org/";
    LabelLook.Hint = "a hint";
    // The handlers carry what the visitor typed into every kind of text.
    ListLook.OnEvent = [this](ormi::TWebForm&) { Label.SetCaption(List.SelectedText()); };
    CheckLook.OnEvent = [this](ormi::TWebForm&) {
      std::vector<std::string> items = List.Items();
      items.push_back(Edit.Caption());
      List.SetItems(std::move(items));
    };
    ButtonLook.OnEvent = [this](ormi::TWebForm&) {
      const std::string typed = Edit.Caption();
      Title = typed;
      Label.SetCaption(typed);
      Label.SetHint(typed);
      Text.SetCaption(typed);
      Image.SetAltText(typed);
      Link.SetCaption(typed);
      Check.SetCaption(typed);
      Button.SetCaption(typed);
      ListLook.NoSelectionText = typed;
      List.ItemIndex = -1;
      Alert = typed;
    };
    DisabledButtonLook.OnEvent = [this](ormi::TWebForm&) { Fired = true; };
    HiddenEditLook.OnEvent = [this](ormi::TWebForm&) { Fired = true; };
    const std::pair<TWebControl*, const TControlDescription*> controls[] = {
        {&Edit, &EditLook},
        {&HiddenEdit, &HiddenEditLook},
        {&DisabledEdit, &DisabledEditLook},
        {&List, &ListLook},
        {&Check, &CheckLook},
        {&Button, &ButtonLook},
        {&DisabledButton, &DisabledButtonLook},
        {&Label, &LabelLook},
        {&Image, &ImageLook},
        {&Text, &TextLook},
        {&Link, &LinkLook}};
    for (auto [control, look] : controls) {
      control->Bind(*look);
      AddControl(*control);
    }
  }

  TControlDescription EditLook = Look("e", TControlKind::Edit);
  TControlDescription HiddenEditLook = Look("eh", TControlKind::Edit, "hidden");
  TControlDescription DisabledEditLook = Look("ed", TControlKind::Edit, "disabled");
  TControlDescription ListLook = Look("l", TControlKind::List);
  TControlDescription CheckLook = Look("c", TControlKind::CheckBox, "box");
  TControlDescription ButtonLook = Look("b", TControlKind::Button, "Go");
  TControlDescription DisabledButtonLook = Look("bd", TControlKind::Button, "No");
  TControlDescription LabelLook = Look("lab", TControlKind::Label, "label");
  TControlDescription ImageLook = Look("img", TControlKind::Image);
  TControlDescription TextLook = Look("t", TControlKind::TextRect, "text");
  TControlDescription LinkLook = Look("a", TControlKind::Link, "link");
  TWebControl Edit, HiddenEdit, DisabledEdit, List, Check, Button, DisabledButton, Label, Image,
      Text, Link;
  std::string Alert;
  bool Fired = false;  // a handler the visitor could not reach ran
};

// The same form with every text blank (a text that was there stays one
// character long, so attributes shown only for a text stay shown).
class TBlankForm : public ormi::TWebForm {
 public:
  explicit TBlankForm(const ormi::TWebForm& form) : TWebForm(form.Width, form.Height) {
    for (const TWebControl* c : form.Controls()) {
      TControlDescription look = c->Description();
      look.Caption.clear();
      look.AltText.clear();
      look.NoSelectionText.clear();
      look.Items.clear();
      look.Hint.clear();
      Looks_.push_back(std::move(look));
    }
    Copies_.reserve(Looks_.size());
    for (std::size_t i = 0; i < Looks_.size(); ++i) {
      const TWebControl& c = *form.Controls()[i];
      TWebControl b = c;
      b.Bind(Looks_[i]);
      b.Left = c.Left;
      b.Top = c.Top;
      b.Width = c.Width;
      b.Height = c.Height;
      b.ItemIndex = c.ItemIndex;
      b.Visible = c.Visible;
      b.Enabled = c.Enabled;
      b.Checked = c.Checked;
      b.SetUrl(c.Url());
      b.SetUrl2x(c.Url2x());
      b.SetItems(std::vector<std::string>(c.Items().size()));
      if (!c.Hint().empty()) b.SetHint("x");
      Copies_.push_back(std::move(b));
    }
    for (TWebControl& c : Copies_) AddControl(c);
  }

 private:
  std::vector<TControlDescription> Looks_;
  std::vector<TWebControl> Copies_;
};

std::size_t CountMarkup(std::string_view html) {
  return static_cast<std::size_t>(std::count_if(html.begin(), html.end(), [](char c) {
    return c == '<' || c == '>' || c == '"' || c == '\'';
  }));
}

std::size_t CountScriptTags(std::string_view html) {
  std::string lower(html);
  for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  std::size_t n = 0;
  for (std::size_t at = lower.find("<script"); at != std::string::npos;
       at = lower.find("<script", at + 1)) {
    ++n;
  }
  return n;
}

// Well-formed UTF-8 without control characters other than tab and line ends.
bool IsCleanUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return false;
      if (b == 0x7F) return false;
      ++i;
      continue;
    }
    std::size_t n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : 0;
    if (n == 0 || b > 0xF4 || i + n >= s.size()) return false;
    std::uint32_t cp = b & (0x3F >> n);
    for (std::size_t k = 1; k <= n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ormi::TFormFields fields;
  if (ormi::DecodeFormFields(ormi::fuzz::AsText(data, size), ormi::TRequestLimits{}, fields) !=
      ormi::TDecodeStatus::Ok) {
    return 0;
  }
  TFuzzForm form;
  // The server answers a submission the page could not have sent with a 400
  // and leaves the session alone; the form applies any other. Applying is
  // checked on every submission all the same, so that it stands on its own.
  const std::string wrong = form.CheckFields(fields);
  if (wrong.empty()) {
    for (const auto& [name, value] : fields.Items) {
      const TWebControl* c = form.FindControl(name);
      FUZZ_CHECK(name == ormi::SequenceField || name == ormi::EventField || c);
      if (c && c->Kind() == TControlKind::CheckBox) FUZZ_CHECK(value == "0" || value == "1");
    }
  }
  form.ApplyValues(fields);
  const std::string* edit = fields.Find("e");
  FUZZ_CHECK(form.Edit.Caption() == (edit ? *edit : ""));
  FUZZ_CHECK(form.HiddenEdit.Caption() == "hidden" && form.DisabledEdit.Caption() == "disabled");
  FUZZ_CHECK(form.List.ItemIndex >= -1 && form.List.ItemIndex < 3);
  if (const std::string* box = fields.Find("c")) FUZZ_CHECK(form.Check.Checked == (*box == "1"));
  if (const std::string* item = fields.Find("l"); item && wrong.empty()) {
    int index = -2;
    std::from_chars(item->data(), item->data() + item->size(), index);
    FUZZ_CHECK(form.List.ItemIndex == index);
  }
  FUZZ_CHECK(form.Button.Caption() == "Go" && form.Label.Caption() == "label");

  const bool ran = form.RunEvent(fields);
  FUZZ_CHECK(!form.Fired);
  // The one button sent fires; with both, the disabled one is the source.
  if (fields.Find("b") && !fields.Find("bd")) FUZZ_CHECK(ran);

  const ormi::TPageContext context{"/EXEC/abc", 7, form.Alert, "/page.js"};
  const std::string html = ormi::RenderFormPage(form, context);
  FUZZ_CHECK(IsCleanUtf8(html));
  FUZZ_CHECK(CountScriptTags(html) == 1);

  TBlankForm blank(form);
  const ormi::TPageContext blankContext{"/EXEC/abc", 7, form.Alert.empty() ? "" : "x", "/page.js"};
  FUZZ_CHECK(CountMarkup(html) == CountMarkup(ormi::RenderFormPage(blank, blankContext)));
  return 0;
}
