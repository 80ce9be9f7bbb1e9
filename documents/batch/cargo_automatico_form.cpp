/*
 * Edits charge lines: products are added by code or search, changed in an inline editor laid over
 * the row, and given a discount, person and customer in an advanced panel. Both editors work on
 * list nodes shared with the base window, and store their values through DisableList and
 * CloseAvanzado. The window serves one customer's fixed charges or, with FromCargos, a batch run's
 * options, gathered by BatchOptions. FormShow sets HasShow, CleanList clears it, and the save
 * paths pass it on to lines_. TCargoAutomaticoEditor copies the customer screen's settings in
 * before exec and out after it.
 */
#include "documents/batch/cargo_automatico_form.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/shell/leaf_chooser.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/batch/batch_pickers.h"
#include "engine/dataset/fields.h"
#include "masters/master_screen_parts.h"

namespace {

constexpr int kHelpContextCargos = 21700;
constexpr int kLineHeight = 18;
constexpr int kPanelHeight = 150;
// The list's vertical rules; the inline editor starts right of the
// description.
constexpr int kRules[] = {146, 297, 347, 396, 447, 496};
// One pixel right of the description's rule at 297. With kEditWidth the plain editor covers 298 to
// 478, and with kEditPriceWidth it reaches 588.
constexpr int kEditLeft = 298;
constexpr int kEditWidth = 180;       // status, instalments, billed, quantity
constexpr int kEditPriceWidth = 290;  // and the price level
constexpr const char* kSeleccione = "Seleccione cargo:";
// The position in this list is the value that Frecuencia returns and SetFrecuencia takes, 0 for
// "Semanal" to 5 for "Anual", so reordering the texts would change what those numbers mean.
constexpr const char* kFrecuencias[] = {"Semanal", "Quincenal", "Mensual", "Trimestral", "Semestral", "Anual"};

std::string Trimmed(const std::string& text) { return TrimI(text, false, '\0'); }

// The asterisk takes the precision from the argument list, so the decimals come before the value.
// The width of 20 only pads on the left, and the trim removes it again.
std::string Amount(Currency value, int decimals) { return Trimmed(Format("%20.*N", {decimals, value})); }

}  // namespace

// lines_ is built over the base window's own list, so lines the base adds or deletes are the ones
// totalled, drawn and saved here.
TKelvoCargoAutomatico::TKelvoCargoAutomatico(TKelvoDataModules& modules, QWidget* parent)
    : TSustitutosForm(&modules, parent), data_(modules), lines_(Lista()) {
  setObjectName("KelvoCargoAutomatico");
  setWindowTitle("Cargos Fijos");
  SetIntegerProperty(this, QStringLiteral("HelpContext"), kHelpContextCargos);
  SetTipoOperacion(2);
  MaxSustitutos = kMaxSustitutosLimit;
  AllowRepitCargos = true;

  auto* header = qobject_cast<QStandardItemModel*>(HeaderControl1->model());
  header->setColumnCount(7);
  header->setHorizontalHeaderLabels(
      {"Código", "Descripción", "Status", "Cuotas", "Cuotas Pagadas", "Cantidad", "Precio"});
  int left = 0;
  for (int section = 0; section < 6; ++section) {
    // kRules holds right edges, so a width is the distance from the previous edge: the second
    // section gets 297 - 146 = 151. Header and painted rules stay aligned because both come from
    // this table.
    HeaderControl1->resizeSection(section, kRules[section] - left);
    left = kRules[section];
  }
  HeaderControl1->resizeSection(6, 120);
  HeaderControl1->setStretchLastSection(true);

  Label1->setText(kSeleccione);
  LabelCosto->setText("Total cargos ");
  LabelItems = new QLabel("Total Items : 0", Panel1);
  LabelItems->setObjectName("LabelItems");
  LabelItems->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  B_Avanzado = new QPushButton("&Avanzado", Panel1);
  B_Avanzado->setObjectName("B_Avanzado");
  // In a dialog Qt makes push buttons auto-default, and Enter in a field could then press this
  // one.
  B_Avanzado->setAutoDefault(false);
  connect(B_Avanzado, &QPushButton::clicked, this, [this] { ShowAvanzado(); });

  LabelUltimoCorte = new QLabel("Ultimo Corte :", Panel1);
  UltimoCorte = new TKelvoDateEdit(Panel1);
  UltimoCorte->setObjectName("UltimoCorte");
  UltimoCorte->setToolTip("Indique última fecha de cargo");
  LabelFrecuencia = new QLabel("Frecuencia :", Panel1);
  FrecuenciaCorte = new QComboBox(Panel1);
  FrecuenciaCorte->setObjectName("FrecuenciaCorte");
  FrecuenciaCorte->setToolTip("Indique frecuencia del cargo");
  for (const char* item : kFrecuencias) FrecuenciaCorte->addItem(item);
  LabelDiaCorte = new QLabel("Dia corte :", Panel1);
  LabelDiaCorte->hide();
  DiaCorte = new QSpinBox(Panel1);
  DiaCorte->setObjectName("DiaCorte");
  DiaCorte->setToolTip("Indique día para aplicar cargo");
  DiaCorte->setRange(1, 31);
  DiaCorte->hide();
  Label_MonedaCargos = new QLabel(Panel1);
  Label_MonedaCargos->setObjectName("Label_MonedaCargos");
  ComboMonedas = new QComboBox(Panel1);
  ComboMonedas->setObjectName("ComboMonedas");
  ComboMonedas->addItems({"Nacional", "Extranjera"});
  // The currency changes every unit price drawn as well as the sum, so both are renewed.
  // Connecting after addItems keeps the filling of the combo from calling this while later
  // controls do not exist yet.
  connect(ComboMonedas, &QComboBox::currentIndexChanged, this, [this] {
    ListSustitutos->viewport()->update();
    TotalizarCosto();
  });
  CheckCargosNormales = new QCheckBox("Desactivar cargos del Período :", Panel1);
  CheckCargosNormales->setObjectName("CheckCargosNormales");
  CheckAdelantos = new QCheckBox("Aplicar adelantos pendientes", Panel1);
  CheckAdelantos->setObjectName("CheckAdelantos");
  CheckAdelantos->setChecked(true);
  CheckUpdate = new QCheckBox("Actualizar Fechas de Pago", Panel1);
  CheckUpdate->setObjectName("CheckUpdate");
  CheckUpdate->setChecked(true);
  // Hidden until HideDatosFromLotes shows them for a batch. BatchOptions reads them even while
  // hidden, so the defaults set above count: advances and dates on, period charges not
  // deactivated.
  for (QWidget* w : std::initializer_list<QWidget*>{CheckCargosNormales, CheckAdelantos, CheckUpdate}) w->hide();

  // The inline editor over a line.
  EditActive = new QComboBox(PanelEdit);
  EditActive->setObjectName("EditActive");
  EditActive->addItems({"Inactivo", "Activo"});
  EditCuotas = new QLineEdit(PanelEdit);
  EditCuotas->setObjectName("EditCuotas");
  EditCuotas->setToolTip("Indique número de cuotas");
  EditCuotasPagadas = new QLineEdit(PanelEdit);
  EditCuotasPagadas->setObjectName("EditCuotasPagadas");
  EditCuotasPagadas->setToolTip("Indique número de cuotas ya canceladas");
  for (QLineEdit* edit : {EditCuotas, EditCuotasPagadas}) {
    // Eight digits at most, matching the %8.8d that the list draws. A field left empty is stored
    // as 0 by DisableList.
    edit->setValidator(new QIntValidator(0, 99999999, edit));
    edit->setAlignment(Qt::AlignRight);
  }
  EditNumber->setToolTip("Indique cantidad");
  ComboPrecio = new QComboBox(PanelEdit);
  ComboPrecio->setObjectName("ComboPrecio");
  ComboPrecio->setToolTip("Seleccione precio");
  EditActive->setGeometry(0, 0, kRules[2] - kEditLeft, kLineHeight);
  EditCuotas->setGeometry(kRules[2] - kEditLeft, 0, kRules[3] - kRules[2], kLineHeight);
  EditCuotasPagadas->setGeometry(kRules[3] - kEditLeft, 0, kRules[4] - kRules[3], kLineHeight);
  // Positions are relative to the panel, hence the subtraction of kEditLeft: the quantity starts
  // at 447 - 298 = 149 and gets the remaining 31 pixels up to 180, where the price combo begins.
  EditNumber->setGeometry(kRules[4] - kEditLeft, 0, kEditWidth - (kRules[4] - kEditLeft), kLineHeight);
  ComboPrecio->setGeometry(kEditWidth, 0, kEditPriceWidth - kEditWidth, kLineHeight);
  for (QWidget* w : std::initializer_list<QWidget*>{EditActive, EditCuotas, EditCuotasPagadas, ComboPrecio})
    w->installEventFilter(this);

  // The advanced panel of a line.
  PanelAvanzadoAuto = new QFrame(this);
  PanelAvanzadoAuto->setObjectName("PanelAvanzadoAuto");
  PanelAvanzadoAuto->setFrameShape(QFrame::Panel);
  PanelAvanzadoAuto->setAutoFillBackground(true);
  PanelAvanzadoAuto->hide();
  auto* title = new QLabel("Configuración de Cargos Automáticos", PanelAvanzadoAuto);
  title->setGeometry(8, 6, 330, 18);
  auto* label_descuento = new QLabel("Descuento Cargo :", PanelAvanzadoAuto);
  label_descuento->setGeometry(8, 34, 120, 22);
  Edit_Descuento = new QLineEdit(PanelAvanzadoAuto);
  Edit_Descuento->setObjectName("Edit_Descuento");
  Edit_Descuento->setGeometry(130, 34, 120, 22);
  LabelAutorizado = new QLabel(PanelAvanzadoAuto);
  LabelAutorizado->setGeometry(8, 62, 120, 22);
  EditAutorizado = new QLineEdit(PanelAvanzadoAuto);
  EditAutorizado->setObjectName("EditAutorizado");
  EditAutorizado->setReadOnly(true);
  EditAutorizado->setGeometry(130, 62, 180, 22);
  B_Autorizado = new QToolButton(PanelAvanzadoAuto);
  B_Autorizado->setText("...");
  B_Autorizado->setGeometry(312, 62, 24, 22);
  connect(B_Autorizado, &QToolButton::clicked, this, [this] { ChooseAutorizado(); });
  LabelCliente = new QLabel("Cliente :", PanelAvanzadoAuto);
  LabelCliente->setGeometry(8, 90, 120, 22);
  EditCliente = new QLineEdit(PanelAvanzadoAuto);
  EditCliente->setObjectName("EditCliente");
  EditCliente->setReadOnly(true);
  EditCliente->setGeometry(130, 90, 180, 22);
  B_Cliente = new QToolButton(PanelAvanzadoAuto);
  B_Cliente->setText("...");
  B_Cliente->setGeometry(312, 90, 24, 22);
  connect(B_Cliente, &QToolButton::clicked, this, [this] { ChooseCliente(); });
  for (QLineEdit* edit : {EditAutorizado, EditCliente}) edit->installEventFilter(this);
  B_Aceptar = new QPushButton("&Aceptar", PanelAvanzadoAuto);
  B_Aceptar->setObjectName("B_Aceptar");
  B_Aceptar->setGeometry(80, 124, 90, 26);
  connect(B_Aceptar, &QPushButton::clicked, this, [this] { CloseAvanzado(true); });
  // FormEventFilter takes a null B_Cancelar as the sign that construction is still going on, so
  // this button has to be created after every control the filter looks at.
  B_Cancelar = new QPushButton("&Cancelar", PanelAvanzadoAuto);
  B_Cancelar->setObjectName("B_Cancelar");
  B_Cancelar->setGeometry(180, 124, 90, 26);
  connect(B_Cancelar, &QPushButton::clicked, this, [this] { CloseAvanzado(false); });
  PanelAvanzadoAuto->resize(346, 158);

  // The product search: the product window over the editor's own cursor.
  Chooser = [this](QWidget* owner, nuxtor::TNUXTORTable& products) { return ChooseProductCode(data_, owner, products); };
  lines_.SetPriceNames(Settings().PreciosInv);
  resize(720, 420);
  PlaceControls();
}

TKelvoCargoAutomatico::~TKelvoCargoAutomatico() = default;

// --- Settings ---

int TKelvoCargoAutomatico::Frecuencia() const { return std::max(FrecuenciaCorte->currentIndex(), 0); }

void TKelvoCargoAutomatico::SetFrecuencia(int item) {
  // A position outside the combo falls back to the first entry instead of leaving nothing
  // selected. The limit follows the current contents: 3 is "Trimestral" among the frequencies, but
  // becomes 0 once the combo holds the three document kinds.
  FrecuenciaCorte->setCurrentIndex(item >= 0 && item < FrecuenciaCorte->count() ? item : 0);
}

int TKelvoCargoAutomatico::Moneda() const { return ComboMonedas->currentIndex() == 1 ? 1 : 0; }

void TKelvoCargoAutomatico::SetMoneda(int moneda) { ComboMonedas->setCurrentIndex(moneda == 1 ? 1 : 0); }

// isHidden reports only whether the combo itself was hidden, so the answer holds before the window
// is on screen, when isVisible would still be false. With the combo hidden, amounts are national
// whatever it has selected.
bool TKelvoCargoAutomatico::Extranjera() const { return !ComboMonedas->isHidden() && Moneda() == 1; }

TBatchOptions TKelvoCargoAutomatico::BatchOptions() const {
  TBatchOptions options;
  options.Shown = HasShow;
  options.DesactivarCargos = CheckCargosNormales->isChecked();
  options.AplicarAdelantos = CheckAdelantos->isChecked();
  options.ActualizarFechas = CheckUpdate->isChecked();
  options.Extranjera = Moneda() == 1;
  // Only a batch window that has been shown has document kinds in this combo; otherwise the index
  // is a frequency and must not be read as a document. The clamp also turns "nothing selected"
  // (-1) into 0.
  if (HasShow && FromCargos) options.Documento = std::clamp(FrecuenciaCorte->currentIndex(), 0, 2);
  // A list that is not enabled adds no extra lines, but the switches read so far are still
  // returned.
  if (!lines_.List.Enabled()) return options;
  for (const TNodo& line : lines_.List.Nodos()) {
    if (!line) continue;
    TBatchExtraLine extra;
    extra.Code = line->_Code;
    extra.Cantidad = line->_Cantidad;
    // Level 0 goes out for a line whose price cannot be chosen, the same value BuildNodo gives
    // such a line.
    extra.ActivePrice = line->EditPrice ? line->ActivePrice : 0;
    extra.Comision = line->Comision;
    extra.EnPresenta = line->EnPresenta;
    extra.AutoIncr = line->AutoIncr;
    extra.LocalCliente = line->LocalCliente;
    options.Extra.push_back(std::move(extra));
  }
  return options;
}

// --- Layout ---

void TKelvoCargoAutomatico::resizeEvent(QResizeEvent* event) {
  TSustitutosForm::resizeEvent(event);
  PlaceControls();
}

void TKelvoCargoAutomatico::PlaceControls() {
  PlaceListFrame(kPanelHeight);
  const int w = width();
  const int h = height();
  LabelUltimoCorte->setGeometry(8, 4, 110, 18);
  UltimoCorte->setGeometry(8, 22, 110, 24);
  LabelFrecuencia->setGeometry(126, 4, 130, 18);
  FrecuenciaCorte->setGeometry(126, 22, 130, 24);
  LabelDiaCorte->setGeometry(264, 4, 70, 18);
  DiaCorte->setGeometry(264, 22, 60, 24);
  // Shares its place with DiaCorte, which the constructor hides.
  Label_MonedaCargos->setGeometry(264, 4, 130, 18);
  ComboMonedas->setGeometry(264, 22, 130, 24);
  Label1->setGeometry(8, 52, 360, 18);
  EditDesde->setGeometry(8, 70, 200, 24);
  B_InfoInv006->setGeometry(210, 70, 24, 24);
  // Only a button that is not hidden moves x on, so the row closes up without gaps. With all three
  // shown x ends at 8 + 3 × 95 = 293 and "&Salir" goes to 298. Visibility therefore has to be
  // settled before this method runs.
  int x = 8;
  for (QPushButton* b : {B_Incluir009, B_Borrar010, B_Avanzado}) {
    b->setGeometry(x, 110, 90, 26);
    if (!b->isHidden()) x += 95;
  }
  B_Salir016->setGeometry(x + 10 - 5, 110, 90, 26);
  if (_ReadOnly) {
    // "&Avanzado" where "&Incluir" stands, "&Salir" where "&Borrar" does.
    B_Avanzado->move(8, 110);
    B_Salir016->move(8 + 95, 110);
  }
  LabelCosto->setGeometry(w - 300, 4, 120, 18);
  LabelCostoMonto->setGeometry(w - 180, 4, 170, 18);
  LabelItems->setGeometry(w - 300, 26, 290, 18);
  CheckCargosNormales->setGeometry(w - 300, 52, 290, 20);
  CheckAdelantos->setGeometry(w - 300, 74, 290, 20);
  CheckUpdate->setGeometry(w - 300, 96, 290, 20);
  // The panel keeps its size and is only centred again, here on each resize and from ShowAvanzado.
  PanelAvanzadoAuto->move((w - PanelAvanzadoAuto->width()) / 2, (h - PanelAvanzadoAuto->height()) / 2);
}

// --- Showing ---

void TKelvoCargoAutomatico::FormShow() {
  SetTipoOperacion(2);
  TSustitutosForm::FormShow();
  // Set after the base's FormShow so that this limit is the one in force once the window is up.
  MaxSustitutos = kMaxSustitutosLimit;
  auto* header = HeaderControl1->model();
  header->setHeaderData(0, Qt::Horizontal, Q(TitCode));
  header->setHeaderData(1, Qt::Horizontal, Q(TitDescr));
  for (int section = 2; section < 7; ++section) HeaderControl1->setSectionHidden(section, false);
  lines_.SetPriceNames(Settings().PreciosInv);
  // From here on the contents count as seen by the user. BatchOptions reports this flag, and
  // SaveDataCargo and RebuildDataCargo copy it to lines_ before they write.
  HasShow = true;
  lines_.Shown = true;
  const bool editing = !_ReadOnly;
  for (QWidget* w : std::initializer_list<QWidget*>{UltimoCorte, FrecuenciaCorte, DiaCorte, ComboMonedas,
                                                    Edit_Descuento, B_Autorizado, B_Cliente})
    w->setEnabled(editing);
  B_Incluir009->setVisible(editing);
  B_Borrar010->setVisible(editing);
  // Both the program setting and the customer must allow currencies. Hiding the combo also makes
  // Extranjera false, so prices and total fall back to national amounts.
  const bool monedas = Settings().ManageMonedas && ActiveMonedasCliente;
  Label_MonedaCargos->setText(Q(PlainMenuCaption("Menu_Monedas") + " :"));
  Label_MonedaCargos->setVisible(monedas);
  ComboMonedas->setVisible(monedas);
  LabelAutorizado->setText(Q(Settings().NameAutorizados + " :"));
  for (QWidget* w : std::initializer_list<QWidget*>{LabelAutorizado, EditAutorizado, B_Autorizado})
    w->setVisible(ActiveAutorizados);
  // The order of these last calls matters: PlaceControls skips hidden buttons and TotalizarCosto
  // depends on whether the currency combo is hidden, so both follow everything that changes
  // visibility.
  HideDatosFromLotes();
  UpdateAvanzado();
  PlaceControls();
  TotalizarCosto();
}

void TKelvoCargoAutomatico::HideDatosFromLotes() {
  if (!FromCargos) {
    for (QWidget* w : std::initializer_list<QWidget*>{LabelCliente, EditCliente, B_Cliente}) w->hide();
    return;
  }
  // Off while the combo is refilled, because clear and addItem move the current index by
  // themselves; switched on again at the end.
  ActivarChange = false;
  LabelCliente->setText(Q(PlainMenuCaption("Menu_Clientes") + " :"));
  for (QWidget* w : std::initializer_list<QWidget*>{LabelCliente, EditCliente, B_Cliente}) w->show();
  LabelUltimoCorte->hide();
  UltimoCorte->hide();
  LabelFrecuencia->setText("Documento : ");
  FrecuenciaCorte->setToolTip("Seleccione tipo de documento ha generar");
  // Read before clear, which drops the selection. On the first show the index is still a
  // frequency, so shown_once_ forces 0. Later it is a document kind and survives: 2 stays on the
  // orders when the window is opened again.
  const int chosen = FrecuenciaCorte->currentIndex();
  FrecuenciaCorte->clear();
  for (const char* item : {"Menu_Facturas", "Menu_Presupuestos", "Menu_Pedidos"})
    FrecuenciaCorte->addItem(Q(PlainMenuCaption(item)));
  FrecuenciaCorte->setCurrentIndex(chosen >= 0 && chosen < FrecuenciaCorte->count() && shown_once_ ? chosen : 0);
  for (QWidget* w : std::initializer_list<QWidget*>{CheckCargosNormales, CheckAdelantos, CheckUpdate}) w->show();
  shown_once_ = true;
  ActivarChange = true;
}

int TKelvoCargoAutomatico::exec() {
  // Opened by class from the customer browser: its fields come as
  // properties.
  const QVariant key = property("KeyCliente");
  // The KeyCliente property alone decides whether this path is taken. Without it the fields
  // already set on the object stand, and nothing is loaded.
  if (key.isValid()) {
    auto text = [this](const char* name, std::string& field) {
      if (const QVariant v = property(name); v.isValid()) field = S(v.toString());
    };
    auto flag = [this](const char* name, bool& field) {
      if (const QVariant v = property(name); v.isValid()) field = v.toBool();
    };
    text("KeyCliente", KeyCliente);
    text("TitCode", TitCode);
    text("TitDescr", TitDescr);
    flag("_ReadOnly", _ReadOnly);
    flag("ActiveMonedasCliente", ActiveMonedasCliente);
    flag("ActiveAutorizados", ActiveAutorizados);
    // An invalid value removes the property, so running the same window again does not reload the
    // charges over what was edited.
    setProperty("KeyCliente", QVariant());
    LoadDataCargo(KeyCliente);
    // With no charges to show the window never opens; the user gets a message and the caller
    // receives a cancel.
    if (!lines_.List.Enabled()) {
      UsersMessage(0);
      return mrCancel;
    }
  }
  return TSustitutosForm::exec();
}

bool TKelvoCargoAutomatico::FormCloseQuery() {
  // The window cannot close while the advanced panel is open: it has to be accepted or cancelled
  // first, so its values are not left undecided.
  return TSustitutosForm::FormCloseQuery() && PanelAvanzadoAuto->isHidden();
}

// --- Adding and removing ---

void TKelvoCargoAutomatico::B_Incluir009Click(int tag) {
  if (tag == 1) {
    if (_ReadOnly || FTempoInv == nullptr) return;
    const std::string code = Trimmed(S(EditDesde->text()));
    if (code.empty()) return;
    {
      // The guard covers only this inner block, so it has ended before the base's click handler
      // runs on the same cursor.
      TTableStateGuard guard(*FTempoInv);
      FTempoInv->SetIndexName("");
      if (!FTempoInv->FindKey({nuxtor::Variant(code)})) {
        EditDesde->clear();
        Label1->setText(kSeleccione);
        return;
      }
      // Only a product with 0 here can become a charge. For others the typed code stays, selected,
      // to be overwritten.
      if (FTempoInv->FieldByName("FI_MANEJOINVENTARIO")->AsInteger() != 0) {
        UsersMessage(74);
        EditDesde->setFocus();
        EditDesde->selectAll();
        return;
      }
      // The base takes the line's description from the label.
      Label1->setText(Q(FTempoInv->FieldByName("FI_DESCRIPCION")->AsString()));
    }
  }
  TSustitutosForm::B_Incluir009Click(tag);
  // The base appends, so the new line is the last one. Selecting it gives UpdateAvanzado a current
  // row to enable the button for.
  if (tag == 1 && lines_.List.Enabled()) ListSustitutos->setCurrentRow(lines_.List.Count() - 1);
  Label1->setText(kSeleccione);
  UpdateAvanzado();
  TotalizarCosto();
}

void TKelvoCargoAutomatico::BuildNodo() {
  TSustitutosForm::BuildNodo();
  // The base creates the node; when it made none there is nothing to complete.
  if (!Nodos || FTempoInv == nullptr) return;
  RegPartes& line = *Nodos;
  line.Status = FTempoInv->FieldByName("FI_STATUS")->AsBoolean();
  line.SinDecimales = !FTempoInv->FieldByName("FI_EXISTDECIMAL")->AsBoolean();
  line.Cuotas = 0;
  line.CuotasPagadas = 0;
  // The first named level, billed as its own number.
  line.ActivePrice = static_cast<uint8_t>(lines_.ActivePriceAt(0));
  line.Clasificacion = 0;
  bool manejo = false;
  nuxtor::TNUXTORTable& categories = data_.InventarioFiles.FD_CATEGORIAS;
  if (categories.Active()) {
    TTableStateGuard guard(categories);
    categories.SetIndexName("");
    categories.Refresh();
    // The category decides whether the price can be chosen: a 1 in FD_MANEJOINVENTARIO locks it
    // and puts the level at 0. A closed table or an unknown category leaves `manejo` false, and so
    // the price open.
    if (categories.FindKey({nuxtor::Variant(FTempoInv->FieldByName("FI_CATEGORIA")->AsString())}))
      manejo = categories.FieldByName("FD_MANEJOINVENTARIO")->AsInteger() == 1;
  }
  line.EditPrice = !manejo;
  if (manejo) line.ActivePrice = 0;
}

void TKelvoCargoAutomatico::UpdateAvanzado() {
  const bool any = lines_.List.Enabled() && ListSustitutos->currentRow() >= 0;
  // When read-only the delete button is hidden and its state is not asked, so the panel can still
  // be opened for viewing. Otherwise the two buttons are enabled together.
  QZEnabled(B_Avanzado, any && (_ReadOnly || B_Borrar010->isEnabled()));
}

// --- Totals and drawing ---

void TKelvoCargoAutomatico::TotalizarCosto() {
  if (LabelItems == nullptr) return;  // the base's constructor
  // The same test picks the currency in ListSustitutosDrawItem, which keeps the sum in line with
  // the prices shown.
  const bool foreign = Extranjera();
  LabelCosto->setVisible(true);
  LabelCostoMonto->setVisible(true);
  LabelCostoMonto->setText(Q(Amount(lines_.Total(foreign), Settings().DecimalAllowMto)));
  LabelItems->setText(Q("Total Items : " + std::to_string(lines_.Items())));
}

void TKelvoCargoAutomatico::ListSustitutosDrawItem(QPainter& painter, int index, const QRect& rect, bool selected) {
  const std::vector<TRelatedLine>& lines = lines_.List.Lines();
  if (index < 0 || index >= static_cast<int>(lines.size())) return;
  const TRelatedLine& line = lines[static_cast<size_t>(index)];
  if (selected && !line.Text.empty()) {
    // While the inline editor is open the selected row is painted like the others, so no highlight
    // shows around the editor's fields.
    painter.fillRect(rect, ModList ? palette().base() : palette().highlight());
    painter.setPen(ModList ? palette().text().color() : palette().highlightedText().color());
  } else {
    painter.fillRect(rect, palette().base());
    painter.setPen(palette().text().color());
  }
  const int bottom = ListSustitutos->viewport()->height();
  // Each row draws the rules down to the bottom of the viewport, not just to its own edge, so the
  // columns continue through the empty area below the last line.
  for (int x : kRules) painter.drawLine(x, rect.top(), x, bottom);
  if (line.Text.empty() || !line.Nodo) return;
  const RegPartes& nodo = *line.Nodo;
  auto cell = [&](int left, int right, const std::string& text, Qt::Alignment align) {
    const QRect box(left + 2, rect.top(), right - left - 4, rect.height());
    // The eight-digit instalment counts fit their narrow columns whole.
    const QFont normal = painter.font();
    QFont font = normal;
    // Shrinks by half a point until the text fits or 5 points is reached. A font sized in pixels
    // reports -1 and is left as it is. The painter's font is put back after each cell, so one long
    // text does not shrink its neighbours.
    while (QFontMetrics(font).horizontalAdvance(Q(text)) > box.width() && font.pointSizeF() > 5)
      font.setPointSizeF(font.pointSizeF() - 0.5);
    painter.setFont(font);
    painter.drawText(box, align | Qt::AlignVCenter, Q(text));
    painter.setFont(normal);
  };
  cell(0, kRules[0], Trimmed(CodigoDeLinea(line.Text)), Qt::AlignLeft);
  cell(kRules[0], kRules[1], Trimmed(DescripcionDeLinea(line.Text)), Qt::AlignLeft);
  cell(kRules[1], kRules[2], nodo.Status ? "Activo" : "Inactivo", Qt::AlignLeft);
  // Pads with zeros to eight digits: 12 is drawn as 00000012.
  cell(kRules[2], kRules[3], Format("%8.8d", {nodo.Cuotas}), Qt::AlignLeft);
  cell(kRules[3], kRules[4], Format("%8.8d", {nodo.CuotasPagadas}), Qt::AlignLeft);
  const int quantity_decimals = nodo.SinDecimales ? 0 : Settings().DecimalAllowCtd;
  cell(kRules[4], kRules[5], Amount(nodo._Cantidad, quantity_decimals), Qt::AlignRight);
  // The last cell runs to the row's right edge because the last header section stretches.
  cell(kRules[5], rect.right(), Amount(TChargeLines::UnitPrice(nodo, Extranjera()), Settings().DecimalAllowMto),
       Qt::AlignRight);
}

// --- The inline editor ---

void TKelvoCargoAutomatico::EnabledList() {
  // The advanced panel edits the same kind of line through ActualNodo, so the two editors are kept
  // from being open together.
  if (_ReadOnly || !PanelAvanzadoAuto->isHidden()) return;
  const int index = ListSustitutos->currentRow();
  const TNodo line = lines_.List.Nodo(index);
  if (!line) return;
  ActualNodo = index;
  ModList = true;
  Apoint = ListSustitutos->visualItemRect(ListSustitutos->item(index));
  // Shifted right by kEditLeft so the code and description stay readable beside the fields.
  PanelEdit->move(Apoint.left() + kEditLeft, Apoint.top());
  EditActive->setCurrentIndex(line->Status ? 1 : 0);
  EditCuotas->setText(QString::number(line->Cuotas));
  EditCuotasPagadas->setText(QString::number(line->CuotasPagadas));
  // The number of decimals is set before the text, so that the quantity is shown with the
  // precision its product allows.
  EditNumber->KelvoNumberObject().SetDecimales(line->SinDecimales ? 0 : Settings().DecimalAllowCtd);
  EditNumber->SetInitText(line->_Cantidad);
  ComboPrecio->clear();
  if (line->EditPrice) {
    for (const std::string& caption : lines_.PriceCaptions()) ComboPrecio->addItem(Q(caption));
    ComboPrecio->setCurrentIndex(lines_.PositionOf(line->ActivePrice));
    const QScrollBar* bar = ListSustitutos->verticalScrollBar();
    const int scroll = bar != nullptr && bar->isVisible() ? bar->width() : 0;
    // The combo gives up the width of a visible scroll bar: with a bar of 17 pixels it is 290 -
    // 180 - 17 = 93 wide.
    ComboPrecio->resize(kEditPriceWidth - kEditWidth - scroll, kLineHeight);
    PanelEdit->resize(kEditPriceWidth, kLineHeight);
    ComboPrecio->show();
  } else {
    ComboPrecio->hide();
    PanelEdit->resize(kEditWidth, kLineHeight);
  }
  PanelEdit->show();
  EditNumber->show();
  FNoAllowKey = true;
  ListSustitutos->viewport()->update();
  EditActive->setFocus();
}

void TKelvoCargoAutomatico::DisableList() {
  // Taken before the panel is hidden, since it decides whether there are values to store. A call
  // with the editor closed only resets the flags.
  const bool open = !PanelEdit->isHidden();
  if (open) {
    // Closing always stores: Escape ends here just as Enter on the last field does, so there is no
    // way out that drops the typed values. ActualNodo must still be the index that EnabledList
    // set.
    if (const TNodo line = lines_.List.Nodo(ActualNodo)) {
      line->Status = EditActive->currentIndex() == 1;
      line->Cuotas = EditCuotas->text().toInt();
      line->CuotasPagadas = EditCuotasPagadas->text().toInt();
      line->_Cantidad = CantidadTecleada(S(EditNumber->text()));
      // With no price selected the line keeps its level.
      if (line->EditPrice && ComboPrecio->currentIndex() >= 0)
        line->ActivePrice = static_cast<uint8_t>(lines_.ActivePriceAt(ComboPrecio->currentIndex()));
    }
  }
  PanelEdit->hide();
  FNoAllowKey = false;
  ModList = false;
  if (!open) return;
  ListSustitutos->viewport()->update();
  TotalizarCosto();
}

bool TKelvoCargoAutomatico::FormEventFilter(QObject* watched, QEvent* event) {
  // Events reach the filter while the constructor still builds the controls.
  if (B_Cancelar == nullptr) return TSustitutosForm::FormEventFilter(watched, event);
  const QEvent::Type type = event->type();
  // The fields in the order they stand on the row, which is the order the keys walk. The price
  // takes part only when it is shown, so for a line without it the quantity is the last field.
  const std::vector<QWidget*> order = [this] {
    std::vector<QWidget*> fields{EditActive, EditCuotas, EditCuotasPagadas, EditNumber};
    if (!ComboPrecio->isHidden()) fields.push_back(ComboPrecio);
    return fields;
  }();
  const auto at = std::find(order.begin(), order.end(), watched);
  const bool editor = at != order.end();
  if (type == QEvent::KeyPress && editor) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* combo = qobject_cast<QComboBox*>(watched);
    const bool dropped = combo != nullptr && combo->view()->isVisible();
    // With its list dropped down, the combo needs the arrows, Enter and Escape for itself.
    if (dropped) return TSustitutosForm::FormEventFilter(watched, event);
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter || key == Qt::Key_Down) {
      // Enter and Down both go to the next field. On the last one Enter closes the editor while
      // Down does nothing, but the key is consumed either way. Up likewise stops at the first
      // field.
      if (at + 1 != order.end()) {
        (*(at + 1))->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(*(at + 1))) edit->selectAll();
      } else if (enter) {
        DisableList();
        ListSustitutos->setFocus();
      }
      return true;
    }
    if (key == Qt::Key_Up) {
      if (at != order.begin()) (*(at - 1))->setFocus();
      return true;
    }
    if (key == Qt::Key_Escape) {
      DisableList();
      ListSustitutos->setFocus();
      return true;
    }
  } else if (type == QEvent::KeyPress && (watched == EditAutorizado || watched == EditCliente)) {
    // These fields are read-only and filled from the choosers, so Backspace empties the whole
    // field. With KeyAutorizado empty, accepting the panel stores 0 as the person number.
    if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
      static_cast<QLineEdit*>(watched)->clear();
      KeyAutorizado.clear();
      return true;
    }
  } else if (type == QEvent::FocusOut && (editor || watched == ListSustitutos)) {
    // Going to TEForm directly passes over TSustitutosForm's handling of the lost focus while
    // EditorKeepsFocus says the editing goes on.
    if (EditorKeepsFocus(event, editor)) return TEForm::FormEventFilter(watched, event);
  }
  if (watched == ListSustitutos && type == QEvent::KeyPress) UpdateAvanzado();
  const bool handled = TSustitutosForm::FormEventFilter(watched, event);
  // Asked again after the base has handled the event, because the current row may have changed by
  // then.
  if (watched == ListSustitutos && (type == QEvent::KeyRelease || type == QEvent::FocusIn)) UpdateAvanzado();
  return handled;
}

// --- The advanced panel ---

void TKelvoCargoAutomatico::ShowAvanzado() {
  const TNodo line = lines_.List.Nodo(ListSustitutos->currentRow());
  if (!line) return;
  // Closing the inline editor first stores its values, and it must happen before ActualNodo is set
  // below: DisableList writes into the line that ActualNodo points to.
  if (ModList) DisableList();
  ActualNodo = ListSustitutos->currentRow();
  Edit_Descuento->setText(Q(DiscountText(*line)));
  EditAutorizado->setText(Q(line->LoteTalla));
  // In these lines LoteTalla carries the person's displayed name and AutoIncr the person's number.
  // Zero means no person and becomes an empty key.
  KeyAutorizado = line->AutoIncr > 0 ? std::to_string(line->AutoIncr) : std::string();
  EditCliente->setText(Q(line->LocalCliente));
  Edit_Descuento->setReadOnly(_ReadOnly);
  B_Aceptar->setEnabled(!_ReadOnly);
  PlaceControls();
  // Everything outside the panel is disabled, which makes it modal inside the window and keeps the
  // current line from changing under it. CloseAvanzado undoes this.
  Panel1->setEnabled(false);
  ListSustitutos->setEnabled(false);
  PanelAvanzadoAuto->show();
  PanelAvanzadoAuto->raise();
  Edit_Descuento->setFocus();
  Edit_Descuento->selectAll();
}

void TKelvoCargoAutomatico::CloseAvanzado(bool accept) {
  const TNodo line = lines_.List.Nodo(ActualNodo);
  if (accept && !_ReadOnly && line) {
    // The discount is read into a copy, so refused text leaves the line untouched. ReadDiscount
    // returns the message to show, empty when it accepts; on a refusal the panel stays open with
    // the focus on the field.
    RegPartes edited = *line;
    const std::string refused = ReadDiscount(edited, S(Edit_Descuento->text()));
    if (!refused.empty()) {
      MessageDlg(refused, mtWarning, mbOK);
      Edit_Descuento->setFocus();
      return;
    }
    line->EnPresenta = edited.EnPresenta;
    line->Comision = edited.Comision;
    line->LoteTalla = S(EditAutorizado->text());
    line->LocalCliente = S(EditCliente->text());
    // An empty or non-numeric key is stored as 0, no person.
    line->AutoIncr = WholeNumberOf(KeyAutorizado).value_or(0);
  }
  PanelAvanzadoAuto->hide();
  Panel1->setEnabled(true);
  ListSustitutos->setEnabled(lines_.List.Enabled());
  ListSustitutos->setFocus();
  ListSustitutos->viewport()->update();
}

void TKelvoCargoAutomatico::ChooseAutorizado() {
  // The persons offered belong to one customer: the window's own, or in a batch the one named in
  // the panel, which therefore has to be chosen first.
  std::string customer = KeyCliente;
  if (FromCargos) {
    customer = S(EditCliente->text());
    if (customer.empty()) {
      MessageDlg("No existen " + PlainMenuCaption("Menu_Clientes") + " indicados.", mtInformation, mbOK);
      return;
    }
  }
  const TLeafChoice choice = ChooseFromLeaf(this, "TKelvoInfoAutorizadosForm",
                                            {{"CodeClient", Q(customer)}, {"Title", Q(Settings().NameAutorizados)}});
  if (!choice.Chosen()) return;
  KeyAutorizado = S(choice.RecFile);
  // The chooser may return only the number; the name is then looked up, and is empty when the
  // number is unknown.
  EditAutorizado->setText(choice.StringExit.isEmpty() ? Q(PersonName(WholeNumberOf(KeyAutorizado).value_or(0)))
                                                      : choice.StringExit);
}

void TKelvoCargoAutomatico::ChooseCliente() {
  const TLeafChoice choice =
      ChooseFromLeaf(this, "TKelvoInfoClientesForm", {{"Title", Q(PlainMenuCaption("Menu_Clientes"))}});
  if (!choice.Chosen()) return;
  KeyCliente = S(choice.RecFile);
  // Shows the customer's code itself, which ChooseAutorizado reads back from this field as its
  // key.
  EditCliente->setText(choice.RecFile);
}

// --- Load and save ---

std::optional<TChargeProduct> TKelvoCargoAutomatico::Product(const std::string& code) {
  if (FTempoInv == nullptr) return std::nullopt;
  TChargeProduct product;
  {
    // Confined to this block so that the guard has ended before CostosDe is called. An unknown
    // code returns nullopt before any cost is asked for.
    TTableStateGuard guard(*FTempoInv);
    FTempoInv->SetIndexName("");
    if (!FTempoInv->FindKey({nuxtor::Variant(code)})) return std::nullopt;
    product.Descripcion = FTempoInv->FieldByName("FI_DESCRIPCION")->AsString();
    product.ExistDecimal = FTempoInv->FieldByName("FI_EXISTDECIMAL")->AsBoolean();
  }
  product.Costos = Partes().CostosDe(code);
  return product;
}

std::string TKelvoCargoAutomatico::PersonName(int32_t code) {
  nuxtor::TNUXTORTable& persons = data_.ClientesFiles.FCA_AUTORIZADO;
  if (!persons.Active()) return {};
  TTableStateGuard guard(persons);
  persons.SetIndexName("");
  // The name is copied into the returned string before the guard's destructor runs. An unknown
  // number gives an empty name, as a closed table does.
  return persons.FindKey({nuxtor::Variant(code)}) ? persons.FieldByName("FCA_DESCRIPCION")->AsString()
                                                  : std::string();
}

void TKelvoCargoAutomatico::LoadDataCargo(const std::string& code) {
  // The inline editor writes by line index, so it is closed before the list is replaced; later its
  // values would land on a line of the newly loaded customer.
  if (ModList) DisableList();
  nuxtor::TNUXTORTable& charges = data_.ClientesFiles.FCF_CARGOSFIJO;
  if (!charges.Active()) data_.ClientesFiles.ClientesOpenFiles(false);
  nuxtor::TNUXTORTable& fixed = data_.SistemaFiles.FX_FIXED;
  if (fixed.Active()) fixed.Refresh();
  // Kept across the load: filling the list does not count as the user having seen it.
  const bool shown = lines_.Shown;
  lines_.LoadDataCargo(
      charges, code, [this](const std::string& product) { return Product(product); },
      [this](int32_t person) { return PersonName(person); });
  lines_.Shown = shown;
  RefreshList();
  TotalizarCosto();
}

void TKelvoCargoAutomatico::SaveDataCargo(nuxtor::TNUXTORTable& charges, const std::string& code) {
  lines_.Shown = HasShow;
  lines_.SaveDataCargo(charges, code);
}

void TKelvoCargoAutomatico::RebuildDataCargo(nuxtor::TNUXTORTable& charges, const std::string& code) {
  lines_.Shown = HasShow;
  lines_.RebuildDataCargo(charges, code);
}

void TKelvoCargoAutomatico::CleanList() {
  if (ModList) DisableList();
  CleanForm();
  lines_.CleanList();
  UltimoCorte->SetDate(0);
  // In a batch this combo holds the document kind, and that choice survives the cleaning.
  if (!FromCargos) SetFrecuencia(0);
  SetMoneda(0);
  DiaCorte->setValue(1);
  // Until the next FormShow the contents again count as not seen.
  HasShow = false;
}

// --- The customer screen's editor ---

namespace {

// Adapts the window to the customer screen. One window lives as long as the editor, so the lines
// survive from one Show to the next and can be saved after the window has closed; the settings are
// mirrored in the inherited fields.
class TCargoAutomaticoEditor : public TChargesEditor {
 public:
  TCargoAutomaticoEditor(TKelvoDataModules& modules, QWidget* owner)
      : window_(std::make_unique<TKelvoCargoAutomatico>(modules, owner)) {}

  bool Show(QWidget*, const TCustomerEditorContext& context) override {
    TKelvoCargoAutomatico& w = *window_;
    w.setWindowTitle(Q(context.Caption));
    // An empty title leaves the one the window already has.
    if (!context.TitCode.empty()) w.TitCode = context.TitCode;
    if (!context.TitDescr.empty()) w.TitDescr = context.TitDescr;
    w.KeyCliente = context.Code;
    w._Operation = context.Operation;
    w.ActiveMonedasCliente = context.MonedasCliente;
    w.ActiveAutorizados = true;
    // Only an include or a modify saves what is typed here.
    w._ReadOnly = context.ReadOnly || (context.Operation != 1 && context.Operation != 2);
    w.UltimoCorte->SetDate(UltimoCorte);
    w.SetFrecuencia(FrecuenciaCorte);
    w.DiaCorte->setValue(std::clamp(DiaCorte, 1, 31));
    // Without visible currencies the window works in national amounts, and Moneda is not read back
    // below, so the customer's value is left as it was.
    w.SetMoneda(MonedaVisible ? Moneda : 0);
    w.exec();
    // The result of exec is not looked at: the settings are copied back however the window was
    // closed.
    FrecuenciaCorte = w.Frecuencia();
    DiaCorte = w.DiaCorte->value();
    if (MonedaVisible) Moneda = w.Moneda();
    TDateTime date = 0;
    // A date the control cannot supply becomes 0, the value CleanList also uses for none.
    UltimoCorte = w.UltimoCorte->Date(date) ? date : 0;
    return true;
  }
  bool Shown() const override { return window_->HasShow; }
  void CleanList() override {
    window_->CleanList();
    FrecuenciaCorte = 0;
    DiaCorte = 1;
    Moneda = 0;
    UltimoCorte = 0;
  }
  void LoadDataCargo(const std::string& code) override { window_->LoadDataCargo(code); }
  void SaveDataCargo(nuxtor::TNUXTORTable& charges, const std::string& code) override {
    window_->SaveDataCargo(charges, code);
  }
  void RebuildDataCargo(nuxtor::TNUXTORTable& charges, const std::string& code) override {
    window_->RebuildDataCargo(charges, code);
  }
  void UpdateCargosAutomaticos(const std::map<int32_t, int32_t>& numbers) override {
    for (const TNodo& line : window_->Lines().List.Nodos()) {
      if (!line) continue;
      // `numbers` maps a person's former number to the new one: with 3 → 17 a line holding 3 gets
      // 17. Each line is looked up once, so an entry for 17 does not move it further. Lines at 0
      // have no person and are skipped.
      if (auto found = numbers.find(line->AutoIncr); line->AutoIncr > 0 && found != numbers.end())
        line->AutoIncr = found->second;
    }
  }

 private:
  std::unique_ptr<TKelvoCargoAutomatico> window_;
};

}  // namespace

std::unique_ptr<TChargesEditor> CargoAutomaticoEditor(TKelvoDataModules& modules, QWidget* owner) {
  return std::make_unique<TCargoAutomaticoEditor>(modules, owner);
}

void RegisterCargoAutomatico(TKelvoDataModules& modules) {
  // Two ways in: the customer screen obtains the editor from this factory, while the class
  // registered below is opened by name and takes its fields from properties in exec.
  SetChargesEditorFactory(
      [](TKelvoDataModules& data, QWidget* owner) { return CargoAutomaticoEditor(data, owner); });
  TWindowClass window_class;
  window_class.Subsystem = 19;
  // Holds `modules` by reference, so the data modules must outlive the registration.
  window_class.Create = [&modules](const TWindowRequest& request) -> QDialog* {
    return new TKelvoCargoAutomatico(modules, request.Owner);
  };
  RegisterWindowClass("TKelvoCargoAutomatico", std::move(window_class));
}
