#include "platform/webform/form.h"

#include <charconv>
#include <cstdio>

#include "platform/webform/html.h"

namespace ormi {

const std::string& TWebControl::SelectedText() const {
  static const std::string none;
  const std::vector<std::string>& items = ItemList();
  return ItemIndex >= 0 && ItemIndex < static_cast<int>(items.size()) ? items[ItemIndex] : none;
}

bool TWebControl::IsInput() const {
  return Kind == TControlKind::Edit || Kind == TControlKind::List || Kind == TControlKind::CheckBox;
}

TWebControl* TWebForm::FindControl(std::string_view name) const {
  for (TWebControl* c : Controls_) {
    if (c->Name == name) return c;
  }
  return nullptr;
}

namespace {

bool IsListValue(const std::string& value, const TWebControl& list) {
  int index = 0;
  const char* end = value.data() + value.size();
  auto [p, ec] = std::from_chars(value.data(), end, index);
  return ec == std::errc{} && p == end && index >= -1 &&
         index < static_cast<int>(list.ItemList().size());
}

}  // namespace

std::string TWebForm::CheckFields(const TFormFields& fields) const {
  for (const auto& [name, value] : fields.Items) {
    if (name == SequenceField) continue;
    if (name == EventField) {
      const TWebControl* source = value.empty() ? nullptr : FindControl(value);
      if (!value.empty() && (!source || !source->OnEvent))
        return "no control fires \"" + value + "\"";
      continue;
    }
    const TWebControl* c = FindControl(name);
    if (!c || !(c->IsInput() || c->Kind == TControlKind::Button)) {
      return "the page has no field \"" + name + "\"";
    }
    if (c->Kind == TControlKind::List && !IsListValue(value, *c)) {
      return "\"" + value + "\" is no item of \"" + name + "\"";
    }
    if (c->Kind == TControlKind::CheckBox && value != "0" && value != "1") {
      return "\"" + name + "\" is a check box: 0 or 1";
    }
  }
  return {};
}

void TWebForm::ApplyValues(const TFormFields& fields) {
  for (TWebControl* c : Controls_) {
    // The browser sends nothing for a disabled field, and a hidden one is
    // not the visitor's to change: both keep what the server holds.
    if (!c->IsInput() || !c->Enabled || !c->Visible) continue;
    const std::string* value = fields.Find(c->Name);
    if (!value) continue;
    switch (c->Kind) {
      case TControlKind::Edit:
        c->Caption = *value;
        break;
      case TControlKind::List:
        if (IsListValue(*value, *c)) c->ItemIndex = std::stoi(*value);
        break;
      case TControlKind::CheckBox:
        c->Checked = *value == "1";
        break;
      default:
        break;
    }
  }
}

bool TWebForm::RunEvent(const TFormFields& fields) {
  // A button sends its own name; other controls fire through the event
  // field, which the page's script fills before it submits.
  TWebControl* source = nullptr;
  for (TWebControl* c : Controls_) {
    if (c->Kind == TControlKind::Button && fields.Find(c->Name)) source = c;
  }
  if (!source) {
    if (const std::string* name = fields.Find(EventField); name && !name->empty()) {
      source = FindControl(*name);
    }
  }
  // A control the visitor could not have used fires nothing.
  if (!source || !source->OnEvent || !source->Visible || !source->Enabled) return false;
  source->OnEvent();
  return true;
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
  const TWebFont& f = c.Font;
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

// id, class, style, visibility and hint shared by every control's element.
void AppendCommon(std::string& out, const TWebControl& c) {
  AppendAttribute(out, "id", c.Name);
  out += " class=\"c\"";
  AppendStyle(out, c);
  if (!c.Visible) out += " hidden";
  if (!c.Hint.empty()) AppendAttribute(out, "title", c.Hint);
}

void RenderTable(std::string& out, const TWebControl& c) {
  out += "<table";
  AppendCommon(out, c);
  out += ">";
  if (!c.Caption.empty()) {
    out += "<caption>";
    AppendEscaped(out, c.Caption);
    out += "</caption>";
  }
  out += "<thead><tr>";
  for (const std::string& column : c.Columns) {
    out += "<th scope=\"col\">";
    AppendEscaped(out, column);
    out += "</th>";
  }
  out += "</tr></thead>\n";
  const std::vector<std::vector<std::string>> made =
      c.RowsOf ? c.RowsOf() : std::vector<std::vector<std::string>>{};
  const std::vector<std::vector<std::string>>& rows = c.RowsOf ? made : c.Rows;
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
  out += "</table>\n";
}

void RenderControl(std::string& out, const TWebControl& c) {
  const bool submits = static_cast<bool>(c.OnEvent);
  switch (c.Kind) {
    case TControlKind::Edit:
      out += "<input type=\"text\"";
      AppendCommon(out, c);
      AppendAttribute(out, "name", c.Name);
      AppendAttribute(out, "value", c.Caption);
      if (!c.Placeholder.empty()) AppendAttribute(out, "placeholder", c.Placeholder);
      if (!c.Enabled) out += " disabled";
      if (submits) out += " data-submit";
      out += ">\n";
      break;
    case TControlKind::List:
      out += "<select";
      AppendCommon(out, c);
      AppendAttribute(out, "name", c.Name);
      if (!c.Enabled) out += " disabled";
      if (submits) out += " data-submit";
      out += ">";
      if (c.ItemIndex < 0 || c.ItemIndex >= static_cast<int>(c.ItemList().size())) {
        out += "<option value=\"-1\" selected>";
        AppendEscaped(out, c.NoSelectionText);
        out += "</option>";
      }
      for (std::size_t i = 0; i < c.ItemList().size(); ++i) {
        out += "<option value=\"" + std::to_string(i) + "\"";
        if (static_cast<int>(i) == c.ItemIndex) out += " selected";
        out += ">";
        AppendEscaped(out, c.ItemList()[i]);
        out += "</option>";
      }
      out += "</select>\n";
      break;
    case TControlKind::CheckBox:
      out += "<label";
      AppendCommon(out, c);
      out += ">";
      if (c.Enabled) {
        // Sent first so that an unticked box still says so ("0"); a ticked
        // box's "1" follows and wins.
        out += "<input type=\"hidden\"";
        AppendAttribute(out, "name", c.Name);
        out += " value=\"0\">";
      }
      out += "<input type=\"checkbox\" value=\"1\"";
      AppendAttribute(out, "name", c.Name);
      if (c.Checked) out += " checked";
      if (!c.Enabled) out += " disabled";
      if (submits) out += " data-submit";
      out += ">";
      AppendEscaped(out, c.Caption);
      out += "</label>\n";
      break;
    case TControlKind::Button:
      out += "<button type=\"submit\" value=\"1\"";
      AppendCommon(out, c);
      AppendAttribute(out, "name", c.Name);
      if (!c.Enabled) out += " disabled";
      out += ">";
      AppendEscaped(out, c.Caption);
      out += "</button>\n";
      break;
    case TControlKind::Label:
      out += "<span";
      AppendCommon(out, c);
      out += ">";
      AppendEscaped(out, c.Caption);
      out += "</span>\n";
      break;
    case TControlKind::Image:
      out += "<img";
      AppendCommon(out, c);
      if (!c.Url.empty() && IsSafeUrl(c.Url)) AppendAttribute(out, "src", c.Url);
      AppendAttribute(out, "alt", c.AltText);
      out += " width=\"" + std::to_string(c.Width) + "\" height=\"" + std::to_string(c.Height) +
             "\">\n";
      break;
    case TControlKind::TextRect:
      out += "<div";
      AppendCommon(out, c);
      if (c.VerticalCentre) out += " data-vcentre";
      out += ">";
      AppendEscaped(out, c.Caption);
      out += "</div>\n";
      break;
    case TControlKind::Link:
      out += "<a";
      AppendCommon(out, c);
      if (IsSafeUrl(c.Url)) AppendAttribute(out, "href", c.Url);
      if (c.NewWindow) out += " target=\"_blank\" rel=\"noopener noreferrer\"";
      if (c.Download) out += " download";
      out += ">";
      AppendEscaped(out, c.Caption);
      out += "</a>\n";
      break;
    case TControlKind::Table:
      RenderTable(out, c);
      break;
  }
}

constexpr std::string_view PageStyle =
    "body{margin:0;font-family:Arial,'Liberation Sans',Helvetica,sans-serif;font-size:10pt}"
    "form{position:relative;margin:0}"
    ".c{position:absolute;box-sizing:border-box;margin:0;white-space:nowrap}"
    ".c[hidden]{display:none!important}"
    "label.c{display:flex;align-items:center;gap:4px;cursor:pointer}"
    "label.c input{margin:0}"
    "a.c{white-space:normal}"
    "select.c,input.c,button.c{font-family:inherit}"
    "div.c{overflow:hidden}"
    "div.c[data-vcentre]{display:flex;align-items:center}"
    "img.c{border:0}"
    "table.c{border-collapse:collapse;white-space:normal;margin-bottom:16px}"
    "table.c caption{text-align:left;font-weight:bold;padding:4px 0}"
    "table.c th,table.c td{border:1px solid #bbb;padding:2px 6px;text-align:left;"
    "vertical-align:top}"
    "table.c thead th{background:#eee}"
    "@media print{table.c{break-inside:auto}table.c tr{break-inside:avoid}}"
    "body.busy,body.busy *{cursor:progress}";

}  // namespace

std::string RenderFormPage(const TWebForm& form, const TPageContext& context) {
  std::string out;
  out.reserve(16 * 1024);
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  AppendEscaped(out, form.Title);
  out += "</title>\n<meta name=\"viewport\" content=\"width=";
  out += std::to_string(form.Width);
  out += "\">\n<style>";
  out += PageStyle;
  out += "</style>\n";
  if (!context.ScriptUrl.empty()) {
    out += "<script defer";
    AppendAttribute(out, "src", context.ScriptUrl);
    out += "></script>\n";
  }
  out += "</head>\n<body";
  if (!context.Alert.empty()) AppendAttribute(out, "data-alert", context.Alert);
  out += ">\n";
  if (!context.Alert.empty()) {
    // Without scripts the message still shows, above the form.
    out += "<noscript><p role=\"alert\">";
    AppendEscaped(out, context.Alert);
    out += "</p></noscript>\n";
  }
  out += "<form method=\"post\" accept-charset=\"utf-8\" data-webform";
  AppendAttribute(out, "action", context.ActionUrl);
  out += " style=\"width:" + std::to_string(form.Width) +
         "px;height:" + std::to_string(form.Height) + "px\">\n";
  out += "<input type=\"hidden\" name=\"";
  out += SequenceField;
  out += "\" value=\"" + std::to_string(context.Sequence) + "\">\n";
  out += "<input type=\"hidden\" name=\"";
  out += EventField;
  out += "\" value=\"\">\n";
  for (const TWebControl* c : form.Controls()) RenderControl(out, *c);
  out += "</form>\n</body>\n</html>\n";
  return out;
}

}  // namespace ormi
