// TNewControl: the descriptor of one configured field control of a master
// screen. The screen builder fills it from the layout file; the record
// browser reads it for titles, widths, item lists, lookups and the decimals
// flag of a number column. It holds what those readers need, so a browser
// runs on descriptors without the controls themselves.
#pragma once

#include <string>
#include <vector>

#include "core/widgets/control_access.h"

class QWidget;
namespace nuxtor {
class TNUXTORTable;
}

// Kinds of control (`_Tipo`).
enum TNewControlKind : int {
  kControlText = 1,
  kControlNumber = 2,
  kControlDate = 3,
  kControlItems = 4,
  kControlRadio = 5,
  kControlMemo = 6,
  kControlPanel = 7,
  kControlRotatedLabel = 8,
  kControlGroup = 9,
  kControlCheck = 10,
  kControlLookup = 11,
};

// The tag of a number edit whose name is the Boolean field telling whether
// its value carries decimals.
inline constexpr int kDecimalsFlagTag = 10000;

struct TNewControl {
  QWidget* _Source = nullptr;   // the control, when there is one (not owned)
  int _Tipo = 0;                // TNewControlKind
  std::string Name;             // the control's component name
  std::string NameCampo;        // the field it edits
  std::string InfoName;         // title; a leading "&" keeps it to the primary key's first field
  std::string LabelCapt;        // caption of the control's label
  std::string Caption;          // the control's own text (a check box's caption)
  int MaxLength = 0;            // maximum length of an edit or combo
  int Width = 0;                // the control's width in pixels
  int Tag = 0;                  // the control's tag (kDecimalsFlagTag on a decimals-flagged number)
  std::vector<std::string> Items;  // item list of kinds 4 and 5
  // Kind 11: the lookup table (open, not owned), its name, the key field
  // searched and the first display field shown.
  nuxtor::TNUXTORTable* LookupSource = nullptr;
  std::string LookupTable;
  std::string LookupKeyField;
  std::string LookupDisplayField;

  // What the master window keeps per control besides (the builder fills
  // them; record movement reads them).
  std::string InitValor;        // the default put in by include
  std::string InitLookUp;       // kind 11: the lookup's default key
  std::string LookUpFile;       // kind 11: the lookup table and field
  std::string LookUpField;
  std::string _Origen;          // the value shown when the record was loaded
  std::vector<std::string> _OrigenMemo;  // a memo's lines when loaded
  bool IncludeInfo = false;     // the value joins the record's title
  std::string Extension;        // a picture's extension
  // The stored value could not be shown when the record was loaded: the
  // control was emptied, and the field is not written back unless the user
  // changes it.
  bool LoadFailed = false;
  QWidget* Label = nullptr;     // the control's label, when it has one (not owned)
  // The value side of the control (not owned: the screen keeps it).
  TControlAccess* Access = nullptr;
};
