// TKelvoTotalVentasForm: the per-user field layout and its configuration
// copy, the reload of a stored document, the default comment, the customer
// display, occasional customers and the remaining commands.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QGroupBox>
#include <QPrinter>
#include <QPushButton>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/shell/window_factory.h"
#include "core/whole_number.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/kelvo_prop.h"
#include "documents/framework/metrics_form.h"
#include "documents/payments/financing_plan.h"
#include "documents/sales/kelvo_total_ventas_form.h"
#include "documents/sales/occasional_customers.h"
#include "documents/sales/sales_totals_choices.h"
#include "documents/payments/monto_financiar_form.h"
#include "documents/sales/giros_financiamiento.h"
#include "documents/sales/totals_stored.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/windows/select_printer.h"
#include "printing/report/printer_catalogue.h"
#include "core/qt_text.h"
#include "documents/sales/total_ventas_tabs.h"

namespace {

// Tab orders of the controls that always follow the layout (tag 4600) and
// that this window lays out inside its rows; the control number and the
// VAT-reduction box (36, 37) are no fields of its column.
constexpr int kAnexos[] = {2, 10, 12, 13, 14, 16, 21, 23};

const char* const kHintConfig = "Presione botón derecho del mouse para activar o desactivar el campo.";

// Paints a switched-off field grey-blue. Switching it on takes the application's base colour, not
// the one the field had before.
void Apagado(QWidget* field, bool off) {
  QPalette palette = field->palette();
  palette.setColor(QPalette::Base, off ? QColor(191, 205, 219) : QApplication::palette().color(QPalette::Base));
  field->setPalette(palette);
}

// An empty memo gives no lines; without the early return, split would answer one blank line.
std::vector<std::string> MemoText(const QPlainTextEdit* memo) {
  std::vector<std::string> lines;
  if (memo->toPlainText().isEmpty()) return lines;
  for (const QString& line : memo->toPlainText().split('\n')) lines.push_back(line.toStdString());
  return lines;
}

}  // namespace

// ---- Configuration.

void TKelvoTotalVentasForm::ConfigurarVentana() {
  // A configuration copy can't open another configuration from itself.
  if (ConfigForm) return;
  TKelvoSettings& s = Settings();
  // Key assignment is off while the copy is open, and back on also after an error.
  struct TRestore {
    TKelvoSettings& s;
    bool asociar, load_asociar;
    TKelvoTotalVentasForm* global;
    // restore is declared before copy, so it is destroyed after it: the global window pointer is
    // put back once the copy is gone and can't be left pointing at it.
    ~TRestore() {
      s.AllowAsociar = asociar;
      s.AllowLoadAsociar = load_asociar;
      KelvoTotalVentasForm = global;
    }
  } restore{s, s.AllowAsociar, s.AllowLoadAsociar, KelvoTotalVentasForm};
  s.AllowAsociar = false;
  s.AllowLoadAsociar = false;
  TKelvoTotalVentasForm copy(modules_, this);
  // Set before exec, as the commands of this class test ConfigForm to stay idle in the copy.
  copy.ConfigForm = true;
  copy.SourceForm = this;
  copy.IndexUsersArray = IndexUsersArray;
  copy.CMenuConfig = CMenuConfig;
  copy.CMenuReadOnlyConfig = CMenuReadOnlyConfig;
  copy.ValoresDefecto = ValoresDefecto;
  copy.ReadOnlyDefecto = ReadOnlyDefecto;
  // Seeds the result, so a copy closed without saving hands back the mask this window already had.
  // GrabarConfiguracion is what replaces it.
  copy.ExitCMenuConfig = CMenuConfig;
  copy.ExitCReadOnlyConfig = ExitCReadOnlyConfig;
  // Every field is offered, the comment memo (second mask) too.
  copy.RealConfig = copy.RealConfig2 = kTodosLosCampos;
  copy.ActiveCentroCosto = ActiveCentroCosto;
  copy.Calc.TipoOperacion = Calc.TipoOperacion;
  copy.setWindowTitle("Configuración de " + windowTitle());
  copy.move(pos());
  copy.resize(size());
  copy.exec();
  // The working and the exit masks are set together, so the new layout is also what this window
  // itself hands on.
  CMenuConfig = ExitCMenuConfig = copy.ExitCMenuConfig;
  CMenuReadOnlyConfig = ExitCReadOnlyConfig = copy.ExitCReadOnlyConfig;
}

// Turns the fields into objects to configure: their tag says shown, hidden or fixed, the
// NoModificable property holds the read-only mark, and a right click opens the menu. It is meant
// to run once per window, since each run would connect the menu again.
void TKelvoTotalVentasForm::DisablesControles() {
  for (const auto& [tab, field] : fields_) {
    const bool anexo = tab == kCuadre || tab == kNeto;
    int tag = anexo ? kTagAnexo : kTagCampo;
    // The cost centre gets a tag of its own whatever the mask says; a flag governs it, and the
    // menu and both mask builders leave it out.
    if (tab == kCentroCosto) tag = kTagCentroCosto;
    else if (!anexo && !TotalsLayout::HasBit(CMenuConfig, tab)) tag = kTagCampoApagado;
    SetComponentTag(field, tag);
    Apagado(field, tag == kTagCampoApagado);
    field->setProperty("NoModificable", TotalsLayout::HasBit(CMenuReadOnlyConfig, tab));
    if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->setReadOnly(true);
    if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) memo->setReadOnly(true);
    // A disabled widget receives no mouse events, so combos are enabled here or the right click
    // would not reach them.
    if (auto* box = qobject_cast<QComboBox*>(field)) box->setEnabled(true);
    field->setFocusPolicy(Qt::StrongFocus);
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    field->setToolTip(kHintConfig);
    field->setStatusTip(kHintConfig);
    connect(field, &QWidget::customContextMenuRequested, this, [this, field](const QPoint& at) {
      MenuConfigFormaPopup(field);
      MenuConfigForma->exec(field->mapToGlobal(at));
    });
  }
  // The amounts are locked in the calculator as well as in their widgets.
  for (TAmountEdit* e : Calc.Edits()) e->ReadOnly = true;
  const std::vector<QWidget*> boxes{ActivarImpuesto1, ActivarImpuesto2, CheckDescuento, Edit_Control};
  for (QWidget* w : boxes) w->setEnabled(false);
  const std::vector<QWidget*> hidden{DetalleCancelado013, DetalleAutorizados006, BInfoCentro_006,
                                     B_Preliminar006, B_Imprimir004, B_Next015, B_ConfigPrinter004};
  for (QWidget* w : hidden) w->setVisible(false);
  B_Aceptar001->setVisible(true);
  // The accept button serves as the save button in this mode.
  B_Aceptar001->setText("&Grabar");
  Label_Config->setVisible(true);
}

// Finds which field the menu is for and remembers it in popup_control_, which the menu commands
// then act on. It must therefore run before the menu opens. With no control given, the focused
// widget is used.
void TKelvoTotalVentasForm::MenuConfigFormaPopup(QWidget* control) {
  QWidget* active = control != nullptr ? control : focusWidget();
  int tab = -1;
  // The click or focus may be on an inner widget, such as the line edit of a combo, so a field
  // also matches as an ancestor.
  for (const auto& [t, field] : fields_)
    if (field == active || (active != nullptr && field->isAncestorOf(active))) tab = t;
  popup_control_ = tab >= 0 ? fields_.at(tab) : nullptr;
  const bool on = popup_control_ != nullptr && ComponentTag(popup_control_) != kTagCampoApagado;
  Incluir1->setChecked(on);
  Ocultar1->setChecked(!on);
  Nomodificable1->setChecked(popup_control_ != nullptr && popup_control_->property("NoModificable").toBool());
  // Fixed fields and the cost centre can't be switched or marked, so the three items are greyed
  // for them and when no field was found.
  for (QAction* a : {Incluir1, Ocultar1, Nomodificable1})
    a->setEnabled(popup_control_ != nullptr && ComponentTag(popup_control_) != kTagAnexo &&
                  ComponentTag(popup_control_) != kTagCentroCosto);
}

namespace {

// The shown mask of the configuration: the fields switched on and the
// controls that always follow the layout. Bits of tab orders this window
// has no field for (and the cost centre's, which its flag governs) keep
// what `stored` says, so a configuration loses nothing it did not show.
TMaskPair MaskOfTags(const std::map<int, QWidget*>& fields, const TMaskPair& stored) {
  TMaskPair mask = stored;
  for (int tab : kAnexos) TotalsLayout::SetMenuConfig(mask, tab);
  // Runs after the fixed tab orders, so where a tab order is in both, the tag of its field
  // decides. A field tagged as switched off clears its bit even if `stored` had it set.
  for (const auto& [tab, field] : fields) {
    if (tab == kCentroCosto) continue;
    TotalsLayout::SetMenuConfig(mask, tab, ComponentTag(field) == kTagCampo || ComponentTag(field) == kTagAnexo);
  }
  return mask;
}

// Builds the read-only mask from the NoModificable marks, starting from `stored` so that tab
// orders without a field keep their bits. A switched-off field keeps its mark.
TMaskPair MaskOfMarks(const std::map<int, QWidget*>& fields, bool with_anexos, const TMaskPair& stored) {
  TMaskPair mask = stored;
  for (const auto& [tab, field] : fields) {
    if (tab == kCentroCosto) continue;
    const int tag = ComponentTag(field);
    // With with_anexos false the bits of the fixed fields are cleared, not kept. Their property is
    // untouched, so GrabarConfiguracion, which passes true, gets them back from it.
    const bool counted = tag == kTagCampo || tag == kTagCampoApagado || (with_anexos && tag == kTagAnexo);
    TotalsLayout::SetMenuConfig(mask, tab, counted && field->property("NoModificable").toBool());
  }
  return mask;
}

}  // namespace

// Serves three menu items. Restoring the defaults concerns the whole window, so it is handled
// before the test for a chosen field.
void TKelvoTotalVentasForm::Ocultar1Click(QAction* item) {
  if (item == Restablecer1) {
    const TModalResult answer = MessageDlg("Restablecer valores por defecto. Confirme su selección ?", mtInformation,
                                           mbYes | mbNo | mbCancel);
    // The window closes only after the defaults were written; No, Cancel and a failed write leave
    // it open.
    if (answer == mrYes && GrabarConfiguracion(true)) done(mrOk);
    return;
  }
  if (popup_control_ == nullptr) return;
  const bool on = item == Incluir1;
  SetComponentTag(popup_control_, on ? kTagCampo : kTagCampoApagado);
  Apagado(popup_control_, !on);
  // Recomputed from the tags after the change, so the working mask and the tags agree.
  CMenuConfig = MaskOfTags(fields_, CMenuConfig);
}

// Flips the property on the field and lets the menu's check mark follow it, so the property is the
// one source for the mask.
void TKelvoTotalVentasForm::Nomodificable1Click() {
  if (popup_control_ == nullptr) return;
  const bool marked = !popup_control_->property("NoModificable").toBool();
  popup_control_->setProperty("NoModificable", marked);
  Nomodificable1->setChecked(marked);
  CMenuReadOnlyConfig = MaskOfMarks(fields_, false, CMenuReadOnlyConfig);
}

// Settles the exit masks that ConfigurarVentana takes over, copies them to the working ones and
// then writes. The masks are already changed when the write fails; the result speaks only of the
// write.
bool TKelvoTotalVentasForm::GrabarConfiguracion(bool defaults) {
  if (defaults) {
    // The field tags are not brought in line with the defaults, so the caller closes the window
    // after this.
    ExitCMenuConfig = ValoresDefecto;
    ExitCReadOnlyConfig = ReadOnlyDefecto;
  } else {
    ExitCMenuConfig = MaskOfTags(fields_, CMenuConfig);
    ExitCReadOnlyConfig = MaskOfMarks(fields_, true, CMenuReadOnlyConfig);
  }
  CMenuConfig = ExitCMenuConfig;
  CMenuReadOnlyConfig = ExitCReadOnlyConfig;
  return WriteToDisk();
}

// Answers false only when a user row was found and could not be written. Without data modules
// there is nowhere to write, and that counts as done.
bool TKelvoTotalVentasForm::WriteToDisk() {
  if (modules_ == nullptr) return true;
  nuxtor::TNUXTORTable& users = modules_->SistemaFiles.F_USUARIOS;
  // The engine's message comes back here to be shown once, as a warning.
  auto edit_error = users.OnEditError;
  auto post_error = users.OnPostError;
  users.OnEditError = nullptr;
  users.OnPostError = nullptr;
  const TLayoutWrite w =
      WriteTotalsLayout(users, Settings().ActiveUser, IndexUsersArray, CMenuConfig, CMenuReadOnlyConfig);
  // The handlers go back before any message is shown, so the shared users table has them again for
  // its other users.
  users.OnEditError = edit_error;
  users.OnPostError = post_error;
  if (!w.Found) return true;  // no user row: nothing to write
  if (w.Written) return true;
  // The engine's own text is preferred; the general sentence is for a failure that gave none.
  MessageDlg(w.Error.empty() ? std::string("No se pudo grabar la configuración de la ventana.") : w.Error, mtWarning,
             mbOK);
  return false;
}

// ---- Loading.

void TKelvoTotalVentasForm::FillCombos() {
  FillVendedores();
  FillClasificaciones();
  FillSeries();
  // The user's default salesman, else the customer's; with neither the clerk chooses.
  int vendedor = -1;
  // A code that is set but not listed falls through to the next: if the user's default is not in
  // the list and the customer's salesman is, the latter is selected.
  for (const std::string& code : {VendedorDefecto, KeyVendedor})
    if (vendedor < 0 && !code.empty()) vendedor = ComboVendedor->findData(Q(code));
  if (vendedor >= 0)
    ComboVendedor->setCurrentIndex(vendedor);
  else
    ActiveLookVendedor = true;
  ComboVendedor->setEnabled(TSalesTotalsChoices::VendedorEnabled(ComboVendedor->isEnabled(),
                                                                 ComboVendedor->count() > 0, ActiveLookVendedor));
  // With classifications the first is proposed.
  if (ComboOperacion->count() > 0) {
    // Selecting by program does not emit activated, so ClasifyCode has to be set by hand here.
    ComboOperacion->setCurrentIndex(0);
    ClasifyCode = ComboOperacion->itemData(0).toString().toInt();
  }
  connect(ComboVendedor, &QComboBox::activated, this, [this] { ComboVendedorCloseUp(); });
  connect(ComboOperacion, &QComboBox::activated, this, [this] { ComboOperacionCloseUp(); });
  // Only an editable combo has a line edit. This catches a classification typed and left without
  // picking from the list.
  if (ComboOperacion->lineEdit() != nullptr)
    connect(ComboOperacion->lineEdit(), &QLineEdit::editingFinished, this, [this] { ComboOperacionCloseUp(); });
  Combo_NameFormato->clear();
  if (ListaSourcePrint != nullptr)
    for (const auto& entry : *ListaSourcePrint)
      if (entry && entry->DataFile.EsUnFormatoPrincipal) Combo_NameFormato->addItem(Q(entry->DataFile.NameReport.str()));
  // The format is matched by name; one that is not listed gives way to the first entry.
  const int chosen = Combo_NameFormato->findText(Q(FormatoNameSource));
  Combo_NameFormato->setCurrentIndex(chosen >= 0 ? chosen : 0);
  Combo_NameFormato->setEnabled(Combo_NameFormato->count() > 0);
  // Connected last, because this signal also fires on changes made by program: filling the combo
  // would otherwise overwrite FormatoNameSource.
  connect(Combo_NameFormato, &QComboBox::currentTextChanged, this,
          [this](const QString& name) { FormatoNameSource = name.toStdString(); });
}

void TKelvoTotalVentasForm::LoadDetalleFromFile() {
  const std::optional<std::vector<std::string>> lines = DefaultComment(Calc.TipoOperacion);
  // No default comment leaves the memo as it is, while an empty one blanks it.
  if (!lines) return;
  QStringList text;
  for (const std::string& line : *lines) text << Q(line);
  MemoDetalle->setPlainText(text.join('\n'));
}

// Reads from the current row of the document headers, so that table must already stand on the
// right document. The memo is cleared first and stays empty when the field is missing.
void TKelvoTotalVentasForm::ReadMemo(const std::string& field, QPlainTextEdit* memo) {
  memo->clear();
  if (modules_ == nullptr) return;
  const nuxtor::TField* f = modules_->DataModuleTrans.FTI_OPERACIONINV.FindField(field);
  if (f == nullptr) return;
  QStringList text;
  for (const std::string& line : MemoLines(f->AsBytes())) text << Q(line);
  memo->setPlainText(text.join('\n'));
}

// Puts the stored document back in stages: the fields the layout shows, then the net, and for a
// return the financing and the payments. The order matters, since the payments are rebuilt against
// the net and the payment window shows the financing. The header table must stand on the document.
void TKelvoTotalVentasForm::ReloadMontosFromFile() {
  if (modules_ == nullptr) return;
  nuxtor::TNUXTORTable& h = modules_->DataModuleTrans.FTI_OPERACIONINV;
  // Eof and Bof together mean the table has no rows.
  if (!h.Active() || (h.Eof() && h.Bof())) return;
  // These three readers give empty text or zero for a column the table lacks, so older or shorter
  // headers don't stop the reload.
  auto text = [&h](const char* name) {
    const nuxtor::TField* f = h.FindField(name);
    return f != nullptr ? f->AsString() : std::string();
  };
  auto integer = [&h](const char* name) {
    const nuxtor::TField* f = h.FindField(name);
    return f != nullptr ? f->AsInteger() : 0;
  };
  auto amount = [&h](const char* name) {
    const nuxtor::TField* f = h.FindField(name);
    return f != nullptr ? f->AsCurrency() : Currency();
  };
  // A code that is not in the list leaves the combo's present choice alone.
  auto select = [](QComboBox* box, const std::string& code) {
    const int at = box->findData(Q(code));
    if (at >= 0) box->setCurrentIndex(at);
  };
  Handover.HasChangeMonto = Shown(kCancelado);
  if (Shown(kVendedor)) select(ComboVendedor, text("FTI_VENDEDORASIGNADO"));
  if (Shown(1) && integer("FTI_AUTORIZADOS") > 0) {
    nuxtor::TNUXTORTable& t = modules_->ClientesFiles.FCA_AUTORIZADO;
    if (t.Active()) {
      // The index and the position of a shared table are about to change, hence the guard.
      TTableStateGuard guard(t);
      t.SetIndexName("");
      // An authorised person whose status is off is taken only when AutorizadosInactive allows it;
      // otherwise both the field and the key stay as they were.
      if (t.FindKey({nuxtor::Variant(integer("FTI_AUTORIZADOS"))}) &&
          (t.FieldByName("FCA_STATUS")->AsBoolean() || AutorizadosInactive)) {
        Edit_Autorizado->setText(Q(t.FieldByName("FCA_DESCRIPCION")->AsString()));
        Handover.KeyAutorizado = std::to_string(integer("FTI_AUTORIZADOS"));
      }
    }
  }
  auto stored = [&](int tab, TAmountEdit& edit, const char* origin, const char* monto, const char* porcent) {
    if (!Shown(tab)) return;
    // The old text goes first, so only what StoredAmountText makes of the stored origin, amount
    // and percentage is entered.
    edit.Text.clear();
    TTotalVentasCalculator::Type(edit, StoredAmountText(integer(origin), amount(monto), amount(porcent)));
  };
  stored(kDescuento1, Calc.Edit_Descuento1, "FTI_DESCUENTO1ORIGEN", "FTI_DESCUENTO1MONTO", "FTI_DESCUENTO1PORCENT");
  stored(kDescuento2, Calc.Edit_Descuento2, "FTI_DESCUENTO2ORIGEN", "FTI_DESCUENTO2MONTO", "FTI_DESCUENTO2PORCENT");
  stored(kFlete, Calc.Edit_Flete, "FTI_FLETEORIGEN", "FTI_FLETEMONEDA", "FTI_FLETEPORCENT");
  if (Shown(kCuadre)) TTotalVentasCalculator::SetValue(Calc.Edit_DescuentoCuadre, amount("FTI_DESCUENTOCUADRE"));
  if (Shown(kCondiciones) && !text("FTI_AUTORIZADOPOR").empty()) Calc.Edit_Condiciones = text("FTI_AUTORIZADOPOR");
  if (Shown(kOperacion) && integer("FTI_CLASIFICACION") > 0)
    select(ComboOperacion, std::to_string(integer("FTI_CLASIFICACION")));
  // An empty stored text does not overwrite what the window already shows for the customer.
  for (auto [tab, target, field] : {std::tuple{kContacto, &Calc.Edit_Contacto, "FTI_PERSONACONTACTO"},
                                    std::tuple{kFiscal1, &Calc.Edit_Fiscal1, "FTI_NITCLIENTE"},
                                    std::tuple{kFiscal2, &Calc.Edit_Fiscal2, "FTI_RIFCLIENTE"},
                                    std::tuple{kTelefono, &Calc.Edit_Telefono, "FTI_TELEFONOCONTACTO"}})
    if (Shown(tab) && !text(field).empty()) *target = text(field);
  if (Shown(kCentroCosto) && !text("FTI_CTOCOSTO").empty()) Edit_CentroDeCosto->setText(Q(text("FTI_CTOCOSTO")));
  if (Shown(kDespacho)) {
    ReadMemo("FTI_DIRECCIONDESPACHO", Memo_Despacho);
    // The calculator keeps its own copy of the delivery address, so it is brought level with the
    // widget. The detail memo needs no such step, since TomarEncabezado reads its widget.
    Calc.Memo_Despacho = MemoText(Memo_Despacho);
  }
  if (Shown(kDetalle)) ReadMemo("FTI_DETALLECOMENTARIO", MemoDetalle);
  // The stored net: a return's stored payments are capped by it. The
  // computation that follows the reload shows the lines' own.
  TTotalVentasCalculator::SetValue(Calc.Edit_TotalNeto, amount("FTI_TOTALNETO"));
  if (Calc.TipoOperacion != _DevVentas || !Shown(kCancelado)) return;

  // The return's financing first, into the financing window (made for it).
  const TFinanciamientoGuardado financing = LeerFinanciamiento(h);
  // A single instalment of either sort is enough: no ordinary ones and one extraordinary still
  // counts as financed.
  if (financing.Existe()) {
    if (!Session.KelvoMontoFinanciarForm) Session.KelvoMontoFinanciarForm = std::make_unique<TKelvoMontoFinanciarForm>(this);
    TKelvoMontoFinanciarForm& f = *Session.KelvoMontoFinanciarForm;
    // Re-enables both buttons when the block is left, also if Push throws.
    struct TEnable {
      TKelvoMontoFinanciarForm& f;
      ~TEnable() {
        f.ButtonIncluirCuota->setEnabled(true);
        f.ButtonMostrarGiros->setEnabled(true);
      }
    } enable{f};
    f.ButtonIncluirCuota->setEnabled(false);
    f.ButtonMostrarGiros->setEnabled(false);
    try {
      LoadFinanciamientoFromFile(f.Plan, financing);
    } catch (const std::exception& error) {
      // A plan that can't be rebuilt is reported and the reload goes on to the payments.
      MessageDlg(error.what(), mtError, mbOK);
    }
    f.Push();
  }
  // The return's payments, rebuilt in the payment window without showing it.
  const Currency net = Calc.Edit_TotalNeto.Value;
  Currency total, factor = Currency::FromInteger(1);
  // Stays set until the payments are in, and is cleared after the catch so that a failure handled
  // there does not leave it on.
  Handover.SoloCrearForma = true;
  try {
    const nuxtor::TField* pagos = h.FindField("FTI_FORMADEPAGO");
    const AFormadePago stored_pagos = DecodeFormasdePago(pagos != nullptr ? pagos->AsBytes() : std::vector<uint8_t>{});
    Handover.ActivarMontoCanceldo(false);
    ClassicPaymentModel* m = Handover.Classic();
    if (m != nullptr) {
      // Only created here: preparing the window now would add its own
      // withholding lines ahead of the stored ones, and both would count.
      // The document's financing, when there is one, on the payment window's label.
      if (const FinancingPlan* plan = Session.Financiamiento())
        m->LabelInteres = TrimI(
            Format("%20." + std::to_string(Settings().DecimalAllowMto) + "N", {plan->TotalFinanciamiento}), false, '\0');
      // The two codes are compared as numbers, not as text.
      if (WholeNumber<int32_t>(text("FTI_MONEDA")) != WholeNumber<int32_t>(text("FTI_MONEDAPAGO"))) {
        m->GroupMonedaClick(0);
        // Only a positive rate replaces the 1 set above, so the division at the end never meets a
        // zero.
        if (Calc.MonedasReg._FactorCambio > Currency()) factor = Calc.MonedasReg._FactorCambio;
      }
      m->ActivePricesDisponibles();
      // Set before the rebuild, from the same stored net that caps the payments.
      Handover._CompareNeto = net;
      TReturnPaymentNames names;
      names.RealIndex = [m](uint8_t origin, int32_t kind, std::string& name) {
        return m->GetRealIndexDevoluciones(origin, kind, name);
      };
      names.Descripcion = [m](uint8_t origin, int32_t index, const std::string& code, int32_t kind) {
        return m->GetDescripcion(origin, index, code, kind);
      };
      names.MontoPorcent = [m](const RegFormadePago& p) {
        // The flag is true only for payments of origin 0 and kind 4.
        return m->GetTotalOperacion(p.OrigenPago == 0 && p.TipoPago == 4, 0);
      };
      TReturnPayments rebuilt = RebuildReturnPayments(stored_pagos, net, factor, names);
      std::vector<std::shared_ptr<TRegMontoCancelado>> lines;
      for (TRegMontoCancelado& line : rebuilt.Lines) lines.push_back(std::make_shared<TRegMontoCancelado>(line));
      // The rebuilt lines go ahead of whatever the model holds, in their stored order.
      m->Lines.insert(m->Lines.begin(), lines.begin(), lines.end());
      // Points at the last rebuilt line: three lines give 2, none gives 0. The cast comes before
      // the subtraction because 0 - 1 on an unsigned size would wrap around.
      m->ItemIndex = std::max(0, static_cast<int32_t>(lines.size()) - 1);
      m->UpdateStatusCancelado();
      // Assigned last, so an error earlier in the block leaves the total at zero and the whole net
      // as balance.
      total = rebuilt.Total;
    }
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
  }
  Handover.SoloCrearForma = false;
  // Brings the total back to the document's currency: 360 paid at a rate of 36 is 10, and a net of
  // 25 then leaves a balance of 15.
  const Currency paid = Calc.Round(total / factor);
  TTotalVentasCalculator::SetValue(Calc.Edit_TotalCancelado, paid);
  TTotalVentasCalculator::SetValue(Calc.Edit_Saldo, net - paid);
}

// ---- Customer display.

void TKelvoTotalVentasForm::DisplayVisorStatus(uint8_t index) {
  // Without a customer display this does nothing; otherwise VisorLines makes both lines from the
  // index and the present amounts.
  if (Handover.SourceVisorModule == nullptr) return;
  const TKelvoSettings& s = Settings();
  const auto [first, second] = VisorLines(index, Calc, s.TituloImpuesto1, s.TituloImpuesto2);
  Handover.SourceVisorModule->OutString(1, first);
  Handover.SourceVisorModule->OutString(2, second);
}

// ---- Occasional customers.

void TKelvoTotalVentasForm::BuscarClienteEventual() {
  // The tax id is the search key, so a blank one is not looked up. When nothing is found the
  // window keeps what was typed.
  if (!eventuales_ || Edit_Fiscal2->text().trimmed().isEmpty()) return;
  const std::optional<TClientesEventuales::TFound> found = eventuales_->Buscar(Edit_Fiscal2->text().toStdString());
  if (!found) return;
  Calc.Edit_Contacto = found->Descripcion;
  Calc.Edit_Telefono = found->Telefono;
  // Taken from the widget first, so an address already typed is kept and the one found is added
  // below it.
  Calc.Memo_Despacho = MemoText(Memo_Despacho);
  Calc.Memo_Despacho.push_back(found->Direccion);
  Push();
}

void TKelvoTotalVentasForm::GuardarClienteEventual() {
  if (!eventuales_) return;
  eventuales_->Guardar(Edit_Fiscal2->text().toStdString(), Edit_Contacto->text().toStdString(),
                       Edit_Telefono->text().toStdString(), MemoText(Memo_Despacho));
  // Dropping the object makes this method and BuscarClienteEventual do nothing from here on, so
  // the customer is stored once per window.
  eventuales_.reset();
}

// ---- Other commands.

void TKelvoTotalVentasForm::ProcesarRifTercero(const QString& text) {
  // Takes tab-separated text: "A\tB" puts A in the tax id and B in the contact. Further parts are
  // ignored.
  if (ConfigForm) return;
  const QStringList parts = text.split('\t');
  auto assign = [this](QLineEdit* field, int tab, const QString& value, std::string& calc_text) {
    // An empty part never blanks a field, and a hidden, disabled or read-only field is not filled
    // from outside.
    if (value.isEmpty() || !Shown(tab) || !field->isEnabled() || field->isReadOnly()) return;
    field->setText(value);
    // Widget and calculator are written together so they don't drift apart.
    calc_text = value.toStdString();
  };
  if (!parts.isEmpty()) assign(Edit_Fiscal2, kFiscal2, parts.value(0), Calc.Edit_Fiscal2);
  if (parts.size() > 1) assign(Edit_Contacto, kContacto, parts.value(1), Calc.Edit_Contacto);
}

void TKelvoTotalVentasForm::SystemCommand380() {
  if (Calc.Reg.T_PhoneMensajes.empty()) {
    MessageDlg("No existen teléfonos asignados para el servicio.", mtInformation, mbOK);
    return;
  }
  TWindowRequest request;
  // The messaging window is requested by its registered class name and set up through named
  // properties, so this form needs no header of it.
  request.ClassName = "TqzMensajesEnviosForm";
  request.Subsystem = 16;
  request.Caption = QStringLiteral("Mensajeria de Texto");
  request.Properties.insert("TelefonosOrigen", Q(Calc.Reg.T_PhoneMensajes));
  request.Properties.insert("SourceCode", Q(Calc.Reg.T_KeyCliente));
  request.Properties.insert("OrigenMsg", 0);  // a customer
  request.Owner = this;
  ShowRegisteredWindow(request);
}

void TKelvoTotalVentasForm::B_ConfigPrinter004Click() {
  if (StandarDialog_Print) {
    QPrinter printer;
    // A print dialog can't start from zero copies, so the count is at least 1.
    printer.setCopyCount(std::max(1, Numero_Copias));
    // The printer object is local, so the copy count is all that outlives the dialog, and only
    // when it is accepted.
    if (AskPrintDialog(printer, this)) Numero_Copias = printer.copyCount();
    return;
  }
  TSelectPrinter chooser(TPrinterCatalogue::Shared(), this);
  chooser.CopiesGroup->setVisible(false);
  chooser.RangeGroup->setEnabled(false);
  chooser.MaxCopies = Max_Copias;
  // The chooser starts from the present count and its answer is read back only on mrOk; Cancel
  // changes nothing here.
  chooser.NumCopies = Numero_Copias;
  if (chooser.exec() == mrOk) Numero_Copias = chooser.NumCopies;
}

void TKelvoTotalVentasForm::LoadTeclasFuncion() {
  const TKelvoSettings& s = Settings();
  // The metrics command is offered only to user "1", and only where its directory exists.
  if (s.ActiveUser == "1" && DirectoryExists(s.EXECPATH + s.METRICSPATH))
    AddCommand(QStringLiteral("Asignar &Detalles"), kCmdDetalles);
  if (s.AllowMensajes) AddCommand(QStringLiteral("Mensajes de Texto"), kCmdAbstracto380);
}

void TKelvoTotalVentasForm::LoadDetalles() {
  TKelvoMetricsDetalleForm form(this);
  // The kind of document is passed as one byte and has to be set before exec.
  form.SourceMetrics = static_cast<uint8_t>(Calc.TipoOperacion);
  form.exec();
}
