/*
 * Runs the closing window of a sales document, where the clerk sees and edits the totals, takes
 * payment and accepts. Figures live in Calc: an amount box hands its text to Calc when it is left,
 * Calc recomputes, Handover reacts to the new net, and Push writes the results back to the
 * widgets. Rows are built once and then placed, shown or locked by VisibleComponent from the
 * stored masks. PrepareShow does the one-time setup and must run before the checks or the payment
 * step. Acceptance passes the policy checks and ends in Finish, where OkTotal tells an accepted
 * close from a cancelled one.
 */
#include "documents/sales/kelvo_total_ventas_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QScrollBar>
#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/data/table_state_guard.h"
#include "core/filter_text.h"
#include "core/shell/leaf_chooser.h"
#include "core/shell/record_chooser.h"
#include "core/whole_number.h"
#include "core/widgets/password_form.h"
#include "documents/framework/cost_centre_choice.h"
#include "documents/framework/document_lines.h"
#include "documents/framework/kelvo_main_transacciones.h"
#include "documents/sales/occasional_customers.h"
#include "documents/sales/sales_header_builder.h"
#include "documents/sales/sales_totals_choices.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/qt_text.h"
#include "documents/sales/total_ventas_tabs.h"

// Points to the form constructed last. The destructor resets it only if it still points to the
// form being destroyed, so an older form going away leaves a newer one registered.
TKelvoTotalVentasForm* KelvoTotalVentasForm = nullptr;

namespace {


// A look-up combo that reads its list again when it drops down.
class TDropCombo : public QComboBox {
 public:
  // May stay empty; showPopup tests it first because calling an empty std::function throws.
  std::function<void()> BeforeDropDown;
  // The hook runs before the base class opens the popup, so entries it adds or removes are already
  // in the list the user sees.
  void showPopup() override {
    if (BeforeDropDown) BeforeDropDown();
    QComboBox::showPopup();
  }
};

}  // namespace

// A null modules pointer is accepted: the system settings are then not loaded, EscalaIVA keeps its
// initial state, and SupervisorKey answers false. With modules given, the pointer is kept in the
// lambdas as well as in modules_, so the modules must outlive the form.
TKelvoTotalVentasForm::TKelvoTotalVentasForm(TKelvoDataModules* modules, QWidget* parent)
    : TEForm(parent), Handover(Calc, Session), modules_(modules) {
  KelvoTotalVentasForm = this;
  Handover.Modules = modules;
  Handover.ShowClassic = [](TKelvoMontoCanceladoForm& form) { form.exec(); };
  if (modules != nullptr) {
    Calc.Sistema.Load(*modules);
    // Currency is turned into a double for the look-up and the answer back into Currency. The
    // table is asked at call time, so the scale follows the base and date of that moment.
    Calc.EscalaIVA = [modules](bool final_consumer, Currency base, TDateTime date) {
      return Currency::FromDouble(modules->SistemaFiles.GetValueDescuentoIVA(final_consumer, 1, base.ToDouble(), date));
    };
  }
  // Without modules there is nothing to check a key against, and the request is refused rather
  // than granted.
  SupervisorKey = [this](const std::string& caption) {
    return modules_ != nullptr && ::MasterPassWordTransaction(*modules_, caption, 0, Calc.TipoOperacion, this);
  };
  Calc.DisplayVisor = [this](uint8_t index) { DisplayVisorStatus(index); };
  setObjectName("KelvoTotalVentasForm");
  setWindowTitle("Total Ventas");
  BuildControls();
  MenuConfigForma = new QMenu(this);
  MenuConfigForma->setObjectName("MenuConfigForma");
  Incluir1 = MenuConfigForma->addAction("&Incluir");
  Ocultar1 = MenuConfigForma->addAction("&Ocultar");
  Nomodificable1 = MenuConfigForma->addAction("&No modificable");
  MenuConfigForma->addSeparator();
  Restablecer1 = MenuConfigForma->addAction("&Restablecer valores defecto");
  // Restablecer1 is left out because it is a one-time action with no on or off state to show.
  for (QAction* a : {Incluir1, Ocultar1, Nomodificable1}) a->setCheckable(true);
  // These three share one handler, which receives the action itself to tell which entry was
  // chosen.
  for (QAction* a : {Incluir1, Ocultar1, Restablecer1})
    connect(a, &QAction::triggered, this, [this, a] { Ocultar1Click(a); });
  connect(Nomodificable1, &QAction::triggered, this, [this] { Nomodificable1Click(); });
}

// The focus connection is cut first. Qt would drop it only in the QObject destructor, and
// destroying the child widgets before that can still move the focus, which would call
// ColumnFocusChanged on members already gone.
TKelvoTotalVentasForm::~TKelvoTotalVentasForm() {
  disconnect(focus_connection_);
  if (KelvoTotalVentasForm == this) KelvoTotalVentasForm = nullptr;
}

// Builds one row and files it with its field under the same tab number. The field must already
// have its object name, since the row and label names derive from it: Edit_Flete gives SEdit_Flete
// and LEdit_Flete. PolicyInputs relies on the L name to read the caption back.
QWidget* TKelvoTotalVentasForm::AddRow(int tab, const QString& caption, QWidget* field,
                                       std::initializer_list<QWidget*> attached) {
  // A row is the field with its label and the controls beside it; the
  // layout places whole rows (TotalsLayout).
  auto* row = new QWidget(ScrollArea->widget());
  row->setObjectName("S" + field->objectName());
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(8, 0, 8, 0);
  auto* label = new QLabel(caption, row);
  label->setObjectName("L" + field->objectName());
  // The same fixed width on each label made here makes the fields start at one common column.
  label->setFixedWidth(TotalsLayout::kFieldColumn - 12);
  label->setBuddy(field);
  layout->addWidget(label);
  field->setParent(row);
  // The stretch of 1 gives the spare width to the field; the attached controls keep the size they
  // ask for.
  layout->addWidget(field, 1);
  for (QWidget* w : attached) {
    w->setParent(row);
    layout->addWidget(w);
  }
  rows_[tab] = row;
  fields_[tab] = field;
  return row;
}

// Creates the widgets, the buttons and the signal connections. Rows get no position here, as that
// depends on masks and flags which VisibleComponent reads later. The code relies on the object
// names, since Push, VisibleComponent and the event filter match widgets to Calc by them.
void TKelvoTotalVentasForm::BuildControls() {
  const TKelvoSettings& s = Settings();
  auto* outer = new QVBoxLayout(this);
  ScrollArea = new QScrollArea(this);
  ScrollArea->setWidgetResizable(true);
  ScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Label_Config = new QLabel(
      "Seleccione el campo y presione el botón derecho de su mouse para activar o desactivar", this);
  Label_Config->setObjectName("Label_Config");
  Label_Config->setWordWrap(true);
  Label_Config->setVisible(false);
  outer->addWidget(Label_Config);
  auto* content = new QWidget;
  content->setObjectName("ScrollContent");
  // The content widget needs its own filter, because the loop near the end of this method reaches
  // only its descendants. Its resize events are what make the rows follow the column's width.
  content->installEventFilter(this);
  ScrollArea->setWidget(content);
  outer->addWidget(ScrollArea, 1);

  // The box takes the name of its Calc edit and is filed under it in AmountEdits, so
  // Calc.EditNamed finds the partner of any amount box. With percent true the box accepts a
  // percentage as well as an amount.
  auto number = [this](TAmountEdit& calc_edit, bool percent) {
    auto* edit = new TKelvoNumberEdit;
    edit->setObjectName(Q(calc_edit.Name));
    edit->KelvoNumberObject().SetDecimales(Settings().DecimalAllowMto);
    edit->KelvoNumberObject().SetMinValor(-Currency::FromInteger(100000000000LL));
    edit->SetPorcent(percent ? Ambos : Numero);
    edit->installEventFilter(this);
    AmountEdits[calc_edit.Name] = edit;
    return edit;
  };
  // Filed under the name of the amount, not of the label, so that Push can find the label while it
  // goes through the amount boxes.
  auto detalle = [this](TAmountEdit& calc_edit, const char* name) {
    auto* label = new QLabel("0.00%");
    label->setObjectName(name);
    label->setMinimumWidth(80);
    DetalleLabels[calc_edit.Name] = label;
    return label;
  };
  auto plain = [this](const char* name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->installEventFilter(this);
    return edit;
  };
  auto small = [](const char* caption, const char* name) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    // In a dialog an auto-default button can be pressed by Enter, which would open a chooser while
    // the clerk is only confirming a field.
    b->setAutoDefault(false);
    b->setMaximumWidth(32);
    return b;
  };
  auto combo = [this](const char* name, bool editable) {
    auto* c = new TDropCombo;
    // The combo passes itself along, so a single handler can serve all the combos made here.
    c->BeforeDropDown = [this, c] { ComboOperacionDropDown(c); };
    c->setObjectName(name);
    c->setEditable(editable);
    // A name typed is taken by ComboOperacionCloseUp, not by the list itself.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->installEventFilter(this);
    return c;
  };
  ComboVendedor = combo("ComboVendedor", false);
  AddRow(kVendedor, "Vendedor :", ComboVendedor);
  Edit_Autorizado = plain("Edit_Autorizado");
  Edit_Autorizado->setReadOnly(true);
  DetalleAutorizados006 = small("...", "DetalleAutorizados006");
  AddRow(kAutorizado, Q(s.NameAutorizados) + " :", Edit_Autorizado, {DetalleAutorizados006});
  Edit_DocumentoOrigen = plain("Edit_DocumentoOrigen");
  Edit_DocumentoOrigen->setMaxLength(40);
  // The fiscal control number follows the source document, on its row.
  auto* control = new QLabel("Número de Control");
  control->setObjectName("LEdit_Control");
  Edit_Control = plain("Edit_Control");
  Edit_Control->setMaxLength(15);  // what the header's field holds
  Edit_Control->setMaximumWidth(120);
  control->setBuddy(Edit_Control);
  AddRow(kDocumentoOrigen, "Documento Origen :", Edit_DocumentoOrigen, {control, Edit_Control});
  AddRow(kBruto, "Total Bruto :", number(Calc.Edit_Bruto, false));
  AddRow(kDescuento1, "Descuento 1 :", number(Calc.Edit_Descuento1, true),
         {detalle(Calc.Edit_Descuento1, "DetalleDescuento1")});
  AddRow(kDescuento2, "Descuento 2 :", number(Calc.Edit_Descuento2, true),
         {detalle(Calc.Edit_Descuento2, "DetalleDescuento2")});
  AddRow(kFlete, Q(s.NameFleteVenta) + " :", number(Calc.Edit_Flete, true), {detalle(Calc.Edit_Flete, "DetalleFlete")});
  CheckDescuento = new QCheckBox("Descuento de I.V.A.");
  CheckDescuento->setObjectName("CheckDescuento");
  AddRow(kBase, "Base Imponible :", number(Calc.Edit_BaseImponible, false), {CheckDescuento});
  ActivarImpuesto1 = new QCheckBox("Aplicar Impuesto");
  ActivarImpuesto1->setObjectName("ActivarImpuesto1");
  ActivarImpuesto1->setChecked(true);
  AddRow(kImpuesto1, Q(s.TituloImpuesto1) + " :", number(Calc.Edit_Impuesto1, true),
         {detalle(Calc.Edit_Impuesto1, "DetalleImp1"), ActivarImpuesto1});
  ActivarImpuesto2 = new QCheckBox("Aplicar Impuesto");
  ActivarImpuesto2->setObjectName("ActivarImpuesto2");
  ActivarImpuesto2->setChecked(true);
  AddRow(kImpuesto2, Q(s.TituloImpuesto2) + " :", number(Calc.Edit_Impuesto2, true),
         {detalle(Calc.Edit_Impuesto2, "DetalleImp2"), ActivarImpuesto2});
  AddRow(kCuadre, "Descuento : ", number(Calc.Edit_DescuentoCuadre, false));
  AddRow(kNeto, "Total Neto :", number(Calc.Edit_TotalNeto, false));
  DetalleCancelado013 = new QPushButton("&Forma de Pago");
  DetalleCancelado013->setObjectName("DetalleCancelado013");
  DetalleCancelado013->setAutoDefault(false);
  AddRow(kCancelado, "T&otal Cancelado  :", number(Calc.Edit_TotalCancelado, false), {DetalleCancelado013});
  AddRow(kVuelto, "Vuelto :", number(Calc.Edit_Vuelto, false));
  AddRow(kSaldo, "Saldo Operación :", number(Calc.Edit_Saldo, false));
  ComboOperacion = combo("ComboOperacion", true);
  AddRow(kOperacion, Q(s.NameClasificacion) + " :",
         ComboOperacion);
  auto line = [this](const char* name) {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->installEventFilter(this);
    return edit;
  };
  Edit_FEmision = line("Edit_FEmision");
  // A return's source invoice date, beside the issue date.
  auto* fecha_origen = new QLabel("Fecha Factura :");
  fecha_origen->setObjectName("LEdit_FechaOrigen");
  Edit_FechaOrigen = new TKelvoDateEdit;
  Edit_FechaOrigen->setObjectName("Edit_FechaOrigen");
  Edit_FechaOrigen->setMaximumWidth(110);
  Edit_FechaOrigen->installEventFilter(this);
  fecha_origen->setBuddy(Edit_FechaOrigen);
  AddRow(kFEmision, "Fecha Emisión :", Edit_FEmision, {fecha_origen, Edit_FechaOrigen});
  Edit_FVencimiento = line("Edit_FVencimiento");
  Edit_DiasVencimiento = line("Edit_DiasVencimiento");
  Edit_DiasVencimiento->setMaximumWidth(60);
  // No validator is needed: the textEdited handler below strips whatever is not a digit.
  Edit_DiasVencimiento->setValidator(nullptr);
  auto* dias = new QLabel("Días de Vencimiento :");
  dias->setObjectName("LEdit_DiasVencimiento");
  AddRow(kFVencimiento, "Fecha Vencimiento :", Edit_FVencimiento, {dias, Edit_DiasVencimiento});
  Edit_Condiciones = line("Edit_Condiciones");
  Edit_Condiciones->setReadOnly(true);
  AddRow(kCondiciones, "Condiciones de Pago :", Edit_Condiciones);
  Edit_Contacto = line("Edit_Contacto");
  AddRow(kContacto, "Cliente : ", Edit_Contacto);
  Edit_Fiscal1 = line("Edit_Fiscal1");
  AddRow(kFiscal1, Q(s.IdentFiscal1) + " : ", Edit_Fiscal1);
  Edit_Fiscal2 = line("Edit_Fiscal2");
  AddRow(kFiscal2, Q(s.IdentFiscal2) + " : ", Edit_Fiscal2);
  Edit_Telefono = line("Edit_Telefono");
  AddRow(kTelefono, "Teléfono contacto :", Edit_Telefono);
  Memo_Despacho = new QPlainTextEdit;
  Memo_Despacho->setObjectName("Memo_Despacho");
  Memo_Despacho->setMaximumHeight(48);
  // Tab leaves the memo instead of inserting a tab character, which keeps keyboard movement
  // through the column working.
  Memo_Despacho->setTabChangesFocus(true);
  AddRow(kDespacho, "Dirección Despacho :", Memo_Despacho);
  Combo_NameFormato = combo("Combo_NameFormato", false);
  AddRow(kFormato, "Formato de Impresión :", Combo_NameFormato);
  Combo_NameSerie = combo("Combo_NameSerie", false);
  AddRow(kSerie, "Serie Activa :", Combo_NameSerie);
  MemoDetalle = new QPlainTextEdit;
  MemoDetalle->setObjectName("MemoDetalle");
  // Room for seven lines of the current font plus 12 pixels: with a line spacing of 15 the memo is
  // 7 * 15 + 12 = 117 pixels high.
  MemoDetalle->setFixedHeight(7 * MemoDetalle->fontMetrics().lineSpacing() + 12);
  MemoDetalle->setTabChangesFocus(true);
  MemoDetalle->installEventFilter(this);
  AddRow(kDetalle, "Detalle o Comentario:", MemoDetalle);
  Edit_CentroDeCosto = plain("Edit_CentroDeCosto");
  Edit_CentroDeCosto->setReadOnly(true);
  BInfoCentro_006 = small("...", "BInfoCentro_006");
  AddRow(kCentroCosto, "Centro de Costo :", Edit_CentroDeCosto, {BInfoCentro_006});
  // The rows belong to no layout, so nothing else gives them a first size. Later width changes
  // keep the height they have.
  for (auto& [tab, row] : rows_) row->resize(row->sizeHint());

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // The tag is stored on the button and read again at the click. For B_Aceptar001 it is the
  // argument of B_Aceptar001Click, where 2 means accept with a preliminary print and the 1 set
  // here means a plain accept.
  auto button = [this, buttons](const char* caption, const char* name, int tag) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    SetComponentTag(b, tag);
    buttons->addWidget(b);
    return b;
  };
  B_Next015 = button("&Siguiente", "B_Next015", 1);
  B_Aceptar001 = button("&Aceptar", "B_Aceptar001", 1);
  B_Cancelar002 = button("&Cancelar", "B_Cancelar002", 0);
  B_Preliminar006 = button("&Preliminar", "B_Preliminar006", 2);
  B_Imprimir004 = button("&Imprimir", "B_Imprimir004", 4);
  B_ConfigPrinter004 = button("&Impresoras", "B_ConfigPrinter004", 0);
  buttons->addStretch(1);
  outer->addLayout(buttons);

  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { B_Aceptar001Click(ComponentTag(B_Aceptar001)); });
  connect(B_Cancelar002, &QPushButton::clicked, this, [this] { B_Cancelar002Click(); });
  connect(B_Next015, &QPushButton::clicked, this, [this] { B_Next015Click(); });
  connect(B_Preliminar006, &QPushButton::clicked, this, [this] { B_Preliminar006Click(); });
  connect(B_Imprimir004, &QPushButton::clicked, this, [this] { B_Imprimir004Click(); });
  connect(B_ConfigPrinter004, &QPushButton::clicked, this, [this] { B_ConfigPrinter004Click(); });
  connect(BInfoCentro_006, &QPushButton::clicked, this, [this] { BInfoCentro_006Click(); });
  connect(DetalleAutorizados006, &QPushButton::clicked, this, [this] { DetalleAutorizados006Click(); });
  // What a clerk types stays when the amounts are shown again.
  for (auto [edit, text] : {std::pair{Edit_Contacto, &Calc.Edit_Contacto}, std::pair{Edit_Fiscal1, &Calc.Edit_Fiscal1},
                            std::pair{Edit_Fiscal2, &Calc.Edit_Fiscal2}, std::pair{Edit_Telefono, &Calc.Edit_Telefono}})
    connect(edit, &QLineEdit::textEdited, this, [text](const QString& typed) { *text = typed.toStdString(); });
  connect(DetalleCancelado013, &QPushButton::clicked, this, [this] { DetalleCancelado013Click(); });
  for (QCheckBox* box : {ActivarImpuesto1, ActivarImpuesto2}) {
    // Both boxes are copied whichever was clicked, so Calc sees a consistent pair before it
    // recomputes. The clicked signal is not emitted by setChecked, so the Push inside Recomputed
    // does not start this again.
    connect(box, &QCheckBox::clicked, this, [this] {
      Calc.ActivarImpuesto1 = ActivarImpuesto1->isChecked();
      Calc.ActivarImpuesto2 = ActivarImpuesto2->isChecked();
      Calc.ActivarImpuestoClick();
      Recomputed();
    });
  }
  connect(CheckDescuento, &QCheckBox::clicked, this, [this] {
    Calc.CheckDescuento = CheckDescuento->isChecked();
    Calc.CheckDescuentoClick();
    Recomputed();
  });
  connect(Edit_DiasVencimiento, &QLineEdit::textEdited, this, [this](const QString& text) {
    // Push raises this flag while it writes the dates and the days itself, so its own values are
    // not taken as typing.
    if (dates_busy_) return;
    QString digits;
    for (QChar c : text)
      if (c.isDigit()) digits += c;
    // Typing "1a5" leaves "15" in the box. Setting the text from code emits no textEdited, so the
    // handler does not run a second time.
    if (digits != text) Edit_DiasVencimiento->setText(digits);
    // An emptied box converts to 0 days, as does a number too large for an int, because toInt
    // returns 0 when it fails.
    Calc.DiasVencimientoChange(digits.toInt());
    Push();
  });
  // Every control of the column reports how the focus came to it
  // (BackScrollEnter).
  for (QWidget* w : content->findChildren<QWidget*>()) w->installEventFilter(this);
  focus_connection_ = connect(qApp, &QApplication::focusChanged, this,
                              [this](QWidget* old, QWidget* now) { ColumnFocusChanged(old, now); });
  resize(520, 640);
}

// Sends the focus to the last field of the column when the keyboard brings it back from the
// buttons. Moves inside the column, moves out of it and a focus lost to another application are
// all dropped by the first test.
void TKelvoTotalVentasForm::ColumnFocusChanged(QWidget* old, QWidget* now) {
  QWidget* content = ScrollArea->widget();
  if (now == nullptr || !content->isAncestorOf(now) || (old != nullptr && content->isAncestorOf(old))) return;
  // The first entry is the window's own first focus; coming back into the
  // column from the buttons with the keyboard lands on its last field.
  if (++column_entries_ < 2 || ConfigForm || old == nullptr || old->window() != this) return;
  // The reason was noted by FormEventFilter on FocusIn, which Qt delivers before it emits
  // focusChanged, so it belongs to this very move. A mouse click keeps the field that was clicked.
  if (column_reason_ != Qt::TabFocusReason && column_reason_ != Qt::BacktabFocusReason) return;
  QWidget* last = findChild<QWidget*>(Q(Layout.Last));
  if (last == nullptr || last == now || !last->isVisible() || !last->isEnabled()) return;
  // Queued so that the current focus change finishes before the next one starts. The second move
  // begins inside the column, so it is not counted as another entry.
  QMetaObject::invokeMethod(
      this, [last] { last->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

// Returns null for a tab number that has no row.
QWidget* TKelvoTotalVentasForm::FieldOfTab(int tab) const {
  auto it = fields_.find(tab);
  return it == fields_.end() ? nullptr : it->second;
}

// Asks isHidden, not isVisible, because the latter is false for every row until the window itself
// is on screen, and PrepareShow needs the answer before that.
bool TKelvoTotalVentasForm::Shown(int tab) const {
  auto it = rows_.find(tab);
  return it != rows_.end() && !it->second->isHidden();
}

namespace {

// The tag of a field by its tab order (TotalsLayout's kinds).
int TagOf(int tab, bool config_form, const TMaskPair& stored) {
  // The cost centre and the two totals are settled before the mask is looked at, so a cleared bit
  // cannot turn them into a switched-off field.
  if (tab == kCentroCosto) return kTagCentroCosto;
  if (tab == kCuadre || tab == kNeto) return kTagAnexo;
  // Applies only while configuring: a field whose bit is missing from the stored mask then gets
  // the switched-off tag in place of the normal one.
  if (config_form && !TotalsLayout::HasBit(stored, tab)) return kTagCampoApagado;
  return kTagCampo;
}

// A field on which the property was never set counts as modifiable, since an invalid QVariant
// converts to false.
bool NoModificable(const QWidget* field) { return field->property("NoModificable").toBool(); }

}  // namespace

// Works in three steps: describe each row, let TotalsLayout compute places and states, then apply
// them to the widgets and to Calc's edits. The button and attached-control visibility comes last,
// as it reads flags set in the second loop.
void TKelvoTotalVentasForm::VisibleComponent() {
  const TKelvoSettings& s = Settings();
  // Each mask comes in two halves that must be passed together, one pair for the fields in use and
  // one for those that are read-only.
  const TMaskPair config{RealConfig, RealConfig2}, read_only{RealReadOnly, RealReadOnly2};
  std::vector<TLayoutControl> controls;
  for (const auto& [tab, row] : rows_) {
    QWidget* field = fields_.at(tab);
    TLayoutControl c;
    c.Name = field->objectName().toStdString();
    c.TabOrder = tab;
    c.Tag = TagOf(tab, false, {});
    c.Height = row->sizeHint().height();
    c.NotModifiable = NoModificable(field);
    // A combo with no entries that also cannot be typed into has nothing to offer, so it takes no
    // focus. This is why PrepareShow fills the combos before calling here.
    if (auto* box = qobject_cast<QComboBox*>(field)) c.CanFocus = box->count() > 0 || box->isEditable();
    if (field == ComboVendedor) c.CanFocus = c.CanFocus && ActiveLookVendedor;
    controls.push_back(c);
  }
  TLayoutFlags flags;
  flags.ActiveCentroCosto = ActiveCentroCosto;
  flags.UsandoPrinterFiscal = UsandoPrinterFiscal;
  flags.ManageCentimos = s.ManageCentimos;
  // Configuring, the series list is offered for invoices and returns.
  flags.AllowAssignSeries = ConfigForm ? TSalesTotalsChoices::OkUsandoSeries(Calc.TipoOperacion) : AllowAssignSeries();
  flags.ShowShadow = s.ShowShadow;
  TotalsLayout::TGeometry geometry;
  geometry.ScrollAreaHeight = 560;
  geometry.ButtonsHeight = B_Cancelar002->sizeHint().height() + 12;
  geometry.MaxClientHeight = 740;
  Layout = TotalsLayout::Compute(controls, config, read_only, flags, geometry);
  QWidget* content = ScrollArea->widget();
  // Before the window is laid out the viewport may still be narrow, so the window's width less 40
  // serves as a floor: a 520 pixel window gives rows of at least 480.
  const int width = std::max(ScrollArea->viewport()->width(), this->width() - 40);
  for (const auto& [tab, row] : rows_) {
    QWidget* field = fields_.at(tab);
    const TLayoutPlace& place = Layout.Places.at(field->objectName().toStdString());
    const bool shown = place.Visible, enabled = place.Enabled;
    row->setVisible(shown);
    if (shown) row->setGeometry(0, place.Top, width, row->sizeHint().height());
    // Null for fields that are not amounts; those are then handled by widget type in the branches
    // below.
    TAmountEdit* calc_edit = Calc.EditNamed(field->objectName().toStdString());
    if (calc_edit != nullptr) {
      calc_edit->Visible = shown;
      // For ordinary amounts this can lock but not unlock: one that is already read-only stays so
      // even if the layout enables it. The kCuadre amount comes out read-only whatever the layout
      // says.
      if (!calc_edit->ReadOnly || tab == kCuadre) calc_edit->ReadOnly = tab == kCuadre || !enabled;
    } else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
      // The three exceptions are filled by Calc or by a chooser and were made read-only in
      // BuildControls; enabling their row must not open them to typing.
      if (edit != Edit_Condiciones && edit != Edit_Autorizado && edit != Edit_CentroDeCosto) edit->setReadOnly(!enabled);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
      memo->setReadOnly(!enabled);
    } else if (auto* box = qobject_cast<QComboBox*>(field)) {
      bool on = enabled && (box->count() > 0 || box->isEditable());
      if (box == ComboVendedor) on = on && ActiveLookVendedor;
      box->setEnabled(on);
    }
  }
  // The scroll area resizes its content to the viewport but not below this minimum, and that is
  // what makes the scroll bar appear for a long column.
  content->setMinimumHeight(Layout.ScrollRange);
  content->resize(width, Layout.ScrollRange);
  // A column that fits takes its own height and the window shrinks to it.
  if (Layout.Fits) {
    // The frame is added twice, for the top and the bottom edge, so that the viewport itself keeps
    // the computed height.
    ScrollArea->setFixedHeight(Layout.ScrollHeight + 2 * ScrollArea->frameWidth());
    resize(this->width(), sizeHint().height());
  }
  // The attached controls follow their fields: the control number its
  // source document (invoices, returns, delivery notes), a return's
  // invoice date the issue date.
  const int kind = Calc.TipoOperacion;
  // The range test depends on the order of the operation kinds: everything from _Ventas to
  // _NEntregaClientes shows the control number.
  const bool control = Shown(kDocumentoOrigen) && kind >= _Ventas && kind <= _NEntregaClientes;
  Edit_Control->setVisible(control);
  // Found by the name given in BuildControls, and the two strings must stay equal for the look-up
  // to succeed.
  findChild<QLabel*>("LEdit_Control")->setVisible(control);
  const bool fecha = !ConfigForm && kind == _DevVentas && ActivaFechaOrigen && Shown(kFEmision);
  Edit_FechaOrigen->setVisible(fecha);
  findChild<QLabel*>("LEdit_FechaOrigen")->setVisible(fecha);
  // The tax switch is offered only while its amount can be edited, so it is read after the loop
  // has set Visible and ReadOnly.
  ActivarImpuesto1->setVisible(Calc.Edit_Impuesto1.Editable());
  ActivarImpuesto2->setVisible(Calc.Edit_Impuesto2.Editable());
  // Allow21ActivarPago swaps the flow: the payment-form and accept buttons disappear and Siguiente
  // takes their place, reaching acceptance through the callback given in B_Next015Click.
  DetalleCancelado013->setVisible(Calc.Edit_TotalCancelado.Visible && !Allow21ActivarPago);
  B_Aceptar001->setVisible(!Allow21ActivarPago);
  B_Next015->setVisible(Allow21ActivarPago);
  B_Preliminar006->setVisible(ActivePreliminar);
  B_Imprimir004->setVisible(ExistenDocumentosPreliminares);
  B_ConfigPrinter004->setVisible(Dialog_Printer);
}

// Loads and computes everything the window shows, once per form. Both showEvent and
// ShowMontoCancelado call it, and without the prepared_ guard a second call would reset amounts
// already edited. The order matters: combos, layout, Calc's fields, stored document,
// recalculation, and Push last.
void TKelvoTotalVentasForm::PrepareShow() {
  if (prepared_) return;
  prepared_ = true;
  OkTotal = false;
  if (!ConfigForm) FillCombos();
  VisibleComponent();
  // While configuring, only empty fields are shown: no stored document is read and the totals are
  // not recalculated.
  if (ConfigForm) {
    Calc.InitFields();
    DisablesControles();
    Push();
    return;
  }
  Calc.InitFields();
  // A stored document: a parked one gets the default comment, any other its header back.
  bool reload = false;
  if (RebuildMontoCancelados && modules_ != nullptr) {
    // A closed table or an absent field gives null, and the document is then treated as not
    // reloadable.
    const nuxtor::TField* status = modules_->DataModuleTrans.FTI_OPERACIONINV.Active()
                                       ? modules_->DataModuleTrans.FTI_OPERACIONINV.FindField("FTI_STATUS")
                                       : nullptr;
    // Status 2 is the parked document: reload stays false and the comment is loaded if its row is
    // shown. Another status, such as 1, brings the stored header back.
    reload = status != nullptr && status->AsInteger() != 2;
  }
  if (reload) {
    ReloadMontosFromFile();
    // The lines may no longer be the stored ones (cut to the stock, priced
    // again): the net, the base and the balance come from them, and a
    // return's payments taken against the stored net go with a changed net.
    Calc.CalcularTotalForma(kNinguno, kNinguno, true);
    Handover.TotalNetoChange();
  } else if (Shown(kDetalle))
    LoadDetalleFromFile();
  if (!Calc.Edit_Contacto.empty() && Calc.Edit_Contacto[0] == '?' && modules_ != nullptr)
    eventuales_ = std::make_unique<TClientesEventuales>(*modules_);
  // Reads the Visible flag that VisibleComponent passes to Calc, so the layout has to come first.
  // When the discount is on offer, the totals are computed again with it known.
  Calc.CheckDescuentoVisible = Calc.Edit_BaseImponible.Visible && Calc.OkFechaDescuentoIVA();
  if (Calc.CheckDescuentoVisible) Calc.CalcularTotalForma(kNinguno, kNinguno, true);
  // Recorded after the last recalculation, so the net kept for comparison is the one the window
  // opens with and not an intermediate figure.
  Handover._CompareNeto = Calc.Edit_TotalNeto.Value;
  Push();
}

// Runs on each show, but the preparation inside returns at once after the first. The initial focus
// is chosen after the base class has handled the event, from the first field at or after kBruto
// that is visible, enabled and open to typing.
void TKelvoTotalVentasForm::showEvent(QShowEvent* event) {
  // The creation pass first: it puts every number edit back to its value,
  // which would drop a percentage the preparation shows.
  FormCreate();
  PrepareShow();
  TEForm::showEvent(event);
  // The cashier starts on the amounts; the header fields are reached by Tab.
  for (const auto& [tab, field] : fields_) {
    if (tab < kBruto) continue;
    if (rows_[tab]->isVisible() && field->isEnabled() && field->focusPolicy() != Qt::NoFocus) {
      auto* edit = qobject_cast<QLineEdit*>(field);
      if (edit != nullptr && edit->isReadOnly()) continue;
      field->setFocus();
      break;
    }
  }
}

// Copies Calc to the widgets, never the other way. Typed text must therefore already be in Calc,
// or this overwrites it.
void TKelvoTotalVentasForm::Push() {
  // A gross above the lines' cannot be typed.
  if (Calc.Edit_Bruto.MaxValor > Currency())
    AmountEdits.at("Edit_Bruto")->KelvoNumberObject().SetMaxValor(Calc.Edit_Bruto.MaxValor);
  for (const auto& [name, edit] : AmountEdits) {
    // Needs no null test, because each key of AmountEdits was taken from the Name of one of Calc's
    // own edits.
    TAmountEdit* e = Calc.EditNamed(name);
    edit->setReadOnly(e->ReadOnly);
    // A percentage is written as text, not as a number, because AmountExit recognises it by the %
    // sign in the box.
    if (e->IsPercent()) {
      if (edit->text().toStdString() != e->Text) edit->setText(Q(e->Text));
    } else if (edit->text().isEmpty() || edit->InitText() != e->Value || edit->Value() != e->Value) {
      edit->SetInitText(e->Value);
    }
    auto label = DetalleLabels.find(name);
    if (label != DetalleLabels.end()) {
      label->second->setText(Q(e->Label));
      // Two conditions must hold: Calc wants the label shown, and the amount's own row is visible.
      label->second->setVisible(e->LabelVisible && e->Visible);
    }
  }
  ActivarImpuesto1->setChecked(Calc.ActivarImpuesto1);
  ActivarImpuesto2->setChecked(Calc.ActivarImpuesto2);
  CheckDescuento->setVisible(Calc.CheckDescuentoVisible);
  CheckDescuento->setChecked(Calc.CheckDescuento);
  CheckDescuento->setEnabled(Calc.CheckDescuentoEnabled);
  // Raised only around the date and days boxes, whose handler tests it.
  dates_busy_ = true;
  Edit_FEmision->setText(Q(FormatDateTime("dd/mm/yyyy", Calc.Edit_FEmision)));
  Edit_FVencimiento->setText(Q(FormatDateTime("dd/mm/yyyy", Calc.Edit_FVencimiento)));
  Edit_DiasVencimiento->setText(QString::number(Calc.Edit_DiasVencimiento));
  dates_busy_ = false;
  Edit_Condiciones->setText(Q(Calc.Edit_Condiciones));
  Edit_Contacto->setText(Q(Calc.Edit_Contacto));
  Edit_Fiscal1->setText(Q(Calc.Edit_Fiscal1));
  Edit_Fiscal2->setText(Q(Calc.Edit_Fiscal2));
  Edit_Telefono->setText(Q(Calc.Edit_Telefono));
  QStringList lines;
  for (const std::string& l : Calc.Memo_Despacho) lines << Q(l);
  // Rewritten only when different, since setPlainText would send the cursor to the start and clear
  // the undo history.
  if (Memo_Despacho->toPlainText() != lines.join('\n')) Memo_Despacho->setPlainText(lines.join('\n'));
}

// Handover goes first so that whatever it changes in Calc for the new net is included in the Push
// that follows.
void TKelvoTotalVentasForm::Recomputed() {
  Handover.TotalNetoChange();
  Push();
}

// Takes a left amount into Calc and recomputes. The % sign decides how the figure is read: "10%"
// in a discount is passed on as a percentage, "10" as an amount. Read-only boxes are ignored, so
// leaving one changes nothing.
void TKelvoTotalVentasForm::AmountExit(TKelvoNumberEdit* edit) {
  TAmountEdit* e = Calc.EditNamed(edit->objectName().toStdString());
  if (e == nullptr || e->ReadOnly) return;
  TTotalVentasCalculator::Put(*e, edit->Value(), edit->text().contains('%'));
  Calc.EditExit(*e);
  Recomputed();
}

// A text that is not a date leaves Calc's earlier date alone. The Push after the focus-out then
// puts that date back into the box.
void TKelvoTotalVentasForm::DatesToCalc() {
  TDateTime date = 0;
  if (TryStrToDate(Edit_FEmision->text().toStdString(), date)) Calc.Edit_FEmision = date;
  if (TryStrToDate(Edit_FVencimiento->text().toStdString(), date)) Calc.Edit_FVencimiento = date;
}

// Central handler for the watched widgets. Returning true swallows the event; the other branches
// do their work and still let the base class have it.
bool TKelvoTotalVentasForm::FormEventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == ScrollArea->widget()) {
    // The rows take the column's width.
    for (auto& [tab, row] : rows_) row->resize(ScrollArea->widget()->width(), row->height());
  }
  if (event->type() == QEvent::KeyPress && !ConfigForm) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Jumps to the first or last field the layout reported, and is swallowed so that the focused
    // widget does not page as well.
    if (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown) {
      const bool up = key->key() == Qt::Key_PageUp;
      QScrollBar* bar = ScrollArea->verticalScrollBar();
      bar->setValue(up ? bar->minimum() : bar->maximum());
      QWidget* target = findChild<QWidget*>(Q(up ? Layout.First : Layout.Last));
      if (target != nullptr) target->setFocus();
      return true;
    }
  }
  if (event->type() == QEvent::FocusIn)
    column_reason_ = static_cast<QFocusEvent*>(event)->reason();
  if (event->type() == QEvent::FocusIn && watched == MemoDetalle) {
    // The comment is the last field: the column scrolls to its end.
    ScrollArea->verticalScrollBar()->setValue(ScrollArea->verticalScrollBar()->maximum());
  }
  if (event->type() == QEvent::FocusIn && watched == ComboVendedor)
    ScrollArea->verticalScrollBar()->setValue(0);
  if (event->type() == QEvent::FocusOut && watched == Edit_Fiscal2 && !ConfigForm) BuscarClienteEventual();
  // A read-only line edit ignores editing keys, so this is how the keyboard removes a chosen cost
  // centre. It goes as a whole, not letter by letter.
  if (watched == Edit_CentroDeCosto && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
    Edit_CentroDeCosto->clear();
    return true;
  }
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
    auto* number = qobject_cast<TKelvoNumberEdit*>(watched);
    // Number edits that are not among Calc's amounts pass through untouched.
    if (number != nullptr && AmountEdits.count(number->objectName().toStdString()) != 0) {
      TAmountEdit* e = Calc.EditNamed(number->objectName().toStdString());
      // Calc first receives what the box shows, so EditEnter starts from the current figure and
      // percentage state.
      if (event->type() == QEvent::FocusIn) {
        TTotalVentasCalculator::Put(*e, number->Value(), number->text().contains('%'));
        Calc.EditEnter(*e);
      } else if (static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason &&
                 static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // Only a field really left recomputes: not one whose window lost
        // the focus to a payment window or a popup.
        AmountExit(number);
      }
    } else if (event->type() == QEvent::FocusOut && (watched == Edit_FEmision || watched == Edit_FVencimiento)) {
      // The old dates are kept to tell a real change from merely passing through the field;
      // without a change no recalculation of the dates is started.
      const TDateTime before_emision = Calc.Edit_FEmision, before_vence = Calc.Edit_FVencimiento;
      DatesToCalc();
      if (watched == Edit_FEmision && Calc.Edit_FEmision != before_emision) Calc.FEmisionExit();
      if (watched == Edit_FVencimiento && Calc.Edit_FVencimiento != before_vence) Calc.FVencimientoExit();
      Push();
    }
  }
  return TEForm::FormEventFilter(watched, event);
}

// ---- Payment.

void TKelvoTotalVentasForm::DetalleCancelado013Click() {
  Handover.ActivarMontoCanceldo(true);
  Calc.CalcularTotalForma(kNinguno, kNinguno, true);
  Handover.ActualizarVuelto();
  Push();
}

// Acceptance is handed over as a callback, with the tag read when it runs and not when Siguiente
// is pressed.
void TKelvoTotalVentasForm::B_Next015Click() {
  Handover.ActivarNuevaFormaPago([this] { B_Aceptar001Click(ComponentTag(B_Aceptar001)); });
  Push();
}

// Goes straight to payment without showing this window, so it has to call PrepareShow itself. If
// the checks pass after payment, the document is accepted and finished here; otherwise OkTotal
// stays false.
void TKelvoTotalVentasForm::ShowMontoCancelado() {
  OkTotal = false;
  PrepareShow();
  Handover.SoloVentanaDeTotalizar = true;
  DetalleCancelado013Click();
  // The true argument skips the cost-centre check, whose field the clerk cannot reach while only
  // the payment window is open.
  if (!OkUpdate(true)) {
    UsersMessage(59);
    return;
  }
  ClassicPaymentModel* m = Handover.Classic();
  if (Session.KelvoMontoCanceladoForm && Session.KelvoMontoCanceladoForm->OkCancelado && m != nullptr &&
      OkSaldoOperacion() && OkDescuentosYCostosOperacion() && Ok_Inicial()) {
    // Must be set before Finish, because FormCloseQuery runs its last check only for an accepted
    // document.
    OkTotal = true;
    Finish(mrOk);
  }
}

// ---- Acceptance.

class TKelvoTotalVentasForm::TPrompts final : public IPolicyPrompts {
 public:
  // Made on the stack for a single check, so the reference cannot outlive the form.
  explicit TPrompts(TKelvoTotalVentasForm& form) : form_(form) {}
  void Message(const std::string& text, TMsgDlgType type) override { MessageDlg(text, type, mbOK); }
  void UsersMessage(int number) override { form_.UsersMessage(number); }
  bool SupervisorKey(const std::string& caption) override { return form_.SupervisorKey(caption); }
  void ForzarPagoContado() override {
    // NoShowCancel holds only for this one call and is lowered straight after, so a later opening
    // of the payment step by the clerk is not affected.
    form_.Handover.NoShowCancel = true;
    form_.Handover.ActivarMontoCanceldo(false);
    form_.Handover.NoShowCancel = false;
    form_.Push();
  }
  void FocusCentroDeCosto() override { form_.BInfoCentro_006->setFocus(); }

 private:
  TKelvoTotalVentasForm& form_;
};

// Takes a snapshot of flags, field texts and line costs for the policy checker, which then needs
// no access to the widgets. Later edits are not seen, so each check builds a new one.
TPolicyInputs TKelvoTotalVentasForm::PolicyInputs() const {
  TPolicyInputs in;
  in.UsuarioMainActivado = UsuarioMainActivado;
  in.AllowPasswordTotal = AllowPasswordTotal;
  in.UpdateUnderCosto = UpdateUnderCosto;
  in.ActiveCentroCosto = ActiveCentroCosto;
  in.AllowCObligatorio = AllowCObligatorio;
  in.ActiveUser = Settings().ActiveUser;
  // isVisibleTo ignores whether the window itself is on screen, so the answer also holds when
  // ShowMontoCancelado runs the checks with the form hidden.
  auto shown = [this](int tab) { return rows_.at(tab)->isVisibleTo(const_cast<TKelvoTotalVentasForm*>(this)); };
  // Gives the label as displayed, with its closing colon, or an empty text if the row has no such
  // label.
  auto caption = [this](int tab) {
    auto* label = rows_.at(tab)->findChild<QLabel*>(QString("L") + fields_.at(tab)->objectName());
    return label != nullptr ? label->text().toStdString() : std::string();
  };
  in.Fiscal1Visible = shown(kFiscal1);
  in.Fiscal2Visible = shown(kFiscal2);
  in.Fiscal1Caption = caption(kFiscal1);
  in.Fiscal2Caption = caption(kFiscal2);
  in.CentroDeCostoVisible = shown(kCentroCosto);
  in.CentroDeCosto = Edit_CentroDeCosto->text().toStdString();
  in.DocumentoOrigenVisible = shown(kDocumentoOrigen);
  in.DocumentoOrigen = Edit_DocumentoOrigen->text().toStdString();
  in.HasLines = MasterItemsVenta != nullptr;
  // Adds unit cost times quantity for each line that has an item: 2 units at 3.50 add 7.00.
  // Entries without an item are skipped.
  if (MasterItemsVenta != nullptr)
    for (const TDocumentEntry& entry : MasterItemsVenta->Entries)
      if (entry.Item) in.CostoDeVentas += entry.Item->RealCostoEnVentas * entry.Item->Cantidad;
  // Only asked when a balance is left on credit.
  if (Calc.MonedasReg._AllowCredito && Calc.Edit_Saldo.Value > Currency())
    in.SaldoCliente = const_cast<TTotalVentasCalculator&>(Calc).GetSaldoCliente(modules_);
  return in;
}

// The inputs and prompts are named locals so that they stay alive while the temporary checker
// works with them. The other check methods follow the same pattern.
bool TKelvoTotalVentasForm::MasterPassWordTransaction(int kind) {
  const TPolicyInputs in = PolicyInputs();
  TPrompts prompts(*this);
  return TPolicyChecker(Calc, in, prompts).MasterPassWordTransaction(kind);
}

bool TKelvoTotalVentasForm::OkUpdate(bool skip_cost_centre) {
  const TPolicyInputs in = PolicyInputs();
  TPrompts prompts(*this);
  Currency cost;
  const bool ok = TPolicyChecker(Calc, in, prompts).OkUpdate(skip_cost_centre, cost);
  // Stored whether the check passed or not, so the register holds the cost of the latest attempt.
  Calc.Reg.T_CostoDeVentas = cost;
  return ok;
}

bool TKelvoTotalVentasForm::OkDescuentosYCostosOperacion() {
  const TPolicyInputs in = PolicyInputs();
  TPrompts prompts(*this);
  return TPolicyChecker(Calc, in, prompts).OkDescuentosYCostosOperacion();
}

bool TKelvoTotalVentasForm::Ok_Inicial() {
  const TPolicyInputs in = PolicyInputs();
  TPrompts prompts(*this);
  return TPolicyChecker(Calc, in, prompts).Ok_Inicial();
}

bool TKelvoTotalVentasForm::OkApartados() {
  const TPolicyInputs in = PolicyInputs();
  TPrompts prompts(*this);
  return TPolicyChecker(Calc, in, prompts).OkApartados();
}

bool TKelvoTotalVentasForm::OkDatosEntry() {
  const TPolicyInputs in = PolicyInputs();
  TPrompts prompts(*this);
  return TPolicyChecker(Calc, in, prompts).OkDatosEntry();
}

bool TKelvoTotalVentasForm::OkSaldoOperacion() {
  const TPolicyInputs in = PolicyInputs();
  TPrompts prompts(*this);
  return TPolicyChecker(Calc, in, prompts).OkSaldoOperacion();
}

// Does nothing when no transaction module is registered. B_Imprimir004Click makes the same call
// with 1 in place of 0.
void TKelvoTotalVentasForm::B_Preliminar006Click() {
  if (ModuloTransaccion != nullptr) ModuloTransaccion->MakeImpresionPreliminar(0);
}

void TKelvoTotalVentasForm::B_Imprimir004Click() {
  if (ModuloTransaccion != nullptr) ModuloTransaccion->MakeImpresionPreliminar(1);
}

// If the chooser returns no code, the centre already entered stays; the focus moves to Aceptar in
// both cases.
void TKelvoTotalVentasForm::BInfoCentro_006Click() {
  if (modules_ == nullptr) return;
  const std::optional<std::string> code = ChooseCentroDeCosto(this, *modules_, [this](int n) { UsersMessage(n); });
  if (code) Edit_CentroDeCosto->setText(Q(*code));
  B_Aceptar001->setFocus();
}

void TKelvoTotalVentasForm::DetalleAutorizados006Click() {
  if (modules_ == nullptr) return;
  nuxtor::TNUXTORTable& t = modules_->ClientesFiles.FCA_AUTORIZADO;
  // Empties the visible name and the stored key together, so the document cannot keep the key of a
  // person no longer shown.
  auto clear = [this] {
    Edit_Autorizado->clear();
    Handover.KeyAutorizado.clear();
  };
  if (!t.Active()) return clear();
  // The customer's authorised persons, in their browser.
  const std::string code =
      ChooseFromLeaf(this, "TKelvoInfoAutorizadosForm", {{"CodeClient", Q(Calc.Reg.T_KeyCliente)}})
          .RecFile.toStdString();
  // Leaving the browser without a choice removes an earlier one instead of keeping it.
  if (code.empty()) return clear();
  // Has to stand before the index change and the search, which alter the state of a table shared
  // through modules_.
  TTableStateGuard guard(t);
  t.SetIndexName("");
  const std::optional<int32_t> number = WholeNumber<int32_t>(code);
  // A code that is not a whole number and a number with no record end the same way, with the
  // choice cleared.
  if (!number || !t.FindKey({nuxtor::Variant(*number)})) return clear();
  // An inactive person is accepted only when AutorizadosInactive is set; otherwise the warning
  // below appears and the choice is cleared.
  if (t.FieldByName("FCA_STATUS")->AsBoolean() || AutorizadosInactive) {
    Edit_Autorizado->setText(Q(t.FieldByName("FCA_DESCRIPCION")->AsString()));
    Handover.KeyAutorizado = code.substr(0, 50);
    return;
  }
  MessageDlg(Settings().NameAutorizados + "inactivos no pueden ser incluidos en esta transacción.", mtWarning, mbOK);
  clear();
}

// Checks and accepts the document, or stores the layout while configuring. A tag of 2 accepts and
// also asks for the preliminary print. On refusal the window stays open with OkTotal false.
void TKelvoTotalVentasForm::B_Aceptar001Click(int tag) {
  OkTotal = false;
  if (ConfigForm) {
    // "&Grabar": a layout that could not be stored keeps the window open.
    if (GrabarConfiguracion(false)) done(mrOk);
    return;
  }
  // Moving the focus makes the field being edited hand its amount to Calc. This has to happen
  // before PolicyInputs below, or the checks would judge the old totals.
  if (QWidget* focus = focusWidget(); focus != nullptr && focus != B_Aceptar001) {
    B_Aceptar001->setFocus();
    // The field being left recomputes even where the platform gives no focus event.
    if (auto* number = qobject_cast<TKelvoNumberEdit*>(focus); number != nullptr && number->hasFocus())
      AmountExit(number);
  }
  const TPolicyInputs in = PolicyInputs();
  TPrompts prompts(*this);
  TPolicyChecker checker(Calc, in, prompts);
  const bool accepted = checker.Aceptar(tag == 2);
  // Kept even when acceptance is refused, which is why it stands before the return.
  Calc.Reg.T_CostoDeVentas = checker.CostoDeVentas;
  if (!accepted) return;
  OkTotal = true;
  ImprimirPreliminar = tag == 2;
  Finish(mrOk);
}

// Decides whether the window may close, and can withdraw an acceptance. A cancelled close, with
// OkTotal false, passes without questions.
bool TKelvoTotalVentasForm::FormCloseQuery() {
  // When all three flags are set, the close is refused and OkTotal cleared. A further attempt to
  // close without accepting again therefore goes through.
  if (Handover.HasShowMonto && Handover.HasChangeMonto && OkTotal) {
    UsersMessage(68);
    OkTotal = false;
    return false;
  }
  if (OkTotal) {
    // The result replaces OkTotal, so a failed check leaves the document not accepted as well as
    // the window open.
    OkTotal = OkApartados();
    return OkTotal;
  }
  return true;
}

// Ends the window unless FormCloseQuery refuses. Saving the customer and updating the totals come
// before done, and they run for a cancelled result too.
void TKelvoTotalVentasForm::Finish(TModalResult result) {
  if (!FormCloseQuery()) return;
  GuardarClienteEventual();
  Calc.UpdateTotalesBolivaresFuertes(Handover.Classic());
  done(result);
}

void TKelvoTotalVentasForm::B_Cancelar002Click() {
  // Cleared first, so that FormCloseQuery neither shows its message nor runs the final check on
  // the way out.
  OkTotal = false;
  Finish(mrCancel);
}

// Closing by the window frame follows the same steps as Finish; ignoring the event is what keeps
// the window open after a refusal.
void TKelvoTotalVentasForm::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  GuardarClienteEventual();
  Calc.UpdateTotalesBolivaresFuertes(Handover.Classic());
  TEForm::closeEvent(event);
}
