/*
 * Turns a parsed layout document into live widgets and a list of entries that describe them. Each
 * object line creates one container or control and appends its entry to ListComponent; the
 * property lines that follow act on that latest one through EditDin, State and Last(). The order
 * of lines therefore matters: labels, fonts and number formats rely on values left by earlier
 * lines. A dictionary row can turn a bound control into a lookup combo over a table obtained from
 * the host. In pane mode the same path runs with fewer features, and a broken line is skipped
 * instead of ending the build.
 */
#include "masters/screen_builder.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_imager.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_popup_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/read_only_look.h"
#include "core/widgets/kelvo_radio_group.h"
#include "core/widgets/memo_kelvo.h"
#include "core/widgets/tcolor.h"
#include "core/widgets/widget_access.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "masters/layout_properties.h"
#include "masters/rotated_label.h"
#include "core/qt_text.h"

namespace {

// The fields whose lookup starts on the local currency instead of on the first row; see
// LookupDefault.
bool IsCurrencyField(const std::string& field) {
  return field == "FI_MONEDA" || field == "FC_MONEDA" || field == "FP_MONEDA" || field == "FB_MONEDA";
}

}  // namespace

// Maps a layout class to the kind of control to build. list_flag matters only for TKelvoEdit,
// where 1 asks for a drop-down list. An unknown class gives 0. kControlLookup is never returned
// here, because ObjectLine decides it from the dictionary.
int FindClassName(const std::string& class_name, int list_flag) {
  if (class_name == "TKelvoEdit") return list_flag == 1 ? kControlItems : kControlText;
  if (class_name == "TKelvoNumberEdit") return kControlNumber;
  if (class_name == "TKelvoDateEdit") return kControlDate;
  if (class_name == "TKelvoRadioGroup") return kControlRadio;
  if (class_name == "TMemo") return kControlMemo;
  if (class_name == "TPanel") return kControlPanel;
  if (class_name == "TOvcRotatedLabel") return kControlRotatedLabel;
  if (class_name == "TGroupBox") return kControlGroup;
  if (class_name == "TCheckBox") return kControlCheck;
  if (class_name == "TScrollBox" || class_name == "TPageControl" || class_name == "TTabSheet") return kLayoutContainer;
  return 0;
}

// A field is taken when its ';' is read, so the order text must end with one: "A;B;" gives two
// columns, while "A;B" gives only A. Each column is tab-separated text, for instance "A", the size
// 6, an empty part and "F".
std::vector<std::string> ProcessLookField(const std::string& order, nuxtor::TNUXTORTable& table) {
  std::vector<std::string> columns;
  std::string field;
  for (char ch : order) {
    if (ch != ';') {
      field += ch;
      continue;
    }
    nuxtor::TField* source = table.FieldByName(field);
    columns.push_back(field + "\t" + std::to_string(source->Size()) + "\t\tF");
    field.clear();
  }
  return columns;
}

// The field name is the part before the first tab; a column without a tab is returned whole,
// because substr accepts npos as a length.
std::string GetLookField(const std::string& column) { return column.substr(0, column.find('\t')); }

// FindKey places the dictionary on the field's row and the reads below take their values from that
// row, so nothing may move the table in between. Without a row the answer is nullopt, which
// differs from a row with an empty lookup.
std::optional<TDictionaryEntry> ReadDictionaryEntry(nuxtor::TNUXTORTable& dictionary, const std::string& field) {
  if (!dictionary.FindKey({nuxtor::Variant(field)})) return std::nullopt;
  const auto text = [&](const char* name) { return dictionary.FieldByName(name)->AsString(); };
  TDictionaryEntry entry;
  entry.Edit = dictionary.FieldByName("FS_EDIT")->AsBoolean();
  entry.InfoTitle = dictionary.FieldByName("FS_INFOTITLE")->AsBoolean();
  entry.Lookup = {text("FS_LOOKUPFILE"), text("FS_LOOKUPFIELD"), text("FS_LOOKUPORDER"), text("FS_LOOKUPFILTER"),
                  text("FS_LOOKUPINDEX")};
  return entry;
}

// Until a container line replaces it, the client area is the parent of controls that name none.
TScreenBuilder::TScreenBuilder(QWidget& window, QWidget& client, TScreenHost& host, TBuildProfile profile)
    : window_(window), client_(client), host_(host), profile_(profile) {
  ActiveParent = &client_;
}

TScreenBuilder::~TScreenBuilder() = default;

std::string TScreenBuilder::Caption() const { return window_.windowTitle().toStdString(); }

// Callers count on this not returning: many of them use the pointer or value they have just tested
// in the very next statement.
void TScreenBuilder::Fail() const { DisplayDebugMessage(Caption(), 2); }

// Strict conversion: the whole text must be a number that fits an int. "+7" gives 7 because the
// sign is skipped by hand, from_chars not accepting it; an empty text, "12 " or an overflow ends
// in Fail.
int TScreenBuilder::Integer(const std::string& text) const {
  int value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last || first == last) Fail();
  return value;
}

QLabel* TScreenBuilder::LabelOf(const TNewControl& entry) { return qobject_cast<QLabel*>(entry.Label); }

TKelvoLookupCombo* TScreenBuilder::LookupOf(const TNewControl& entry) {
  return qobject_cast<TKelvoLookupCombo*>(entry._Source);
}

// Finds the widget that children must be created on. A scroll area shows only its inner widget,
// and a tab widget its pages, so controls go to the current page; a tab widget with no page yet is
// returned itself.
QWidget* TScreenBuilder::ClientOf(QWidget* parent) {
  if (auto* box = qobject_cast<QScrollArea*>(parent)) return box->widget();
  if (auto* pages = qobject_cast<QTabWidget*>(parent)) return pages->currentWidget() ? pages->currentWidget() : parent;
  return parent;
}

void TScreenBuilder::Build(const TLayoutDocument& document) {
  if (Pane()) {
    BuildPane(document);
    return;
  }
  // The shadow line may hold an ordinary window property instead. For a '#' key the number is only
  // checked for being valid; whether shadows are active comes from the settings.
  if (document.Shadow) {
    if (document.Shadow->Key.empty() || document.Shadow->Key[0] != '#') {
      Property(*document.Shadow, true);
    } else {
      Integer(document.Shadow->Value);
      ActiveShadow = Settings().ShowShadow;
    }
  }
  for (const TLayoutProperty& property : document.WindowProperties) Property(property, true);
  if (!document.Stray.empty()) Fail();  // a property line before any object
  for (const TLayoutObject& object : document.Objects) {
    ObjectLine(object);
    if (unknown_) continue;  // its property lines belong to no control
    // Each control has to take its own font with '41' again, so that font lines never continue
    // with the font of the control before.
    font_taken_ = false;
    for (const TLayoutProperty& property : object.Properties) Property(property, false);
  }
  // A scroll box without ranges scrolls over what it holds.
  if (auto* box = qobject_cast<QScrollArea*>(Plantilla)) {
    // QRect::right() is the last pixel inside, hence the + 1: a child at 10 with a width of 100
    // ends at 109 and needs 110. Ranges given by '$' and '@' were stored as minimum sizes and win
    // when they are larger.
    QWidget* inner = box->widget();
    const QRect used = inner->childrenRect();
    inner->resize(std::max(inner->minimumWidth(), used.right() + 1), std::max(inner->minimumHeight(), used.bottom() + 1));
  }
}

void TScreenBuilder::BuildPane(const TLayoutDocument& document) {
  // Section 0 and the window's own lines have nothing to build here.
  VisibleComponent = false;
  for (const TLayoutObject& object : document.Objects) {
    // The children and the entry count are noted before each object, so that a failure in the
    // middle of it can be undone back to this point.
    const QObjectList before = client_.children();
    const size_t entries = ListComponent.size();
    try {
      ObjectLine(object);
    } catch (const std::exception&) {
      // A broken object line: nothing of it stays, and its property lines
      // go with it.
      unknown_ = true;
      ListComponent.resize(entries);
      for (QObject* child : client_.children())
        if (child->isWidgetType() && !before.contains(child)) delete child;
    }
    if (unknown_) continue;
    font_taken_ = false;
    for (const TLayoutProperty& property : object.Properties) {
      try {
        Property(property, false);
      } catch (const std::exception&) {
        // the line is skipped; the control keeps what the others set
      }
    }
  }
}

// Reads one object line and leaves State, EditDin and NameField set for its property lines.
// unknown_ tells the caller that nothing was built and those lines must be skipped.
void TScreenBuilder::ObjectLine(const TLayoutObject& object) {
  unknown_ = false;
  if (object.Container && Pane()) {
    unknown_ = true;
    return;
  }
  if (object.Container) {
    const std::string& name = object.ComponentName();
    if (object.ClassName == "TScrollBox") {
      auto* box = new QScrollArea(&client_);
      box->setObjectName(Q(name));
      box->setFrameShape(QFrame::NoFrame);
      auto* inner = new QWidget;
      inner->setObjectName(Q(name + "Area"));
      box->setWidget(inner);
      // The inner widget must keep the size Build gives it at the end; a resizable one would be
      // fitted to the viewport.
      box->setWidgetResizable(false);
      client_.layout()->addWidget(box);
      Plantilla = ActiveParent = EditDin = box;
    } else if (object.ClassName == "TPageControl") {
      auto* pages = new QTabWidget(&client_);
      pages->setObjectName(Q(name));
      pages->setDocumentMode(true);  // flat-button tabs
      client_.layout()->addWidget(pages);
      Plantilla = ActiveParent = EditDin = pages;
    } else {
      // A sheet goes to the latest container kept in Plantilla. Only EditDin moves to the sheet,
      // while ActiveParent stays the page control, so a control that belongs on a certain sheet
      // has to name it as its parent.
      auto* pages = qobject_cast<QTabWidget*>(Plantilla);
      if (pages == nullptr) Fail();  // a sheet needs a page control
      auto* sheet = new QWidget;
      sheet->setObjectName(Q(name));
      pages->addTab(sheet, Q(name));
      EditDin = sheet;
    }
    State = kLayoutContainer;
    AddEntry(EditDin, kLayoutContainer, name);
    return;
  }
  NameField.clear();
  const auto value = [&](int position) { return object.Values[static_cast<size_t>(position)]; };
  // Positions 0 to 3 are left, top, width and height and must be numbers. Position 4, the list
  // flag, may be empty and then counts as 0; position 5 is only checked here and is read again
  // when a text edit is created.
  const int left = Integer(value(0)), top = Integer(value(1)), width = Integer(value(2)), height = Integer(value(3));
  const int list_flag = value(4).empty() ? 0 : Integer(value(4));
  if (!value(5).empty()) Integer(value(5));
  const int kind = FindClassName(object.ClassName, list_flag);
  // A pane holds only controls bound to a field. Other lines are dropped silently here, before the
  // message for unknown classes can be shown.
  if (Pane() && (kind == 0 || kind == kLayoutContainer || kind == kControlRotatedLabel || kind == kControlGroup ||
                 object.BoundField().empty())) {
    unknown_ = true;
    return;
  }
  if (kind == 0 || kind == kLayoutContainer) {
    // Mended: the message, no control, and its lines skipped, instead of a
    // control of the previous object's kind.
    UsersMessage(10, Caption());
    unknown_ = true;
    return;
  }
  State = kind;
  VisibleComponent = true;
  NameField = object.BoundField();
  // lookup_ must be filled before the kind is settled: any bound control except a rotated label or
  // a group becomes a lookup combo when the dictionary names both a file and a field. A TKelvoEdit
  // on such a field is thus never created as an edit.
  CheckLookUpField(NameField);
  if (State != kControlRotatedLabel && State != kControlGroup && !lookup_.File.empty() && !lookup_.Field.empty())
    State = kControlLookup;
  object_geometry_ = QRect(left, top, width, height);
  CreateComponents(object, Pane() ? &client_ : FindParent(object.Parent()));
}

// The search runs from the newest entry back, so with a repeated name the latest control wins. A
// picture's entry holds the imager, whose parent is the frame, and children go into that frame. An
// empty or unknown name falls back to ActiveParent.
QWidget* TScreenBuilder::FindParent(const std::string& name) const {
  if (!name.empty()) {
    for (auto entry = ListComponent.rbegin(); entry != ListComponent.rend(); ++entry)
      if (entry->Name == name && entry->_Source != nullptr) {
        if (entry->_Tipo == kControlPanel) return entry->_Source->parentWidget();
        return entry->_Source;
      }
  }
  return ActiveParent;
}

void TScreenBuilder::CheckLookUpField(const std::string& field) {
  // Mended: a field without its own row has no lookup (it never inherits
  // the lookup of the field read before it).
  lookup_ = {};
  if (field.empty()) return;
  if (const std::optional<TDictionaryEntry> row = host_.DictionaryEntry(field)) lookup_ = row->Lookup;
}

// Creates the widget for State, places it, records its entry and then its label. The order is
// fixed: AddEntry reads the width, so the geometry comes first, and the default values and the
// label are written to the entry that AddEntry has just appended.
void TScreenBuilder::CreateComponents(const TLayoutObject& object, QWidget* parent_control) {
  QWidget* parent = ClientOf(parent_control);
  const std::string name = object.ComponentName();
  const QRect& g = object_geometry_;
  ++NextCompo;
  QWidget* control = nullptr;
  switch (State) {
    case kControlText:
    case kControlNumber:
    case kControlDate: {
      // The three edits have different classes, so each is cast to QLineEdit to give the
      // conditional one type.
      QLineEdit* edit = State == kControlText     ? static_cast<QLineEdit*>(new TKelvoEdit(parent))
                        : State == kControlNumber ? static_cast<QLineEdit*>(new TKelvoNumberEdit(parent))
                                                  : static_cast<QLineEdit*>(new TKelvoDateEdit(parent));
      // Entering an edit of a master screen never selects its text.
      if (auto* text = qobject_cast<TKelvoEdit*>(edit)) {
        // The item capacity comes from position 5; an empty or negative one counts as 0.
        const int items = object.Values[5].empty() ? 0 : std::max(0, Integer(object.Values[5]));
        text->Elementos = items;
        text->AutoSelect = false;
      } else {
        static_cast<TKelvoPopupEdit*>(edit)->AutoSelect = false;
      }
      control = edit;
      break;
    }
    case kControlItems: {
      auto* combo = new QComboBox(parent);
      combo->setEditable(false);
      control = combo;
      break;
    }
    case kControlRadio: {
      auto* group = new TKelvoRadioGroup(parent);
      group->setTitle(Q(name));
      control = group;
      break;
    }
    case kControlMemo: {
      auto* memo = new TMemoKelvo(parent);
      memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
      const int line = QFontMetrics(memo->font()).height();
      // The line limit is what fits the height, less one: a memo 105 high with lines of 16 gives
      // 100 / 16 = 6, then 5. Neither a zero line height nor a small memo can take it below 0 or
      // divide by zero.
      memo->MaxLineas = std::max(0, (g.height() - 5) / std::max(1, line) - 1);
      control = memo;
      break;
    }
    case kControlPanel: {
      if (Pane()) {
        // The picture fills the pane; no frame to place.
        auto* imager = new TKelvoImager(parent);
        imager->SetStretch(true);
        control = imager;
        break;
      }
      // A picture on a window is two widgets: a frame that carries the geometry, and the imager
      // inside it, which is the control that entries and properties refer to. PanelBack keeps the
      // frame, so that showing or hiding acts on both.
      auto* panel = new QFrame(parent);
      panel->setObjectName(Q(name + "Panel"));
      panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
      panel->setLineWidth(3);
      panel->setAutoFillBackground(true);
      QPalette palette = panel->palette();
      palette.setColor(QPalette::Window, Qt::white);
      panel->setPalette(palette);
      panel->setAccessibleName(QStringLiteral("Imagen"));
      panel->setGeometry(g);
      auto* layout = new QVBoxLayout(panel);
      layout->setContentsMargins(3, 3, 3, 3);
      auto* imager = new TKelvoImager(panel);
      imager->SetStretch(true);
      imager->setToolTip(QStringLiteral("Doble click para editar la imagen"));
      layout->addWidget(imager);
      PanelBack = panel;
      control = imager;
      break;
    }
    case kControlRotatedLabel:
      control = new TRotatedLabel(parent);
      break;
    case kControlGroup:
      control = new QGroupBox(parent);
      break;
    case kControlCheck:
      control = new QCheckBox(parent);
      break;
    case kControlLookup:
      // CreateLookupCombo hands its result back through EditDin.
      CreateLookupCombo(parent, g);
      control = EditDin;
      break;
    default:
      Fail();
  }
  control->setObjectName(Q(name));
  // On a pane every control starts disabled and hidden, and a picture takes the whole of its
  // parent. The early return leaves out the label, the Ctl3D property and the ControlCreated call,
  // so the host gets no notice of pane controls.
  if (Pane()) {
    control->setGeometry(State == kControlPanel ? parent->rect() : g);
    control->setEnabled(false);
    control->setVisible(false);
    EditDin = control;
    AddEntry(control, State, name);
    LoadValorDefecto(0, std::string());
    lookup_.Order.clear();
    lookup_.Filter.clear();
    return;
  }
  if (State != kControlPanel) {
    // A rotated label takes only its position from the layout; its size follows from its caption
    // and angle.
    if (State == kControlRotatedLabel) {
      control->move(g.topLeft());
      control->adjustSize();
    } else {
      control->setGeometry(g);
    }
  }
  // Controls start disabled and the layout or the window enables them later. They are given the
  // read-only look for that time, except groups.
  if (State != kControlRotatedLabel) {
    control->setEnabled(false);
    if (State != kControlGroup) ShowDisabledAsReadOnly(control);
  }
  SetBooleanProperty(control, QStringLiteral("Ctl3D"), Settings().Show3D);
  QWidget* placed = State == kControlPanel ? PanelBack : control;
  placed->setVisible(VisibleComponent);
  EditDin = control;
  AddEntry(control, State, name);
  LoadValorDefecto(0, std::string());
  GenLabel(control, parent, g);
  lookup_.Order.clear();
  lookup_.Filter.clear();
  // The host is told last, when the entry already has its field and any label made with it. The
  // property lines of the object have not been applied yet.
  host_.ControlCreated(Last());
}

// Builds the combo over a table the host supplies for the dictionary's file and index. The filter
// is set on the table before the combo receives it, and the columns are worked out from the table
// because their sizes come from its fields.
void TScreenBuilder::CreateLookupCombo(QWidget* parent, const QRect& geometry) {
  auto* combo = new TKelvoLookupCombo(parent);
  combo->AutoDropDown = true;
  combo->Style = TKelvoLookupCombo::csDropDownList;
  combo->setGeometry(geometry);
  bool empty = true;
  nuxtor::TNUXTORTable* table = host_.NewTable(lookup_.File, lookup_.Index, empty);
  if (table == nullptr) Fail();
  if (empty) combo->setProperty("DropDownWidth", -1);
  if (!lookup_.Filter.empty()) {
    table->SetFilter(lookup_.Filter);
    table->SetFiltered(true);
  }
  combo->SetLookupTable(table);
  combo->SetLookupField(lookup_.Field);
  combo->SetSelected(ProcessLookField(lookup_.Order, *table));
  EditDin = combo;
}

// Appends the entry that Last() then refers to. Containers get no Access, so code that may meet
// one has to test for null. accesses_ owns the access objects and the entry only points at them;
// being held by unique_ptr, they stay in place when the vector grows.
void TScreenBuilder::AddEntry(QWidget* control, int kind, const std::string& name) {
  TNewControl entry;
  entry._Source = control;
  entry._Tipo = kind;
  entry.Name = name;
  if (kind != kLayoutContainer) {
    accesses_.push_back(std::make_unique<TWidgetAccess>(control, kind));
    entry.Access = accesses_.back().get();
    entry.Width = control->width();
  }
  if (kind == kControlLookup) {
    auto* combo = qobject_cast<TKelvoLookupCombo*>(control);
    entry.LookupSource = combo->LookupTable();
    entry.LookupTable = entry.LookUpFile = lookup_.File;
    entry.LookupKeyField = entry.LookUpField = lookup_.Field;
    const std::vector<std::string> columns = combo->Selected();
    // The combo shows its first column; when the lookup order gave none, the key field is shown
    // instead.
    entry.LookupDisplayField = columns.empty() ? lookup_.Field : GetLookField(columns.front());
  }
  ListComponent.push_back(std::move(entry));
}

// Resets the label offsets for the new control, so that 'A' and 'B' values never carry over from
// the one before. Only text, number and date edits get their label here, left of the edit by the
// text's width plus kPixelSeparator; lists and lookups get theirs from a 'C' line.
void TScreenBuilder::GenLabel(QWidget* control, QWidget* parent, const QRect& g) {
  label_left_ = 0;
  label_top_ = kTopLabel;
  if (State == kControlText || State == kControlNumber || State == kControlDate) {
    auto* label = new QLabel(QStringLiteral("Etiqueta"), parent);
    label->setObjectName(control->objectName() + "Label");
    const QFontMetrics metrics(label->font());
    const int text_width = metrics.horizontalAdvance(QStringLiteral("Etiqueta"));
    label_left_ = -(text_width + kPixelSeparator);
    label->resize(text_width, metrics.height());
    label->move(g.left() + label_left_, LabelTop(*label, *control, g, label_top_));
    label->setVisible(VisibleComponent);
    Last().Label = label;
  }
  // Edits keep the style's own frame: no drawn shadow under them.
}

int TScreenBuilder::LabelTop(const QLabel& label, const QWidget& control, const QRect& g, int top) {
  // The layout's offset is from the designed spot, where the label's text
  // stood on the edit's text line; the label's baseline is put on the
  // edit's (the edit centres its line in its height).
  const QFontMetrics edit(control.font());
  const QFontMetrics own(label.font());
  // With an edit at top 100 and 24 high, a font 16 high and an ascent of 13, the line starts at
  // 100 + 9 / 2 = 104 and the baseline is 117. A label in the same font then stands at 104, moved
  // by however much top differs from kTopLabel.
  const int baseline = g.top() + (g.height() - edit.height() + 1) / 2 + edit.ascent();
  return baseline - own.ascent() + (top - kTopLabel);
}

// The first character of the key chooses the action; the rest names the property or its sub-key.
// Window lines act on the window, all others on EditDin, so an object must have been built before
// them.
void TScreenBuilder::Property(const TLayoutProperty& property, bool window) {
  const std::string& key = property.Key;
  if (key.empty()) return;
  if (!window && EditDin == nullptr) Fail();
  const char action = key[0];
  const std::string name = key.substr(1);
  // Filters keys for panes before the common handling. '9' only records the caption in the entry,
  // since no label exists there to show it.
  if (Pane()) {
    switch (action) {
      case '#': case '$': case '@': case 'A': case 'B': case 'C':
        return;  // no shadows, scroll ranges or labels on a pane
      case '9':
        if (ListComponent.empty()) Fail();
        LoadValorDefecto(3, property.Value);
        return;
      default:
        break;
    }
  }
  QWidget* target = window ? &window_ : EditDin;
  const int kind = window ? kLayoutWindow : State;
  switch (action) {
    case '#':
      Integer(property.Value);
      ActiveShadow = Settings().ShowShadow;
      return;
    // The ranges become minimum sizes of the inner widget, which Build later compares with the
    // space its children use.
    case '$':
    case '@': {
      auto* box = qobject_cast<QScrollArea*>(Plantilla);
      if (box == nullptr) Fail();
      const int range = Integer(property.Value);
      if (action == '$') {
        box->widget()->setMinimumWidth(range);
      } else {
        box->widget()->setMinimumHeight(range);
      }
      return;
    }
    // These keys carry whole numbers. The property name is resolved for the kind first, so that
    // SetNamedProperty compares against the resolved name and not the raw text of the key.
    case '1': case '2': case '3': case '5': case '7': case '8': case 'F': case 'J': case 'L': case 'R':
    case 'K': case 'M': case 'N': {
      const std::string resolved = TLayoutProperties::Require(Caption(), kind, name);
      SetNamedProperty(target, kind, resolved, property.Value, true);
      if (action == 'K' && kind == kLayoutContainer && Integer(property.Value) != 0)
        if (auto* pages = qobject_cast<QTabWidget*>(target)) pages->setDocumentMode(false);
      // The starting value is read back from the control, so this must follow the property that
      // has just changed it. The '6' key below does the same.
      if ((action == 'M' || action == 'N') && !window) LoadValorDefecto(1, std::string());
      return;
    }
    // These keys carry text, which is passed on unconverted; only a colour among them is still
    // parsed as a number.
    case '6':
    case 'D': {
      const std::string resolved = TLayoutProperties::Require(Caption(), kind, name);
      SetNamedProperty(target, kind, resolved, property.Value, false);
      if (action == '6' && !window) LoadValorDefecto(1, std::string());
      return;
    }
    case '4':
      if (window) Fail();
      Font(property);
      return;
    case '9':
      if (window) Fail();
      LabelCaption(property.Value);
      return;
    // 'A' and 'B' only store the offsets. They take effect when a 'C' line follows, so a layout
    // must give them before it.
    case 'A':
      if (window) Fail();
      label_left_ = Integer(property.Value);
      return;
    case 'B':
      if (window) Fail();
      label_top_ = Integer(property.Value);
      return;
    case 'C':
      if (window) Fail();
      ApplyLabelSettings(Integer(property.Value));
      return;
    case 'E':
      // The sub-key after 'E' chooses the setting, so "E2" sets the minimum. The control has to be
      // a number edit, and 'G' asks the same of a date edit.
      if (window || State != kControlNumber || name.empty()) Fail();
      NumberProperty(name[0], property.Value);
      return;
    case 'G':
      if (window || State != kControlDate || name.empty()) Fail();
      DateProperty(name[0], property.Value);
      return;
    case 'H':
      if (window) Fail();
      Items(property);
      return;
    case 'P':
      SetComponentTag(target, Integer(property.Value));
      return;
    case 'Q':
      if (window || ListComponent.empty()) Fail();
      LoadValorDefecto(2, property.Value);
      return;
    default:
      return;  // any other key is not read
  }
}

// Applies one resolved property, with number filled only when integer is true. Geometry, colour
// and visibility go to placed, which for a picture is the frame around the imager; other
// properties go to the control itself.
void TScreenBuilder::SetNamedProperty(QWidget* target, int kind, const std::string& name, const std::string& value,
                                      bool integer) {
  const int number = integer ? Integer(value) : 0;
  const QString text = Q(value);
  QWidget* placed = kind == kControlPanel && target->parentWidget() ? target->parentWidget() : target;
  if (name == "Left") {
    placed->move(number, placed->y());
  } else if (name == "Top") {
    placed->move(placed->x(), number);
  } else if (name == "Width") {
    placed->resize(number, placed->height());
  } else if (name == "Height") {
    placed->resize(placed->width(), number);
  } else if (name == "Color") {
    const int32_t color = integer ? number : Integer(value);
    QPalette palette = placed->palette();
    // Edits and memos paint their background with the Base role, other widgets with Window.
    palette.setColor(qobject_cast<QLineEdit*>(target) || qobject_cast<QPlainTextEdit*>(target) ? QPalette::Base
                                                                                                 : QPalette::Window,
                     TColorToQColor(color));
    placed->setPalette(palette);
    placed->setAutoFillBackground(true);
  } else if (name == "MaxLength") {
    // Zero or less means no limit of the layout's own, and 32767 is Qt's usual maximum. The
    // property below keeps the number as it was given.
    if (auto* edit = qobject_cast<QLineEdit*>(target)) edit->setMaxLength(number > 0 ? number : 32767);
    target->setProperty("MaxLength", number);
  } else if (name == "HelpContext") {
    SetIntegerProperty(target, QStringLiteral("HelpContext"), number);
  } else if (name == "TabStop") {
    target->setFocusPolicy(number != 0 ? Qt::StrongFocus : Qt::NoFocus);
  } else if (name == "Visible") {
    // A window's own Visible line is ignored, so building a screen never shows or hides the
    // window.
    if (kind != kLayoutWindow) placed->setVisible(number != 0);
  } else if (name == "Enabled") {
    target->setEnabled(number != 0);
  } else if (name == "ReadOnly") {
    if (auto* edit = qobject_cast<QLineEdit*>(target)) edit->setReadOnly(number != 0);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(target)) memo->setReadOnly(number != 0);
  } else if (name == "Text") {
    const QString shown = integer ? QString::number(number) : text;
    if (auto* edit = qobject_cast<QLineEdit*>(target)) {
      edit->setText(shown);
    } else if (auto* combo = qobject_cast<QComboBox*>(target)) {
      // A text missing from the list gives index -1, which leaves the combo with nothing selected.
      combo->setCurrentIndex(combo->findText(shown));
    }
  } else if (name == "Caption") {
    const QString shown = integer ? QString::number(number) : text;
    if (kind == kLayoutWindow) {
      target->setWindowTitle(shown);
    } else if (auto* box = qobject_cast<QGroupBox*>(target)) {
      box->setTitle(shown);
    } else if (auto* check = qobject_cast<QCheckBox*>(target)) {
      check->setText(shown);
      // The record browser sizes a check box's column by this caption.
      if (!ListComponent.empty() && Last()._Source == check) Last().Caption = shown.toStdString();
    } else if (auto* rotated = qobject_cast<TRotatedLabel*>(target)) {
      rotated->SetCaption(shown);
    } else if (auto* pages = qobject_cast<QTabWidget*>(target->parentWidget() ? target->parentWidget()->parentWidget()
                                                                               : nullptr)) {
      pages->setTabText(pages->indexOf(target), shown);
    } else {
      target->setAccessibleName(shown);
    }
  } else if (name == "Hint") {
    target->setToolTip(integer ? QString::number(number) : text);
  } else if (name == "ItemIndex") {
    if (Last().Access) Last().Access->SetItemIndex(number);
  } else if (name == "Angle") {
    if (auto* rotated = qobject_cast<TRotatedLabel*>(target)) rotated->SetAngle(number);
  } else if (name == "AutoSize") {
    if (number != 0) target->adjustSize();
  } else if (name == "Alignment") {
    const Qt::Alignment alignment = number == 1 ? Qt::AlignRight : number == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    if (auto* edit = qobject_cast<QLineEdit*>(target)) edit->setAlignment(alignment | Qt::AlignVCenter);
    if (auto* rotated = qobject_cast<TRotatedLabel*>(target)) rotated->SetAlignment(alignment);
    target->setProperty("Alignment", number);
  } else {
    // Columns, CharCase, Style, TabOrder: kept on the control for those
    // who read them (the tab order itself comes from the help contexts).
    target->setProperty(name.c_str(), integer ? QVariant(number) : QVariant(text));
  }
}

// Font lines build on one copy of the font: '41' takes it from the control and sets the colour,
// and the later ones change it and set it again. Changes therefore add up, and a size set by '42'
// survives a family set by '43'.
void TScreenBuilder::Font(const TLayoutProperty& property) {
  if (property.Key.size() < 2) Fail();
  const char which = property.Key[1];
  if (which == '1') {
    font_ = std::make_unique<QFont>(EditDin->font());
    font_taken_ = true;
    QPalette palette = EditDin->palette();
    const QColor color = TColorToQColor(Integer(property.Value));
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    EditDin->setPalette(palette);
    return;
  }
  if (!font_taken_ || !font_) Fail();  // '41' must come first
  switch (which) {
    case '2': {
      const int height = Integer(property.Value);
      if (height == 0) Fail();
      // The sign of the height is dropped, so -11 and 11 both give 11 pixels. Zero is refused
      // above, as Qt needs a positive pixel size.
      font_->setPixelSize(std::abs(height));
      break;
    }
    case '3':
      font_->setFamily(Q(property.Value));
      break;
    case '4': {
      const std::string& style = property.Value;
      // One flag per position, in the order of the calls below: "1010" gives bold and underline.
      // Positions past the end of the text count as off.
      const auto on = [&](size_t i) { return i < style.size() && style[i] == '1'; };
      font_->setBold(on(0));
      font_->setItalic(on(1));
      font_->setUnderline(on(2));
      font_->setStrikeOut(on(3));
      break;
    }
    default:
      Fail();
  }
  EditDin->setFont(*font_);
}

// Sub-key '1' sets the data type and has to come before '4' and '5', which derive the decimals
// from it: none for Entero, DecimalAllowMto for the others. All sub-keys but '1' need a valid
// amount, even '5', which does not use it.
void TScreenBuilder::NumberProperty(char which, const std::string& value) {
  auto* edit = qobject_cast<TKelvoNumberEdit*>(EditDin);
  if (edit == nullptr) Fail();
  TKelvoNumberObject& range = edit->KelvoNumberObject();
  if (which == '1') {
    range.TipoDato = Integer(value) == 0 ? Entero : Reales;
    return;
  }
  Currency amount;
  if (!TryStrToCurr(value, amount)) Fail();
  const int decimals = range.TipoDato == Entero ? 0 : Settings().DecimalAllowMto;
  switch (which) {
    case '2':
      range.SetMinValor(amount);
      break;
    case '3':
      range.SetMaxValor(amount);
      break;
    case '4':
      range.SetDecimales(decimals);
      // The decimals are set before the value, so that both the range object and the edit receive
      // the amount with the final number of decimals in place.
      range.SetActValor(amount);
      edit->SetInitText(amount);
      break;
    case '5':
      range.SetDecimales(decimals);
      // The initial value is set once more, now that the decimals have changed.
      edit->SetInitText(edit->InitText());
      break;
    default:
      Fail();
  }
}

// Sub-keys '1' and '2' set the bounds and '3' the current date, which is also written to the edit.
// The texts go to the range object as they stand, without a conversion here.
void TScreenBuilder::DateProperty(char which, const std::string& value) {
  auto* edit = qobject_cast<TKelvoDateEdit*>(EditDin);
  if (edit == nullptr) Fail();
  TKelvoDateObject& range = edit->KelvoDateObject();
  switch (which) {
    case '1':
      range.SetMinFecha(value);
      break;
    case '2':
      range.SetMaxFecha(value);
      break;
    case '3':
      range.SetActFecha(value);
      edit->setText(Q(value));
      break;
    default:
      Fail();
  }
}

void TScreenBuilder::Items(const TLayoutProperty& property) {
  // A text edit drops its old items before the host is asked, so a host that fills the list itself
  // starts from an empty one.
  if (auto* text = qobject_cast<TKelvoEdit*>(EditDin)) {
    text->Items.clear();
    text->Items.reserve(text->Elementos);
  }
  // The leaf filled the list: the layout's lines are not taken (the parser
  // has already kept them out of the property lines).
  if (!host_.LoadItemsParticulares(EditDin, NameField)) return;
  const std::string owner = EditDin->objectName().toStdString();
  QStringList items;
  // Each text passes through the host, which may return a different one for this control. The
  // entry below records the returned texts, the same ones the control shows.
  for (const std::string& item : property.Items) items << Q(host_.ReviewMatrices(item, owner));
  if (auto* group = qobject_cast<TKelvoRadioGroup*>(EditDin)) {
    group->SetItems(items);
  } else if (auto* combo = qobject_cast<QComboBox*>(EditDin)) {
    // The first item is selected as the start; a list without items has no selection.
    combo->addItems(items);
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
  } else if (auto* text = qobject_cast<TKelvoEdit*>(EditDin)) {
    text->Items = items;
  } else {
    Fail();
  }
  if (!ListComponent.empty())
    for (const QString& item : items) Last().Items.push_back(item.toStdString());
}

// Sets the caption on the latest control's label, if it has one, and always in its entry. A check
// box or memo therefore has its caption recorded although no label is shown.
void TScreenBuilder::LabelCaption(const std::string& text) {
  if (ListComponent.empty()) Fail();
  QLabel* label = LabelOf(Last());
  if (State == kControlItems || State == kControlLookup) {
    if (label == nullptr) Fail();  // 'C' makes the label first
  }
  if (label != nullptr) {
    label->setText(Q(text));
    // An edit's label keeps its height and left side and only changes its width, with 5 pixels to
    // spare. Other labels take the size Qt works out for them.
    if (State == kControlText || State == kControlNumber || State == kControlDate) {
      label->resize(QFontMetrics(label->font()).horizontalAdvance(Q(text)) + 5, label->height());
    } else {
      label->adjustSize();
    }
  }
  LoadValorDefecto(3, text);
}

// Places the label by the offsets from 'A' and 'B' and the control's present geometry. Moving the
// control afterwards does not move the label, so position lines have to come earlier.
void TScreenBuilder::ApplyLabelSettings(int visible) {
  if (ListComponent.empty()) Fail();
  const QRect g = EditDin->geometry();
  QLabel* label = LabelOf(Last());
  if (State == kControlText || State == kControlNumber || State == kControlDate) {
    if (label == nullptr) Fail();
    label->move(g.left() + label_left_, LabelTop(*label, *EditDin, g, label_top_));
    label->setVisible(visible != 0);
    return;
  }
  if (State != kControlItems && State != kControlLookup) Fail();
  // A list or lookup has no label until its first 'C' line; a second one finds this label in the
  // entry and only places it again.
  if (label == nullptr) {
    label = new QLabel(QStringLiteral("Etiqueta"), EditDin->parentWidget());
    label->setObjectName(EditDin->objectName() + "Label");
    Last().Label = label;
  }
  label->adjustSize();
  label->move(g.left() + label_left_, LabelTop(*label, *EditDin, g, label_top_));
  label->setVisible(visible != 0);
}

// Gives the text a lookup starts with: the display field of the first row, or of the local
// currency's row for a currency field outside a pane. It moves the table's current row. An empty
// table gives a message in place of a value, and an entry without a table gives an empty text.
std::string TScreenBuilder::LookupDefault(TNewControl& entry) {
  nuxtor::TNUXTORTable* table = entry.LookupSource;
  if (table == nullptr) return {};
  if (table->RecordCount() == 0) return KelvoMessageString()[9].substr(1);  // "Archivo sin información."
  const std::string field = entry.LookupDisplayField;
  table->First();
  if (!Pane() && IsCurrencyField(entry.NameCampo) && !Settings().CodigoMonedaLocal.empty()) {
    // A search that fails may leave the table elsewhere, so it is put back on the first row before
    // the value is read.
    if (!table->FindKey({nuxtor::Variant(host_.AssignMonedaLocal())})) table->First();
  }
  return table->FieldByName(field)->AsString();
}

// Fills one part of the latest entry: step 0 the bound field, 1 the starting value, 2 the info
// name and 3 the caption. An entry must exist, which callers handling property lines check where
// it is not certain.
void TScreenBuilder::LoadValorDefecto(int step, const std::string& text) {
  TNewControl& entry = Last();
  switch (step) {
    case 0:
      entry.NameCampo = NameField;
      break;
    case 1:
      try {
        switch (entry._Tipo) {
          case kControlText:
          case kControlNumber:
          case kControlDate:
            entry.InitValor = entry.Access->Text();
            break;
          case kControlItems:
          case kControlRadio:
            // Lists and radio groups keep the position and not the text, so the first item is
            // stored as "0".
            entry.InitValor = std::to_string(entry.Access->ItemIndex());
            break;
          case kControlCheck:
            entry.InitValor = entry.Access->Checked() ? "1" : "0";
            break;
          case kControlLookup:
            entry.InitValor = entry.InitLookUp = LookupDefault(entry);
            break;
          default:
            break;
        }
      } catch (const DebugMessages&) {
        if (!Pane()) throw;
      } catch (const std::exception&) {
        if (!Pane()) DisplayDebugMessage(Caption(), 0);
      }
      break;
    case 2:
      entry.InfoName = text;
      break;
    case 3:
      entry.LabelCapt = text;
      break;
    default:
      break;
  }
}
