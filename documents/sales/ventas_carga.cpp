// The sales window loading a stored or earlier document: the browser's
// kinds and marks, the match of the chosen document against the window
// (TSalesLoading), the expiry of its prices and the totals reopened.
#include <QComboBox>

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "core/date_time.h"
#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "documents/sales/kelvo_ventas_form.h"
#include "documents/sales/sales_loading.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

// Lets TSalesLoading query and change the window without knowing its tables or controls. It keeps
// only a reference to the form, so it is built on the stack for one call and must not outlive the
// form.
class TSalesLoadAnswers final : public ISalesLoadWindow {
 public:
  explicit TSalesLoadAnswers(TKelvoVentasForm& form) : form_(form) {}

  std::optional<TCabeceraCarga> Cabecera(int32_t sequence) override {
    TNUXTORTable& headers = form_.Modules().DataModuleTrans.FTI_OPERACIONINV;
    if (!headers.Active()) return std::nullopt;
    // The window uses the same table, so the guard undoes the index change and the search on every
    // way out.
    TTableStateGuard guard(headers);
    headers.SetIndexName("");
    if (!headers.FindKey({Variant(sequence)})) return std::nullopt;
    TCabeceraCarga h;
    h.Status = headers.FieldByName("FTI_STATUS")->AsInteger();
    h.Tipo = headers.FieldByName("FTI_TIPO")->AsInteger();
    h.Responsable = headers.FieldByName("FTI_RESPONSABLE")->AsString();
    h.Documento = headers.FieldByName("FTI_DOCUMENTO")->AsString();
    h.Moneda = headers.FieldByName("FTI_MONEDA")->AsInteger();
    return h;
  }
  Currency AbonosApartado(const std::string& customer, const std::string& layaway) override {
    return form_.AbonosAbiertos(customer, layaway, "FCC_SALDODOCUMENTO");
  }
  // Returns false before anything on the window changes when the customer is not found, so a
  // failed match leaves the current customer in place.
  bool TomarCliente(const std::string& code, int32_t currency) override {
    TNUXTORTable* customers = form_.DepositoTarget->LookupTable();
    if (customers == nullptr || !customers->Active()) return false;
    {
      // The block ends the guard early. If it lived until the return, it would undo the
      // positioning done below.
      TTableStateGuard guard(*customers);
      customers->SetIndexName("");
      if (!customers->FindKey({Variant(code)})) return false;
      form_.DepositoTarget->SetValue(customers->FieldByName("FC_DESCRIPCION")->AsString());
    }
    // The lookup stays on the customer for the customer's steps.
    customers->SetIndexName("");
    // The same search again, because the guard has just put the table back where it was.
    customers->FindKey({Variant(code)});
    form_.InitDatosDelCliente(false);
    form_.ActivarSaldosCliente(true, form_.KeyCliente);
    form_.ActiveGroupMonedas();
    const bool foreign = std::to_string(currency) != Settings().CodigoMonedaLocal;
    // Entry 1 is the foreign currency. It is chosen only when the combo is shown, the document's
    // currency is not the local one and a second entry exists; otherwise entry 0 is.
    form_.ComboMonedas->setCurrentIndex(!form_.ComboMonedas->isHidden() && foreign && form_.ComboMonedas->count() > 1 ? 1 : 0);
    return true;
  }
  bool Depositos(int32_t source, int32_t target) override {
    // The base class must be named: an unqualified call would reach this window's own
    // MatchTransaction, which starts the match that is asking here.
    return form_.TKelvoTrasladosForm::MatchTransaction(0, "", "", 0, source, target);
  }
  void Message(const std::string& text, TMsgDlgType type) override { MessageDlg(text, type, mbOK); }
  void UsersMessage(int number) override { form_.UsersMessage(number); }
  bool Supervisor() override { return form_.MasterPassWordTransaction("", false); }

 private:
  TKelvoVentasForm& form_;
};

// Taken once per call, before the match starts, so a customer set later through TomarCliente does
// not show in it.
TSalesLoadState EstadoDeCarga(TKelvoVentasForm& w) {
  TSalesLoadState s;
  s.WindowKind = w.SourceOperacion;
  // A count of 1 is still reported as no items.
  s.HasItems = w.Lines.Count() > 1;
  s.KeyCliente = w.KeyCliente;
  s.MonedaOperacion = w.MonedaOperacion;
  s.CodigoMonedaLocal = Settings().CodigoMonedaLocal;
  s.ManageMonedas = Settings().ManageMonedas;
  s.AllowPassWord = w.AllowPassWord;
  TDateTime today = 0;
  // A system date that cannot be read leaves FechaSistema at its default.
  if (TryStrToDate(Settings().FechaSistema, today)) s.FechaSistema = today;
  s.LayawaysCaption = MenuCaption("Menu_Apartados");
  s.WindowTitle = w.windowTitle().toStdString();
  return s;
}

}  // namespace

// The caller names the balance field to add up. A closed table gives zero, the same answer as a
// layaway without records.
Currency TKelvoVentasForm::AbonosAbiertos(const std::string& customer, const std::string& layaway,
                                          const char* balance_field) {
  TNUXTORTable& receivables = Modules().ClientesFiles.FCC_CLIENTE;
  if (!receivables.Active()) return Currency();
  TTableStateGuard guard(receivables);
  receivables.SetIndexName("FCC_KEYAPARTADOS");
  const nuxtor::TKeyValues key{Variant(customer), Variant(layaway), Variant(11)};
  // The same key at both ends limits the loop to records that match customer, layaway and 11
  // exactly. The index has to be set first, since the key's values follow its fields.
  receivables.SetRange(key, key);
  Currency total;
  for (receivables.First(); !receivables.Eof(); receivables.Next())
    total += receivables.FieldByName(balance_field)->AsCurrency();
  return total;
}

void TKelvoVentasForm::OpcionesDeCarga(bool load, TDocumentBrowserRequest& request) {
  std::set<int> available;
  AsignarOperacionesDisponibles(available);
  TSalesLoading::OpcionesDeCarga(SourceOperacion, load, Settings().AllowChargeAllTransaction, available,
                                 [](const char* entry) { return MenuEntryVisible(entry); }, request);
  request.IncludeIndexFiscal = OkUsandoFiscal;
  // Comes last, so it works on the kinds and statuses as TSalesLoading left them in the request.
  LoadOperacionesProcesadas(request.CheckedOpt, request.CheckedStatus);
}

// The sequence number alone identifies the document; the unnamed parameters are ignored.
// TSalesLoading works on the two locals, which live until it has answered.
bool TKelvoVentasForm::MatchTransaction(int32_t autoincrement, const std::string&, const std::string&, int32_t,
                                        int32_t source, int32_t target) {
  const TSalesLoadState state = EstadoDeCarga(*this);
  TSalesLoadAnswers answers(*this);
  return TSalesLoading(state, answers).MatchTransaction(autoincrement, source, target);
}

bool TKelvoVentasForm::EstaVencida(const RegUnicoOperacion& chosen) {
  const TSalesLoadState state = EstadoDeCarga(*this);
  TSalesLoadAnswers answers(*this);
  return TSalesLoading(state, answers).EstaVencida(chosen.Actual_Status, chosen.FVencimiento);
}

void TKelvoVentasForm::PutVentanaDeTotalizacion(bool, int autoincrement, const std::string& number) {
  struct TFlag {
    bool& flag;
    // Runs on the early returns as well, so the flag is off after every call and on only during
    // the last click below.
    ~TFlag() { flag = false; }  // cleared also when totalling fails
  } clear{ActiveTotalesDelaTransaccion};
  TNUXTORTable& headers = Modules().DataModuleTrans.FTI_OPERACIONINV;
  if (!headers.Active()) return;
  {
    // The guard ends with this block, so the totals start with the headers table back in its
    // former state.
    TTableStateGuard guard(headers);
    headers.SetIndexName("");
    if (!headers.FindKey({Variant(autoincrement)})) {
      // Gone since it was loaded: the "Totalizar" the clerk asked for runs plain.
      if (reabriendo_) B_Totalizar013Click();
      return;
    }
  }
  ActiveTotalesDelaTransaccion = true;
  // Must precede the click, so that carga_ already names this document while it is totalled.
  RecordarCarga(autoincrement, number);
  B_Totalizar013Click();
}

void TKelvoVentasForm::RecordarCarga(int32_t autoincrement, const std::string& number) {
  // Huella is taken at this moment, so the loaded lines must already be in place. Later edits to
  // Lines do not alter the recorded value.
  carga_ = TCargaTotalizable{autoincrement, number, Lines.Huella()};
}

void TKelvoVentasForm::CleanTransaccion() {
  // From here on nothing ties the window to the document it had loaded.
  carga_.reset();
  NumeroComprobanteImpreso.clear();
  TKelvoTrasladosForm::CleanTransaccion();
  // The customer stays for the next document: its balances are read again,
  // so that a document just posted on credit counts against the limit and
  // the overdue check of the next one.
  if (!KeyCliente.empty()) ActivarSaldosCliente(false, KeyCliente);
}

void TKelvoVentasForm::LoadOperacionesForReprint(CheckedType& kinds, CheckedType& statuses) {
  TSalesLoading::LoadOperacionesForReprint(SourceOperacion, kinds, statuses);
}
