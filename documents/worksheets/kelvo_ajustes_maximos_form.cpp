/*
 * Turns the shared worksheet window into a sheet for editing each product's minimum and maximum
 * stock. Values arrive in three ways: typed in the two editable grid columns, computed by the fill
 * in automatic mode, or entered in a small panel that serves both a single row and the whole
 * sheet. B_ParametrosClick opens that panel and records its purpose in TipoAsigna, and
 * B_Aceptar001Click acts on it and closes the panel. Whatever the way, posted rows pass the
 * table's BeforePost rule, and the final posting goes through the object given to SetPosting.
 */
#include "documents/worksheets/kelvo_ajustes_maximos_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "documents/framework/product_info.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "documents/worksheets/maximos_minimos.h"
#include "documents/worksheets/worksheet_fill.h"
#include "documents/worksheets/worksheet_grid.h"
#include "documents/worksheets/worksheet_model.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Reads a number typed with either decimal sign: "1,5" becomes "1.5" before parsing. Text that
// cannot be parsed yields a default Currency instead of an error.
Currency Number(const QLineEdit* edit) {
  Currency value;
  std::string text = edit->text().trimmed().toStdString();
  for (char& c : text) {
    if (c == ',') c = '.';
  }
  return Currency::TryParse(text, value) ? value : Currency();
}

}  // namespace

// The base constructor has already prepared the table and set up the window with its own columns,
// because overrides are not reached during it. The last block here repeats that setup with this
// sheet's versions.
TKelvoAjustesMaximosForm::TKelvoAjustesMaximosForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoAjustesForm(modules, parent) {
  setObjectName(QStringLiteral("KelvoAjustesMaximosForm"));
  const QString caption = QStringLiteral("Máximos y Mínimos");
  setWindowTitle(caption);
  LabelTitulo->setText(caption);
  // The levels are the product's, not a warehouse's.
  Label_Deposito->hide();
  DepositoSource->hide();

  auto* row = new QHBoxLayout;
  ActivarAutomatico = new QCheckBox(QStringLiteral("Activar Automático"), this);
  ActivarAutomatico->setObjectName(QStringLiteral("ActivarAutomatico"));
  ActivarAutomatico->setToolTip(QStringLiteral("Activar cálculo automático"));
  B_Parametros = new QPushButton(QStringLiteral("Dias Entrega"), this);
  B_Parametros->setObjectName(QStringLiteral("B_Parametros"));
  B_Asignar = new QPushButton(QStringLiteral("Asignar"), this);
  B_Asignar->setObjectName(QStringLiteral("B_Asignar"));
  // Both tools need rows to work on; DisplayCurrentBack enables them once the sheet has some.
  B_Parametros->setEnabled(false);
  B_Asignar->setEnabled(false);
  row->addWidget(ActivarAutomatico);
  row->addWidget(B_Parametros);
  row->addWidget(B_Asignar);
  row->addStretch();
  if (auto* main = qobject_cast<QVBoxLayout*>(layout())) main->insertLayout(2, row);

  // Belongs to no layout, so it floats over the window and B_ParametrosClick has to size and place
  // it. The filled background keeps the grid from showing through.
  PanelReposicion = new QWidget(this);
  PanelReposicion->setObjectName(QStringLiteral("PanelReposicion"));
  auto* panel = new QFormLayout(PanelReposicion);
  Title_Particular = new QLabel(PanelReposicion);
  Label_DiasEntrega = new QLabel(PanelReposicion);
  Label_NoCompras = new QLabel(PanelReposicion);
  Edit_DiasEntrega = new QLineEdit(PanelReposicion);
  Edit_DiasEntrega->setObjectName(QStringLiteral("Edit_DiasEntrega"));
  Edit_NoCompras = new QLineEdit(PanelReposicion);
  Edit_NoCompras->setObjectName(QStringLiteral("Edit_NoCompras"));
  B_Aceptar001 = new QPushButton(QStringLiteral("&Aceptar"), PanelReposicion);
  B_Aceptar001->setObjectName(QStringLiteral("B_Aceptar001"));
  B_Cancelar002 = new QPushButton(QStringLiteral("&Cancelar"), PanelReposicion);
  B_Cancelar002->setObjectName(QStringLiteral("B_Cancelar002"));
  panel->addRow(Title_Particular);
  panel->addRow(Label_DiasEntrega, Edit_DiasEntrega);
  panel->addRow(Label_NoCompras, Edit_NoCompras);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(B_Aceptar001);
  buttons->addWidget(B_Cancelar002);
  panel->addRow(buttons);
  PanelReposicion->setAutoFillBackground(true);
  PanelReposicion->hide();
  B_Aceptar001->setEnabled(false);
  B_Cancelar002->setEnabled(false);

  // The tag tells the shared handler what the panel is for: 2 edits the current row, 3 assigns to
  // all rows.
  connect(B_Parametros, &QPushButton::clicked, this, [this] { B_ParametrosClick(2); });
  connect(B_Asignar, &QPushButton::clicked, this, [this] { B_ParametrosClick(3); });
  // Tag 0 accepts and 1 cancels; both go through the same handler so that the panel is closed in
  // one place.
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { B_Aceptar001Click(0); });
  connect(B_Cancelar002, &QPushButton::clicked, this, [this] { B_Aceptar001Click(1); });

  // The before-post rule of the sheet: the maximum never below the minimum.
  DbLocalFile().BeforePost = [this](nuxtor::TDataSet&) { RaiseMaximo(DbLocalFile()); };
  // The window keeps ownership and the base receives only a bare pointer, so this object must live
  // as long as the base may run a posting.
  posting_ = std::make_unique<TMaximosPosting>(Modules(), DbLocalFile());
  posting_->Progress = [this](int32_t at) { ProgressBar1->setValue(at); };
  SetPosting(posting_.get());
  if (OkInitFiles) {
    GeneraFields();
    ResizeGrid();
    // Called again now that the two tools exist, so that their state follows the rows of a resumed
    // sheet.
    DisplayCurrentBack(DbLocalFile().Active() ? DbLocalFile().RecordCount() : 0, true);
    // A resumed sheet can be posted at once only if it is marked as changed and still has rows.
    EnableTotalizar(MakeUpdate && DbLocalFile().Active() && DbLocalFile().RecordCount() > 0);
  }
}

// The table belongs to the base and outlives this part of the object. Clearing the handler keeps a
// post made during the base's teardown from calling through a window already half destroyed.
TKelvoAjustesMaximosForm::~TKelvoAjustesMaximosForm() { DbLocalFile().BeforePost = nullptr; }

std::unique_ptr<TWorksheetFill> TKelvoAjustesMaximosForm::CreateFill() {
  return std::make_unique<TMaximosFill>(Modules(), DbLocalFile());
}

// Defines four columns of which only the two levels can be edited, then rebuilds the header titles
// and the list of sort orders to match. It replaces the base's setup entirely and does not call
// it.
void TKelvoAjustesMaximosForm::GeneraFields() {
  TitElementos = 4;
  const std::string code = ProductFieldTitle(Modules(), "FI_CODIGO", 2);
  std::string code_title = code;
  int code_width = 100;
  // The code's title may start with five digits giving its width in characters. "00012Code" with
  // an average character of 7 pixels gives a width of 84 and the title "Code". A width of zero
  // keeps the default 100 but still drops the prefix.
  if (code.size() >= 5) {
    try {
      const int characters = std::stoi(code.substr(0, 5));
      if (characters > 0) code_width = characters * KelvoGrid->fontMetrics().averageCharWidth();
      code_title = code.substr(5);
    } catch (const std::exception&) {
      // The first five characters are no number, so the whole text is the title and the default
      // width stays.
      code_title = code;
    }
  }
  const std::string description = ProductFieldTitle(Modules(), "FI_DESCRIPCION", 0);
  const std::string stock = SinPuntos(Settings().NameExistencia);
  std::vector<TWorksheetColumn> columns = {
      {"FA_CODIGO", Q(code_title), code_width, false, false},
      {"FA_DESCRIPCION", Q(description), 140, false, false},
      {"FA_EXISTENCIAMINIMA", Q(stock + " Mínima"), 50, true, true},
      {"FA_EXISTENCIAMAXIMA", Q(stock + " Máxima"), 50, true, true},
  };
  TagDetallado = 0;
  HeaderTitle.clear();
  // Writes each width as five digits before the title, so 140 becomes "00140"; this is the same
  // form that is taken apart above for the code.
  for (const TWorksheetColumn& column : columns) HeaderTitle.push_back(Q(Format("%5.5d", {column.Width})) + column.Title);
  Model().SetColumns(std::move(columns));
  Model().Reload();
  // Index of the minimum column; code and description before it are read-only.
  KelvoGrid->FirstEditable = 2;
  KelvoGrid->TagDetallado = 0;
  LabelClasificacion->clear();
  LabelClasificacion->addItem(Q(code_title));
  LabelClasificacion->addItem(Q(description));
  LabelClasificacion->setCurrentIndex(0);
  const std::string reference = ProductFieldTitle(Modules(), "FI_REFERENCIA", 0);
  // A product without a configured reference title gets no such entry in the list, which otherwise
  // comes third after code and description.
  HideReferencia = reference.empty();
  if (!HideReferencia) LabelClasificacion->addItem(Q(reference));
}

void TKelvoAjustesMaximosForm::DisplayCurrentBack(int rows, bool resize_rows) {
  TKelvoAjustesForm::DisplayCurrentBack(rows, resize_rows);
  if (B_Parametros == nullptr) return;  // called by the base before the tools exist
  // The base call above has already updated B_Detalle, and the two tools follow it, so the order
  // of the calls matters.
  B_Parametros->setEnabled(B_Detalle->isEnabled());
  B_Asignar->setEnabled(B_Detalle->isEnabled());
}

void TKelvoAjustesMaximosForm::MakeFileAjuste() {
  // The fill is kept between runs, so the checkbox is read again each time before the base starts
  // filling. The cast relies on CreateFill giving a TMaximosFill.
  static_cast<TMaximosFill&>(Fill()).Automatico = ActivarAutomatico->isChecked();
  TKelvoAjustesForm::MakeFileAjuste();
}

// Values computed by an automatic fill are changes in themselves and can be posted straight away.
// A plain fill only shows what is stored, so the button waits for an edit.
void TKelvoAjustesMaximosForm::InitTotalizar() {
  const bool automatic = ActivarAutomatico->isChecked() && DbLocalFile().RecordCount() > 0;
  MakeUpdate = automatic;
  EnableTotalizar(automatic);
}

// Locks the window around the floating panel and releases it afterwards. The casts give the list
// one element type, which the loop needs.
void TKelvoAjustesMaximosForm::EnablePanels(bool on) {
  for (QWidget* widget : {static_cast<QWidget*>(KelvoGrid), static_cast<QWidget*>(B_Iniciar015),
                          static_cast<QWidget*>(B_Filtrar007), static_cast<QWidget*>(LabelClasificacion),
                          static_cast<QWidget*>(B_Parametros), static_cast<QWidget*>(B_Asignar),
                          static_cast<QWidget*>(ActivarAutomatico), static_cast<QWidget*>(B_Salir)}) {
    widget->setEnabled(on);
  }
  if (on) {
    // The loop has just enabled both tools regardless of content; on an empty sheet they must be
    // off again.
    const bool rows = DbLocalFile().Active() && DbLocalFile().RecordCount() > 0;
    B_Parametros->setEnabled(rows);
    B_Asignar->setEnabled(rows);
  }
}

// Opens the panel for one row (2) or for the whole sheet (3). The same two edits hold delivery
// days and purchases per year in the first case and minimum and maximum in the second, so
// TipoAsigna must be set for the accept step to read them rightly.
void TKelvoAjustesMaximosForm::B_ParametrosClick(int tag) {
  try {
    TipoAsigna = tag;
    const std::string stock = SinPuntos(Settings().NameExistencia);
    if (tag == 2) {
      const QModelIndex current = KelvoGrid->currentIndex();
      // Without a current cell the first row is used. If the row cannot be found, this returns
      // before the controls are locked, so the window stays usable.
      if (!Model().Locate(current.isValid() ? current.row() : 0)) return;
      nuxtor::TNUXTORTable& t = DbLocalFile();
      Edit_DiasEntrega->setText(Q(t.FieldByName("FA_DIASENTREGA")->AsCurrency().ToPlainString()));
      Edit_NoCompras->setText(Q(t.FieldByName("FA_COMPRASANO")->AsCurrency().ToPlainString()));
      Title_Particular->setText(QStringLiteral("Días de Entrega y Numero de Compras"));
      Label_DiasEntrega->setText(QStringLiteral("Días de Entrega :"));
      Label_NoCompras->setText(QStringLiteral("Número de compras por año : "));
    } else {
      // The whole-sheet case starts from zero, as no single row's values would stand for all of
      // them.
      Edit_DiasEntrega->setText(QStringLiteral("0"));
      Edit_NoCompras->setText(QStringLiteral("0"));
      Title_Particular->setText(QStringLiteral("Asignación general de máximos y mínimos"));
      Label_DiasEntrega->setText(Q(stock + " Mínima : "));
      Label_NoCompras->setText(Q(stock + " Máxima : "));
    }
    EnablePanels(false);
    PanelReposicion->adjustSize();
    // Centres the panel in the window: 800 wide with a panel of 300 puts it at 250. It needs the
    // size computed by adjustSize just before.
    PanelReposicion->move((width() - PanelReposicion->width()) / 2, (height() - PanelReposicion->height()) / 2);
    PanelReposicion->raise();
    PanelReposicion->show();
    B_Aceptar001->setEnabled(true);
    B_Cancelar002->setEnabled(true);
    Edit_DiasEntrega->setFocus();
    Edit_DiasEntrega->selectAll();
  } catch (const std::exception&) {
    // Opening the panel is not worth an error of its own.
    EnablePanels(true);
  }
}

// Applies the panel's values according to TipoAsigna, or just closes it when `tag` is not 0.
// Errors are shown here and do not leave the method.
void TKelvoAjustesMaximosForm::B_Aceptar001Click(int tag) {
  // Its destructor closes the panel on every way out: cancel, a refused question, a row not found,
  // an error or success. It must be declared before the first return, and it reloads the model
  // last so the grid shows the new values.
  struct TClose {
    TKelvoAjustesMaximosForm& w;
    ~TClose() {
      w.EnablePanels(true);
      w.PanelReposicion->hide();
      w.B_Aceptar001->setEnabled(false);
      w.B_Cancelar002->setEnabled(false);
      w.PanelProgress->hide();
      w.Model().Reload();
      w.KelvoGrid->setFocus();
    }
  } close{*this};
  if (tag != 0) return;
  try {
    nuxtor::TNUXTORTable& t = DbLocalFile();
    if (TipoAsigna == 2) {
      // The grid was disabled while the panel was open, so the user could not move to another row
      // and this is still the one whose values were loaded.
      const QModelIndex current = KelvoGrid->currentIndex();
      if (!Model().Locate(current.isValid() ? current.row() : 0)) return;
      t.Edit();
      t.FieldByName("FA_DIASENTREGA")->SetAsCurrency(Number(Edit_DiasEntrega));
      t.FieldByName("FA_COMPRASANO")->SetAsCurrency(Number(Edit_NoCompras));
      // Marks the row itself as changed, while MakeUpdate below marks the sheet as a whole.
      t.FieldByName("FA_HASUPDATE")->SetAsBoolean(true);
      t.Post();
    } else if (TipoAsigna == 3) {
      if (MessageDlg("Todos los mínimos y máximos de esta selección serán reemplazados. Continuar ", mtConfirmation,
                     mbYes | mbNo | mbCancel) != mrYes) {
        return;
      }
      const Currency minimo = Number(Edit_DiasEntrega);
      Currency maximo = Number(Edit_NoCompras);
      // A maximum below the minimum is raised to it: 10 and 4 become 10 and 10. The edit is
      // updated too, so it shows the value really assigned.
      if (minimo > maximo) {
        maximo = minimo;
        Edit_NoCompras->setText(Q(maximo.ToPlainString()));
      }
      const int32_t rows = t.RecordCount();
      // Short sheets finish without the progress panel; TClose hides it again in either case.
      if (rows > 5) {
        LabelUpdate->setText(QStringLiteral("Espere Actualizando ..."));
        ProgressBar1->setRange(0, rows);
        ProgressBar1->setValue(0);
        PanelProgress->show();
      }
      AsignarMaximosMinimos(t, minimo, maximo, [this](int32_t at) { ProgressBar1->setValue(at); });
    }
    // Reached only once values were written; a refused question or a missing row returns earlier
    // and leaves the sheet's changed state alone.
    MakeUpdate = true;
    EnableTotalizar(true);
  } catch (...) {
    AppOnException(std::current_exception());
  }
}

// Makes the window available under its class name. The stored function refers to `modules` and
// does not copy it, so `modules` has to stay alive while windows can still be created.
void RegisterAjustesMaximosForm(TKelvoDataModules& modules) {
  TWindowClass window_class;
  window_class.Subsystem = 15;
  window_class.InitTipoOperacion = [](char letter) { TKelvoAjustesForm::InitTipoOperacion(letter); };
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TKelvoAjustesMaximosForm(modules, request.Owner);
  };
  RegisterWindowClass("TKelvoAjustesMaximosForm", std::move(window_class));
}
