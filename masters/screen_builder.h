// TScreenBuilder: builds a master screen's containers and controls from a
// parsed layout (sections 0 to 3) onto a client area of its window, and
// gives each control its TNewControl entry in creation order.
//
// It keeps the current object, so the order rules of a layout hold: a
// property line applies to the object created last, 'A' and 'B' only count
// before 'C', a combo's 'C' (its label) must come before its '9' (the
// label's text), and a '41' line (take the font) before the other '4'
// lines. Any failure on a line raises DebugMessages(caption + " : 2"); the
// controls built up to there stay (the window is freed unshown).
//
// What the builder needs of its window is TScreenHost: the field
// dictionary, the lookup tables, the leaf's list items, and the events of
// the created controls.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QRect>

#include "core/widgets/control_access.h"
#include "core/widgets/new_control.h"
#include "masters/layout_document.h"

class QFont;
class QLabel;
class QWidget;
class TKelvoLookupCombo;
namespace nuxtor {
class TNUXTORTable;
}

// The lookup settings of a field (its dictionary row).
struct TLookupSettings {
  std::string File, Field, Order, Filter, Index;
};

// The parts of a field's dictionary row the screen reads.
struct TDictionaryEntry {
  bool Edit = true;        // FS_EDIT
  bool InfoTitle = false;  // FS_INFOTITLE
  TLookupSettings Lookup;
};

// The row of `field` in an open field dictionary, or none.
std::optional<TDictionaryEntry> ReadDictionaryEntry(nuxtor::TNUXTORTable& dictionary, const std::string& field);

class TScreenHost {
 public:
  virtual ~TScreenHost() = default;
  // The field's dictionary row, or none.
  virtual std::optional<TDictionaryEntry> DictionaryEntry(const std::string& field) = 0;
  // A lookup table opened by name and index (owned by the window); `empty`
  // tells whether it has no rows.
  virtual nuxtor::TNUXTORTable* NewTable(const std::string& name, const std::string& index, bool& empty) = 0;
  // False when the leaf filled the control's list itself.
  virtual bool LoadItemsParticulares(QWidget* control, const std::string& field) = 0;
  virtual std::string ReviewMatrices(const std::string& item, const std::string& owner) = 0;
  // The local currency's name (the key of currency lookups' default).
  virtual std::string AssignMonedaLocal() = 0;
  // The control was created: the window wires its events.
  virtual void ControlCreated(TNewControl& entry) = 0;
};

// Kinds of object by class name ("TKelvoEdit" with list flag 1 is 4); 0
// for a class outside the table. Names are matched with their case.
int FindClassName(const std::string& class_name, int list_flag);

// The drop-down column lines of a lookup: one per field ended by ';' in
// `order`: field, tab, its size in `table`, tab, an empty title, tab, "F".
std::vector<std::string> ProcessLookField(const std::string& order, nuxtor::TNUXTORTable& table);
// A column line's field: its text up to the first tab.
std::string GetLookField(const std::string& column);

// What a builder makes of a layout. Screen: the whole master screen.
// Pane: the field controls only, for a window that shows a record's fields
// in the user's arrangement (TLoadModule): no window properties, no
// containers (every control on the client), no rotated labels, group
// boxes, labels, shadows, scroll ranges or events; only controls bound to a
// field; each built hidden and disabled. A line that cannot be read, or an
// object of a class outside the table, is skipped without a word, and the
// next one is built.
enum class TBuildProfile { Screen, Pane };

class TScreenBuilder {
 public:
  static constexpr int kPixelSeparator = 1;
  static constexpr int kTopLabel = 15;

  // Controls go on `client` (the window's client area) or on the layout's
  // containers; window properties apply to `window`, whose caption (as the
  // layout leaves it) names it in debug messages.
  TScreenBuilder(QWidget& window, QWidget& client, TScreenHost& host,
                 TBuildProfile profile = TBuildProfile::Screen);
  ~TScreenBuilder();
  TScreenBuilder(const TScreenBuilder&) = delete;
  TScreenBuilder& operator=(const TScreenBuilder&) = delete;

  // Builds sections 0 to 3.
  void Build(const TLayoutDocument& document);

  // The entries, one per container and control, in creation order.
  std::vector<TNewControl> ListComponent;
  QWidget* Plantilla = nullptr;     // the top container of the layout
  QWidget* ActiveParent = nullptr;  // where controls without a parent go
  bool ActiveShadow = false;
  bool VisibleComponent = true;
  int NextCompo = 0;

  // The label of `entry`, or null.
  static QLabel* LabelOf(const TNewControl& entry);
  // Where a label goes down the window for a control at `g`: its text on
  // the control's text line, moved by the layout's label offset `top`
  // (kTopLabel is the designed spot).
  static int LabelTop(const QLabel& label, const QWidget& control, const QRect& g, int top);
  // The lookup combo of a kind-11 entry, or null.
  static TKelvoLookupCombo* LookupOf(const TNewControl& entry);
  // The container widget controls are put on for `parent`.
  static QWidget* ClientOf(QWidget* parent);

 private:
  void BuildPane(const TLayoutDocument& document);
  bool Pane() const { return profile_ == TBuildProfile::Pane; }
  void ObjectLine(const TLayoutObject& object);
  void CreateComponents(const TLayoutObject& object, QWidget* parent);
  void CreateLookupCombo(QWidget* parent, const QRect& geometry);
  void Property(const TLayoutProperty& property, bool window);
  void SetNamedProperty(QWidget* target, int kind, const std::string& name, const std::string& value, bool integer);
  void Font(const TLayoutProperty& property);
  void NumberProperty(char which, const std::string& value);
  void DateProperty(char which, const std::string& value);
  void Items(const TLayoutProperty& property);
  void LabelCaption(const std::string& text);
  void ApplyLabelSettings(int visible);
  void CheckLookUpField(const std::string& field);
  void LoadValorDefecto(int step, const std::string& text);
  std::string LookupDefault(TNewControl& entry);
  QWidget* FindParent(const std::string& name) const;
  void AddEntry(QWidget* control, int kind, const std::string& name);
  void GenLabel(QWidget* control, QWidget* parent, const QRect& geometry);
  std::string Caption() const;
  [[noreturn]] void Fail() const;
  int Integer(const std::string& text) const;
  TNewControl& Last() { return ListComponent.back(); }

  QWidget& window_;
  QWidget& client_;
  TScreenHost& host_;
  TBuildProfile profile_;
  std::vector<std::unique_ptr<TControlAccess>> accesses_;

  // The object being read.
  QWidget* EditDin = nullptr;    // the current object (null: none yet)
  QWidget* PanelBack = nullptr;  // the panel of the last picture
  int State = 0;
  bool unknown_ = false;         // the current object line named no class
  std::string NameField;
  TLookupSettings lookup_;
  bool font_taken_ = false;
  std::unique_ptr<QFont> font_;
  // Label settings ('A', 'B', 'C') of the current object.
  int label_left_ = 0;
  int label_top_ = kTopLabel;
  QRect object_geometry_;
};
