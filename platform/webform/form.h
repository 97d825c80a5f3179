#pragma once
// A form: the controls a page shows, rendered as one HTML page with every
// control at its stored position, and the application of a submission to
// them: the values first, then the handler of the control that fired.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/webform/controls.h"
#include "platform/webform/request.h"

namespace ormi {

// An answer a form gives for a URL below its session (a download, say).
struct TFormResource {
  int Status = 200;
  std::string ContentType;
  std::string Body;
  std::string Disposition;  // Content-Disposition; empty for none
  // Further headers of a service's answer (ETag, Last-Modified, ...); one
  // named like a header the server sets (Cache-Control) takes its place.
  std::vector<std::pair<std::string, std::string>> Headers = {};
};

class TWebForm {
 public:
  TWebForm(int width, int height) : Width(width), Height(height) {}
  virtual ~TWebForm() = default;
  TWebForm(const TWebForm&) = delete;
  TWebForm& operator=(const TWebForm&) = delete;

  int Width;
  int Height;
  std::string Title;  // the browser window's title
  // The page's one heading, for assistive technology (the layout has no
  // place for it, so it is not shown); empty: the title.
  std::string Heading;

  // Registers a control, which the derived page owns; controls render in
  // the order added.
  void AddControl(TWebControl& control) { Controls_.push_back(&control); }
  const std::vector<TWebControl*>& Controls() const { return Controls_; }
  TWebControl* FindControl(std::string_view name) const;
  // Moves a registered control to render right after `after` (to the
  // front when null), so that the page's order is its reading order.
  void MoveControl(TWebControl& control, const TWebControl* after);

  // Empty when every field of a submission could have come from this page:
  // the page's hidden fields, its inputs and buttons by name, an index of
  // its list, 0 or 1 for a check box, the name of a control with a handler
  // as the event. Otherwise what is wrong, naming the field.
  std::string CheckFields(const TFormFields& fields) const;
  // Takes the values of the visible, enabled input controls from the fields;
  // a control without a field keeps its value, and a list keeps its item
  // when the field is no index of it.
  void ApplyValues(const TFormFields& fields);
  // The control whose event the submission carries: a button sent by name,
  // else the `__event` field. Runs its handler; false when there is none.
  bool RunEvent(const TFormFields& fields);
  // Runs the control's handler on this form, if it has one.
  void RunHandler(const TWebControl& control);
  // A submission made to a session that has ended, onto this new form: the
  // fields are checked as CheckFields checks them, except that a list's
  // item is checked when its turn comes, since a list with a handler fills
  // the lists after it. In page order each visible, enabled input takes its
  // value, and a list with a handler runs it once its item is applied, as
  // the visitor's choices did; nothing else fires. Empty when applied,
  // else what is wrong (the form is then to be discarded).
  std::string RestoreValues(const TFormFields& fields);
  // Whether a submission's values were ever applied to the form.
  bool Posted() const { return Posted_; }

  // A resource below the session's URL ("<rest>" of /EXEC/<id>/<rest>);
  // false when the form has none of that name.
  virtual bool Resource(std::string_view rest, TFormResource& out) {
    (void)rest;
    (void)out;
    return false;
  }

 private:
  std::string CheckFieldsOf(const TFormFields& fields, bool lists) const;
  std::vector<TWebControl*> Controls_;
  bool Posted_ = false;
};

// What the page's HTML needs besides the form.
struct TPageContext {
  std::string ActionUrl;   // where the form submits: the session's URL
  std::uint64_t Sequence;  // the page's number, sent back with a submission
  std::string Alert;       // shown as a browser alert when the page loads
  std::string ScriptUrl;   // the page's script (submit on change, alerts)
};

// Names of the hidden fields every page carries.
inline constexpr std::string_view SequenceField = "__seq";
inline constexpr std::string_view EventField = "__event";

std::string RenderFormPage(const TWebForm& form, const TPageContext& context);

}  // namespace ormi
