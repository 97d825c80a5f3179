#pragma once
// The page's form on the command line: one option per form field, named after
// it, defaulting to what the form holds (fill it with FormDefaults first).
// The texts are kept as typed, so ReadForm parses them exactly as the page does;
// list choices are checked against the list's items.
namespace CLI {
class App;
}

namespace ormi {

struct TFormValues;

// Adds --birth-year .. --month, the phenomena and aspect switches (each with
// its --no- form), --topocentric and --apparent to cmd, writing into form.
// form must outlive the parse.
void AddFormOptions(CLI::App& cmd, TFormValues& form);

}  // namespace ormi
