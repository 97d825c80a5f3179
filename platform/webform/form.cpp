#include "platform/webform/form.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "platform/webform/html.h"

namespace ormi {

TWebControl* TWebForm::FindControl(std::string_view name) const {
  for (TWebControl* c : Controls_) {
    if (c->Name() == name) return c;
  }
  return nullptr;
}

void TWebForm::MoveControl(TWebControl& control, const TWebControl* after) {
  const auto at = std::find(Controls_.begin(), Controls_.end(), &control);
  if (at == Controls_.end() || &control == after) return;
  Controls_.erase(at);
  const auto to = std::find(Controls_.begin(), Controls_.end(), after);
  Controls_.insert(after && to != Controls_.end() ? to + 1 : Controls_.begin(), &control);
}

namespace {

bool IsIndex(const std::string& value) {
  int index = 0;
  const char* end = value.data() + value.size();
  auto [p, ec] = std::from_chars(value.data(), end, index);
  return ec == std::errc{} && p == end && index >= -1;
}

bool IsListValue(const std::string& value, const TWebControl& list) {
  return IsIndex(value) && std::stoi(value) < static_cast<int>(list.Items().size());
}

// Calls `apply` with each input the visitor could change and its posted
// value, until it returns a complaint. The browser sends nothing for a
// disabled field, and a hidden one is not the visitor's to change: both
// keep what the server holds.
template <class F>
std::string ForEachPostedInput(const std::vector<TWebControl*>& controls, const TFormFields& fields,
                               F apply) {
  for (TWebControl* c : controls) {
    if (!c->IsInput() || !c->Enabled || !c->Visible) continue;
    const std::string* value = fields.Find(c->Name());
    if (!value) continue;
    if (std::string wrong = apply(*c, *value); !wrong.empty()) return wrong;
  }
  return {};
}

// An edit's text or a check box's state as posted.
void SetPostedText(TWebControl& c, const std::string& value) {
  if (c.Kind() == TControlKind::Edit) c.SetCaption(value);
  if (c.Kind() == TControlKind::CheckBox) c.Checked = value == "1";
}

}  // namespace

// What is wrong with a submission's fields; with `lists` false the items of
// lists are left to be checked when they are applied.
std::string TWebForm::CheckFieldsOf(const TFormFields& fields, bool lists) const {
  for (const auto& [name, value] : fields.Items) {
    if (name == SequenceField) continue;
    if (name == EventField) {
      const TWebControl* source = value.empty() ? nullptr : FindControl(value);
      if (!value.empty() && (!source || !source->HasHandler()))
        return "no control fires \"" + value + "\"";
      continue;
    }
    const TWebControl* c = FindControl(name);
    if (!c || !(c->IsInput() || c->Kind() == TControlKind::Button)) {
      return "the page has no field \"" + name + "\"";
    }
    if (c->Kind() == TControlKind::List && (lists ? !IsListValue(value, *c) : !IsIndex(value))) {
      return "\"" + value + "\" is no item of \"" + name + "\"";
    }
    if (c->Kind() == TControlKind::CheckBox && value != "0" && value != "1") {
      return "\"" + name + "\" is a check box: 0 or 1";
    }
  }
  return {};
}

void TWebForm::RunHandler(const TWebControl& control) {
  if (control.HasHandler()) control.Description().OnEvent(*this);
}

std::string TWebForm::CheckFields(const TFormFields& fields) const {
  return CheckFieldsOf(fields, true);
}

void TWebForm::ApplyValues(const TFormFields& fields) {
  Posted_ = true;
  ForEachPostedInput(Controls_, fields, [](TWebControl& c, const std::string& value) {
    if (c.Kind() != TControlKind::List) {
      SetPostedText(c, value);
    } else if (IsListValue(value, c)) {
      c.ItemIndex = std::stoi(value);
    }
    return std::string();
  });
}

bool TWebForm::RunEvent(const TFormFields& fields) {
  // A button sends its own name; other controls fire through the event
  // field, which the page's script fills before it submits.
  TWebControl* source = nullptr;
  for (TWebControl* c : Controls_) {
    if (c->Kind() == TControlKind::Button && fields.Find(c->Name())) source = c;
  }
  if (!source) {
    if (const std::string* name = fields.Find(EventField); name && !name->empty()) {
      source = FindControl(*name);
    }
  }
  // A control the visitor could not have used fires nothing.
  if (!source || !source->HasHandler() || !source->Visible || !source->Enabled) return false;
  RunHandler(*source);
  return true;
}

std::string TWebForm::RestoreValues(const TFormFields& fields) {
  if (std::string wrong = CheckFieldsOf(fields, false); !wrong.empty()) return wrong;
  Posted_ = true;
  return ForEachPostedInput(Controls_, fields, [this](TWebControl& c, const std::string& value) {
    if (c.Kind() != TControlKind::List) {
      SetPostedText(c, value);
      return std::string();
    }
    if (!IsListValue(value, c)) return "\"" + value + "\" is no item of \"" + c.Name() + "\"";
    const int index = std::stoi(value);
    if (index == c.ItemIndex) return std::string();
    c.ItemIndex = index;
    // What the handler derives the page also holds in the fields that
    // follow, which are applied after it; a handler that cannot run
    // (on a date typed wrongly, say) leaves them as they came.
    if (c.HasHandler() && index >= 0) {
      try {
        RunHandler(c);
      } catch (const std::exception&) {
      }
    }
    return std::string();
  });
}

namespace {

void AppendColor(std::string& out, TWebColor color) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", color & 0xFFFFFFu);
  out += text;
}

// The inline style of a control: position, size and font.
void AppendStyle(std::string& out, const TWebControl& c) {
  out += " style=\"left:" + std::to_string(c.Left) + "px;top:" + std::to_string(c.Top) +
         "px;width:" + std::to_string(c.Width) + "px";
  if (c.Height > 0) out += ";height:" + std::to_string(c.Height) + "px";
  const TWebFont& f = c.Description().Font;
  out += ";font-size:" + std::to_string(f.Size) + "pt";
  if (f.Bold) out += ";font-weight:bold";
  if (f.Italic) out += ";font-style:italic";
  if (!f.Name.empty()) {
    out += ";font-family:'";
    // A font name is the deployment's, yet keep it inside its quotes.
    for (char ch : f.Name) {
      if (ch != '\'' && ch != '"' && ch != '\\' && ch != ';' && ch != '<' && ch != '>') out += ch;
    }
    out += "',sans-serif";
  }
  if (f.Color) {
    out += ";color:";
    AppendColor(out, *f.Color);
  }
  out += '"';
}

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendEscaped(out, value);
  out += '"';
}

// id, class, style, visibility, hint, role and data attributes shared by
// every control's element.
void AppendCommon(std::string& out, const TWebControl& c, std::string_view extraClass = {}) {
  const TControlDescription& d = c.Description();
  AppendAttribute(out, "id", d.Name);
  out += " class=\"c";
  if (!extraClass.empty()) {
    out += ' ';
    out += extraClass;
  }
  out += '"';
  AppendStyle(out, c);
  if (!c.Visible) out += " hidden";
  if (!c.Hint().empty()) AppendAttribute(out, "title", c.Hint());
  if (!d.Role.empty()) AppendAttribute(out, "role", d.Role);
  for (const auto& [name, value] : d.Data) {
    std::string attribute = "data-";
    for (char ch : name) {
      if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-') attribute += ch;
    }
    AppendAttribute(out, attribute, value);
  }
}

// The caption of an input that has none of its own on the page: hidden on
// wide screens, where the layout says what the field is, shown on narrow
// ones, where the fields stand in one column.
void AppendCaption(std::string& out, const TWebControl& c) {
  const TControlDescription& d = c.Description();
  if (d.AccessibleName.empty()) return;
  out += "<label class=\"vh\"";
  AppendAttribute(out, "for", d.Name);
  if (!c.Visible) out += " hidden";
  out += ">";
  AppendEscaped(out, d.AccessibleName);
  out += "</label>";
}

// A URL as one candidate of srcset holds no blank or comma; others are left out.
bool IsSrcsetUrl(std::string_view url) {
  return !url.empty() && IsSafeUrl(url) && url.find_first_of(" \t\r\n,") == std::string_view::npos;
}

// A table's rows, grouped by their first cell.
void RenderTableRows(std::string& out, const TTableRows& rows) {
  for (std::size_t first = 0; first < rows.size();) {
    std::size_t end = first + 1;
    while (end < rows.size() && !rows[first].empty() && !rows[end].empty() &&
           rows[end][0] == rows[first][0]) {
      ++end;
    }
    out += "<tbody>";
    for (std::size_t r = first; r < end; ++r) {
      out += "<tr>";
      for (std::size_t k = 0; k < rows[r].size(); ++k) {
        if (k == 0 && r != first) continue;  // the group's heading stands for it
        if (k == 0) {
          out += "<th scope=\"rowgroup\" rowspan=\"" + std::to_string(end - first) + "\">";
          AppendEscaped(out, rows[r][k]);
          out += "</th>";
        } else {
          out += "<td>";
          AppendEscaped(out, rows[r][k]);
          out += "</td>";
        }
      }
      out += "</tr>";
    }
    out += "</tbody>\n";
    first = end;
  }
}

void RenderTable(std::string& out, const TWebForm& form, const TWebControl& c) {
  const TControlDescription& d = c.Description();
  out += "<table";
  AppendCommon(out, c);
  out += ">";
  if (!c.Caption().empty()) {
    out += "<caption>";
    AppendEscaped(out, c.Caption());
    out += "</caption>";
  }
  out += "<thead><tr>";
  for (const std::string& column : d.Columns) {
    out += "<th scope=\"col\">";
    AppendEscaped(out, column);
    out += "</th>";
  }
  out += "</tr></thead>\n";
  if (d.RowsOf) {
    RenderTableRows(out, d.RowsOf(form));
  } else {
    RenderTableRows(out, c.Rows());
  }
  out += "</table>\n";
}

// `caption`: the label that names the control, or empty. The control
// refers to it as well, so that it keeps its name while the label is
// hidden (in print mode, say).
void AppendLabelledBy(std::string& out, std::string_view caption) {
  if (!caption.empty()) AppendAttribute(out, "aria-labelledby", caption);
}

void RenderEdit(std::string& out, const TWebControl& c, std::string_view caption) {
  const TControlDescription& d = c.Description();
  AppendCaption(out, c);
  out += "<input type=\"text\"";
  AppendCommon(out, c);
  AppendAttribute(out, "name", d.Name);
  AppendAttribute(out, "value", c.Caption());
  AppendLabelledBy(out, caption);
  if (!d.Placeholder.empty()) AppendAttribute(out, "placeholder", d.Placeholder);
  if (d.Printed) {
    out += " data-print";
    AppendAttribute(out, "data-unprinted", d.UnprintedText);
    if (c.Caption() == d.UnprintedText) out += " data-unchanged";
  }
  if (!c.Enabled) out += " disabled";
  if (c.HasHandler()) out += " data-submit";
  out += ">\n";
}

void RenderList(std::string& out, const TWebControl& c, std::string_view caption) {
  AppendCaption(out, c);
  out += "<select";
  AppendCommon(out, c);
  AppendAttribute(out, "name", c.Name());
  AppendLabelledBy(out, caption);
  if (!c.Enabled) out += " disabled";
  if (c.HasHandler()) out += " data-submit";
  out += ">";
  const std::vector<std::string>& items = c.Items();
  if (c.ItemIndex < 0 || c.ItemIndex >= static_cast<int>(items.size())) {
    out += "<option value=\"-1\" selected>";
    AppendEscaped(out, c.Description().NoSelectionText);
    out += "</option>";
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += "<option value=\"" + std::to_string(i) + "\"";
    if (static_cast<int>(i) == c.ItemIndex) out += " selected";
    out += ">";
    AppendEscaped(out, items[i]);
    out += "</option>";
  }
  out += "</select>\n";
}

void RenderCheckBox(std::string& out, const TWebControl& c) {
  out += "<label";
  AppendCommon(out, c, "cb");
  out += ">";
  if (c.Enabled) {
    // Sent first so that an unticked box still says so ("0"); a ticked
    // box's "1" follows and wins.
    out += "<input type=\"hidden\"";
    AppendAttribute(out, "name", c.Name());
    out += " value=\"0\">";
  }
  out += "<input type=\"checkbox\" value=\"1\"";
  AppendAttribute(out, "name", c.Name());
  if (c.Checked) out += " checked";
  if (!c.Enabled) out += " disabled";
  if (c.HasHandler()) out += " data-submit";
  out += ">";
  AppendEscaped(out, c.Caption());
  out += "</label>\n";
}

void RenderButton(std::string& out, const TWebControl& c) {
  out += "<button type=\"submit\" value=\"1\"";
  AppendCommon(out, c);
  AppendAttribute(out, "name", c.Name());
  if (!c.Enabled) out += " disabled";
  out += ">";
  AppendEscaped(out, c.Caption());
  out += "</button>\n";
}

void RenderLabel(std::string& out, const TWebControl& c) {
  // A caption is its control's label, so that the control is named by it.
  const std::string& labelFor = c.Description().LabelFor;
  const bool captions = !labelFor.empty();
  out += captions ? "<label" : "<span";
  AppendCommon(out, c);
  if (captions) AppendAttribute(out, "for", labelFor);
  out += ">";
  AppendEscaped(out, c.Caption());
  out += captions ? "</label>\n" : "</span>\n";
}

void RenderImage(std::string& out, const TWebControl& c) {
  const std::string& url = c.Url();
  const bool shown = !url.empty() && IsSafeUrl(url);
  out += "<img";
  AppendCommon(out, c);
  if (shown) AppendAttribute(out, "src", url);
  // Screens of two device pixels a CSS pixel and more take the picture
  // drawn at twice the size; the others keep the plain one.
  if (shown && IsSrcsetUrl(url) && IsSrcsetUrl(c.Url2x())) {
    AppendAttribute(out, "srcset", url + " 1x, " + c.Url2x() + " 2x");
  }
  AppendAttribute(out, "alt", c.AltText());
  out +=
      " width=\"" + std::to_string(c.Width) + "\" height=\"" + std::to_string(c.Height) + "\">\n";
  const std::string& fullSize = c.Description().FullSizeText;
  if (shown && !fullSize.empty()) {
    out += "<a class=\"full\"";
    AppendAttribute(out, "href", url);
    if (!c.Visible) out += " hidden";
    out += ">";
    AppendEscaped(out, fullSize);
    out += "</a>\n";
  }
}

void RenderTextRect(std::string& out, const TWebControl& c) {
  out += "<div";
  AppendCommon(out, c);
  if (c.Description().VerticalCentre) out += " data-vcentre";
  out += ">";
  AppendEscaped(out, c.Caption());
  out += "</div>\n";
}

void RenderLink(std::string& out, const TWebControl& c) {
  const TControlDescription& d = c.Description();
  const std::string& url = c.Url();
  out += "<a";
  AppendCommon(out, c);
  // A link without a target is no link (href="" would only reload the
  // page); one without a caption shows its target.
  if (!url.empty() && IsSafeUrl(url)) AppendAttribute(out, "href", url);
  if (d.NewWindow) out += " target=\"_blank\" rel=\"noopener noreferrer\"";
  if (d.Download) out += " download";
  out += ">";
  AppendEscaped(out, c.Caption().empty() ? url : c.Caption());
  out += "</a>\n";
}

void RenderControl(std::string& out, const TWebForm& form, const TWebControl& c,
                   std::string_view caption) {
  switch (c.Kind()) {
    case TControlKind::Edit:
      return RenderEdit(out, c, caption);
    case TControlKind::List:
      return RenderList(out, c, caption);
    case TControlKind::CheckBox:
      return RenderCheckBox(out, c);
    case TControlKind::Button:
      return RenderButton(out, c);
    case TControlKind::Label:
      return RenderLabel(out, c);
    case TControlKind::Image:
      return RenderImage(out, c);
    case TControlKind::TextRect:
      return RenderTextRect(out, c);
    case TControlKind::Link:
      return RenderLink(out, c);
    case TControlKind::Table:
      return RenderTable(out, form, c);
  }
}

// The layout is the controls' stored positions on screens 750 pixels wide
// and wider. Narrower screens (phones) take the same controls in one column
// in page order, each large enough to touch, with the readable list of the
// month before the picture, which fits the screen's width. Paper takes the
// picture on a page of its own, scaled to the page's width, under whatever
// print lines show, and the readable list on the pages after it; no field,
// list, box, button or caption is printed.
constexpr std::string_view PageStyle =
    "body{margin:0;font-family:Arial,'Liberation Sans',Helvetica,sans-serif;font-size:10pt}"
    "main{display:block}"
    "form{position:relative;margin:0}"
    ".c{position:absolute;box-sizing:border-box;margin:0;white-space:nowrap}"
    ".c[hidden],[hidden]{display:none!important}"
    ".vh{position:absolute!important;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0);"
    "clip-path:inset(50%);white-space:nowrap;margin:-1px;padding:0;border:0}"
    "label.cb{display:flex;align-items:center;gap:4px;cursor:pointer}"
    "label.cb input{margin:0}"
    "a.c{white-space:normal}"
    "a.full{display:none}"
    "select.c,input.c,button.c{font-family:inherit}"
    "div.c{overflow:hidden}"
    "div.c[data-vcentre]{display:flex;align-items:center}"
    "img.c{border:0}"
    "table.c{border-collapse:collapse;white-space:normal;margin-bottom:16px}"
    "table.c caption{text-align:left;font-weight:bold;padding:4px 0}"
    "table.c th,table.c td{border:1px solid #bbb;padding:2px 6px;text-align:left;"
    "vertical-align:top}"
    "table.c thead th{background:#eee}"
    "body.busy,body.busy *{cursor:progress}"
    "@media screen and (max-width:749.98px){"
    "form[data-webform]{width:auto!important;height:auto!important;display:flex;"
    "flex-direction:column;align-items:stretch;gap:4px;padding:8px;box-sizing:border-box}"
    "form .c{position:static!important;width:auto!important;height:auto!important;"
    "max-width:100%;white-space:normal;overflow-wrap:anywhere}"
    "input.c,select.c,button.c{min-height:44px;font-size:16px!important;padding:4px 8px}"
    "label.cb{min-height:44px}"
    "label.cb input{width:24px;height:24px;flex:none}"
    "a.c,a.full{min-height:44px;display:flex;align-items:center}"
    "a.full[hidden]{display:none}"
    "label.vh{position:static!important;width:auto;height:auto;overflow:visible;clip:auto;"
    "clip-path:none;margin:0;white-space:normal;color:#0000FF}"
    "table.c{order:1}"
    "img.c{order:2;width:100%!important;height:auto!important}"
    "a.full{order:3}"
    "table.c,table.c caption,table.c tbody,table.c tr,table.c th,table.c td{display:block;"
    "border:0;padding:0}"
    "table.c thead{display:none}"
    "table.c tbody{border-top:1px solid #bbb;padding:6px 0}"
    "table.c tbody th{font-weight:bold;padding-bottom:2px}"
    "table.c tr{padding:2px 0}"
    "table.c td{display:inline;padding-right:6px}"
    "}"
    "@media print{"
    "@page{margin:8mm}"
    "form[data-webform]{width:auto!important;height:auto!important}"
    "form .c{position:static!important;width:auto!important;height:auto!important}"
    "input.c,select.c,button.c,label.c,span.c,label.vh,a[download],a.full,a:not([href])"
    "{display:none!important}"
    "input.c[data-print]{display:block!important;border:0;padding:0;margin:0 0 2mm;"
    "font-size:12pt!important;background:none;appearance:none;outline:none}"
    "input.c[data-print][data-unchanged],input.c[data-print][hidden]{display:none!important}"
    "div.c,a.c{display:inline-block;margin:0 8mm 1mm 0}"
    "img.c{display:block;width:100%!important;height:auto!important;max-height:176mm;"
    "object-fit:contain;object-position:left top;break-inside:avoid}"
    "table.c{width:100%!important;break-before:page;break-inside:auto}"
    "table.c tr{break-inside:avoid}"
    "}";

}  // namespace

std::string RenderFormPage(const TWebForm& form, const TPageContext& context) {
  std::string out;
  out.reserve(16 * 1024);
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  AppendEscaped(out, form.Title);
  out += "</title>\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<style>";
  out += PageStyle;
  out += "</style>\n";
  if (!context.ScriptUrl.empty()) {
    out += "<script defer";
    AppendAttribute(out, "src", context.ScriptUrl);
    out += "></script>\n";
  }
  out += "</head>\n<body";
  if (!context.Alert.empty()) AppendAttribute(out, "data-alert", context.Alert);
  out += ">\n<main>\n<h1 class=\"vh\">";
  AppendEscaped(out, form.Heading.empty() ? form.Title : form.Heading);
  out += "</h1>\n";
  // The script puts the page's alert here too, so that it is announced.
  out += "<div id=\"__alert\" class=\"vh\" role=\"alert\"></div>\n";
  if (!context.Alert.empty()) {
    // Without scripts the message still shows, above the form.
    out += "<noscript><p role=\"alert\">";
    AppendEscaped(out, context.Alert);
    out += "</p></noscript>\n";
  }
  out += "<form method=\"post\" accept-charset=\"utf-8\" data-webform";
  AppendAttribute(out, "action", context.ActionUrl);
  // The values a page shows before its first submission are the form's
  // own defaults, which the script may refine from the browser.
  if (!form.Posted()) out += " data-fresh";
  out += " style=\"width:" + std::to_string(form.Width) +
         "px;height:" + std::to_string(form.Height) + "px\">\n";
  out += "<input type=\"hidden\" name=\"";
  out += SequenceField;
  out += "\" value=\"" + std::to_string(context.Sequence) + "\">\n";
  out += "<input type=\"hidden\" name=\"";
  out += EventField;
  out += "\" value=\"\">\n";
  for (const TWebControl* c : form.Controls()) {
    std::string_view caption;
    for (const TWebControl* label : form.Controls()) {
      if (label->Kind() == TControlKind::Label && label->Description().LabelFor == c->Name())
        caption = label->Name();
    }
    RenderControl(out, form, *c, caption);
  }
  out += "</form>\n</main>\n</body>\n</html>\n";
  return out;
}

}  // namespace ormi
