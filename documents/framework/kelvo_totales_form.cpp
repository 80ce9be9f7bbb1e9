/*
 * Builds and runs a paged totals window whose basic page gathers a document's header data and
 * whose transformation page collects output products with their share of a cost. The constructor
 * builds the pages once; showing the window lays the basic rows out again, refreshes the date and
 * comment, and empties the supplier list. The caller's inputs, such as SourceOperacionTot,
 * ActiveCentroCosto and TotalTransformacion, therefore have to be set before the window is shown.
 * On the transformation page a code is looked up first, then checked, then stored in
 * Transformacion, from which the list and total labels are redrawn. Results stay in public fields
 * and controls, and mrOk or mrCancel tells the caller how the window closed.
 */
#include "documents/framework/kelvo_totales_form.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/environment.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/record_chooser.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/framework/cost_centre_choice.h"
#include "documents/framework/kelvo_main_transacciones.h"
#include "documents/framework/metrics_form.h"
#include "documents/framework/stock_lookup.h"

namespace {

// Labels start at x 10 and fields at 125; a field 330 wide ends at 455, which leaves 15 pixels to
// the window's edge.
constexpr int kWidth = 470;
constexpr int kRowsTop = 44;  // the cost-centre edit's top
constexpr int kMemoHeight = 84;

// The maximum length also cuts text set from code, not just typed text, so a value written by the
// window has to fit the limit given here.
QLineEdit* Edit(QWidget* parent, const char* name, const QString& hint, int length) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setToolTip(hint);
  edit->setMaxLength(length);
  return edit;
}

QLabel* Etiqueta(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

// What an entry of DbDetalle stands for: the lot or size/colour text and
// the lot's random id.
constexpr int kDetalleRole = Qt::UserRole;
constexpr int kLoteRole = Qt::UserRole + 1;

std::string Texto(const QLineEdit* edit) { return edit->text().toStdString(); }

// Empty or unreadable text counts as zero instead of raising an error. OkItemTransformacion
// depends on this: its tests for zero or less also catch text that is not a number.
Currency NumeroDe(const QLineEdit* edit) {
  Currency value;
  return Currency::TryParse(edit->text().trimmed().toStdString(), value) ? value : Currency();
}

// The star in the format takes the number of decimals from DecimalAllowMto, so the list rows and
// the total label show amounts with the same precision.
std::string MontoTexto(Currency value) {
  return TrimI(Format("%18.*N", {Settings().DecimalAllowMto, value}), false, '\0');
}

// A node's share of the cost to transform, as the posting divides it.
Currency Parte(Currency total, const TNodoTotales& node) {
  // With a total of 250 and a Porcent of 40 this gives 250 × 40 / 100 = 100.
  return Currency::MulDiv(total, node.Porcent, Currency::FromInteger(100));
}

}  // namespace

TKelvoTotales::TKelvoTotales(TKelvoDataModules& modules, QWidget* parent) : TEForm(parent), modules_(modules) {
  setObjectName("KelvoTotales");
  setWindowTitle("Totalizar traslado");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  MainPage = new QStackedWidget(this);
  MainPage->setObjectName("MainPage");
  layout->addWidget(MainPage, 1);
  qzMeter = new QProgressBar(this);
  qzMeter->setObjectName("qzMeter");
  qzMeter->hide();
  layout->addWidget(qzMeter);
  BuildBasico();
  BuildProveedores();
  BuildPrecios();
  BuildTransformacion();
  MainPage->setCurrentWidget(TabBasico);
  // Every row shown, the buttons, and the strip of the command button above.
  resize(kWidth, kRowsTop + 30 * 6 + kMemoHeight + 20 + 25 + 16 + 30);
  // The height asked for above is 44 + 180 + 84 + 20 + 25 + 16 + 30 = 399. It is kept here, before
  // any show, because ArrangeBotones later resizes the window and still needs the full height to
  // work from.
  AlturaStandard = height();
}

TKelvoTotales::~TKelvoTotales() = default;

void TKelvoTotales::BuildBasico() {
  TabBasico = new QWidget(MainPage);
  TabBasico->setObjectName("TabBasico");
  MainPage->addWidget(TabBasico);
  QWidget* p = TabBasico;
  L_Calsificacion = Etiqueta(p, "L_Calsificacion", "Clasificación");
  L_Calsificacion->setGeometry(10, 12, 110, 20);
  ComboOperacion = new TKelvoLookupCombo(p);
  ComboOperacion->setObjectName("ComboOperacion");
  ComboOperacion->setToolTip("Seleccione clasificación de Operación");
  ComboOperacion->setGeometry(125, 10, 330, 22);
  // The look-up is refreshed as the list opens, and _DropDown stays true until CloseUp. Closing
  // without a selection leaves ClasifyCode as it was.
  connect(ComboOperacion, &TKelvoLookupCombo::DropDown, this, [this] {
    _DropDown = true;
    ComboOperacion->RefreshLookup();
  });
  connect(ComboOperacion, &TKelvoLookupCombo::CloseUp, this, [this](bool selected) {
    _DropDown = false;
    if (selected) ClasificacionElegida();
  });
  // The combo learns through the accept reference whether the typed name became a classification,
  // so the handler must assign it on both outcomes.
  connect(ComboOperacion, &TKelvoLookupCombo::NotInList, this,
          [this](const QString& text, bool& accept) { accept = ClasificacionNueva(text); });
  L_CentroCosto = Etiqueta(p, "L_CentroCosto", "Centro de Costo");
  Edit_CentroDeCosto = Edit(p, "Edit_CentroDeCosto", "Indique centro de costo", 60);
  // The user cannot type a cost centre; it is picked with the button beside the field, which is
  // why a missing one sends the focus to that button.
  Edit_CentroDeCosto->setReadOnly(true);
  BInfoCentro_006 = TotalesBoton(p, "BInfoCentro_006", "...", 6);
  BInfoCentro_006->resize(24, 22);
  connect(BInfoCentro_006, &QPushButton::clicked, this, [this] { BInfoCentroClick(); });
  L_FEmision = Etiqueta(p, "L_FEmision", "Fecha de Emisión");
  Edit_FEmision = Edit(p, "Edit_FEmision", "Indique fecha de Emisión", 10);
  L_Responsable = Etiqueta(p, "L_Responsable", "Responsable");
  EditResponsable = Edit(p, "EditResponsable", "Indique responsable", 80);
  L_Autorizado = Etiqueta(p, "L_Autorizado", "Autorizado por");
  EditAutorizado = Edit(p, "EditAutorizado", "Indique autorizado por", 80);
  L_Proposito = Etiqueta(p, "L_Proposito", "Propósito");
  EditProposito = Edit(p, "EditProposito", "Indique propósito de la transacción", 80);
  L_Serie = Etiqueta(p, "L_Serie", "Serie Activa :");
  Combo_NameSerie = new QComboBox(p);
  Combo_NameSerie->setObjectName("Combo_NameSerie");
  L_Detalle = Etiqueta(p, "L_Detalle", "Detalle");
  MemoDetalle = new QPlainTextEdit(p);
  MemoDetalle->setObjectName("MemoDetalle");
  MemoDetalle->setToolTip("Indique detalle");
  // These two lists run in parallel, and their order must match the rows ArrangeTotalesRows
  // returns: ArrangeBotones pairs them by index and takes row 0 to be the cost centre. A new row
  // has to be added at the same position in both.
  row_labels_ = {L_CentroCosto, L_FEmision, L_Responsable, L_Autorizado, L_Proposito, L_Serie, L_Detalle};
  row_edits_ = {Edit_CentroDeCosto, Edit_FEmision, EditResponsable, EditAutorizado, EditProposito, Combo_NameSerie,
                MemoDetalle};
  for (QLabel* label : row_labels_) label->resize(110, 20);
  for (QWidget* edit : row_edits_) edit->resize(330, 22);
  // The field is narrower to make room for its button: 302 + a gap of 4 + a button of 24 = 330,
  // the width of the other full fields.
  Edit_CentroDeCosto->resize(302, 22);
  Edit_FEmision->resize(100, 22);
  MemoDetalle->resize(330, kMemoHeight);
  B_Aceptar001 = TotalesBoton(p, "B_Aceptar001", "&Aceptar", 0);
  B_Cancelar002 = TotalesBoton(p, "B_Cancelar002", "&Cancelar", 1);
  B_Preliminar006 = TotalesBoton(p, "B_Preliminar006", "Pr&eliminar", 6);
  ConfigPrinter004 = TotalesBoton(p, "ConfigPrinter004", "&Impresoras", 4);
  ConfigPrinter004->move(10, 10);
  ConfigPrinter004->hide();
  B_Proveedores036 = TotalesBoton(p, "B_Proveedores036", QString::fromStdString(MenuCaption("Menu_Proveedores")), 36);
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { B_Aceptar001Click(0); });
  connect(B_Cancelar002, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(B_Preliminar006, &QPushButton::clicked, this, [this] { B_Preliminar006Click(); });
  connect(ConfigPrinter004, &QPushButton::clicked, this, [this] { ConfigPrinter004Click(); });
  connect(B_Proveedores036, &QPushButton::clicked, this, [this] { MainPage->setCurrentWidget(TabProveedor); });
}

void TKelvoTotales::BuildTransformacion() {
  TabTransformacion = new QWidget(MainPage);
  TabTransformacion->setObjectName("TabTransformacion");
  MainPage->addWidget(TabTransformacion);
  QWidget* p = TabTransformacion;
  ListaTransformacion = new QListWidget(p);
  ListaTransformacion->setObjectName("ListaTransformacion");
  ListaTransformacion->setGeometry(10, 10, 450, 150);
  EditCode = Edit(p, "EditCode", "Indique item", 30);
  EditCode->setGeometry(10, 170, 150, 22);
  LabelDescripcion = Etiqueta(p, "LabelDescripcion", "");
  LabelDescripcion->setGeometry(165, 170, 295, 22);
  DbDetalle = new QComboBox(p);
  DbDetalle->setObjectName("DbDetalle");
  DbDetalle->setGeometry(10, 200, 220, 22);
  DbTipo = new QComboBox(p);
  DbTipo->setObjectName("DbTipo");
  DbTipo->addItems({"Unidad Completa", "Unidad Detallada"});
  DbTipo->setGeometry(240, 200, 220, 22);
  EditCtd = Edit(p, "EditCtd", "Indique cantidad", 18);
  EditCtd->setGeometry(10, 230, 100, 22);
  EditPorcent = Edit(p, "EditPorcent", "Indique porcentaje", 8);
  EditPorcent->setGeometry(120, 230, 60, 22);
  LabelTPorcen = Etiqueta(p, "LabelTPorcen", "");
  LabelTPorcen->setGeometry(200, 230, 80, 22);
  LabelTMonto = Etiqueta(p, "LabelTMonto", "");
  LabelTMonto->setGeometry(290, 230, 170, 22);
  B_TIncluir009 = TotalesBoton(p, "B_TIncluir009", "&Incluir", 0);
  B_TBorrar010 = TotalesBoton(p, "B_TBorrar010", "&Borrar", 1);
  B_TCancelar002 = TotalesBoton(p, "B_TCancelar002", "&Cancelar", 2);
  B_TSiguiente032 = TotalesBoton(p, "B_TSiguiente032", "C&ontinuar", 3);
  int left = 45;
  // The lefts come out as 45, 140, 235 and 330: a 90 pixel button plus a gap of 5 each time.
  for (QPushButton* button : {B_TIncluir009, B_TBorrar010, B_TCancelar002, B_TSiguiente032}) {
    button->move(left, 270);
    left += 95;
  }
  // InsertItemsTransforma checks nothing itself, so the item must pass OkItemTransformacion first.
  connect(B_TIncluir009, &QPushButton::clicked, this, [this] {
    if (OkItemTransformacion()) InsertItemsTransforma();
  });
  connect(B_TBorrar010, &QPushButton::clicked, this, [this] { EliminarItemsTransformacion(); });
  connect(B_TCancelar002, &QPushButton::clicked, this, [this] { done(mrCancel); });
  // OkTransformacion is set after the list has passed the check, so the caller can tell a
  // completed distribution from a cancelled one.
  connect(B_TSiguiente032, &QPushButton::clicked, this, [this] {
    if (!VerificarTransformacion()) return;
    OkTransformacion = true;
    done(mrOk);
  });
  // textEdited fires for the user's typing but not for setText or clear. Dropping the details as
  // soon as the code changes keeps a lot or size of the previous product from being stored with
  // the new code.
  connect(EditCode, &QLineEdit::textEdited, this, [this] {
    DbDetalle->clear();
    DbDetalle->setEnabled(false);
    DbTipo->setCurrentIndex(0);
    DbTipo->setEnabled(false);
  });
  // editingFinished comes with Enter or when the field loses focus, so the product is also looked
  // up when the user just moves on to the next field.
  connect(EditCode, &QLineEdit::editingFinished, this, [this] { BuscarProducto(Texto(EditCode)); });
}

// ---- Show.

void TKelvoTotales::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  // Rows are placed first because this sets the buttons' vertical position; the centring further
  // down changes their x and keeps that y.
  ArrangeBotones();
  ConfigPrinter004->setEnabled(Dialog_Printer);
  Edit_FEmision->setText(QString::fromStdString(Settings().FechaSistema));
  L_Calsificacion->setText(QString::fromStdString(Settings().NameClasificacion));
  LoadDetalleFromFile();
  B_Preliminar006->setVisible(ActivePreliminar);
  B_Proveedores036->setVisible(SourceOperacionTot == 31);
  // The buttons in this list must be the same ones made visible above, as their widths decide how
  // the row is centred; lefts[i] belongs to buttons[i].
  std::vector<QPushButton*> buttons{B_Aceptar001, B_Cancelar002};
  if (ActivePreliminar) buttons.push_back(B_Preliminar006);
  if (SourceOperacionTot == 31) buttons.push_back(B_Proveedores036);
  std::vector<int> widths;
  for (QPushButton* button : buttons) widths.push_back(button->width());
  const std::vector<int> lefts = CentrarBotones(width(), widths);
  for (std::size_t i = 0; i < buttons.size(); ++i) buttons[i]->move(lefts[i], buttons[i]->y());
  // The window object can be shown again, so the preliminary flag and the suppliers of the
  // previous run are dropped here. Transformacion is not touched; ClearTransformacion empties
  // that.
  ImprimirPreliminar = false;
  Proveedores.clear();
  ShowProveedores();
  if (MainPage->currentWidget() == TabBasico) ComboOperacion->setFocus();
}

void TKelvoTotales::ArrangeBotones() {
  // The rules return a position and visibility per row and the window height that results. This
  // method just applies them, so it can be run again after ActiveCentroCosto changes.
  const TTotalesLayout layout = ArrangeTotalesRows(kRowsTop, AlturaStandard, ActiveCentroCosto);
  for (std::size_t i = 0; i < layout.Rows.size(); ++i) {
    const TTotalesRow& row = layout.Rows[i];
    row_labels_[i]->setVisible(row.Visible);
    row_edits_[i]->setVisible(row.Visible);
    // A hidden row keeps its old position, since its Top is not applied.
    if (!row.Visible) continue;
    row_labels_[i]->move(10, row.Top + 2);
    row_edits_[i]->move(125, row.Top);
  }
  BInfoCentro_006->setVisible(layout.Rows[0].Visible);
  BInfoCentro_006->move(Edit_CentroDeCosto->x() + Edit_CentroDeCosto->width() + 4, Edit_CentroDeCosto->y());
  // The buttons hang 20 pixels below the memo, so this must be read after the loop has moved the
  // memo to its new place.
  const int buttons_top = MemoDetalle->y() + MemoDetalle->height() + 20;
  for (QPushButton* button : {B_Aceptar001, B_Cancelar002, B_Preliminar006, B_Proveedores036})
    button->move(button->x(), buttons_top);
  resize(width(), layout.Height);
}

void TKelvoTotales::LoadDetalleFromFile() {
  // The comment text depends on the document kind. When there are no lines the memo keeps what it
  // holds; otherwise its whole text is replaced.
  const std::vector<std::string> lines = DetalleTotales(SourceOperacionTot);
  if (lines.empty()) return;
  QStringList text;
  for (const std::string& line : lines) text << QString::fromStdString(line);
  MemoDetalle->setPlainText(text.join('\n'));
}

void TKelvoTotales::LoadTeclasFuncion() {
  const TKelvoSettings& s = Settings();
  // The command is added when both conditions hold. The two path settings are joined as they are,
  // so any separator between them must come from the settings themselves.
  if (s.ActiveUser == "1" && DirectoryExists(s.EXECPATH + s.METRICSPATH))
    AddCommand(QStringLiteral("Asignar &Detalles"), kCmdDetalles);
}

void TKelvoTotales::LoadDetalles() {
  TKelvoMetricsDetalleForm form(this);
  // The cast keeps the low eight bits, so the document kind has to lie between 0 and 255 to reach
  // the form unchanged.
  form.SourceMetrics = static_cast<uint8_t>(SourceOperacionTot);
  form.exec();
}

void TKelvoTotales::InitForma() {
  EditProveedor->clear();
  LabelName->clear();
  MainPage->setCurrentWidget(TabBasico);
}

void TKelvoTotales::ClearBasico() {
  // The issue date is left alone because showEvent writes the system date into it; the
  // classification and the series are not cleared either.
  for (QLineEdit* edit : {Edit_CentroDeCosto, EditResponsable, EditAutorizado, EditProposito}) edit->clear();
  MemoDetalle->clear();
}

// ---- Classification.

void TKelvoTotales::InitClasificaciones(const std::string& caption) {
  // The table is opened on the first call and reused afterwards, while the combo is bound and put
  // on the first entry again on every call. A call therefore replaces any classification chosen
  // earlier.
  const TKelvoSettings& s = Settings();
  if (!clasificaciones_.Active()) {
    modules_.SistemaFiles.Openfiles(clasificaciones_, "Sclasificacion" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules_.SistemaFiles.qzDataBaseI, false);
    // The index decides which row First lands on below, and so which classification is proposed.
    clasificaciones_.SetIndexName("FCL_KEYNOMBRE");
    clasificaciones_.Open();
  }
  ComboOperacion->SetLookupTable(&clasificaciones_);
  ComboOperacion->SetLookupField("FCL_NOMBRE");
  ComboOperacion->SetSelected({"FCL_NOMBRE\t40"});
  clasificaciones_.First();
  const bool any = !clasificaciones_.Eof();
  ComboOperacion->SetShowButton(any);
  if (any) {
    ComboOperacion->SetValue(clasificaciones_.FieldByName("FCL_NOMBRE")->AsString());
    // The code is read directly here, because the CloseUp handler runs it just for a choice made
    // in the drop-down.
    ClasificacionElegida();
  } else {
    ComboOperacion->setText(QString::fromStdString(caption));
    ClasifyCode = 0;
  }
}

void TKelvoTotales::ClasificacionElegida() {
  // The code comes from the table's current row, not from the combo's text, so the table must
  // already stand on the chosen classification. If the table is closed or empty, or the combo has
  // no value, ClasifyCode keeps its last value.
  if (clasificaciones_.Active() && !clasificaciones_.IsEmpty() && !ComboOperacion->Value().empty())
    ClasifyCode = clasificaciones_.FieldByName("FCL_CODIGO")->AsInteger();
}

bool TKelvoTotales::ClasificacionNueva(const QString& text) {
  // No code means the classification was not created: the combo is told to refuse the text and
  // ClasifyCode is unchanged. On success the look-up is refreshed so that it takes in the new row.
  const std::optional<int32_t> code = NuevaClasificacion(clasificaciones_, text.toStdString());
  if (!code) return false;
  ClasifyCode = *code;
  ComboOperacion->RefreshLookup();
  return true;
}

// ---- Acceptance.

bool TKelvoTotales::OkCentroDeCosto(bool preliminary) {
  // A missing cost centre stops the user in one case: a final acceptance where the field is active
  // and also mandatory. Text made up of spaces counts as missing.
  if (preliminary || !ActiveCentroCosto || !AllowCObligatorio || !Edit_CentroDeCosto->text().trimmed().isEmpty())
    return true;
  UsersMessage(114);
  BInfoCentro_006->setFocus();
  return false;
}

void TKelvoTotales::B_Aceptar001Click(int tag) {
  if (!OkOperacionTotalizar()) return;
  if (SourceOperacionTot == 31) MarcarRequisiciones();
  // Only tags 0 and 2 go on to close the window; with another tag the method ends here and the
  // window stays open.
  if (tag != 0 && tag != 2) return;
  ImprimirPreliminar = tag == 2;
  if (!OkCentroDeCosto(tag == 2)) return;
  // The code is read again from the current row before closing. With no value in the combo, the
  // code set earlier, such as the 0 of an empty table, is what the caller gets.
  if (!ComboOperacion->Value().empty()) ClasificacionElegida();
  done(mrOk);
}

void TKelvoTotales::B_Preliminar006Click() {
  // This asks the document window for a preliminary print and leaves the totals window open,
  // unlike tag 2, which closes it with ImprimirPreliminar set. Without a document window nothing
  // happens.
  if (ModuloTransaccion != nullptr) ModuloTransaccion->MakeImpresionPreliminar(0);
}

void TKelvoTotales::ConfigPrinter004Click() {
  // The program's own printer choice is not built: the standard dialog
  // stands in for it, with the window's copies.
  QPrinter printer;
  // The copies are held between 1 and Max_Copias, and a maximum below 1 counts as 1. With a
  // maximum of 3, asking for 5 gives 3 and asking for 0 gives 1.
  printer.setCopyCount(std::max<int32_t>(1, std::min(Numero_Copias, std::max<int32_t>(1, Max_Copias))));
  QPrintDialog dialog(&printer, this);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.exec();
}

void TKelvoTotales::BInfoCentroClick() {
  // When the chooser returns no code, the cost centre already in the field stays.
  const std::optional<std::string> code =
      ChooseCentroDeCosto(this, modules_, [this](int n) { UsersMessage(n); });
  if (code) Edit_CentroDeCosto->setText(QString::fromStdString(*code));
}

// ---- Transformation.

void TKelvoTotales::InitPageTransformacion() {
  MainPage->setCurrentWidget(TabTransformacion);
  LabelDescripcion->hide();
  EditCode->clear();
  // Clearing EditCode from code does not fire textEdited, so the details of the last product have
  // to be emptied and disabled here as well.
  DbDetalle->clear();
  DbDetalle->setEnabled(false);
  EditCtd->setText("1");
  EditPorcent->setText("100");
  PutTotalTransformacion();
  EditCode->setFocus();
}

void TKelvoTotales::BuscarProducto(const std::string& code) {
  nuxtor::TNUXTORTable& products = modules_.InventarioFiles.FI_INVENTARIOS;
  // An empty code is ignored, which matters because leaving the empty field also triggers the
  // look-up.
  if (code.empty() || !products.Active()) return;
  TTableStateGuard guard(products);
  products.SetIndexName("");
  if (!products.FindKey({nuxtor::Variant(code)})) {
    EditCode->clear();
    LabelDescripcion->clear();
    return;
  }
  std::string refusal;
  if (!products.FieldByName("FI_STATUS")->AsBoolean()) refusal = "Item no activo. Transacción no autorizada.";
  // This column may be absent from the table, hence the null test. For a product that is both
  // inactive and composite, this message replaces the one above.
  if (const nuxtor::TField* kind = products.FindField("FI_CLASIFICACION"); kind != nullptr && kind->AsInteger() == 2)
    refusal = "Productos compuestos no pueden ser incluidos.";
  if (!refusal.empty()) {
    MessageDlg(refusal, mtError, mbOK);
    EditCode->clear();
    return;
  }
  LabelDescripcion->setText(QString::fromStdString(products.FieldByName("FI_DESCRIPCION")->AsString()));
  LabelDescripcion->show();
  // The capacity, and the decimal flag below, are kept in fields because InsertItemsTransforma
  // copies them into the node without reading the product again. The unit type can be chosen when
  // the capacity is above 1; at 1 or less the combo is disabled.
  CapContenidoItem = products.FieldByName("FI_CAPACIDAD")->AsCurrency();
  DbTipo->setEnabled(CapContenidoItem > Currency::FromInteger(1));
  ProductoUsaDecimal = products.FieldByName("FI_EXISTDECIMAL")->AsBoolean();
  // The output's lot or size/colour: its stock row and cost are kept by it.
  DbDetalle->clear();
  // Handling 1 lists lots and 2 lists sizes and colours. With another value the combo stays empty
  // and disabled, and OkItemTransformacion then asks for no detail.
  const int32_t handling = products.FieldByName("FI_MANEJOINVENTARIO")->AsInteger();
  if (handling == 1) LoadLotesDisponibles(code);
  if (handling == 2) LoadTallasYColores(products.FieldByName("FI_CATEGORIA")->AsString());
  DbDetalle->setEnabled(DbDetalle->count() > 0);
  if (DbDetalle->count() > 0) DbDetalle->setCurrentIndex(0);
  const nuxtor::TField* zextra = products.FindField("FI_ZEXTRA1");
  const Currency extra = zextra != nullptr ? zextra->AsCurrency() : Currency();
  // A product with its own percentage fills the field and locks it. With zero the field stays
  // editable and keeps its present value, for example the 60 proposed after an output of 40 was
  // included.
  if (extra != Currency()) EditPorcent->setText(QString::fromStdString(extra.ToPlainString()));
  EditPorcent->setReadOnly(extra != Currency());
  EditCtd->setFocus();
}

void TKelvoTotales::LoadLotesDisponibles(const std::string& code) {
  nuxtor::TNUXTORTable& lots = modules_.InventarioFiles.FL_INVLOTES;
  if (!lots.Active()) return;
  TTableStateGuard guard(lots);
  lots.SetIndexName("FL_KEYLOAD");
  // The same key serves as both ends of the range, so the loop visits just the rows whose index
  // key begins with these two values. The index has to be set first, since the range applies to
  // the current index.
  const nuxtor::TKeyValues key{nuxtor::Variant(3), nuxtor::Variant(code)};
  lots.SetRange(key, key);
  for (lots.First(); !lots.Eof(); lots.Next()) {
    // A lot must be both active and visible to be offered.
    if (!lots.FieldByName("FL_STATUS")->AsBoolean() || !lots.FieldByName("FL_VISIBLE")->AsBoolean()) continue;
    const QString lot = QString::fromStdString(lots.FieldByName("FL_LOTE")->AsString());
    DbDetalle->addItem("Lote : " + lot);
    DbDetalle->setItemData(DbDetalle->count() - 1, lot, kDetalleRole);
    DbDetalle->setItemData(DbDetalle->count() - 1, lots.FieldByName("FL_RANDOM")->AsInteger(), kLoteRole);
  }
}

void TKelvoTotales::LoadTallasYColores(const std::string& category) {
  for (const std::string& name : NombresMatriz(modules_.InventarioFiles.FD_CATEGORIAS, category)) {
    DbDetalle->addItem(QString::fromStdString(name));
    // No lot id is stored for these entries, so reading kLoteRole from one gives an empty value,
    // which InsertItemsTransforma turns into 0.
    DbDetalle->setItemData(DbDetalle->count() - 1, QString::fromStdString(name), kDetalleRole);
  }
}

bool TKelvoTotales::OkItemTransformacion() {
  // Each failing test overwrites the message before it, so when several fail the user sees the
  // last one. Reordering the tests changes which message appears.
  std::string refusal;
  const Currency percent = NumeroDe(EditPorcent);
  if (EditCode->text().trimmed().isEmpty()) refusal = kIndiqueItem;
  if (DbDetalle->isEnabled() && DbDetalle->currentIndex() < 0) refusal = kIndiqueDetalle;
  // A negative output would be charged as taken out, at a negative cost,
  // and a negative share would let another output take more than the cost.
  if (NumeroDe(EditCtd) <= Currency()) refusal = kIndiqueCantidad;
  if (percent <= Currency()) refusal = kIndiquePorcentaje;
  // The new share is added to those already listed. With 70 in the list, 30 is accepted because
  // exactly 100 is allowed, while 40 makes 110 and is refused.
  if (MasDeCienPorcent(percent)) refusal = kExcedeCien;
  if (refusal.empty()) return true;
  MessageDlg(refusal, mtWarning, mbOK);
  return false;
}

void TKelvoTotales::InsertItemsTransforma() {
  // The node is a snapshot of the controls and of the product data kept by BuscarProducto, so
  // later changes to the product or the fields do not alter an output already listed.
  TNodoTotales node;
  node.Code = Texto(EditCode);
  node.Name = LabelDescripcion->text().toStdString();
  if (DbDetalle->isEnabled() && DbDetalle->currentIndex() >= 0) {
    node.DetalleTallaLote = DbDetalle->currentData(kDetalleRole).toString().toStdString();
    node.AutoIncLote = DbDetalle->currentData(kLoteRole).toInt();
  }
  // A combo without a selection reports -1, which would become 255 in the unsigned byte; the lower
  // bound turns it into 0.
  node.TipoUnd = static_cast<uint8_t>(std::max(0, DbTipo->currentIndex()));
  node.Cantidad = NumeroDe(EditCtd);
  node.Porcent = NumeroDe(EditPorcent);
  node.UsaDecimales = ProductoUsaDecimal;
  node.CapacidadItem = CapContenidoItem;
  Transformacion.push_back(node);
  // Both calls read Transformacion, so they must come after the node has been added.
  ShowList();
  PutTotalTransformacion();
  EditCode->clear();
  EditCtd->setText("1");
  // The rest is proposed for the next output: after 40 and 35 the field shows 25. A total above
  // 100 would give a negative rest, which is shown as 0.
  const Currency left = Currency::FromInteger(100) - GetTotalPorcent();
  EditPorcent->setText(QString::fromStdString((left < Currency() ? Currency() : left).ToPlainString()));
  EditCode->setFocus();
}

void TKelvoTotales::EliminarItemsTransformacion() {
  const int row = ListaTransformacion->currentRow();
  // No selection gives -1. The comparison with the size also rejects the blank line an empty list
  // shows, which is a row with no node behind it.
  if (row < 0 || row >= static_cast<int>(Transformacion.size())) return;
  const TNodoTotales& node = Transformacion[static_cast<std::size_t>(row)];
  if (MessageDlg("Eliminar <" + node.Code + "-" + node.Name + ">. Confirme su selección.", mtConfirmation,
                 mbYes | mbNo) != mrYes)
    return;
  // The list row doubles as the index into Transformacion. The node reference taken above is no
  // longer valid after this erase.
  Transformacion.erase(Transformacion.begin() + row);
  ShowList();
  PutTotalTransformacion();
}

bool TKelvoTotales::VerificarTransformacion() {
  // The list is judged as a whole when the user continues. While outputs are being added,
  // OkItemTransformacion just keeps the total from passing 100, so an unfinished distribution is
  // allowed until then.
  if (TransformacionCompleta(Transformacion)) return true;
  MessageDlg(kDistribuirCien, mtError, mbOK);
  return false;
}

void TKelvoTotales::ClearTransformacion() {
  Transformacion.clear();
  // The flag goes down together with the nodes; otherwise the caller could still read an earlier
  // distribution as accepted. The total labels are not redrawn here, but InitPageTransformacion
  // does so when the page is opened.
  OkTransformacion = false;
  ShowList();
}

void TKelvoTotales::PutTotalTransformacion() {
  LabelTPorcen->setText(QString::fromStdString(GetTotalPorcent().ToPlainString() + "%"));
  Currency amount;
  // The shares are calculated output by output and then added, so the label is the sum of the same
  // amounts the list rows are made from.
  for (const TNodoTotales& node : Transformacion) amount += Parte(TotalTransformacion, node);
  LabelTMonto->setText(QString::fromStdString(MontoTexto(amount)));
}

void TKelvoTotales::ShowList() {
  // The list is rebuilt in the order of Transformacion, one row per node, which
  // EliminarItemsTransformacion needs to find the node of a selected row. The amounts use
  // TotalTransformacion as it stands now, so a later change to it is not shown until the list is
  // redrawn.
  ListaTransformacion->clear();
  for (const TNodoTotales& node : Transformacion)
    ListaTransformacion->addItem(QString::fromStdString(node.Code + "-" + node.Name + "  " +
                                                        node.Cantidad.ToPlainString() + "  " +
                                                        node.Porcent.ToPlainString() + "%  " +
                                                        MontoTexto(Parte(TotalTransformacion, node))));
  // An empty list is disabled and shows one empty line.
  if (Transformacion.empty()) ListaTransformacion->addItem(QString());
  ListaTransformacion->setEnabled(!Transformacion.empty());
}

// Auto-default is turned off so that Enter in a field, which also ends the editing of a product
// code, does not press a button of the dialog. The button is not positioned here; the caller has
// to move it.
QPushButton* TotalesBoton(QWidget* parent, const char* name, const QString& caption, int tag) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setAutoDefault(false);
  button->resize(90, 25);
  SetComponentTag(button, tag);
  return button;
}
