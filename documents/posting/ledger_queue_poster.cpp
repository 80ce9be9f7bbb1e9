// The receivable and payable queue: the posting loop, the ledger row of one
// transaction and its number.
#include "documents/posting/ledger_queue_poster.h"

#include <algorithm>

#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/module_support.h"
#include "core/environment.h"
#include "core/numbering_service.h"
#include "core/settings.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TNUXTORTable;
using posting::Left;

namespace {

// The document tables (header and sales lines) open for a scope.
class TDocumentsOpen {
 public:
  // When both tables are already active, the constructor leaves them as they are and opened_ stays
  // false, so the destructor does not close tables that other code opened. Both must be active to
  // skip the open call.
  explicit TDocumentsOpen(TKelvoDataModules& modules) : trans_(modules.DataModuleTrans) {
    if (trans_.FTI_OPERACIONINV.Active() && trans_.FTI_ITEMSVTA.Active()) return;
    trans_.TransaccionesDeInventarioOpenFiles(&modules.SistemaFiles.qzDataBaseI, false);
    opened_ = true;
  }
  ~TDocumentsOpen() {
    if (opened_) trans_.TransaccionesDeInventarioCloseFiles();
  }
  // A copy would carry opened_ along and close the tables a second time, so copying is ruled out.
  TDocumentsOpen(const TDocumentsOpen&) = delete;
  TDocumentsOpen& operator=(const TDocumentsOpen&) = delete;

 private:
  TDataModuleTrans& trans_;
  bool opened_ = false;
};

// The 21 description lines, each followed by one blank, up to the last
// line with text; empty when the first line is empty.
std::string Descripcion(const ArrayDetalle& lines) {
  if (lines[0].str().empty()) return "";
  std::size_t last = 0;
  // Finds the last line with text, so trailing blanks are dropped while blank lines in between
  // survive: "A", "", "B" gives "A ", " " and "B " joined by line breaks.
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!lines[i].str().empty()) last = i;
  std::string memo;
  for (std::size_t i = 0; i <= last; ++i) {
    if (i > 0) memo += "\r\n";
    memo += lines[i].str() + " ";
  }
  return memo;
}

}  // namespace

LedgerQueuePoster::LedgerQueuePoster(TKelvoDataModules& modules, std::string prefix)
    : PrefijoCx(std::move(prefix)), modules_(modules) {}

LedgerQueuePoster::~LedgerQueuePoster() = default;

// A base counts only when its tax amount is not zero; with zero tax the stored base is zero too. A
// negative tax keeps the base.
Currency LedgerQueuePoster::ValidarBase(Currency vat, Currency base) { return vat != Currency() ? base : Currency(); }

// True as soon as one payment has an amount above zero and a type outside 5 to 7. It decides
// whether a customer receipt draws a number.
bool LedgerQueuePoster::TienePagoEfectivo() const {
  return std::any_of(FormadePago.begin(), FormadePago.end(), [](const RegFormadePago& p) {
    return p.MontoPago > Currency() && (p.TipoPago < 5 || p.TipoPago > 7);
  });
}

std::string LedgerQueuePoster::IncrementaNumeroOperacionCxC(const std::string& series, const std::string& counter) {
  NumberingService numbering(modules_.SistemaFiles);
  return numbering.Draw(counter, series);
}

// Reads a flag from the first row of the configuration table. A closed or empty table, an unknown
// column and a null value all count as off, so callers need no checks of their own. The call moves
// the table's cursor to that first row.
bool LedgerQueuePoster::SettingOn(const char* setting) {
  TNUXTORTable& config = modules_.SistemaFiles.F_CONFIGINIT;
  if (!config.Active() || config.IsEmpty()) return false;
  config.First();
  const nuxtor::TField* field = config.FindField(setting);
  return field != nullptr && !field->IsNull() && field->AsBoolean();
}

// The position is capped at range_, which is at least 1, so an empty queue still reports 0 of 1
// rather than 0 of 0.
void LedgerQueuePoster::Step(int32_t position) {
  if (OnProgress) OnProgress(std::min(position, range_), range_);
}

// ---- Tables.

void LedgerQueuePoster::Open() {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sistema = modules_.SistemaFiles;
  const std::string ledger = Customers() ? "Scuentasxcobrar" : "Scuentasxpagar";
  const std::string vouchers = Customers() ? "SRetencioncliente" : "SRetencionProveedor";
  // A ledger table set beforehand is used as it stands. Otherwise the poster creates one and
  // points FileCx at it; comparing FileCx with own_cx_ later tells whether opening is the poster's
  // job.
  if (FileCx == nullptr) {
    own_cx_ = std::make_unique<TNUXTORTable>();
    FileCx = own_cx_.get();
  }
  if (FileCx == own_cx_.get() && !FileCx->Active())
    sistema.Openfiles(*FileCx, HistoryFile(ledger), HistoryFolder(), &sistema.qzDataBaseI, true);
  if (ListRetenciones) {
    if (FileTableRetencion == nullptr) {
      own_retencion_ = std::make_unique<TNUXTORTable>();
      FileTableRetencion = own_retencion_.get();
    }
    if (FileTableRetencion == own_retencion_.get() && !FileTableRetencion->Active())
      sistema.Openfiles(*FileTableRetencion, HistoryFile(vouchers), HistoryFolder(), &sistema.qzDataBaseI, true);
  }
  opened_.push_back(std::make_unique<posting::TTableOpen>(sistema, sistema.FX_FIXED, "SFixed" + s.PREFIJOINV));
  // SettingOn reads this table and answers false while it is closed, so it has to be open before
  // the first credit note picks its counter.
  opened_.push_back(std::make_unique<posting::TTableOpen>(sistema, sistema.F_CONFIGINIT, "SSistema"));
}

// Lists the tables handed to the transaction. Call it after Open, because FileCx and
// FileTableRetencion may still be null before that. The document tables join only for customers,
// the one case in which they are opened here.
std::vector<TNUXTORTable*> LedgerQueuePoster::TablesToWrite() {
  TSistemaFiles& sistema = modules_.SistemaFiles;
  std::vector<TNUXTORTable*> tables{FileCx, &sistema.FX_FIXED, &sistema.F_CONFIGINIT};
  if (ListRetenciones) tables.push_back(FileTableRetencion);
  if (Customers()) {
    tables.push_back(&modules_.DataModuleTrans.FTI_OPERACIONINV);
    tables.push_back(&modules_.DataModuleTrans.FTI_ITEMSVTA);
  }
  return tables;
}

// ---- The loop.

bool LedgerQueuePoster::ActualizarTransacciones() {
  OkUpdate = false;
  Error.clear();
  ClienteProveedor = Customers() ? "9" : "A";
  DebitoType = Customers() ? 5 : 2;
  range_ = std::max<int32_t>(1, static_cast<int32_t>(ListUpdate.size()));
  Step(0);
  // Training mode reports success before any table is opened or number drawn, and leaves the queue
  // untouched.
  if (Settings().InTraining) {  // invariant 3
    OkUpdate = true;
    return true;
  }
  // The prefix is checked only on the supplier side, where nothing but "FCP" is accepted.
  if (!Customers() && PrefijoCx != "FCP") {
    Error = "Prefijo de cuentas desconocido: " + PrefijoCx;
    return false;
  }
  // Posting writes numbers and unique codes into the queue entries, so the lists are copied first
  // and put back on failure. A retry then starts from the entries as the caller queued them.
  const std::vector<TTransacciones> kept = ListUpdate;  // invariant 2
  const std::optional<std::vector<TTransacciones>> kept_vouchers = ListRetenciones;
  bool joined = false;
  try {
    // Declared ahead of documents and transaction, so it is destroyed after both: the ledger
    // tables close only once the transaction object is gone, on success and on an exception alike.
    // Only tables the poster owns are closed.
    struct TClose {
      LedgerQueuePoster& poster;
      ~TClose() {
        poster.opened_.clear();
        if (poster.own_cx_ && poster.own_cx_->Active()) poster.own_cx_->Close();
        if (poster.own_retencion_ && poster.own_retencion_->Active()) poster.own_retencion_->Close();
      }
    } close{*this};
    std::optional<TDocumentsOpen> documents;
    if (Customers()) documents.emplace(modules_);
    Open();
    TDataTransaction transaction(modules_.SistemaFiles.qzDataBaseI, TablesToWrite());
    // True when an outer transaction already exists. In that case a failure is rethrown to its
    // owner after the lists are restored; otherwise it is reported through Error and a false
    // result. A failure before this line also takes the second path.
    joined = !transaction.Owner();
    Post();
    transaction.Commit();
  } catch (const std::exception& error) {
    ListUpdate = kept;
    ListRetenciones = kept_vouchers;
    ListDiferencia.clear();
    Error = error.what();
    if (joined) throw;  // the owner rolls the document back with the queue
    return false;
  } catch (...) {
    ListUpdate = kept;
    ListRetenciones = kept_vouchers;
    ListDiferencia.clear();
    Error = "Error desconocido al actualizar las cuentas";
    if (joined) throw;
    return false;
  }
  OkUpdate = true;
  return true;
}

void LedgerQueuePoster::Post() {
  // The shared numbers and the first-payment flag belong to one run. Left over from an earlier
  // run, they would make new notes reuse old numbers.
  ListDiferencia.clear();
  NumeroNDebito.clear();
  NumeroNCredito.clear();
  ReciboCaja.clear();
  ExitNumDocumento.clear();
  AutoNotaRetencion = 0;
  EsPrimerPago = true;
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  if (!fixed.IsEmpty()) fixed.First();
  std::string first_documents;
  for (std::size_t i = 0; i < ListUpdate.size(); ++i) {
    const int32_t kind = ListUpdate[i].TransCuentasX.Cx_Tipo;
    // Kind 100 gets no ledger row of its own here, yet it is above 50 and so still goes through
    // Update_Saldo.
    if (kind != 100) Fill_Record(ListUpdate, i, true);
    // Kinds above 50 go on to Update_Saldo with the affected documents gathered so far: after "A1"
    // and "A2" the second call receives "A1/A2", not just its own document.
    if (kind > 50) {
      if (!first_documents.empty()) first_documents += "/";
      first_documents += ListUpdate[i].TransCuentasX.Cx_Numero2;
      Update_Saldo(i, first_documents);
    }
    // Runs after Fill_Record, so the entry already carries its final number and unique code.
    UpdateFixed(true, ListUpdate[i].TransCuentasX);
    const RegCuentasX& r = ListUpdate[i].TransCuentasX;
    if (r.Cx_NotaXRetencion && r.Cx_MontoRetencion > Currency()) CrearNotaXRetencion(ListUpdate, i);
    Step(static_cast<int32_t>(i + 1));
  }
  // The notes the applications left, after the queue.
  for (std::size_t i = 0; i < ListDiferencia.size(); ++i) {
    // Passing false keeps a debit or credit note of kind 2, 5, 7 or 8 from replacing
    // ExitNumDocumento, which should still name the document from the main queue.
    Fill_Record(ListDiferencia, i, false);
    UpdateFixed(false, ListDiferencia[i].TransCuentasX);
  }
  ActualizarRetenciones();
}

// ---- One row.

void LedgerQueuePoster::Fill_Record(std::vector<TTransacciones>& list, std::size_t index, bool update_number) {
  // Numbers one entry, writes it as a new ledger row and stores the row's unique code back in the
  // entry. Entries must be written in list order, since later ones may link to earlier ones. An
  // index outside the list throws.
  RegCuentasX& r = list.at(index).TransCuentasX;
  TNUXTORTable& cx = Cx();
  const bool customers = Customers();
  // The note's shared number: drawn when empty (a note with its own
  // correlative always draws), cleared after use when it has one.
  auto note_number = [&](std::string& shared, const std::string& counter, const std::string& series) {
    // With a counter that stands at 14, two plain notes both get 15. A note with
    // Cx_CleanCorrelativo then draws 16 and clears the shared number, so the next plain note draws
    // 17.
    if (shared.empty() || r.Cx_CleanCorrelativo) shared = IncrementaNumeroOperacionCxC(series, counter);
    r.Cx_Numero = shared;
    if (r.Cx_CleanCorrelativo) shared.clear();
  };
  auto debit = [&] {
    note_number(NumeroNDebito, customers ? "NO_NOTASDEBITO" : "NO_NOTASDEBITOPROV", customers ? r.Cx_Serie : "");
  };
  auto credit = [&] {
    std::string counter = "NO_NOTASCREDITOPROV";
    // Customer credit notes use the returns counter only if the entry affects the sales book and
    // the setting is on; either one missing selects the ordinary credit note counter.
    if (customers) counter = r.Cx_AfectaLib && SettingOn("IGUALARCORRELATIVO") ? "NO_DEVOLUCION" : "NO_NOTASCREDITO";
    note_number(NumeroNCredito, counter, customers ? r.Cx_Serie : "");
  };
  auto receipt = [&] {
    // Supplier payments keep the number they were queued with.
    if (!customers) return;
    // One receipt number is drawn per run and shared by its payments. Without a qualifying payment
    // ReciboCaja stays empty, and the customer row gets a blank number.
    if (ReciboCaja.empty() && TienePagoEfectivo()) ReciboCaja = IncrementaNumeroOperacionCxC("", "NO_RECIBOCAJA");
    r.Cx_Numero = ReciboCaja;
  };
  bool store_payments = false;
  switch (r.Cx_Tipo) {
    case 2:
    case 8:
      debit();
      if (update_number) ExitNumDocumento = r.Cx_Numero;
      // The payment list goes with a supplier's debit note but a customer's credit note, and in
      // neither case when the entry is a discount.
      store_payments = !customers && !r.Cx_EsDescuento;
      break;
    case 4:
    case 6:
    case 9:
      receipt();
      ExitNumDocumento = r.Cx_Numero;
      store_payments = true;
      break;
    case 5:
    case 7:
      credit();
      if (update_number) ExitNumDocumento = r.Cx_Numero;
      store_payments = customers && !r.Cx_EsDescuento;
      break;
    case 52:
      debit();
      break;
    case 54:
      receipt();
      ExitNumDocumento = r.Cx_Numero;
      // Only the first kind 54 row of a run carries the payment list, so several applications of
      // one payment do not repeat it. Later rows also lose their seller number, in the queue entry
      // as well as in the table.
      if (EsPrimerPago) {
        store_payments = true;
        EsPrimerPago = false;
      } else {
        r.Cx_NVendedor.clear();
      }
      break;
    case 55:
      credit();
      break;
    // Other kinds keep the number they came with and store no payment list.
    default:
      break;
  }
  const TKelvoSettings& s = Settings();
  cx.Insert();
  try {
    posting::TRowWriter w{cx};
    // These helpers build the column name from the suffix through F, so the same code serves both
    // ledgers. Text is cut to the given size before it is written.
    auto S = [&](const char* suffix, const std::string& value, std::size_t size) { w.S(F(suffix).c_str(), Left(value, size)); };
    auto C = [&](const char* suffix, Currency value) { w.C(F(suffix).c_str(), value); };
    auto B = [&](const char* suffix, bool value) { w.B(F(suffix).c_str(), value); };
    auto I = [&](const char* suffix, int32_t value) { w.I(F(suffix).c_str(), value); };
    auto D = [&](const char* suffix, TDateTime value) { w.D(F(suffix).c_str(), value); };
    I("TIPOTRANSACCION", r.Cx_Tipo);
    S("ORDENPAGO", r.Cx_FacturaAfectada, 30);
    S("NUMERO", r.Cx_Numero, 30);
    // A negative position means no link, and the entry's own second number and code are used.
    if (r.Cx_Posicion < 0) {
      S("NUMERO2", r.Cx_Numero2, 30);
      I("CODIGOUNICO2", r.Cx_CodigoUnico2);
    } else {
      // The transaction belongs to one queued before it (already written).
      if (static_cast<std::size_t>(r.Cx_Posicion) >= index)
        throw std::runtime_error("La transacción " + std::to_string(index + 1) +
                                 " se enlaza con una posición que aún no se ha escrito: " +
                                 std::to_string(r.Cx_Posicion));
      const RegCuentasX& owner = list[static_cast<std::size_t>(r.Cx_Posicion)].TransCuentasX;
      S("NUMERO2", owner.Cx_Numero, 30);
      I("CODIGOUNICO2", owner.Cx_CodigoUnico);
    }
    S("DOCUMENTOAFECTADO", r.Cx_Numero3, 30);
    S("TIPOOPERACION", std::to_string(r.Cx_Operacion), 10);
    S("CODIGO", r.Cx_Codigo, 30);
    S("CTOCOSTO", r.Cx_CtoCosto, 30);
    if (customers) {
      S("SERIE", r.Cx_Serie, 20);
      S("CODAUTORIZADO", std::to_string(r.Cx_Autorizado), 10);
      B("AFECTALIBROVENTAS", r.Cx_AfectaLib);
      B("AFECTAVENTASMES", r.Cx_AfectaVen);
      C("MTOCOMISION", r.Cx_MontoCom);
      S("NROVENDEDOR", r.Cx_NVendedor, 30);
      B("AFECTACOMISIONES", r.Cx_AfectaCom);
    } else {
      B("SINCREDITOFISCAL", r.Cx_SinDerechoCredito);
      B("AFECTALIBROCOMPRAS", r.Cx_AfectaLib);
      B("AFECTACOMPRASMES", r.Cx_AfectaVen);
      // Without a purchase book date the issue date is used, so the column is filled either way.
      D("FECHALIBRO", r.Cx_FechaLibroCompra > 0 ? r.Cx_FechaLibroCompra : r.Cx_FechaEmision);
    }
    // Written directly rather than through S, so the joined description is not cut to a length.
    w.S(F("DESCRIPCIONMOV").c_str(), Descripcion(r.Cx_Descripcion));
    S("CONTROL", r.Cx_Control, 30);
    D("FECHAEMISION", r.Cx_FechaEmision);
    // Dates that are not above zero are skipped, leaving the column unset instead of storing a
    // zero date.
    if (r.Cx_FechaVenc > 0) D("FECHAVENCIMIENTO", r.Cx_FechaVenc);
    if (r.Cx_FechaProx > 0) D("FECHAPROXIMA", r.Cx_FechaProx);
    C("MONTOORIGINAL", r.Cx_Monto);
    C("MONTODOCUMENTO", r.Cx_Monto);
    C("SALDODOCUMENTO", r.Cx_Saldo);
    C("MONTOMONEDAEXT", r.Cx_MontoExt);
    C("MONTOORIGINALEXT", r.Cx_MontoExt);
    C("SALDOMONEDAEXT", r.Cx_SaldoExt);
    C("FACTORCAMBIO", r.Cx_FactorCambio);
    C("BASERETENCION", r.Cx_BaseRetencion);
    C("BASEIMPONIBLE", ValidarBase(r.Cx_MtoImpuesto1, r.Cx_BaseImponible));
    C("BASEIMPONIBLE2", ValidarBase(r.Cx_MtoImpuesto2, r.Cx_BaseImponible2));
    B("ESCHEQUEDEVUELTO", r.Cx_EsChequeDev);
    B("ESCHEQUE", r.Cx_EsCheque);
    C("IMPUESTO1", r.Cx_Impuesto1);
    C("IMPUESTO1PORCENT", r.Cx_Impuesto1Porc ? Currency::FromInteger(1) : Currency());
    C("MTOIMPUESTO1", r.Cx_MtoImpuesto1);
    C("IMPUESTO2", r.Cx_Impuesto2);
    C("IMPUESTO2PORCENT", r.Cx_Impuesto2Porc ? Currency::FromInteger(1) : Currency());
    C("MTOIMPUESTO2", r.Cx_MtoImpuesto2);
    I("VIENEDE", r.Cx_VieneDe);
    I("MONEDA", r.Cx_MonedaOperacion);
    if (r.Cx_FechaRecepcion > 0) D("FECHARECEPCION", r.Cx_FechaRecepcion);
    C("PAGOORIGINAL", r.Cx_PagoOriginal);
    C("MONTORETENCION", r.Cx_MontoRetencion);
    D("HORAEMISION", TimeOf(Now()));
    S("DOCUMENTOORIGEN", r.Cx_DocumentoOrigen, 30);
    S("ULTABONODCTO", r.Cx_NumeroUltDcto, 30);
    if (customers) {
      B("DEPOSITADO", r.Cx_Depositado);
    } else {
      B("CONVERTED", r.Cx_EgresoGasto != 0);
    }
    // A user that does not convert to a number gives -1, and the column is then left unset.
    const int32_t user = posting::StrToIntDefault(s.ActiveUser, -1);
    if (user >= 0) I("USUARIO", user);
    C("FACTORREFERENCIA", Currency::FromDouble(s.FactorAplicar));
    I("VTANAPAGO", r.Cx_VtanaPago ? 1 : 0);
    S("MONEDACAMBIO", r.Cx_CambioCodeMoneda, 10);
    C("VUELTOORG", Currency::FromDouble(r.Cx_CambioMonto));
    I("ORIGENCAMBIO", r.Cx_CambioOrigen);
    S("CODECAMBIO", r.Cx_CambioCodeVuelto, 10);
    C("FACTORVUELTO", Currency::FromDouble(r.Cx_CambioFactor));
    I("FACTORVUELTOTIPO", r.Cx_CambioTipo);
    I("ADELANTOXCAMBIO", r.Cx_AdelantoXCambio);
    if (const std::string machine = GetComputerName(); !machine.empty()) S("MACHINENAME", machine, 16);
    if (store_payments) w.Field(F("FORMAPAGO").c_str()).SetAsBytes(EncodeFormasdePago(FormadePago));
    cx.Post();
  } catch (...) {
    // Cancels the half-filled row only if the table is still inserting, then passes the error on
    // so that the run is not committed.
    if (cx.State() == nuxtor::dsInsert) cx.Cancel();
    throw;
  }
  // Read back after the row is posted, while it is still the current one. Later entries that link
  // here through Cx_Posicion copy this code into their own row.
  r.Cx_CodigoUnico = cx.FieldByName(F("CODIGOUNICO"))->AsInteger();
}
