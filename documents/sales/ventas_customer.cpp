// The sales entry window's customer and currency paths: the card and
// balance warnings, choosing and changing the customer, the currency combo,
// the exchange factor and the conversion of the document's lines. The
// rules are TCustomerContext's and TLineConversion's.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "core/data/data_modules.h"
#include "core/data/sistema_open.h"
#include "core/data/table_state_guard.h"
#include "core/shell/leaf_chooser.h"
#include "core/environment.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/record_chooser.h"
#include "core/shell/window_factory.h"
#include "core/widgets/kelvo_list.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_number_edit.h"
#include "documents/sales/customer_context.h"
#include "documents/sales/kelvo_ventas_form.h"
#include "documents/sales/line_conversion.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// The date the card and balance checks are measured against: FechaSistema when it parses as a
// date, otherwise the machine's current date. A blank or malformed setting therefore still yields
// a usable date.
TDateTime WorkingDate() {
  TDateTime working = 0;
  return TryStrToDate(Settings().FechaSistema, working) ? working : Date();
}

}  // namespace

// ---- Customer.

void TKelvoVentasForm::VerificarVencimiento() {
  nuxtor::TNUXTORTable* customers = DepositoTarget->LookupTable();
  // The check reads whichever row the lookup table stands on, so the customer must be positioned
  // before the call. With the table closed or empty, or without the FC_EMISION field, it ends
  // without a message.
  if (customers == nullptr || !customers->Active() || customers->IsEmpty()) return;
  nuxtor::TField* issued = customers->FindField("FC_EMISION");
  if (issued == nullptr) return;
  // Stays 0 when the system table is closed, has no rows or lacks the field, and that 0 goes on to
  // the rule below.
  int32_t years = 0;
  {
    // The open object and the guard live only in this block, so both are gone before the warning
    // waits for the user.
    TSistemaOpen open(Modules().SistemaFiles);
    nuxtor::TNUXTORTable& sistema = open.Table();
    if (sistema.Active()) {
      TTableStateGuard guard(sistema);
      sistema.First();
      if (!sistema.Eof())
        if (nuxtor::TField* field = sistema.FindField("VIGENCIA_CARNET")) years = field->AsInteger();
    }
  }
  // A null issue date is handed over as 0, so the rule has to tell "no date" from a real one by
  // that value. No returned text means no warning.
  if (const std::optional<std::string> warning =
          TCustomerContext::VerificarVencimiento(years, issued->IsNull() ? 0 : issued->AsDateTime(), WorkingDate()))
    MessageDlg(*warning, mtWarning, mbOK);
}

void TKelvoVentasForm::ActivarSaldosCliente(bool ask, const std::string& code) {
  // Both results are cleared before anything is read, so an exception while reading the
  // receivables cannot leave the previous customer's balance behind.
  DisableActivo = false;
  SaldoPendienteCliente = Currency();
  TBalanceRules rules;
  rules.Kind = SourceOperacion;
  rules.ShowSaldosChequesDev = ShowSaldosChequesDev;
  rules.AllowOpSaldosVencidos = AllowOpSaldosVencidos;
  rules.DiasTolerancia = DiasTolerancia;
  rules.FechaSistema = WorkingDate();
  rules.CustomersCaption = CustomersCaption();
  std::vector<TReceivableRow> rows;
  // Receivables are read only for kinds 11 and 13, and then only if one of the two checks needs
  // them. For kind 11 with ShowSaldosChequesDev false and AllowOpSaldosVencidos true, rows stays
  // empty and the files are left alone; the rule is still called and gets the empty list.
  if ((rules.Kind == 11 || rules.Kind == 13) && (rules.ShowSaldosChequesDev || !rules.AllowOpSaldosVencidos)) {
    TClientesFiles& files = Modules().ClientesFiles;
    // Records whether the files were closed on entry. Only then are they opened and closed here,
    // so a window that already had FCC_CLIENTE open keeps it open.
    const bool opened = !files.FCC_CLIENTE.Active();
    if (opened) files.ClientesCxCOpenFiles();
    rows = TCustomerContext::ReadReceivables(Modules(), code);
    if (opened) files.ClientesCxCCloseFiles();
  }
  const TCustomerBalances balances = TCustomerContext::ActivarSaldosCliente(rules, rows, ask);
  SaldoPendienteCliente = balances.Pendiente;
  if (balances.Ask && MessageDlg(balances.Text, mtConfirmation, mbYes | mbNo) == mrYes) {
    // The receivables of this customer, over the tables this window keeps open.
    TWindowRequest request;
    request.ClassName = "TKelvoSelectReportesClientesForm";
    request.Kind = TWindowKind::Launcher;
    request.Subsystem = 17;
    request.ReportNumber = 2;
    request.Properties = {{QStringLiteral("SourceReporte"), 2},
                          {QStringLiteral("ClientesProveedores"), 1},
                          {QStringLiteral("ActivarClientes"), QString::fromStdString(code)},
                          {QStringLiteral("InsideModule"), true}};
    request.Owner = this;
    ShowRegisteredWindow(request);
  }
  // Assigned last: while the question and the report request are being handled, DisableActivo
  // still reads false.
  DisableActivo = balances.DisableActivo;
}

bool TKelvoVentasForm::PuedoCambiarCliente(const std::string& code) {
  // The line list carries one entry beyond the real items, so a count below 2 means the document
  // has no items yet. In that case, or when the same customer is chosen again, the change needs
  // neither password nor rule.
  if (Lines.Count() < 2 || code == KeyCliente) return true;
  if (!MasterPassWordTransaction("", false)) return false;
  nuxtor::TNUXTORTable& customers = Modules().ClientesFiles.FC_CLIENTE;
  if (!customers.Active()) Modules().ClientesFiles.ClientesOpenFiles(false);
  TCustomerChange change;
  {
    // The index switch and the seek are confined to this block. What the rule needs is copied into
    // change, so the rule and its message run after the guard has ended.
    TTableStateGuard guard(customers);
    customers.SetIndexName("");
    // A code that is not in the table refuses the change without a message.
    if (!customers.FindKey({nuxtor::Variant(code)})) return false;
    change.NewExento = customers.FieldByName("FC_EXENTO")->AsBoolean();
    change.NewMoneda = CodigoNumerico(customers.FieldByName("FC_MONEDA")->AsString());
  }
  change.CurrentExento = ExcentoImpuestos;
  // isHidden() is true only for a combo hidden explicitly, while isVisible() would also be false
  // whenever a parent is not on screen. Index 1 is the foreign currency.
  change.ForeignSale = !ComboMonedas->isHidden() && ComboMonedas->currentIndex() == 1;
  change.MonedaOperacion = MonedaOperacion;
  change.CustomersCaption = CustomersCaption();
  // A returned text is the reason for refusing and is shown as it comes; an empty optional lets
  // the change through.
  if (const std::optional<std::string> refusal = TCustomerContext::CambioRefusal(change)) {
    MessageDlg(*refusal, mtInformation, mbOK);
    return false;
  }
  return true;
}

void TKelvoVentasForm::CustomerFromCode(const std::string& code, bool with_items) {
  nuxtor::TNUXTORTable* customers = DepositoTarget->LookupTable();
  if (customers == nullptr || !customers->Active()) return;
  customers->SetIndexName("");
  // Index and filter are reset before the seek, so a filter left on the lookup does not limit
  // which customer can be found. If the code is still missing, the document keeps its customer,
  // but the table keeps these resets.
  customers->SetFiltered(false);
  if (!customers->FindKey({nuxtor::Variant(code)})) return;
  DepositoTarget->SetValue(customers->FieldByName("FC_DESCRIPCION")->AsString());
  // With items the currency and the price level stay as they are.
  if (!with_items) ActiveGroupMonedas();
  InitDatosDelCliente(true);
  // Comes after the lookup value and the customer's data are set, because the balances are asked
  // for by KeyCliente, not by the code passed in.
  ActivarSaldosCliente(true, KeyCliente);
  if (!with_items) InitPoliticasDePrecios();
}

void TKelvoVentasForm::B_InfoClientes006Click() {
  const TLeafChoice choice = ChooseFromLeaf(
      this, "TKelvoInfoClientesForm", {{"Title", QString::fromStdString(SinPuntos(Label2->text().toStdString()))}});
  const std::string code = choice.RecFile.toStdString();
  // An empty code means nothing was chosen. A count of 2 or more means at least one real item,
  // which keeps the currency and price level. Focus moves on below whether or not the customer
  // changed.
  if (!code.empty() && PuedoCambiarCliente(code)) CustomerFromCode(code, Lines.Count() >= 2);
  B_InfoClientes006Exit();
}

void TKelvoVentasForm::B_InfoClientes006Exit() {
  // Focus goes to the first entry still open to the user: the price level, then the currency
  // combo, then the item code or the item list.
  if (MasterPrices->isEnabled()) {
    SetFocusHInt(MasterPrices);
    return;
  }
  if (!ComboMonedas->isHidden() && ComboMonedas->isEnabled()) {
    SetFocusHInt(ComboMonedas);
    return;
  }
  if (ItemsPanel->isVisible())
    SetFocusHInt(EditCode);
  else
    SetFocusHInt(MasterItems);
}

void TKelvoVentasForm::B_ClientesClick() {
  nuxtor::TNUXTORTable* customers = DepositoTarget->LookupTable();
  // Without NewClientes the button only opens the customer browser. With it the customer file
  // opens, and the table is reread only if that window reports success.
  if (!NewClientes) {
    OpenWindow("TKelvoInfoClientesForm", 16);
  } else if (OpenWindow("TClientesFile", 13) && customers != nullptr && customers->Active()) {
    customers->Refresh();
    customers->First();
    // Applies only when the window had no customers before and the table now has a row. The first
    // customer is then taken as the document's, and clearing the flag keeps later clicks from
    // replacing the choice.
    if (NoExistenClientes && !customers->Eof()) {
      NoExistenClientes = false;
      DepositoTarget->setEnabled(true);
      DepositoTarget->RefreshLookup();
      DepositoTarget->SetValue(customers->FieldByName("FC_DESCRIPCION")->AsString());
      ActiveGroupMonedas();
      InitDatosDelCliente(false);
      ActivarSaldosCliente(true, KeyCliente);
      SetFocusHInt(DepositoTarget);
    }
  }
  if (customers != nullptr && customers->Active()) DepositoTarget->RefreshLookup();
}

void TKelvoVentasForm::ActivarFocoControl() {
  // Puts the preset customer in the document, provided there is one and changing the customer is
  // allowed. It follows the same sequence as a choice without items: lookup value, currency,
  // customer data, balances, prices.
  if (ActiveClienteOp.empty() || !AllowChangeCliente) return;
  nuxtor::TNUXTORTable* customers = DepositoTarget->LookupTable();
  if (customers == nullptr || !customers->Active()) return;
  customers->SetIndexName("");
  customers->SetFiltered(false);
  if (!customers->FindKey({nuxtor::Variant(ActiveClienteOp)})) return;
  DepositoTarget->SetValue(customers->FieldByName("FC_DESCRIPCION")->AsString());
  ActiveGroupMonedas();
  InitDatosDelCliente(false);
  ActivarSaldosCliente(true, customers->FieldByName("FC_CODIGO")->AsString());
  InitPoliticasDePrecios();
}

void TKelvoVentasForm::B_HistoricoPreciosClick() {
  // The customer's purchases, from the customer browser; the product chosen
  // goes into the item entry.
  if (KeyCliente.empty()) return;
  const TLeafChoice choice =
      ChooseFromLeaf(this, "TKelvoInfoClientesForm", {{"HistoricoCliente", QString::fromStdString(KeyCliente)}});
  // The chosen product is dropped when the item panel is not showing, as there is no open entry to
  // receive it.
  if (choice.RecFile.isEmpty() || !ItemsPanel->isVisible()) return;
  EditCode->setFocus();
  EditCode->setText(choice.RecFile);
}

// ---- Currency.

void TKelvoVentasForm::GroupMonedaClick() {
  const bool foreign = ComboMonedas->currentIndex() == 1;
  MonedaOperacion = foreign ? CodeMonedaCurso : CodigoNumerico(Settings().CodigoMonedaLocal);
  Label_FactordeCambio->setVisible(foreign);
  Edit_FactorCambio->setVisible(foreign);
  // The factor can be edited only in foreign currency, with ChangeFactor on and before the first
  // item. From a count of 2 on, the field is locked.
  Edit_FactorCambio->setEnabled(ChangeFactor && foreign && Lines.Count() < 2);
  SyncMoneda();
  // The header's amounts carry the symbol of the currency just chosen.
  UpdateStatusCosto();
}

void TKelvoVentasForm::ComboMonedasCloseUp() {
  // Closing the list with nothing selected (index -1) falls back to index 0, the local currency.
  if (ComboMonedas->currentIndex() < 0) ComboMonedas->setCurrentIndex(0);
}

void TKelvoVentasForm::Edit_FactorCambioExit() {
  // The factor is rounded to four decimals and written back to the field, so the figure on screen
  // and FactorMonedaCurso agree.
  FactorMonedaCurso = Edit_FactorCambio->Value().RoundTo(4);
  Edit_FactorCambio->SetInitText(FactorMonedaCurso);
  // A temporary setup, filled only with what LabelFactor() needs to word the label.
  TCurrencySetup shown;
  shown.Factor = FactorMonedaCurso;
  shown.SimboloMonedaCurso = SimboloMonedaCurso;
  Label_FactordeCambio->setText(QString::fromStdString(shown.LabelFactor()));
  SyncMoneda();
}

std::string TKelvoVentasForm::GetMonedaInversa() {
  // Gives the name of the currency not selected: index 0 yields the text of item 1, and any other
  // index yields item 0.
  return ComboMonedas->itemText(ComboMonedas->currentIndex() == 0 ? 1 : 0).toStdString();
}

void TKelvoVentasForm::ConvierteMontosTransaccion() {
  const std::string question = "Convertir la Transacción a <" + GetMonedaInversa() + ">, confirme su selección.";
  if (MessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes) return;
  TLineConversion conversion;
  // Taken before the combo flips, so it names the currency the lines are converted from.
  conversion.SelectorIndex = ComboMonedas->currentIndex();
  conversion.FactorCambio = Edit_FactorCambio->Value();
  conversion.DisplayIVAGrid = DisplayIVAGrid;
  // Leaves out the extra last entry: with a count of 4, entries 0 to 2 are converted and the
  // progress bar ends at 3.
  const int lines = Lines.Count() - 1;
  ActiveProgressBar(lines, 0, "Recalculando Precios ");
  for (int i = 0; i < lines; ++i) {
    if (const std::shared_ptr<RegItemsProducto>& item = Lines.Entries[i].Item) {
      // The conversion works on a copy, and ModifyLine puts the finished line back into the list.
      // An entry without an item is skipped but still advances the bar.
      RegItemsProducto converted = *item;
      conversion.RecalcularPrecioNodo(converted);
      Lines.ModifyLine(i, converted);
    }
    ProgressBar1->setValue(i + 1);
  }
  {
    // The combo flips without its click: the factor fields stay as they are.
    const QSignalBlocker block(ComboMonedas);
    ComboMonedas->setCurrentIndex(ComboMonedas->currentIndex() == 0 ? 1 : 0);
  }
  // With the combo's signals blocked, the operation currency has to be set here, by the same index
  // rule as GroupMonedaClick.
  MonedaOperacion = ComboMonedas->currentIndex() == 1 ? CodeMonedaCurso : CodigoNumerico(Settings().CodigoMonedaLocal);
  SyncMoneda();
  MasterItems->viewport()->update();
  UpdateStatusCosto();
  PanelProgress->hide();
}
