// The advances and layaway deposits a posted document used, consumed on the
// party's ledger rows, with the notes that close an exchange difference.
#include "documents/posting/advance_consumer.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/data/data_modules.h"
#include "core/date_time.h"
#include "core/environment.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/settings.h"
#include "documents/payments/payment_session.h"
#include "documents/posting/posting_run.h"
#include "documents/posting/posting_support.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;
using posting::Abs;
using posting::Left;

namespace {

// Cancels the ledger's range and refreshes it on every exit.
struct TRangeGuard {
  TNUXTORTable& table;
  ~TRangeGuard() {
    // Errors are swallowed because this may run while another exception unwinds, and a throw from
    // a destructor would end the program.
    try {
      table.CancelRange();
      table.Refresh();
    } catch (...) {
    }
  }
};

// Runs `update` on the current row in edit; cancels on failure (the caller
// posts).
template <typename F>
void EditRow(TNUXTORTable& table, F update) {
  // Outside the try: when Edit itself fails there is no edit to cancel. On success the row is left
  // in edit, and PostRow completes it.
  table.Edit();
  try {
    update();
  } catch (...) {
    if (table.State() == nuxtor::dsEdit) table.Cancel();
    throw;
  }
}

}  // namespace

// The side picks the prefix from which field and index names are built, so one walk serves both
// ledgers. The run, modules, ledger and cx are held by reference and must outlive the consumer.
TAdvanceConsumer::TAdvanceConsumer(PostingRun& run, TKelvoDataModules& modules, TSide side, TNUXTORTable& ledger,
                                   RegCuentasX& cx, std::function<void()> write_note)
    : run_(run),
      modules_(modules),
      side_(side),
      ledger_(ledger),
      cx_(cx),
      write_note_(std::move(write_note)),
      prefix_(side == TSide::Customers ? "FCC" : "FCP") {}

// "MONEDA" becomes FCC_MONEDA for customers and FCP_MONEDA for suppliers. The field is looked up
// on each call, and the result is dereferenced, so the suffix must name an existing field.
nuxtor::TField& TAdvanceConsumer::F(const char* suffix) { return *ledger_.FieldByName(prefix_ + "_" + suffix); }

ClassicPaymentModel* TAdvanceConsumer::Classic() const {
  return run_.Pagos != nullptr ? run_.Pagos->Classic() : nullptr;
}

// When true, the amounts can come from GroupMonedaHint, and one walk may consume local and foreign
// advances together.
bool TAdvanceConsumer::HandedOver() const {
  const ClassicPaymentModel* classic = Classic();
  return classic != nullptr && classic->GroupMonedaTag == kHandedOverTag;
}

bool TAdvanceConsumer::ForeignChosen() const {
  const ClassicPaymentModel* classic = Classic();
  return classic != nullptr && classic->GroupMonedaVisible() && classic->GroupMoneda == 1;
}

std::string TAdvanceConsumer::Party() const {
  const ClassicPaymentModel* classic = Classic();
  const std::string code = classic != nullptr ? classic->ClienteOrigen : std::string();
  // The payment's own party wins over the document's. The cut to 30 characters applies to every
  // key built from it.
  return Left(code.empty() ? run_.EncabezadoOperacion.Responsable : code, 30);
}

void TAdvanceConsumer::PostRow(bool note) {
  try {
    ledger_.Post();
  } catch (...) {
    // EditRow has already returned by now, so a failed post has to cancel the edit here.
    if (ledger_.State() == nuxtor::dsEdit) ledger_.Cancel();
    throw;
  }
  if (!note) return;
  // The note is written only after the consumed row is posted. The bookmark then brings the ledger
  // back to that row, so the caller's Next continues from it.
  const nuxtor::TBookmark mark = ledger_.GetBookmark();
  write_note_();
  ledger_.GotoBookmark(mark);
}

// ---- Advances.

void TAdvanceConsumer::UpdateMontoPagosAdelantados(Currency local, Currency foreign, Currency factor) {
  // These members are the state of one walk: the remainders fall as rows are used, and
  // LocalEquivalent grows with the foreign uses. They are reset here so nothing carries over from
  // an earlier document.
  RemainingLocal = local;
  RemainingForeign = foreign;
  LocalEquivalent = Used = Currency();
  Factor = factor;
  Arithmetic = 0;
  first_call_ = true;
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  {
    posting::TIndexRestore restore(ledger_);
    ledger_.SetIndexName(prefix_ + "_KEYAUTORIZADOS");
    ledger_.Refresh();
    const ClassicPaymentModel* classic = Classic();
    const std::string authorised = classic != nullptr && Customers() ? Left(classic->AutorizadoOrigen, 10) : "";
    // Declared after the index restore and therefore destroyed before it: the range is cancelled
    // while its own index is still active, and the old index returns afterwards, on an error too.
    TRangeGuard guard{ledger_};
    if (authorised.empty()) {
      ledger_.SetRange({Variant(Party())}, {Variant(Party())});
    } else {
      // For customers with an authorised person, the range narrows to that person's rows;
      // otherwise it spans the whole party.
      ledger_.SetRange({Variant(Party()), Variant(authorised)}, {Variant(Party()), Variant(authorised)});
    }
    const std::string number = Left(h.NumeroDocumento.str(), 30);
    auto stamp = [&] {
      F("ULTFECHAABONO").SetAsDateTime(posting::FechaSistemaDate() + TimeOf(Now()));
      F("ULTABONODCTO").SetAsString(number);
      F("DOCUMENTOORIGEN").SetAsString(number);
    };
    // The fields every row of the walk reads, found once.
    nuxtor::TField& kind = F("TIPOTRANSACCION");
    // This column has no side prefix, so it cannot go through F.
    nuxtor::TField& row_id = *ledger_.FieldByName("BASE_AUTOINCREMENT");
    nuxtor::TField& currency = F("MONEDA");
    nuxtor::TField& amount_ext = F("MONTOMONEDAEXT");
    // GetSaldoControl is asked before each row and ends the walk once nothing is left to take.
    // With an empty range it is first called by the check after the loop, which then also loads
    // the handed-over amounts.
    for (ledger_.First(); !ledger_.Eof() && GetSaldoControl(); ledger_.Next()) {
      if (kind.AsInteger() != 6) continue;
      if (!AdelantoSeleccionado(row_id.AsInteger())) continue;
      if (Customers() && !OkMonedaAdelanto(currency.AsString())) continue;
      // A row with an original foreign amount is paid from the foreign remainder and lowers both
      // of its balances; other rows touch only the local remainder and balance.
      if (amount_ext.AsCurrency() > Currency()) {
        if (!HandedOver() && !ForeignChosen()) continue;
        const Currency balance = F("SALDOMONEDAEXT").AsCurrency();
        if (balance <= Currency() || RemainingForeign <= Currency()) continue;  // never a use of 0
        bool note = false;
        EditRow(ledger_, [&] {
          Used = std::min(RemainingForeign, balance);
          RemainingForeign -= Used;
          F("SALDOMONEDAEXT").SetAsCurrency(balance - Used);
          F("ULTABONOMTO").SetAsCurrency(Used);
          // With Used 100 and Factor 4, Arithmetic 1 gives 25 local and any other value gives 400.
          const Currency local_use = Arithmetic == 1 ? DivCero(Used, Factor) : Used * Factor;
          F("SALDODOCUMENTO").SetAsCurrency(F("SALDODOCUMENTO").AsCurrency() - local_use);
          stamp();
          // Has to run after both balances are lowered and while the row is still in edit, since
          // it reads the new balances and may set the local one to zero.
          note = ChequerDiferencialCambiario(!HandedOver());
        });
        PostRow(note);
      } else {
        if (ForeignChosen()) continue;
        const Currency balance = F("SALDODOCUMENTO").AsCurrency();
        if (balance <= Currency() || RemainingLocal <= Currency()) continue;
        EditRow(ledger_, [&] {
          // With 150 to take and rows of 100 and 80, the first gives 100 and the second 50,
          // keeping 30.
          Used = std::min(RemainingLocal, balance);
          RemainingLocal -= Used;
          F("SALDODOCUMENTO").SetAsCurrency(balance - Used);
          F("ULTABONOMTO").SetAsCurrency(Used);
          stamp();
        });
        PostRow(false);
      }
    }
    // Still something to take: the advances the payment counted on are no
    // longer there (another station used them since the payment window
    // read them). The invoice would be paid by money already spent.
    if (GetSaldoControl()) throw EPagoCambiado();
  }
  UpdateFixed(local, foreign);
}

void TAdvanceConsumer::UpdateFixed(Currency local, Currency foreign) {
  TNUXTORTable& fixed = modules_.SistemaFiles.FX_FIXED;
  posting::TIndexRestore restore(fixed);
  fixed.SetIndexName("");
  fixed.Refresh();
  // The summary row is keyed by "9" for customers or "A" for suppliers, plus the party. A party
  // without one is left alone.
  if (!fixed.FindKey({Variant(Customers() ? "9" : "A"), Variant(Party())})) return;
  posting::WriteRow(fixed, true, [&] {
    nuxtor::TField& balance = *fixed.FieldByName("FX_SALDOADELANTO");
    if (ForeignChosen()) {
      nuxtor::TField& balance_ext = *fixed.FieldByName("FX_SALDOADELANTOEXT");
      balance_ext.SetAsCurrency(balance_ext.AsCurrency() - foreign + RemainingForeign);
      // LocalEquivalent was summed row by row, including the remainders cleared by notes, so the
      // summary falls by what the rows lost.
      balance.SetAsCurrency(balance.AsCurrency() - LocalEquivalent);
    } else {
      // The amount asked for less what remains is what the rows gave: a balance of 500 with 150
      // asked and 0 remaining becomes 350.
      balance.SetAsCurrency(balance.AsCurrency() - local + RemainingLocal);
    }
  });
}

bool TAdvanceConsumer::GetSaldoControl() {
  // Without the tag a walk in the foreign currency ends with its foreign
  // remainder: the local one is never lowered there.
  if (!HandedOver()) return ForeignChosen() ? RemainingForeign > Currency() : RemainingLocal > Currency();
  // HandedOver has shown that Classic() is not null. The hint is loaded once, because reading it
  // again would refill the foreign remainder already consumed.
  if (first_call_) {
    const std::string& hint = Classic()->GroupMonedaHint;
    if (!hint.empty()) {
      BuildTokenNewPago(hint);
      first_call_ = false;
    }
  }
  return RemainingLocal > Currency() || RemainingForeign > Currency();
}

void TAdvanceConsumer::BuildTokenNewPago(const std::string& hint) {
  if (hint.empty()) return;
  // Suppliers keep the Arithmetic of 0 set at the start of the walk. Below, a part that does not
  // convert leaves its member unchanged.
  if (Customers()) Arithmetic = posting::StrToIntDefault(GetStringSeparador(1, hint, '\t'), 0);
  Currency value;
  if (TryStrToCurr(GetStringSeparador(2, hint, '\t'), value)) Factor = value;
  if (TryStrToCurr(GetStringSeparador(3, hint, '\t'), value)) RemainingForeign = value;
}

bool TAdvanceConsumer::AdelantoSeleccionado(int32_t row) const {
  const ClassicPaymentModel* classic = Classic();
  // Without a classic payment there is no selection to consult, so every row qualifies. The same
  // holds for customer documents with Total_NumeroFactLote set; otherwise the row must be marked
  // in the payment's list.
  if (classic == nullptr) return true;
  if (Customers() && !run_.EncabezadoOperacion.Total_NumeroFactLote.empty()) return true;
  return std::any_of(classic->DisplayAdelantos.begin(), classic->DisplayAdelantos.end(),
                     [row](const ClassicPaymentModel::TNodoAplicarAdelanto& node) {
                       return node.Marcado && node.NAutoInc == row;
                     });
}

bool TAdvanceConsumer::OkMonedaAdelanto(const std::string& currency) const {
  if (!HandedOver()) return true;
  // A handed-over walk goes on while either remainder is open, so rows of the currency already
  // covered are passed over.
  return currency == Settings().CodigoMonedaLocal ? RemainingLocal > Currency() : RemainingForeign > Currency();
}

bool TAdvanceConsumer::ChequerDiferencialCambiario(bool check) {
  if (!check) return false;
  const Currency balance_ext = F("SALDOMONEDAEXT").AsCurrency();
  const Currency balance = F("SALDODOCUMENTO").AsCurrency();
  const bool used_up = Customers() ? balance_ext == Currency() : CompareNumber(balance_ext, Currency(), 0);
  // No difference to settle yet: foreign balance remains, or the local one came out at exactly
  // zero. The use still counts at the current factor.
  if (!used_up || balance == Currency()) {
    LocalEquivalent += Used * Factor;
    return false;
  }
  // The foreign balance is used up and a local one is left: the difference
  // between the factor it came in at and today's.
  const bool debit = Customers() ? balance > Currency() : balance < Currency();
  // An advance of 100 that came in at 4 holds 400 local. Used at 5 it leaves 400 − 500 = −100, a
  // credit note for a customer; used at 3 it leaves 100, a debit note. For suppliers the signs are
  // reversed.
  if (debit) {
    GenerarNotaDeCreditoCambiaria(2, "Nota de Débito ", Customers() ? "NO_NOTASDEBITO" : "NO_NOTASDEBITOPROV", balance);
  } else {
    GenerarNotaDeCreditoCambiaria(5, "Nota de Crédito ", Customers() ? "NO_NOTASCREDITO" : "NO_NOTASCREDITOPROV",
                                  balance);
  }
  // In the example at factor 5 this adds −100 + 500 = 400, the whole local balance the row loses.
  // The note's text reads SALDODOCUMENTO, so the field is cleared only after the note is prepared.
  LocalEquivalent += balance + Used * Factor;
  F("SALDODOCUMENTO").SetAsCurrency(Currency());
  return true;
}

void TAdvanceConsumer::GenerarNotaDeCreditoCambiaria(int32_t kind, const std::string& caption,
                                                    const std::string& counter, Currency amount) {
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  const ClassicPaymentModel* classic = Classic();
  const std::string local_name = classic != nullptr ? classic->DescripMonedaLocal : std::string();
  const std::string foreign_name = classic != nullptr ? classic->DescripMonedaExt : std::string();
  // Only fills cx_; PostRow writes the note later. The reset keeps values of an earlier note out
  // of this one, and the ledger must still stand on the consumed row, whose fields go into the
  // text.
  cx_ = RegCuentasX{};
  cx_.Cx_Codigo = Left(h.Responsable, 30);
  cx_.Cx_MonedaOperacion = posting::StrToIntDefault(Settings().CodigoMonedaLocal, 0);
  if (!h.Total_Autorizado.empty()) cx_.Cx_Autorizado = posting::StrToIntDefault(h.Total_Autorizado, 0);
  cx_.Cx_FechaEmision = h.TotalF_Emision;
  cx_.Cx_FechaVenc = h.TotalF_Vencimiento;
  // The number has to be drawn before the description lines, which quote it.
  run_.IncrementaNumeroOperacion(false, counter, cx_.Cx_Numero, true);
  cx_.Cx_DocumentoOrigen = Left(h.Total_OrdenCompra.str(), 30);
  cx_.Cx_Tipo = kind;
  cx_.Cx_Operacion = h.Clasificacion;
  auto line = [&](int index, const std::string& text) { cx_.Cx_Descripcion[index] = Left(text, 100); };
  line(0, caption + " por Diferencial cambiario por un monto de : " + local_name + " " +
              Abs(F("SALDODOCUMENTO").AsCurrency()).ToPlainString());
  line(1, "Que corresponde a un monto original de " + foreign_name);
  line(2, F("MONTOMONEDAEXT").AsCurrency().ToPlainString() + " sobre documento " + cx_.Cx_Numero +
              " con un factor de cambio original de ");
  line(3, foreign_name + " " + F("FACTORCAMBIO").AsCurrency().ToPlainString() + " a un nuevo factor de cambio de " +
              h.Total_FactorCambio.ToPlainString());
  // The sign is already expressed by the kind of note, so the amount is stored positive. The note
  // is born with no open balance.
  cx_.Cx_Monto = Abs(amount);
  cx_.Cx_Saldo = Currency();
  cx_.Cx_AfectaVen = Customers();
  cx_.Cx_AfectaCom = !Customers();
  cx_.Cx_AfectaLib = false;
  cx_.Cx_CostoOpe = Currency();
  cx_.Cx_BaseImponible = Currency();
  // The note is in local currency, hence a factor of one.
  cx_.Cx_FactorCambio = kUno;
}

// ---- Layaway deposits.

void TAdvanceConsumer::UpdateMontoApartados(Currency amount) {
  if (amount == Currency()) return;
  const RegEncOperacion& h = run_.EncabezadoOperacion;
  // The net total is split in two: with a net of 500 and an amount of 200, rows of type 11 give up
  // to 200 and rows of type 10 up to 300.
  Currency layaways = h.Total_Neto - amount;
  if (run_.ListApartadosUpdate == nullptr) return;
  Factor = h.Total_FactorCambio == Currency() ? kUno : h.Total_FactorCambio;
  posting::TIndexRestore restore(ledger_);
  // The index name is fixed to the customers' prefix, so this walk needs the customers' ledger.
  ledger_.SetIndexName("FCC_KEYAPARTADOS");
  ledger_.Refresh();
  TRangeGuard guard{ledger_};
  const std::vector<TNodosApartados>& nodes = *run_.ListApartadosUpdate;
  // The documents are taken from the end of the list, so the last one is consumed first.
  for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
    const std::string document = Left(node->Documento, 30);
    ledger_.SetRange({Variant(Party()), Variant(document)}, {Variant(Party()), Variant(document)});
    // The walk goes on while either sum is open; UpdateMontoApartado itself returns at once for a
    // sum already at zero.
    for (ledger_.First(); !ledger_.Eof() && (amount > Currency() || layaways > Currency()); ledger_.Next()) {
      const bool foreign = F("MONTOMONEDAEXT").AsCurrency() > Currency();
      const int32_t kind = F("TIPOTRANSACCION").AsInteger();
      if (kind == 11) {
        UpdateMontoApartado(amount, foreign, false);
      } else if (kind == 10) {
        UpdateMontoApartado(layaways, false, foreign);
      }
    }
  }
}

// `amount` is the caller's running remainder: 300 over rows of 120 and 250 leaves 180 after the
// first, then 0, with 70 still open on the second. `clear` also empties the local balance of a
// foreign row, but only when its foreign balance is used up.
void TAdvanceConsumer::UpdateMontoApartado(Currency& amount, bool difference, bool clear) {
  nuxtor::TField& balance = F(F("MONTOMONEDAEXT").AsCurrency() > Currency() ? "SALDOMONEDAEXT" : "SALDODOCUMENTO");
  const Currency open = balance.AsCurrency();
  if (open <= Currency() || amount <= Currency()) return;
  bool note = false;
  EditRow(ledger_, [&] {
    nuxtor::TField& local = F("SALDODOCUMENTO");
    if (amount >= open) {
      amount -= open;
      if (difference) local.SetAsCurrency(local.AsCurrency() - open * Factor);
      if (clear) local.SetAsCurrency(Currency());
      balance.SetAsCurrency(Currency());
    } else {
      if (difference) local.SetAsCurrency(local.AsCurrency() - amount * Factor);
      balance.SetAsCurrency(open - amount);
      amount = Currency();
    }
    // Checked inside the edit because a difference found here also clears the local balance of the
    // same row; with `difference` off no note is asked for.
    note = difference && ExisteDiferencialCambiario(local.AsCurrency());
  });
  PostRow(note);
}

bool TAdvanceConsumer::ExisteDiferencialCambiario(Currency amount) {
  if (run_.UsingNewFPago) return false;
  // A difference is settled only once the foreign balance is fully used; until then the local
  // remainder still belongs to the open part.
  if (F("SALDOMONEDAEXT").AsCurrency() != Currency()) return false;
  const Currency balance = F("SALDODOCUMENTO").AsCurrency();
  if (balance == Currency()) return false;
  if (balance < Currency()) {
    GenerarNotaDeCreditoCambiaria(5, "Nota de Crédito ", "NO_NOTASCREDITO", amount);
  } else {
    GenerarNotaDeCreditoCambiaria(2, "Nota de Débito ", "NO_NOTASDEBITO", amount);
  }
  F("SALDODOCUMENTO").SetAsCurrency(Currency());
  return true;
}
