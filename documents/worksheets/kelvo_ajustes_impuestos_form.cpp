/*
 * Builds the tax change sheet on top of the shared worksheet window by replacing some of its
 * columns, fill options and final step. The constructor adds the controls and redoes the setup the
 * base made for a count; the first show then settles which tax is worked on and what value the
 * edit holds. MakeFileAjuste hands those choices to the fill, and TotalizarImpuestos reads them
 * again for the apply. TipoImpuesto and the edit are the shared state, so they must be settled
 * before a fill or an apply starts.
 */
#include "documents/worksheets/kelvo_ajustes_impuestos_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_number_edit.h"
#include "engine/dataset/fields.h"
#include "documents/worksheets/tax_sheet_apply.h"
#include "documents/worksheets/tax_sheet_fill.h"
#include "documents/worksheets/worksheet_grid.h"
#include "documents/worksheets/worksheet_model.h"

namespace {

// Ceiling of the edit for a tax given as an amount; a percentage stops at 100 instead (see
// ShowValor).
const Currency kMaxMonto = Currency::Parse("99999999.99");

}  // namespace

// The base constructor runs first and, while it runs, virtual calls reach the base versions and
// not the overrides here. That is why the columns and the resumed parameters are set again at the
// end of this body.
TKelvoAjustesImpuestosForm::TKelvoAjustesImpuestosForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoAjustesForm(modules, parent) {
  setObjectName(QStringLiteral("KelvoAjustesImpuestosForm"));
  const TKelvoSettings& s = Settings();
  NoAllowSaveAjuste = true;
  const QString caption = QStringLiteral("Ajuste de Impuesto");
  setWindowTitle(caption);
  LabelTitulo->setText(caption);
  // One row per product, whatever its warehouses.
  Label_Deposito->hide();
  DepositoSource->hide();
  // Defaults for a new sheet. InitParametersAjuste replaces both with what the rows hold when a
  // sheet is resumed, and showEvent reads them later.
  LoadMontoImpuesto = s.MtoIva1;
  LoadTipoImpuesto = 1;

  auto* row = new QHBoxLayout;
  GroupImpuestos = new QGroupBox(QStringLiteral("Impuestos"), this);
  GroupImpuestos->setObjectName(QStringLiteral("GroupImpuestos"));
  auto* taxes = new QHBoxLayout(GroupImpuestos);
  Impuesto1Radio = new QRadioButton(Q(s.TituloImpuesto1), GroupImpuestos);
  Impuesto2Radio = new QRadioButton(Q(s.TituloImpuesto2), GroupImpuestos);
  taxes->addWidget(Impuesto1Radio);
  taxes->addWidget(Impuesto2Radio);
  auto* tax_group = new QButtonGroup(this);
  // The button ids are the tax numbers themselves: idClicked passes 1 or 2 straight to
  // GroupImpuestosClick. It fires on a user's click and not on setChecked, so preselecting a radio
  // in showEvent does not refill the sheet.
  tax_group->addButton(Impuesto1Radio, 1);
  tax_group->addButton(Impuesto2Radio, 2);

  row->addWidget(new QLabel(QStringLiteral("Nuevo Valor :"), this));
  Edit_Impuesto = new TKelvoNumberEdit(this);
  Edit_Impuesto->setObjectName(QStringLiteral("Edit_Impuesto"));
  Edit_Impuesto->setMaximumWidth(160);
  row->addWidget(Edit_Impuesto);

  auto* kind = new QGroupBox(QStringLiteral("Tipo de Ajuste"), this);
  kind->setObjectName(QStringLiteral("RadioTipo"));
  auto* kinds = new QVBoxLayout(kind);
  RadioAjustar = new QRadioButton(QStringLiteral("Ajustar precios de Venta"), kind);
  RadioMantener = new QRadioButton(QStringLiteral("Mantener precios de Venta"), kind);
  RadioAjustar->setChecked(true);
  kinds->addWidget(RadioAjustar);
  kinds->addWidget(RadioMantener);
  row->addWidget(kind);

  auto* filter = new QGroupBox(this);
  auto* filters = new QVBoxLayout(filter);
  CheckExentos = new QCheckBox(Q("Activar productos " + s.NameExento + "s"), filter);
  CheckExentos->setObjectName(QStringLiteral("CheckExentos"));
  CheckAll = new QCheckBox(QStringLiteral("Incluir todos los productos"), filter);
  CheckAll->setObjectName(QStringLiteral("CheckAll"));
  CheckAll->setToolTip(QStringLiteral("Incluir items con impuesto cero (0)"));
  filters->addWidget(CheckExentos);
  filters->addWidget(CheckAll);
  row->addWidget(filter);
  row->addStretch();
  row->addWidget(GroupImpuestos);
  // With a single active tax there is nothing to choose; showEvent picks that tax by itself.
  GroupImpuestos->setVisible(s.Impuesto1 && s.Impuesto2);
  // Relies on the base window having a QVBoxLayout as its main layout, since the cast is
  // unchecked. Index 1 puts the row just after the layout's first item.
  static_cast<QVBoxLayout*>(layout())->insertLayout(1, row);
  connect(tax_group, &QButtonGroup::idClicked, this, [this](int tax) { GroupImpuestosClick(tax); });

  // The sheet's own "Totalizar" in the framework's place.
  disconnect(B_Totalizar013, &QPushButton::clicked, nullptr, nullptr);
  // Must come after the disconnect, which drops every clicked connection of the button whatever
  // its receiver and would take this one too.
  connect(B_Totalizar013, &QPushButton::clicked, this, [this] { TotalizarImpuestos(); });

  // The framework set the sheet up as a count: its columns and a resumed
  // sheet's parameters are this sheet's.
  if (OkInitFiles) {
    // Columns first, then their sizes. The parameters are read only when rows exist, because they
    // come from the first row.
    GeneraFields();
    ResizeGrid();
    if (DbLocalFile().RecordCount() > 0) InitParametersAjuste();
  }
}

// Answers true when neither tax is active, after telling the user with message 90; one active tax
// is enough to go on.
bool TKelvoAjustesImpuestosForm::NoExistenImpuestos() {
  if (Settings().Impuesto1 || Settings().Impuesto2) return false;
  UsersMessage(90);
  return true;
}

// Lets the base build its columns, keeps the first two and puts the tax value in place of the
// rest. The base must therefore yield at least two columns, and HeaderTitle has to stay parallel
// to the column list.
void TKelvoAjustesImpuestosForm::GeneraFields() {
  TitElementos = 3;
  TKelvoAjustesForm::GeneraFields();
  std::vector<TWorksheetColumn> columns(Model().Columns().begin(), Model().Columns().begin() + 2);
  columns[1].Width = 190;
  // The tax value travels in the minimum stock field of the shared working table;
  // InitParametersAjuste reads it back from there. The column is not editable, since the value is
  // set for the whole sheet through the edit.
  columns.push_back({"FA_EXISTENCIAMINIMA", QStringLiteral("Impuesto"), 50, false, false});
  HeaderTitle.resize(2);
  // Five digits of width followed by the title, so 00050 matches the width of 50 given to the
  // column above.
  HeaderTitle.push_back(QStringLiteral("00050Impuesto"));
  Model().SetColumns(std::move(columns));
  Model().Reload();
  KelvoGrid->FirstEditable = 0;
  KelvoGrid->TagDetallado = 0;
  // No location to order by.
  const int location = LabelClasificacion->findText(QStringLiteral("Puesto"));
  if (location >= 0) LabelClasificacion->removeItem(location);
}

// Recovers the tax and its value from the first row of a resumed sheet, which works because one
// fill uses a single tax and value. The table is left on that first row.
void TKelvoAjustesImpuestosForm::InitParametersAjuste() {
  MakeUpdate = true;
  nuxtor::TNUXTORTable& sheet = DbLocalFile();
  EnableTotalizar(sheet.RecordCount() > 0);
  if (sheet.RecordCount() == 0) return;
  sheet.First();
  // The tax number is kept in the maximum stock field as a Currency. Dividing the scaled integer
  // by the scale gives the whole part, so a stored 2 comes back as 2; anything else is taken as
  // tax 1 on the next line.
  const int tax = static_cast<int>(sheet.FieldByName("FA_EXISTENCIAMAXIMA")->AsCurrency().Scaled() / Currency::kScale);
  LoadTipoImpuesto = tax == 2 ? 2 : 1;
  LoadMontoImpuesto = sheet.FieldByName("FA_EXISTENCIAMINIMA")->AsCurrency();
}

// Rows alone are enough to enable the button: the clerk edits nothing in the grid, so waiting for
// a change would keep it disabled.
void TKelvoAjustesImpuestosForm::InitTotalizar() { EnableTotalizar(DbLocalFile().RecordCount() > 0); }

std::unique_ptr<TWorksheetFill> TKelvoAjustesImpuestosForm::CreateFill() {
  return std::make_unique<TTaxSheetFill>(Modules(), DbLocalFile());
}

void TKelvoAjustesImpuestosForm::MakeFileAjuste() {
  // The cast holds because CreateFill makes a TTaxSheetFill. The fill is created once and reused,
  // so its options are copied again before each run.
  auto& fill = static_cast<TTaxSheetFill&>(Fill());
  fill.Tax = TipoImpuesto;
  fill.Value = Edit_Impuesto->Value();
  fill.Exentos = CheckExentos->isChecked();
  fill.Todos = CheckAll->isChecked();
  TKelvoAjustesForm::MakeFileAjuste();
}

// Sets the limit and the mode before the value, so the value is shown under the rules of its own
// tax and not those of the tax chosen before.
void TKelvoAjustesImpuestosForm::ShowValor(int tax, Currency value) {
  const TKelvoSettings& s = Settings();
  const bool percent = tax == 1 ? s.PorcentImpuesto1 : s.PorcentImpuesto2;
  Edit_Impuesto->KelvoNumberObject().SetMaxValor(percent ? Currency::FromInteger(100) : kMaxMonto);
  Edit_Impuesto->SetPorcent(percent ? Porcentaje : Numero);
  Edit_Impuesto->SetInitText(value);
}

void TKelvoAjustesImpuestosForm::showEvent(QShowEvent* event) {
  // Only the first show loads the edit; showing the window again keeps what the user has typed or
  // chosen since.
  if (!shown_) {
    shown_ = true;
    const TKelvoSettings& s = Settings();
    if (GroupImpuestos->isVisible() || (s.Impuesto1 && s.Impuesto2)) {
      // Without a resumed sheet these are the constructor's defaults, tax 1 with its configured
      // value.
      TipoImpuesto = LoadTipoImpuesto;
      (TipoImpuesto == 2 ? Impuesto2Radio : Impuesto1Radio)->setChecked(true);
      ShowValor(TipoImpuesto, LoadMontoImpuesto);
    } else {
      TipoImpuesto = s.Impuesto1 ? 1 : 2;
      // A resumed sheet keeps the value it was filled with.
      const bool resumed = DbLocalFile().RecordCount() > 0;
      ShowValor(TipoImpuesto, resumed ? LoadMontoImpuesto : TipoImpuesto == 1 ? s.MtoIva1 : s.MtoIva2);
    }
  }
  TKelvoAjustesForm::showEvent(event);
}

// Discards the typed value for the configured one of the chosen tax. TipoImpuesto has to change
// before MakeFileAjuste, which passes it to the fill; an empty sheet stops there, as there is
// nothing to refill.
void TKelvoAjustesImpuestosForm::GroupImpuestosClick(int tax) {
  const TKelvoSettings& s = Settings();
  Edit_Impuesto->clear();
  ShowValor(tax, tax == 1 ? s.MtoIva1 : s.MtoIva2);
  TipoImpuesto = tax;
  if (DbLocalFile().RecordCount() == 0) return;
  EmptyFileAjuste();
  MakeFileAjuste();
  InitTotalizar();
}

// Collects the choices on screen into a change and runs it over the sheet. The question only
// differs in wording when the value equals the configured one; any answer but yes leaves
// everything as it was.
void TKelvoAjustesImpuestosForm::TotalizarImpuestos() {
  const TKelvoSettings& s = Settings();
  const std::string title = TipoImpuesto == 1 ? s.TituloImpuesto1 : s.TituloImpuesto2;
  const Currency value = Edit_Impuesto->Value();
  const Currency current = TipoImpuesto == 1 ? s.MtoIva1 : s.MtoIva2;
  const std::string question =
      value != current ? "El monto de " + title +
                             " de los items seleccionado será alterado. Desea proceder a la actualización, "
                             "confirme su selección"
                       : "El monto de " + title + " no ha cambiado. Desea proceder a la actualización de todas formas ";
  if (MessageDlg(question, mtConfirmation, mbYes | mbNo | mbCancel) != mrYes) return;
  nuxtor::TNUXTORTable& sheet = DbLocalFile();
  TTaxSheetApply apply(Modules(), sheet);
  apply.Change.Tax = TipoImpuesto;
  apply.Change.Value = value;
  // A rate edit in percent mode always means a percentage.
  apply.Change.Percent = Edit_Impuesto->Porcent() == Porcentaje || Edit_Impuesto->text().contains('%');
  apply.Change.Mantener = RadioMantener->isChecked();
  apply.Change.Impuesto1 = s.Impuesto1;
  apply.Change.Impuesto2 = s.Impuesto2;
  // Only price levels that have a text in the settings take part in the change.
  for (int level = 0; level < kPriceLevels; ++level) apply.Change.Levels[level] = !s.PreciosInv[level].empty();
  // On failure the return skips CleanTransaccion, so the rows stay and the user can try again.
  if (!RunSheetApply([&](std::function<void()> step) {
        apply.OnProgress = std::move(step);
        apply.Run();
      }))
    return;
  CleanTransaccion();
  UsersMessage(86);
}

void RegisterAjustesImpuestosForm(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 15;
  // The letter is static and shared by the worksheet windows, so it has to be set before Create
  // runs.
  window_class.InitTipoOperacion = [](char letter) { TKelvoAjustesForm::InitTipoOperacion(letter); };
  // Holds `modules` by reference, hence the lifetime rule in the header. The new window is a child
  // of the request's owner, which deletes it if nothing else has before.
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TKelvoAjustesImpuestosForm(modules, request.Owner);
  };
  RegisterWindowClass("TKelvoAjustesImpuestosForm", std::move(window_class));
}
