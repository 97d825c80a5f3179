#pragma once
// The page's controls: what a form shows (position, size, font, caption,
// items, state) and the handler a visitor's change or click runs, described
// once for every page and held by each page as its own state. A form renders
// them as HTML and applies a submission's values to them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ormi {

enum class TControlKind {
  Edit,      // one-line text field
  List,      // drop-down list of items
  CheckBox,  // box with a caption
  Button,    // submit button with a caption
  Label,     // plain text
  Image,     // picture shown by URL
  TextRect,  // text in a box, vertically centred
  Link,      // URL link
  Table,     // rows of text under column headers, grouped by their first cell
};

// A colour as 0xRRGGBB.
using TWebColor = std::uint32_t;
inline constexpr TWebColor wcRed = 0xFF0000;
inline constexpr TWebColor wcBlue = 0x0000FF;
inline constexpr TWebColor wcBlack = 0x000000;

struct TWebFont {
  std::string Name;  // empty: the page's sans-serif face
  int Size = 10;     // points
  bool Bold = false;
  bool Italic = false;
  std::optional<TWebColor> Color;  // none: the browser's default colour
};

class TWebForm;

// A control's handler, run on the form that shows the control.
using TEventHandler = std::function<void(TWebForm&)>;
using TTableRows = std::vector<std::vector<std::string>>;

// What a control is on every page that shows it: kind, place, font, texts,
// items, and its state as a new page shows it. Many pages share one
// description (made once, it outlives them), and each page holds only the
// values its visitor changed (TWebControl); each kind reads the fields it has.
struct TControlDescription {
  std::string Name;  // the element's id and, for inputs, its field name
  TControlKind Kind = TControlKind::Label;
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int Tag = 0;
  bool Visible = true;
  bool Enabled = true;
  TWebFont Font;
  std::string Caption;  // label, button, check box, link and text box caption; edit text
  std::string Hint;     // shown as a tooltip when not empty

  // List.
  std::vector<std::string> Items;
  int ItemIndex = -1;  // -1: no selection, shown as NoSelectionText
  std::string NoSelectionText = "-- No Selection --";

  // Check box.
  bool Checked = false;

  // Image and link.
  std::string Url;         // picture or link target; empty: no picture
  std::string AltText;     // image
  bool NewWindow = false;  // link: opens in a new browser window

  // Text box.
  bool VerticalCentre = false;

  // Edit: the text shown while the field is empty.
  std::string Placeholder;
  // Link: the target is downloaded rather than opened.
  bool Download = false;

  // Table: the column headers and the rows; consecutive rows with the same
  // first cell form one group, whose first cell heads its rows. A height of
  // 0 lets the table take the height of its rows.
  std::vector<std::string> Columns;
  TTableRows Rows;
  // When set, gives the rows at each rendering instead of the control's
  // rows, so a page need not hold their texts between requests.
  std::function<TTableRows(const TWebForm&)> RowsOf;

  // What assistive technology calls the control. A label names the control
  // it captions (its element becomes that control's label); an input
  // without a caption of its own gets a caption that shows on narrow
  // screens only ("Birth year"); a notice gets a live-region role
  // ("status", "alert") so that its text is announced.
  std::string LabelFor;
  std::string AccessibleName;
  std::string Role;
  // Image: a picture drawn at twice the size for screens of two device
  // pixels a CSS pixel and more (empty for none), and the text of a link to
  // the picture at full size, which narrow screens show below it.
  std::string Url2x;
  std::string FullSizeText;
  // Edit: printed (as text, not as a field) when it shows; not printed while
  // it holds this text, the field's stored default.
  bool Printed = false;
  std::string UnprintedText;
  // Extra data-* attributes for the page's script, name without "data-".
  std::vector<std::pair<std::string, std::string>> Data;

  // Change of a list, click on a button or check box; a control with a
  // handler submits the form when the visitor changes or clicks it.
  TEventHandler OnEvent;

  // Whether the visitor can change the control's value in the browser.
  bool IsInput() const;
};

// A control as one page shows it: its description and the state that page
// has, position, visibility and value. A text or item list the page never
// changed is the description's, so a page holds only what its visitor made
// different.
class TWebControl {
 public:
  // Shows an empty label until bound.
  TWebControl();
  explicit TWebControl(const TControlDescription& description);
  TWebControl(const TWebControl& other);
  TWebControl& operator=(const TWebControl& other);
  ~TWebControl();
  // Takes the description (which must outlive the control) and its state.
  void Bind(const TControlDescription& description);
  const TControlDescription& Description() const { return *Description_; }
  const std::string& Name() const { return Description_->Name; }
  TControlKind Kind() const { return Description_->Kind; }
  int Tag() const { return Description_->Tag; }

  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  int ItemIndex = -1;
  bool Visible = true;
  bool Enabled = true;
  bool Checked = false;

  // The texts and lists as this page shows them; setting the description's
  // own value gives up the page's copy.
  const std::string& Caption() const;
  void SetCaption(std::string text);
  const std::string& Hint() const;
  void SetHint(std::string text);
  const std::string& Url() const;
  void SetUrl(std::string url);
  const std::string& Url2x() const;
  void SetUrl2x(std::string url);
  const std::string& AltText() const;
  void SetAltText(std::string text);
  const std::vector<std::string>& Items() const;
  void SetItems(std::vector<std::string> items);
  // Items many pages show alike (the atlas's lists): the page holds the
  // list by pointer and only its choice of its own.
  void SetSharedItems(std::shared_ptr<const std::vector<std::string>> items);
  const TTableRows& Rows() const;
  void SetRows(TTableRows rows);

  // The list's selected item, or empty with no selection.
  const std::string& SelectedText() const;
  bool IsInput() const { return Description_->IsInput(); }
  bool HasHandler() const { return static_cast<bool>(Description_->OnEvent); }

 private:
  struct TOwn;
  TOwn& Own();
  void DropOwnIfEmpty();
  const TControlDescription* Description_;
  std::unique_ptr<std::string> Caption_;  // the page's own caption, the edit's text
  std::unique_ptr<TOwn> Own_;             // the page's other texts and lists
};

}  // namespace ormi
