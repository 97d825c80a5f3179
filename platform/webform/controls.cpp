/*
 * Keeps a page's controls small by layering the page's changes over a shared description. Binding
 * copies the plain state, such as position and selection, into the control, while texts and lists
 * are read through the description until a setter stores a different value. Those values sit in a
 * block allocated on demand, apart from the caption, which has its own pointer. Setters compare
 * with the description and free what is no longer needed, so a null pointer means "as described".
 */
#include "platform/webform/controls.h"

namespace ormi {

namespace {

// What an unbound control shows: nothing.
const TControlDescription& EmptyDescription() {
  // Static because unbound controls keep its address; the description pointer is thus never null
  // and getters need not test it.
  static const TControlDescription empty;
  return empty;
}

}  // namespace

bool TControlDescription::IsInput() const {
  return Kind == TControlKind::Edit || Kind == TControlKind::List || Kind == TControlKind::CheckBox;
}

// The texts and lists a page changed from its control's description; each
// unset one is the description's.
struct TWebControl::TOwn {
  std::optional<std::string> Hint, Url, Url2x, AltText;
  // Held by pointer to a constant list, so copying a control shares the list instead of
  // duplicating it.
  std::shared_ptr<const std::vector<std::string>> Items;
  std::optional<TTableRows> Rows;
  // A field added above must be tested here too, or its value would be dropped together with the
  // block.
  bool Empty() const { return !Hint && !Url && !Url2x && !AltText && !Items && !Rows; }
};

TWebControl::TWebControl() : Description_(&EmptyDescription()) {}

TWebControl::TWebControl(const TControlDescription& description) : TWebControl() {
  Bind(description);
}

// Written out because the owning pointers cannot be copied: the page's values are duplicated and
// the description is shared. A new field has to be added here and in the assignment.
TWebControl::TWebControl(const TWebControl& other)
    : Left(other.Left),
      Top(other.Top),
      Width(other.Width),
      Height(other.Height),
      ItemIndex(other.ItemIndex),
      Visible(other.Visible),
      Enabled(other.Enabled),
      Checked(other.Checked),
      Description_(other.Description_) {
  if (other.Caption_) Caption_ = std::make_unique<std::string>(*other.Caption_);
  if (other.Own_) Own_ = std::make_unique<TOwn>(*other.Own_);
}

TWebControl& TWebControl::operator=(const TWebControl& other) {
  if (this == &other) return *this;
  Left = other.Left;
  Top = other.Top;
  Width = other.Width;
  Height = other.Height;
  ItemIndex = other.ItemIndex;
  Visible = other.Visible;
  Enabled = other.Enabled;
  Checked = other.Checked;
  Description_ = other.Description_;
  // A source without its own caption must clear this one's, or the old text would stay.
  Caption_ = other.Caption_ ? std::make_unique<std::string>(*other.Caption_) : nullptr;
  Own_ = other.Own_ ? std::make_unique<TOwn>(*other.Own_) : nullptr;
  return *this;
}

// Defined here, where TOwn is complete, as its owning pointer needs that to delete it.
TWebControl::~TWebControl() = default;

// Also resets a control in use: own texts go, since they were differences from the former
// description.
void TWebControl::Bind(const TControlDescription& d) {
  Description_ = &d;
  Left = d.Left;
  Top = d.Top;
  Width = d.Width;
  Height = d.Height;
  ItemIndex = d.ItemIndex;
  Visible = d.Visible;
  Enabled = d.Enabled;
  Checked = d.Checked;
  Caption_.reset();
  Own_.reset();
}

TWebControl::TOwn& TWebControl::Own() {
  if (!Own_) Own_ = std::make_unique<TOwn>();
  return *Own_;
}

void TWebControl::DropOwnIfEmpty() {
  if (Own_ && Own_->Empty()) Own_.reset();
}

const std::string& TWebControl::Caption() const {
  return Caption_ ? *Caption_ : Description_->Caption;
}

void TWebControl::SetCaption(std::string text) {
  if (text == Description_->Caption) {
    Caption_.reset();
  } else if (Caption_) {
    *Caption_ = std::move(text);
  } else {
    Caption_ = std::make_unique<std::string>(std::move(text));
  }
}

namespace {

// Sets a page's own text, or gives it up when it is the description's.
void SetOwnText(std::optional<std::string>& own, const std::string& shared, std::string text) {
  // An empty text is a value like any other: set over a description's "Help" it is stored and
  // hides it.
  if (text == shared) {
    own.reset();
  } else {
    own = std::move(text);
  }
}

}  // namespace

const std::string& TWebControl::Hint() const {
  return Own_ && Own_->Hint ? *Own_->Hint : Description_->Hint;
}

void TWebControl::SetHint(std::string text) {
  // Own() may allocate the block just for this comparison; the call below frees it again if
  // nothing was stored.
  SetOwnText(Own().Hint, Description_->Hint, std::move(text));
  DropOwnIfEmpty();
}

const std::string& TWebControl::Url() const {
  return Own_ && Own_->Url ? *Own_->Url : Description_->Url;
}

void TWebControl::SetUrl(std::string url) {
  SetOwnText(Own().Url, Description_->Url, std::move(url));
  DropOwnIfEmpty();
}

const std::string& TWebControl::Url2x() const {
  return Own_ && Own_->Url2x ? *Own_->Url2x : Description_->Url2x;
}

void TWebControl::SetUrl2x(std::string url) {
  SetOwnText(Own().Url2x, Description_->Url2x, std::move(url));
  DropOwnIfEmpty();
}

const std::string& TWebControl::AltText() const {
  return Own_ && Own_->AltText ? *Own_->AltText : Description_->AltText;
}

void TWebControl::SetAltText(std::string text) {
  SetOwnText(Own().AltText, Description_->AltText, std::move(text));
  DropOwnIfEmpty();
}

const std::vector<std::string>& TWebControl::Items() const {
  return Own_ && Own_->Items ? *Own_->Items : Description_->Items;
}

void TWebControl::SetItems(std::vector<std::string> items) {
  if (items == Description_->Items) {
    if (Own_) Own_->Items.reset();
  } else {
    Own().Items = std::make_shared<const std::vector<std::string>>(std::move(items));
  }
  DropOwnIfEmpty();
}

void TWebControl::SetSharedItems(std::shared_ptr<const std::vector<std::string>> items) {
  // Not compared with the description's list. A null pointer gives up the page's list and brings
  // the described one back.
  Own().Items = std::move(items);
  DropOwnIfEmpty();
}

const TTableRows& TWebControl::Rows() const {
  return Own_ && Own_->Rows ? *Own_->Rows : Description_->Rows;
}

void TWebControl::SetRows(TTableRows rows) {
  if (rows == Description_->Rows) {
    if (Own_) Own_->Rows.reset();
  } else {
    Own().Rows = std::move(rows);
  }
  DropOwnIfEmpty();
}

const std::string& TWebControl::SelectedText() const {
  static const std::string none;
  const std::vector<std::string>& items = Items();
  // Setting items leaves the index alone, so it can point past a shorter list: index 5 with three
  // items gives the empty text, as -1 does.
  return ItemIndex >= 0 && ItemIndex < static_cast<int>(items.size()) ? items[ItemIndex] : none;
}

}  // namespace ormi
