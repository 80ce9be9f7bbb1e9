/*
 * Provides a form with a coloured title band, a customer look-up, a classification look-up and a
 * status bar, together with the tables behind its look-ups. InitLookUp ties a combo to a table
 * component owned by tables_ and reports whether it has nothing to offer. InitLookUpFiles does
 * this for the classifications and must run before the name and code searches can find anything,
 * as it sets clasificacion_. The combo and those searches share that one table, so a search also
 * moves the record the combo stands on.
 */
#include "documents/payments/kelvo_preforma_form.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QStatusBar>

#include "core/data/data_modules.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_shape.h"
#include "core/widgets/tcolor.h"
#include "documents/payments/clasificacion_form.h"
#include "engine/dataset/fields.h"

namespace {

// Applied by InitLookUp to each combo it sets up, on top of the constructor's own call for the
// classification.
constexpr int kLookupLength = 40;  // characters a look-up combo takes

}  // namespace

TKelvoPreformaForm::TKelvoPreformaForm(TKelvoDataModules& modules, QWidget* parent)
    : TEForm(parent), modules_(modules) {
  PanelTitulo = new QFrame(this);
  PanelTitulo->setObjectName(QStringLiteral("PanelTitulo"));
  // Needed for the colour that FormCreate sets in the palette to be painted.
  PanelTitulo->setAutoFillBackground(true);
  auto* title = new QHBoxLayout(PanelTitulo);
  LabelTitulo = new QLabel(PanelTitulo);
  LabelTitulo->setObjectName(QStringLiteral("LabelTitulo"));
  title->addWidget(LabelTitulo);
  LCBCliente = new TKelvoLookupCombo(PanelTitulo);
  LCBCliente->setObjectName(QStringLiteral("LCBCliente"));
  LCBCliente->setEnabled(false);
  // Left out of the layout, because a layout would keep it from overlapping the look-up; showEvent
  // positions it by hand.
  ShapeCliente = new TShape(PanelTitulo);
  ShapeCliente->setObjectName(QStringLiteral("ShapeCliente"));
  ShapeCliente->hide();
  title->addWidget(LCBCliente, 1);

  LabelClasificacion = new QLabel(this);
  LabelClasificacion->setObjectName(QStringLiteral("LabelClasificacion"));
  LCBClasificacion = new TKelvoLookupCombo(this);
  LCBClasificacion->setObjectName(QStringLiteral("LCBClasificacion"));
  LCBClasificacion->setMaxLength(kLookupLength);
  LabelClasificacion->setBuddy(LCBClasificacion);
  connect(LCBClasificacion, &TKelvoLookupCombo::DropDown, this, [this] { LCBClasificacionDropDown(); });
  connect(LCBClasificacion, &TKelvoLookupCombo::CloseUp, this,
          [this](bool selected) { LCBClasificacionCloseUp(selected); });
  connect(LCBClasificacion, &TKelvoLookupCombo::NotInList, this,
          [this](const QString& text, bool& accept) { LCBClasificacionNotInList(text, accept); });

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setSizeGripEnabled(false);
}

TKelvoPreformaForm::~TKelvoPreformaForm() { CloseLocalFile(); }

void TKelvoPreformaForm::FormCreate() {
  TEForm::FormCreate();
  PanelHint = StatusBar;
  QPalette palette = PanelTitulo->palette();
  palette.setColor(QPalette::Window, TColorToQColor(Settings().ColorFranjaC));
  PanelTitulo->setPalette(palette);
}

void TKelvoPreformaForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // The customer look-up's shadow lies 4 pixels right of and below it, and
  // only while the look-up is shown.
  PanelTitulo->layout()->activate();
  // The layout is activated first, or the geometry read here could be out of date. A look-up at
  // (100, 5) puts the shadow at (104, 9) with the same size.
  ShapeCliente->setGeometry(LCBCliente->geometry().translated(4, 4));
  ShapeCliente->stackUnder(LCBCliente);
  if (LCBCliente->isHidden()) ShapeCliente->hide();
}

// Holding each component by unique_ptr keeps its address fixed when the vector grows, so the
// returned reference and the pointers kept by combos stay valid. A table that does not open is
// returned all the same, without an index, and callers test Active().
nuxtor::TNUXTORTable& TKelvoPreformaForm::NewTable(const std::string& table, const std::string& index) {
  tables_.push_back(std::make_unique<nuxtor::TNUXTORTable>());
  nuxtor::TNUXTORTable& component = *tables_.back();
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sf = modules_.SistemaFiles;
  sf.Openfiles(component, table + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sf.qzDataBaseI, true);
  if (component.Active() && !index.empty()) component.SetIndexName(index);
  return component;
}

// Closes the tables but keeps the components, since combos and clasificacion_ still point to them.
// That is why the searches test Active() as well as null.
void TKelvoPreformaForm::CloseLocalFile() {
  for (const auto& table : tables_) table->Close();
}

// Returns true when there is nothing to choose from, either because the table did not open or
// because it has no records.
bool TKelvoPreformaForm::InitLookUp(TKelvoLookupCombo* combo, const std::string& table,
                                    const std::vector<std::string>& fields, const std::string& index,
                                    const std::string& lookup_field) {
  combo->setMaxLength(kLookupLength);
  // A second set-up reads the dialog's own component again.
  nuxtor::TNUXTORTable* owned = combo->LookupTable();
  // Finding the pointer in tables_ also proves that it is not null, so Active() can be called on
  // it. A table set by someone else, or one since closed, is not reused.
  const bool ours = std::any_of(tables_.begin(), tables_.end(), [&](const auto& t) { return t.get() == owned; });
  if (ours && owned->Active()) {
    owned->Refresh();
  } else {
    owned = &NewTable(table, index);
  }
  nuxtor::TNUXTORTable& component = *owned;
  combo->SetLookupTable(&component);
  combo->SetLookupField(lookup_field);
  std::vector<std::string> columns;
  // For the field FCL_NOMBRE this gives "FCL_NOMBRE\t40\t\tF".
  for (const std::string& field : fields) columns.push_back(field + "\t40\t\tF");
  combo->SetSelected(columns);
  if (component.Active()) component.First();
  // Being at the end right after First() means the table has no records. The Active() test comes
  // first so that a closed table is not asked.
  const bool empty = !component.Active() || component.Eof();
  if (empty) {
    combo->Clear();
    combo->setText(QStringLiteral("Archivo sin información"));
    combo->setEnabled(false);
  } else {
    combo->setEnabled(true);
    combo->RefreshLookup();
    // Preselects the first record, so a combo with data does not start blank.
    combo->SetValue(component.FieldByName(lookup_field)->AsString());
  }
  return empty;
}

void TKelvoPreformaForm::InitLookUpFiles() {
  const bool empty = InitLookUp(LCBClasificacion, "Sclasificacion", {"FCL_NOMBRE"}, "FCL_KEYNOMBRE", "FCL_NOMBRE");
  clasificacion_ = LCBClasificacion->LookupTable();
  // Takes the code from the table InitLookUp has just set to its first record, to agree with the
  // name shown; 0 stands for no classification.
  CodigoClasif = empty ? 0 : clasificacion_->FieldByName("FCL_CODIGO")->AsInteger();
}

// An empty optional means that the table is not open or the code is unknown, which differs from a
// record whose name is empty.
std::optional<std::string> TKelvoPreformaForm::NombreClasificacion(int32_t code) {
  if (clasificacion_ == nullptr || !clasificacion_->Active()) return std::nullopt;
  if (!clasificacion_->Locate("FCL_CODIGO", nuxtor::Variant(code))) return std::nullopt;
  return clasificacion_->FieldByName("FCL_NOMBRE")->AsString();
}

// Ignores case, so a typed "ventas" finds "VENTAS". Returns 0 when nothing matches, the value
// CodigoClasif uses for none.
int32_t TKelvoPreformaForm::CodigoDeClasificacion(const std::string& name) {
  if (clasificacion_ == nullptr || !clasificacion_->Active() || name.empty()) return 0;
  if (!clasificacion_->Locate("FCL_NOMBRE", nuxtor::Variant(name), {nuxtor::loCaseInsensitive})) return 0;
  return clasificacion_->FieldByName("FCL_CODIGO")->AsInteger();
}

void TKelvoPreformaForm::LCBClasificacionDropDown() {
  _DropDown = true;
  LCBClasificacion->update();
}

// Closing the list without a choice leaves CodigoClasif alone. The code comes from the table's
// current record, so this depends on the combo having moved the table to the chosen one.
void TKelvoPreformaForm::LCBClasificacionCloseUp(bool selected) {
  _DropDown = false;
  if (selected && clasificacion_ != nullptr && clasificacion_->Active() && !clasificacion_->Eof())
    CodigoClasif = clasificacion_->FieldByName("FCL_CODIGO")->AsInteger();
}

void TKelvoPreformaForm::LCBClasificacionNotInList(const QString& text, bool& accept) {
  // Refused from the start, so that each early return below leaves the text unaccepted.
  accept = false;
  const std::string name = text.toStdString();
  const std::string question =
      "Desea incluir una nueva clasificasión\rcon el nombre de \"" + name + "\" ?";
  if (MessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes) {
    LCBClasificacion->Clear();
    LCBClasificacion->setFocus();
    return;
  }
  TClasificacion dialog(modules_, this);
  dialog.ClasificaTexto = name;
  if (dialog.exec() != mrOk || clasificacion_ == nullptr) return;
  // Both the table and the combo are reread before the search, so the record the dialog added can
  // be found. The search uses the name first typed; if no record bears it, the text stays refused.
  clasificacion_->Refresh();
  LCBClasificacion->RefreshLookup();
  if (const int32_t code = CodigoDeClasificacion(name); code > 0) {
    CodigoClasif = code;
    // Shows the name as stored, which may differ in case from the text typed.
    accept = LCBClasificacion->SetValue(clasificacion_->FieldByName("FCL_NOMBRE")->AsString());
  }
}
