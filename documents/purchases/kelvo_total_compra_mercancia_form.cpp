/*
 * Extends the purchase totals window with document and control numbers, tax switches, a book date
 * and the payment of the operation. Figures travel in a loop: Pull copies the widgets into Rules,
 * Rules calculates, and Push writes the results back and notices when the net total has moved.
 * Payment has two roads, the classic window and the newer one, and the newer one ends by rewriting
 * its lines into the classic model. TomarEncabezado can therefore read payments from one place,
 * whichever road was taken. A changed net total discards the classic payment, which is rebuilt on
 * the next request.
 */
#include "documents/purchases/kelvo_total_compra_mercancia_form.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>

#include "core/data/data_modules.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/qt_text.h"
#include "core/settings.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/memo_kelvo.h"
#include "documents/payments/qz_new_pagos_form.h"
#include "fiscal/station_record.h"

namespace {

// Left edge, in pixels, of the second column, for fields that share a row with one at FixLeft.
constexpr int kBeside = 400;

std::string Suppliers() {
  // The menu caption may end in spaces, which would show in the label and in the payment window's
  // supplier caption.
  std::string caption = MenuCaption("Menu_Proveedores");
  while (!caption.empty() && caption.back() == ' ') caption.pop_back();
  return caption;
}

// The limit counts bytes of the stored text, and a shorter text comes back whole.
std::string Left(const std::string& text, std::size_t n) { return text.substr(0, std::min(text.size(), n)); }

bool Blank(const QString& text) { return text.trimmed().isEmpty(); }

// The station record as it was before the newer payment window changed it
// for itself; put back when the window closes.
class TStationRestore {
 public:
  TStationRestore() : saved_(RegEstacion) {}
  ~TStationRestore() { RegEstacion = saved_; }
  // A copy would write the saved record back a second time, at a moment of its own.
  TStationRestore(const TStationRestore&) = delete;
  TStationRestore& operator=(const TStationRestore&) = delete;

 private:
  RegNodoEstacion saved_;
};

}  // namespace

// Rules is the base's own calculator under its real type, not a second one. The static_cast holds
// because the base constructor has just been given a PurchasePaymentRules; handing it another type
// would break every use of Rules.
TKelvoTotalCompraMercanciaForm::TKelvoTotalCompraMercanciaForm(TKelvoDataModules* modules, QWidget* parent)
    : TKelvoTotalComprasForm(modules, parent, std::make_unique<PurchasePaymentRules>()),
      Rules(static_cast<PurchasePaymentRules&>(Calc)) {
  setObjectName("KelvoTotalCompraMercanciaForm");
  const TKelvoSettings& s = Settings();
  TipoOperacion = 6;
  IndexUsersArray = 11;
  // The window can be built without data modules; the methods that need data test for null and do
  // without.
  if (modules_ != nullptr) Rules.Sistema.Load(*modules_);
  auto line = [](const char* name, int max) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setMaxLength(max);
    return e;
  };
  // These amounts are results of the payment, so the user cannot type in them. Click focus keeps
  // them out of the Tab order while still letting the text be selected and copied.
  auto number = [](const char* name) {
    auto* e = new TKelvoNumberEdit;
    e->setObjectName(name);
    e->KelvoNumberObject().SetDecimales(Settings().DecimalAllowMto);
    e->KelvoNumberObject().SetMaxValor(Currency::Parse("9999999999999.99"));
    e->KelvoNumberObject().SetMinValor(-Currency::Parse("9999999999999.99"));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::ClickFocus);
    return e;
  };
  // The boxes start ticked but disabled; VisibleComponent enables them once the tax fields beside
  // them have been laid out.
  auto box = [](const char* name) {
    auto* b = new QCheckBox("Aplicar Impuesto");
    b->setObjectName(name);
    b->setChecked(true);
    b->setEnabled(false);
    return b;
  };
  Edit_Documento = line("Edit_Documento", 30);
  Edit_Documento->setToolTip("Indique documento");
  AddField(Edit_Documento, 0, kTagCampo, "Documento #", 0, FixLeft, 150, 21);
  Edit_Control = line("Edit_Control", 15);
  AddField(Edit_Control, 29, kTagAnexo, "No.Control", 0, kBeside, 110, 21);
  Edit_Control->setVisible(false);
  Label_Proveedor = new QLabel(Q(Suppliers()), content_);
  // This label is placed directly on the content area, without AddField or an entry in the
  // Redesign list, so InitFields has to move it by hand.
  Label_Proveedor->setObjectName("Label_Proveedor");
  Label_Proveedor->setGeometry(kBeside, 0, 140, 15);
  Edit_OrdenCompra = line("Edit_OrdenCompra", 40);
  Edit_OrdenCompra->setToolTip("Indique documento de origen");
  AddField(Edit_OrdenCompra, 1, kTagCampo, "Documento Origen :", 0, FixLeft, 200, 21);
  ActivarImpuesto1 = box("ActivarImpuesto1");
  AddField(ActivarImpuesto1, 8, kTagAnexo, QString(), 0, kBeside, 130, 19);
  ActivarImpuesto2 = box("ActivarImpuesto2");
  AddField(ActivarImpuesto2, 10, kTagAnexo, QString(), 0, kBeside, 130, 19);
  Edit_TotalCancelado = number("Edit_TotalCancelado");
  Edit_TotalCancelado->setToolTip("Selecciona la forma de pago");
  AddField(Edit_TotalCancelado, 12, kTagAnexo, "T&otal Cancelado  :", 0, FixLeft, 150, 21);
  DetalleCancelado013 = new QPushButton("&Forma de Pago");
  DetalleCancelado013->setObjectName("DetalleCancelado013");
  // In a dialog a push button is auto-default unless told otherwise, and Enter could then open the
  // payment.
  DetalleCancelado013->setAutoDefault(false);
  AddField(DetalleCancelado013, 13, kTagAnexo, QString(), 0, 305, 120, 23);
  Edit_Saldo = number("Edit_Saldo");
  Edit_Saldo->setToolTip("Selecciona la forma de pago");
  AddField(Edit_Saldo, 14, kTagAnexo, "Saldo Operación :", 0, FixLeft, 150, 21);
  Edit_Fiscal1 = line("Edit_Fiscal1", 80);
  AddField(Edit_Fiscal1, 31, kTagCampo, Q(s.IdentFiscal1) + " :", 0, FixLeft, 200, 21);
  Edit_Fiscal2 = line("Edit_Fiscal2", 80);
  AddField(Edit_Fiscal2, 22, kTagCampo, Q(s.IdentFiscal2) + " :", 0, FixLeft, 200, 21);
  CheckDescuento->resize(130, CheckDescuento->height());

  // The second column starts at 400 and its widest widget here is 140, which ends at 540 and fits
  // in 560. The scroll area and the window grow with it, to 580 and 584.
  content_->resize(560, content_->height());
  BackScroll->resize(580, BackScroll->height());
  resize(584, height());
  // The order of this list is not numeric: 29 follows 0 because the control number shares the
  // document's row. For the fields created above, the number and left edge repeat those given to
  // AddField, so a change in one place must be made in the other.
  Redesign({{0, Edit_Documento, FixLeft},
            {29, Edit_Control, kBeside},
            {1, Edit_OrdenCompra, FixLeft},
            {2, Edit_Bruto, FixLeft},
            {3, Edit_Descuento1, FixLeft},
            {4, Edit_Descuento2, FixLeft},
            {5, Edit_Flete, FixLeft},
            {6, Edit_BaseImponible, FixLeft},
            {21, CheckDescuento, kBeside},
            {7, Edit_Impuesto1, FixLeft},
            {8, ActivarImpuesto1, kBeside},
            {9, Edit_Impuesto2, FixLeft},
            {10, ActivarImpuesto2, kBeside},
            {11, Edit_TotalNeto, FixLeft},
            {12, Edit_TotalCancelado, FixLeft},
            {13, DetalleCancelado013, 305},
            {14, Edit_Saldo, FixLeft},
            {15, ComboOperacion, FixLeft},
            {16, Edit_FEmision, FixLeft},
            {30, EditLibro, kBeside},
            {17, Edit_FVencimiento, FixLeft},
            {18, Edit_DiasVencimiento, kBeside},
            {19, Edit_Condiciones, FixLeft},
            {20, Edit_Contacto, FixLeft},
            {22, Edit_Fiscal2, FixLeft},
            {31, Edit_Fiscal1, FixLeft},
            {23, Edit_Telefono, FixLeft},
            {24, Memo_Despacho, FixLeft},
            {25, Combo_NameFormato, FixLeft},
            {26, MemoDetalle, FixLeft},
            {28, Edit_CentroDeCosto, FixLeft},
            {27, BInfoCentro_006, FixLeft + 155}});
  PlaceButtons();

  // The clicked signal comes from the user and not from setChecked, so setting a box in code does
  // not recalculate. Both boxes share one handler because Pull reads them together.
  for (QCheckBox* b : {ActivarImpuesto1, ActivarImpuesto2})
    connect(b, &QCheckBox::clicked, this, [this] { ActivarImpuesto1Click(); });
  connect(DetalleCancelado013, &QPushButton::clicked, this, [this] { DetalleCancelado013Click(); });
  connect(B_Next015, &QPushButton::clicked, this, [this] { B_Next015Click(); });
  // The payment windows are opened through replaceable functions, so the calculation around them
  // can run with another way of showing them, or with none.
  ShowClassic = [](TKelvoMontoCanceladoForm& form) { form.exec(); };
  CreateNueva = [this]() -> std::unique_ptr<TqzNewPagosForm> {
    if (modules_ == nullptr) return nullptr;
    return std::make_unique<TqzNewPagosForm>(*modules_, this);
  };
  ShowNueva = [](TqzNewPagosForm& window) { window.exec(); };
}

TKelvoTotalCompraMercanciaForm::~TKelvoTotalCompraMercanciaForm() {
  // The reverse of the order in which ActivarMontoCanceldo builds them: the classic payment goes
  // first, then the other-accounts window made before it.
  Session.ClearClassic();
  OtrasCuentas.reset();
}

std::unique_ptr<TKelvoTotalComprasForm> TKelvoTotalCompraMercanciaForm::NewInstance(QWidget* parent) {
  return std::make_unique<TKelvoTotalCompraMercanciaForm>(modules_, parent);
}

// ---- Show and layout.

void TKelvoTotalCompraMercanciaForm::VisibleComponent() {
  TKelvoTotalComprasForm::VisibleComponent();
  // Runs after the base layout, because each box takes its height on the page from its tax field.
  // isVisibleTo is used since isVisible would be false for everything while the window itself is
  // not yet on screen.
  for (auto [box, tax] : {std::pair{ActivarImpuesto1, Edit_Impuesto1}, {ActivarImpuesto2, Edit_Impuesto2}}) {
    box->setEnabled(true);
    box->move(box->x(), tax->y() + 1);
    box->setVisible(tax->isVisibleTo(this) && tax->isEnabled());
  }
  DetalleCancelado013->move(DetalleCancelado013->x(), Edit_TotalCancelado->y());
}

void TKelvoTotalCompraMercanciaForm::InitFields() {
  TKelvoTotalComprasForm::InitFields();
  // The paid amount starts from zero, so the balance of a new operation equals its net total until
  // a payment is entered.
  PurchaseTotalsCalculator::SetValue(Rules.Edit_TotalCancelado, Currency());
  // Note the pairing: Edit_Fiscal2 holds the RIF and Edit_Fiscal1 the NIT. ReloadMontosFromFile
  // uses the same pairing.
  Edit_Fiscal2->setText(Q(RegTotal.T_RifProveedor));
  Edit_Fiscal1->setText(Q(RegTotal.T_NitProveedor));
  // The control number beside the document number, the supplier's caption under it.
  const bool shown = Edit_Documento->isVisibleTo(this);
  Edit_Control->move(Edit_Control->x(), Edit_Documento->y());
  Edit_Control->setVisible(shown);
  // The shadow and the label are found by name, the field's own name with S or L in front. Either
  // may be absent, hence the tests.
  if (auto* shadow = content_->findChild<QWidget*>("SEdit_Control")) {
    shadow->move(shadow->x(), Edit_Documento->y() + 5);
    shadow->setVisible(shown && Settings().ShowShadow);
  }
  if (auto* label = content_->findChild<QWidget*>("LEdit_Control")) {
    label->move(label->x(), Edit_Control->y() + 4);
    label->setVisible(shown);
  }
  Label_Proveedor->move(Label_Proveedor->x(), Edit_Control->y() + Edit_Control->height() + 2);
  Label_Proveedor->setVisible(shown);
  Edit_Control->setFocusPolicy(Qt::StrongFocus);
  // Tab goes from the document number straight to the control number, although that field was
  // created with a number far from it.
  setTabOrder(Edit_Documento, Edit_Control);
}

void TKelvoTotalCompraMercanciaForm::FormShow() {
  // Read before the base call, so the decision rests on the flags as they were when showing began.
  const bool working = !HideForm && !ConfigForm;
  TKelvoTotalComprasForm::FormShow();
  if (!working) return;
  // Runs the classic payment without showing it, so that the paid total and the balance already
  // reflect it when the window opens.
  if (Settings().ContribuyenteEsp || !RegTotal.T_CodeRetencion.empty()) ActivarMontoCanceldo(false);
  // For operation 7 the number is locked when IgualarCorrelativoCompra is on. OkUpdate takes this
  // into account and does not demand a number from a disabled field.
  if (TipoOperacion == 7) Edit_Documento->setEnabled(!Rules.Sistema.IgualarCorrelativoCompra);
  if (TipoOperacion == 6 || TipoOperacion == 7) {
    // The book date beside the emission date, starting from it.
    const bool shown = Edit_FEmision->isVisibleTo(this);
    EditLibro->move(EditLibro->x(), Edit_FEmision->y());
    EditLibro->setVisible(shown);
    if (auto* shadow = content_->findChild<QWidget*>("SEditLibro")) {
      shadow->move(shadow->x(), Edit_FEmision->y() + 5);
      shadow->setVisible(shown && Settings().ShowShadow);
    }
    if (auto* label = content_->findChild<QWidget*>("LEditLibro")) {
      label->move(label->x(), Edit_FEmision->y() + 2);
      label->setVisible(shown);
    }
    // Model and widget are set together; if only one were set, the stored book date and the
    // displayed one would differ until the next Pull.
    Rules.Fechas.Libro = Rules.Fechas.FEmision;
    EditLibro->SetDate(Rules.Fechas.FEmision);
    setTabOrder(Edit_FEmision, EditLibro);
  }
  // On the newer road the Next button takes the place of Accept, since B_Next015Click accepts the
  // operation itself after the payment. The payment button goes too, and the shadow shrinks to the
  // width of the edit alone.
  if (Allow21ActivarPago) {
    DetalleCancelado013->setVisible(false);
    B_Aceptar001->setVisible(false);
    B_Next015->move(B_Aceptar001->pos());
    B_Next015->setVisible(true);
    if (auto* shadow = content_->findChild<QWidget*>("SEdit_TotalCancelado"))
      shadow->resize(Edit_TotalCancelado->width(), shadow->height());
  }
}

void TKelvoTotalCompraMercanciaForm::DisablesControles() {
  TKelvoTotalComprasForm::DisablesControles();
  DetalleCancelado013->setVisible(false);
  if (auto* shadow = content_->findChild<QWidget*>("SEdit_TotalCancelado"))
    shadow->resize(Edit_TotalCancelado->width(), shadow->height());
}

void TKelvoTotalCompraMercanciaForm::ReloadMontosFromFile() {
  TKelvoTotalComprasForm::ReloadMontosFromFile();
  if (modules_ == nullptr) return;
  nuxtor::TNUXTORTable& h = modules_->DataModuleTrans.FTI_OPERACIONINV;
  // Eof and Bof both true means the table has no records, so there is nothing to read.
  if (!h.Active() || (h.Eof() && h.Bof())) return;
  for (auto [edit, field] : {std::pair{Edit_Fiscal1, "FTI_NITCLIENTE"}, {Edit_Fiscal2, "FTI_RIFCLIENTE"}}) {
    // A missing or empty stored value leaves the text already in the field.
    const nuxtor::TField* f = h.FindField(field);
    if (edit->isVisibleTo(this) && f != nullptr && !f->AsString().empty()) edit->setText(Q(f->AsString()));
  }
}

// ---- Amounts.

void TKelvoTotalCompraMercanciaForm::Pull() {
  TKelvoTotalComprasForm::Pull();
  // Rules knows nothing of the widgets, so a calculation made without a Pull first would work on
  // the previous state of these boxes.
  Rules.ActivarImpuesto1 = ActivarImpuesto1->isChecked();
  Rules.ActivarImpuesto2 = ActivarImpuesto2->isChecked();
  Rules.TipoOperacion = TipoOperacion;
}

void TKelvoTotalCompraMercanciaForm::Push() {
  TKelvoTotalComprasForm::Push();
  // A net of 1000 with 400 paid leaves a balance of 600; paying more than the net makes it
  // negative here.
  PurchaseTotalsCalculator::SetValue(Rules.Edit_Saldo,
                                     Rules.Edit_TotalNeto.Value - Rules.Edit_TotalCancelado.Value);
  Edit_TotalCancelado->SetInitText(Rules.Edit_TotalCancelado.Value);
  Edit_Saldo->SetInitText(Rules.Edit_Saldo.Value);
  // The first Push only records the net total, since there is nothing earlier to compare with.
  // Later ones drop the payment when the figure differs, and leave it alone when it is the same.
  if (net_known_ && Rules.Edit_TotalNeto.Value != last_net_) Edit_TotalNetoChange();
  net_known_ = true;
  last_net_ = Rules.Edit_TotalNeto.Value;
}

void TKelvoTotalCompraMercanciaForm::ActivarImpuesto1Click() {
  if (ConfigForm) return;
  Pull();
  Rules.ActivarImpuestoClick();
  Push();
}

void TKelvoTotalCompraMercanciaForm::Edit_TotalNetoChange() {
  // The payment was worked out for another net total. Clearing the session makes the next
  // ActivarMontoCanceldo build the window again from current figures.
  HasChangeMonto = true;
  Session.ClearClassic();
}

bool TKelvoTotalCompraMercanciaForm::FormCloseQuery() {
  // Refuses to close when a payment was calculated and the net total has changed since. OkTotal is
  // cleared with the refusal, so the next attempt passes unless something sets it again.
  if (HasShowMonto && HasChangeMonto && OkTotal) {
    UsersMessage(68);
    OkTotal = false;
    return false;
  }
  return true;
}

bool TKelvoTotalCompraMercanciaForm::FormEventFilter(QObject* watched, QEvent* event) {
  // Entering a discount or the freight keeps its text, to tell whether it
  // changed when it is left.
  if (event->type() == QEvent::FocusIn && !ConfigForm) {
    if (watched == Edit_Descuento1) Rules.HintDescuento1 = Edit_Descuento1->text().toStdString();
    if (watched == Edit_Descuento2) Rules.HintDescuento2 = Edit_Descuento2->text().toStdString();
    if (watched == Edit_Flete) Rules.HintFlete = Edit_Flete->text().toStdString();
  }
  return TKelvoTotalComprasForm::FormEventFilter(watched, event);
}

// ---- The header.

void TKelvoTotalCompraMercanciaForm::TomarEncabezado(TPurchaseTotalsSnapshot& out) {
  // Takes in edits still sitting in the widgets, since the snapshot points at Rules.
  Pull();
  auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
  auto lines = [](const QPlainTextEdit* memo) {
    std::vector<std::string> out;
    // Splitting an empty text would give one empty line instead of none.
    if (memo->toPlainText().isEmpty()) return out;
    for (const QString& line : memo->toPlainText().split('\n')) out.push_back(line.toStdString());
    return out;
  };
  // A pointer, not a copy, as is OtrasCuentas below: the snapshot must not be used after this
  // window is gone, and later changes to Rules show through it.
  out.Calc = &Rules;
  out.Documento = text(Edit_Documento);
  out.Control = text(Edit_Control);
  out.OrdenCompra = text(Edit_OrdenCompra);
  out.ClasifyCode = ClasifyCode;
  out.ComboOperacion = ComboOperacion->currentText().toStdString();
  out.Condiciones = text(Edit_Condiciones);
  out.CentroDeCosto = text(Edit_CentroDeCosto);
  out.Contacto = text(Edit_Contacto);
  out.Telefono = text(Edit_Telefono);
  out.Fiscal1 = text(Edit_Fiscal1);
  out.Fiscal2 = text(Edit_Fiscal2);
  out.Saldo = Rules.Edit_Saldo.Value;
  out.TotalVuelto = TotalVuelto;
  out.MemoDespacho = lines(Memo_Despacho);
  out.MemoDetalle = lines(MemoDetalle);
  out.Pagos = TSalesPayment::From(Session.Classic());
  out.Vuelto = LocalNodoVuelto;
  out.OtrasCuentas = OtrasCuentas ? &OtrasCuentas->Model : nullptr;
}

// ---- Checks.

bool TKelvoTotalCompraMercanciaForm::OkDatosEntry() {
  if (TipoOperacion != 6 && TipoOperacion != 7) return true;
  std::string message;
  if (Edit_Documento->isVisibleTo(this) && Blank(Edit_Documento->text())) message = "Debe indicar un número de documento";
  // The second test writes over the first, so with both fields blank the message is about the
  // control number.
  if (Edit_Control->isVisibleTo(this) && Blank(Edit_Control->text())) message = "Debe indicar un número de control";
  if (message.empty()) return true;
  MessageDlg(message, mtError, mbOK);
  Edit_Documento->setFocus();
  return false;
}

// The checks run in order and the first failure ends them, with one message at a time. The
// duplicate search comes last, once the typed data has passed.
bool TKelvoTotalCompraMercanciaForm::OkUpdate(bool) {
  const TKelvoSettings& s = Settings();
  auto refuse = [this](const std::string& text, QWidget* focus) {
    MessageDlg(text, mtInformation, mbOK);
    SetFocusHInt(focus);
    return false;
  };
  // The caption is read from the label because the fiscal names come from the settings; without
  // the label the message simply ends earlier.
  auto caption = [this](const char* label) {
    auto* l = content_->findChild<QLabel*>(label);
    return l != nullptr ? l->text().toStdString() : std::string();
  };
  if (Edit_Fiscal2->isVisibleTo(this) && Blank(Edit_Fiscal2->text()))
    return refuse("Incluya un dato válido para el " + caption("LEdit_Fiscal2"), Edit_Fiscal2);
  if (Edit_Fiscal1->isVisibleTo(this) && Blank(Edit_Fiscal1->text()))
    return refuse("Incluya un dato válido para el " + caption("LEdit_Fiscal1"), Edit_Fiscal1);
  if (Edit_Documento->isVisibleTo(this) && Edit_Documento->isEnabled() && Blank(Edit_Documento->text()))
    return refuse("Incluya el número de documento.", Edit_Documento);
  if (Edit_Control->isVisibleTo(this) && Blank(Edit_Control->text()))
    return refuse("Incluya el número de control del documento.", Edit_Control);
  if (EditLibro->isVisibleTo(this)) {
    TDateTime libro = 0, emision = 0, start = 0, end = 0;
    const bool read = EditLibro->Date(libro);
    Edit_FEmision->Date(emision);
    const bool has_start = TryStrToDate(s.FechaInitPeriodo, start), has_end = TryStrToDate(s.FechaFinPeriodo, end);
    // A period limit that cannot be read as a date is not applied. Counting in days, with emission
    // on 100 and a period from 90 to 120, a book date of 99 or 121 is refused while 100 and 120
    // are accepted.
    if (!read || libro < emision || (has_start && libro < start) || (has_end && libro > end))
      return refuse("Fecha de inclusión en el libro de compras no es válida para el período en curso.", EditLibro);
  }
  // The cost centre is demanded only when it is visible, in use and compulsory. Focus goes to its
  // lookup button instead of the edit.
  if (Edit_CentroDeCosto->isVisibleTo(this) && ActiveCentroCosto && AllowCObligatorio &&
      Blank(Edit_CentroDeCosto->text())) {
    UsersMessage(114);
    SetFocusHInt(BInfoCentro_006);
    return false;
  }
  if (TipoOperacion == 6 && Edit_Documento->isVisibleTo(this) && modules_ != nullptr) {
    const std::string number = Edit_Documento->text().toStdString();
    // The search is given the supplier's key along with the number, and is made for operation 6
    // only.
    if (DocumentoYaIncluido(*modules_, RegTotal.T_KeyProveedor, number)) {
      MessageDlg(DocumentoYaIncluidoText(number), mtInformation, mbOK);
      return false;
    }
  }
  return true;
}

// ---- The classic payment.

void TKelvoTotalCompraMercanciaForm::DetalleCancelado013Click() {
  if (ConfigForm) return;
  // The payment below reads Rules, not the widgets, so the latest edits must be taken in first.
  Pull();
  ActivarMontoCanceldo(true);
}

void TKelvoTotalCompraMercanciaForm::ActivarMontoCanceldo(bool tiene_que_mostrar) {
  if (modules_ == nullptr) return;
  const TRegMonedas& r = MonedasReg;
  // Fixed data such as captions, currencies and factor are set once, when the window is built, and
  // stay until the session is cleared. What follows this block is refreshed on each call, because
  // the amounts may have changed.
  if (!Session.KelvoMontoCanceladoForm) {
    // Clearing the session does not touch this window, so accounts entered in it outlast a rebuilt
    // payment.
    if (!OtrasCuentas) {
      OtrasCuentas = std::make_unique<TKelvoComprasOtrasCuentasForm>(*modules_);
      OtrasCuentas->Model.NoChangeMoneda = r._NoChangeMoneda;
      SetOtrasCuentasForm(OtrasCuentas.get());
    }
    Session.KelvoMontoCanceladoForm = std::make_unique<TKelvoMontoCanceladoForm>(*modules_, 1, this);
    ClassicPaymentModel& m = *Classic();
    m.FromCompras = true;
    m.AdelantosVisible = AllowApplyAdelantos;
    m.OtraCuentaVisible = true;
    m.EtiquetaProveedor = Suppliers();
    m.ProveedorCaption = r._NameProveedor;
    m.TotalLabel = windowTitle().toStdString();
    m.SourceFactor = r._FactorCambio;
    m.SourceDocument = r._TipoOperacion;
    m.ActiveImpresionCH = r._EmitirCheque;
    m.EsImportada = r._Importada;
    m.SimboloMonedaLocal = r._Monedas[0]._Simbolo;
    m.MonedaUno = r._Monedas[0]._Codigo;
    m.DescripMonedaLocal = r._Monedas[0]._Descrip;
    m.LocalDateEmision = Rules.Fechas.FEmision;
    if (m.EsImportada) {
      m.InsideCombo = true;
      m.SimboloMonedaExt = r._Monedas[1]._Simbolo;
      m.MonedaDos = r._Monedas[1]._Codigo;
      m.DescripMonedaExt = r._Monedas[1]._Descrip;
      // Selecting the currency group comes after the foreign symbol, code and description have
      // been filled in.
      m.GroupMonedaClick(1);
    }
  }
  ClassicPaymentModel& m = *Classic();
  // A tax that is not visible counts as zero, whatever value it still holds.
  const bool tax1 = Rules.Edit_Impuesto1.Visible, tax2 = Rules.Edit_Impuesto2.Visible;
  const Currency impuesto1 = tax1 ? Rules.Edit_Impuesto1.Value : Currency();
  const Currency impuesto2 = tax2 ? Rules.Edit_Impuesto2.Value : Currency();
  m.ActivarRetencionIVA = Settings().ContribuyenteEsp;
  if (m.ActivarRetencionIVA) {
    // A percentage given for this document wins over the general one when it is above zero.
    m.PorRetencionIVA = SourcePorcentRetencion > Currency() ? SourcePorcentRetencion : Rules.Sistema.PorcentEspecial;
    m.MtoBaseImponible = tax1 ? Rules.Edit_BaseImponible.Value : Currency();
    // With taxes of 160 and 50, the base is 160 when ModoIva is 0 and 210 when it is above 0.
    m.IvaBaseRetencion = impuesto1 + (Rules.Sistema.ModoIva > 0 ? impuesto2 : Currency());
    m.IvaBaseOriginal = m.IvaBaseBolivares = m.IvaBaseRetencion;
  }
  if (!RegTotal.T_CodeRetencion.empty()) m.ActiveCodeRetencion = RegTotal.T_CodeRetencion;
  Rules.GetOtrosMontos();
  m.ClienteOrigen = RegTotal.T_KeyProveedor;
  m.MontoMonedaLocal = r._Monedas[0]._MontoBruto + Rules._NetoNacional;
  m.Impuesto1Local = impuesto1;
  m.Impuesto2Local = impuesto2;
  if (m.EsImportada) {
    // The net is converted and the foreign gross, already in that currency, is added: a net of 100
    // at factor 5 plus 20 gives 520.
    m.MontoMonedaExt = Rules._NetoNacional * r._FactorCambio + r._Monedas[1]._MontoBruto;
    m.Impuesto1Ext = impuesto1 * r._FactorCambio;
    m.Impuesto2Ext = impuesto2 * r._FactorCambio;
    if (m.GroupMoneda == 0) {
      // With withholding active the base was set afresh above, so repeated calls do not multiply
      // it again: 210 at factor 5 gives 1050 each time. IvaBaseBolivares keeps the unconverted
      // figure.
      m.IvaBaseOriginal = m.IvaBaseOriginal * m.SourceFactor;
      m.IvaBaseRetencion = m.IvaBaseOriginal;
    }
  }
  // The values are matched by position, so their order must follow the structure's fields.
  m.DatosEncRetencion = {Edit_Documento->text().toStdString(),
                         FormatDateTime("dd/mm/yyyy", Rules.Fechas.FEmision),
                         FormatDateTime("dd/mm/yyyy", Rules.Fechas.FVencimiento),
                         Rules.Edit_TotalNeto.Text,
                         SourceAgenteRetencion,
                         Rules.GetBaseRetencion().ToPlainString()};
  if (tiene_que_mostrar) {
    m.WarningAdelantos = AllowApplyAdelantos && TipoOperacion == 6;
    if (ShowClassic) ShowClassic(*Session.KelvoMontoCanceladoForm);
  } else {
    Session.KelvoMontoCanceladoForm->InicializarMontoCancelado();
  }
  // The window has been running in between, so the session is looked up again before its result is
  // read.
  if (Classic() == nullptr) return;
  Classic()->DisableRetencionIva();
  PurchaseTotalsCalculator::SetValue(Rules.Edit_TotalCancelado, Classic()->GetMontoCancelado());
  Push();
  // Cleared after Push, because Push can raise it when the net total moved. From here on the
  // payment counts as matching the net.
  HasChangeMonto = false;
  HasShowMonto = true;
}

// ---- The newer payment road.

void TKelvoTotalCompraMercanciaForm::B_Next015Click() {
  if (ConfigForm) return;
  Pull();
  // Stops before the payment window is prepared if the document still lacks its numbers.
  if (!OkDatosEntry()) return;
  ActivarNuevaFormaPago();
}

std::string TKelvoTotalCompraMercanciaForm::GetMonedaOperacion() const {
  // Returned as text to match the local code from the settings, so the numeric foreign code is
  // converted.
  return MonedasReg._Importada ? std::to_string(MonedasReg._Monedas[1]._Codigo) : Settings().CodigoMonedaLocal;
}

void TKelvoTotalCompraMercanciaForm::CrearRegistroFPago(TPagosFormRecord& record, NewPaymentModel& window) const {
  const TKelvoSettings& s = Settings();
  const TRegMonedas& r = MonedasReg;
  record = TPagosFormRecord();
  record.OrigenTotal = 0;
  record.ActiveExtras = false;
  record.CodeTercero = RegTotal.T_KeyProveedor;
  record.MontoOperacion = Rules.Edit_TotalNeto.Value;
  record.MonedaOrigenFact = s.CodigoMonedaLocal;
  window.LlenarMonedasPago(record);
  // The slot of the supplier's currency takes the factor agreed for this operation in place of the
  // one just loaded. This applies only to an imported operation with a factor above zero and a
  // supplier who does not work in the local currency.
  for (std::size_t slot = 0; slot < record.CodeMonedaPago.size(); ++slot)
    if (!record.CodeMonedaPago[slot].empty() && record.CodeMonedaPago[slot] == RegTotal.T_MonedaProveedor &&
        RegTotal.T_MonedaProveedor != s.CodigoMonedaLocal && r._Importada && r._FactorCambio > Currency())
      record.MonedaFactor[slot] = r._FactorCambio;
  if (r._Importada) {
    record.MonedaOrigenFact = std::to_string(r._Monedas[1]._Codigo);
    // The original amount is kept aside before MontoOperacion is replaced by its conversion. The
    // conversion receives the record, so the factors must be settled before this point.
    record.MontoMonedaAdicional = record.MontoOperacion;
    record.MontoOperacion = window.ConvertirMontoCancelado(false, record, Rules.Edit_TotalNeto.Value);
  }
}

void TKelvoTotalCompraMercanciaForm::ActivarNuevaFormaPago() {
  std::unique_ptr<TqzNewPagosForm> window = CreateNueva ? CreateNueva() : nullptr;
  if (!window) return;
  const TKelvoSettings& s = Settings();
  NewPaymentModel& m = window->Model();
  m.ActivadoCxP = true;
  m.CodigoMonedaOrigen = GetMonedaOperacion();
  m.ActivarAdelantos = TipoOperacion == 6;
  m.AllowSobregiros = true;
  m.ActivarClienteFile = false;
  m.KeyCliente = RegTotal.T_KeyProveedor;
  m.MonedaCliente = RegTotal.T_MonedaProveedor.empty() ? s.CodigoMonedaLocal : RegTotal.T_MonedaProveedor;
  m.ClienteEspecialIVA = s.ContribuyenteEsp;
  m.KeyCodeAutorizado.clear();
  m.LimiteCredito = Currency();
  m.EsUnaDevolucion = TipoOperacion == 7;
  Currency iva;
  // The call also fills iva, so that variable can be read only afterwards.
  m.ExternalMtoRetencion = Rules.GetMontoRetencion(iva);
  m.ExternalMontoIVA = iva;
  m.InitLookUps();
  window->FormCreate();
  m.BuildPanelBotones("1011");
  // The station's payment switches hold for this window only.
  TStationRestore station;
  // This is the program-wide record, changed in place, so the saved copy has to be taken before
  // the first write. It is put back when this method returns, which means that the accept call at
  // the end still runs under these switches.
  RegNodoEstacion& e = RegEstacion;
  e.GuardarSaldoDolares = Allow21GuardarSaldo;
  e.AllowGestionCambio = Allow21GestionCambio;
  e.Allow_NoMonetario = true;
  e.AllowVuelto = true;
  e.MaximoVueltoAllow = 0;
  e.AllowCreditos = true;
  e.AllowEfectivoVar = true;
  // Cheques and debit cards are offered only if there are banks, and credit cards only if there
  // are card types. The lists are consulted after InitLookUps.
  e.AllowChequesVar = e.AllowTarjetaDebitoVar = !m.Bancos.Empty;
  e.AllowTarjetaCreditoVar = !m.Tarjetas.Empty;
  e.VendedorDefecto.clear();
  e.CodeClasificacion = 0;
  TPagosFormRecord record;
  CrearRegistroFPago(record, m);
  m.InitPanelesPago(false, record, Currency());
  m.LoadFormasPago(Currency());
  if ((TipoOperacion == 6 || TipoOperacion == 7) && Rules.Sistema.ContribuyenteEspecial)
    m.BuildNodosInicio(m.CodigoMonedaOrigen, 0, Rules.GetMontoIVA(), TPorcentajeRetencion(Rules.Sistema.PorcentEspecial));
  if (ShowNueva) ShowNueva(*window);
  // Leaving without accepting keeps the classic payment and the change untouched.
  if (!m.OkPagos) return;
  // Everything needed from the model is copied here, because m refers into the window and is no
  // longer valid after the reset below.
  m.GetMontoVuelto(LocalNodoVuelto);
  FillFormasPago(m);
  FillAdelantosAplicados("", false, RegTotal.T_MonedaProveedor, m.ListaAdelantos);
  FillAdelantosAplicados(m.GetMtoAdelanto(), true, RegTotal.T_MonedaProveedor, m.ListaAdelantoDolar);
  window.reset();
  B_Aceptar001Click(1);
}

void TKelvoTotalCompraMercanciaForm::FillFormasPago(NewPaymentModel& window) {
  // Gives an empty classic payment to fill: an existing one loses its lines, otherwise one is
  // built without being shown.
  if (Classic() != nullptr)
    Classic()->ClearMontoCancelado(false);
  else
    ActivarMontoCanceldo(false);
  ClassicPaymentModel* m = Classic();
  if (m == nullptr) return;
  if (window.ListEnabled())
    for (const TNodoLocalPago& node : window.Lines) {
      std::shared_ptr<TRegMontoCancelado> line = BuildNodoPago(node, window);
      line->NamePago = "Cancelación";
      // Inserting at the front reverses the order: lines A, B end as B, A. NodoTotal is a plain
      // pointer kept alive by the list, and ends on the last line processed.
      m->Lines.insert(m->Lines.begin(), line);
      m->NodoTotal = line.get();
    }
  m->UpdateStatusCancelado();
  const Currency net = Rules.Edit_TotalNeto.Value;
  Currency paid = m->GetMontoCancelado();
  // With a net of 100 and 120 paid, the change is 20 and the balance 0, so the terms read Contado.
  // With 70 paid there is no change and the balance of 30 makes them Crédito.
  TotalVuelto = net - paid < Currency() ? paid - net : Currency();
  Currency balance = net - paid + TotalVuelto;
  Edit_Condiciones->setText(balance > Currency() ? "Crédito" : "Contado");
  // The same figures in the operation's currency.
  paid = window.ConvertirMonedaOperacion(0);
  balance = window.ConvertirMonedaOperacion(1);
  TotalVuelto = window.ConvertirMonedaOperacion(2);
  PurchaseTotalsCalculator::SetValue(Rules.Edit_TotalCancelado, paid);
  Edit_TotalCancelado->SetInitText(paid);
  Edit_Saldo->SetInitText(balance);
  HasChangeMonto = false;
  HasShowMonto = true;
}

std::shared_ptr<TRegMontoCancelado> TKelvoTotalCompraMercanciaForm::BuildNodoPago(const TNodoLocalPago& node,
                                                                                NewPaymentModel& window) const {
  auto line = std::make_shared<TRegMontoCancelado>();
  line->OrigenPago = node.OrigenPago;
  line->PorcentMonto = false;
  line->CodeMonedaItem = node.MonedaPago;
  line->Monto = node.MontoPago;
  // A code that does not begin with a number becomes type 0.
  line->Tipo = std::atoi(node.CodePago.c_str());
  line->CodeBanco = Left(node.CodeBanco, 30);
  line->DescripBanco = Left(node.NameBanco, 50);
  std::string detail = node.NoDocumento;
  // The comma appears only between two existing parts: 123 and abc give 123,abc, while either
  // alone stays as it is.
  if (!node.NoDocumento.empty() && !node.DetallePago.empty()) detail += ",";
  line->CodeDetalle = Left(detail + node.DetallePago, 50);
  if (node.OrigenPago == 0) {
    line->MontoBsViejos = node.MontoPago;
    // A type 4 line is the IVA withholding, and its bank fields carry the withholding
    // classification when one is configured.
    if (line->Tipo == 4) {
      line->EsNodoIVA = true;
      line->MontoBaseRet = node.MontoDivisa;
      const std::string& code = Rules.Sistema.ClasificacionRetencion;
      if (!code.empty()) {
        line->CodeBanco = Left(code, 30);
        line->DescripBanco = Left(window.GetClasificacioName(code), 50);
      }
    }
  } else if (node.OrigenPago == 1) {
    // For origin 1 the same two fields hold the converted amount and the factor, so MontoBaseRet
    // must be read together with OrigenPago.
    line->MontoBsViejos = node.MontoDivisa;
    line->MontoBaseRet = node.FactorPago;
  }
  return line;
}

void TKelvoTotalCompraMercanciaForm::FillAdelantosAplicados(const std::string& monto, bool aplicar_factor,
                                                            const std::string& moneda,
                                                            const std::vector<TRegNodoAdelantos>& lista) {
  ClassicPaymentModel* m = Classic();
  if (m == nullptr || lista.empty()) return;
  for (const TRegNodoAdelantos& a : lista) {
    if (!a.OkMarcado) continue;
    // The old list is emptied only while it is disabled, at the first ticked advance. A second
    // call then adds to the first: two local advances and one in the supplier's currency give
    // three.
    if (!m->DisplayAdelantosEnabled) {
      m->DisplayAdelantos.clear();
      m->DisplayAdelantosEnabled = true;
    }
    m->GroupMonedaTag = 2147483647;
    // The last call with a ticked advance decides this text, so the amount from the second list
    // replaces the empty one from the first.
    m->GroupMonedaHint = monto;
    ClassicPaymentModel::TNodoAplicarAdelanto node;
    node.NDocumento = a.Documento;
    node.NFecha = a.Fecha;
    node.NSaldo = a.SaldoOperacion;
    node.NDetalle = a.Descripcion;
    node.Marcado = true;
    node.NAutoInc = a.AutoIncrement;
    node.AdelantoMoneda = aplicar_factor ? moneda : Settings().CodigoMonedaLocal;
    m->DisplayAdelantos.push_back(node);
  }
}
