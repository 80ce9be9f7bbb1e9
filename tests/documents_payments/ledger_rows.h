// Rows of the account ledgers (receivables "FCC", payables "FCP") for the
// payment tests: written through the data modules' shared table, as the
// payment window reads it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/data/data_modules.h"
#include "core/money.h"
#include "core/pascal_format.h"
#include "documents/payments/note_spreader.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

// Describes one open ledger entry and writes it to the receivables or payables table for the
// payment tests. The constructor takes the values a test must choose, the chained setters change
// the optional ones, and AddLedgerRow turns the result into a posted row and returns its
// identifier.
struct TLedgerRow {
  TLedgerRow(std::string code, int32_t tipo, const char* saldo, std::string numero, int32_t unico, int vence)
      : Code(std::move(code)), Tipo(tipo), Saldo(saldo), Numero(std::move(numero)), Unico(unico), Vence(vence) {}
  // Returns the row itself so that setters can be chained inside the call to AddLedgerRow.
  TLedgerRow& Ext(const char* monto, const char* saldo) {
    MontoExt = monto;
    SaldoExt = saldo;
    return *this;
  }
  TLedgerRow& Aut(std::string autorizado) {
    Autorizado = std::move(autorizado);
    return *this;
  }
  TLedgerRow& Mon(std::string moneda) {
    Moneda = std::move(moneda);
    return *this;
  }
  TLedgerRow& Nota(std::string memo) {
    Memo = std::move(memo);
    return *this;
  }

  std::string Code;
  int32_t Tipo;
  // Amounts are kept as pointers and parsed when the row is written, so the text must live until
  // then; string literals do.
  const char* Saldo;
  std::string Numero;
  int32_t Unico;
  // Has to be 1 to 30 to give a valid date.
  int Vence;  // day of April 2026
  const char* MontoExt = "0";
  const char* SaldoExt = "0";
  std::string Autorizado;
  std::string Moneda = "1";
  std::string Memo;
};

// Appends `row` to the receivables (or with `payables` the payables) ledger;
// its BASE_AUTOINCREMENT.
inline int32_t AddLedgerRow(TKelvoDataModules& modules, const TLedgerRow& row, bool payables = false) {
  nuxtor::TNUXTORTable& t = AccountLedger(modules, payables);
  const std::string p = payables ? "FCP_" : "FCC_";
  // Adds the ledger's prefix, so "NUMERO" reaches FCC_NUMERO or FCP_NUMERO with the same code.
  auto f = [&](const char* name) { return t.FieldByName(p + name); };
  TDateTime emision = 0, vence = 0;
  TryEncodeDate(2026, 3, 1, emision);
  TryEncodeDate(2026, 4, row.Vence, vence);
  t.Append();
  f("CODIGO")->SetAsString(row.Code);
  f("TIPOTRANSACCION")->SetAsInteger(row.Tipo);
  f("SALDODOCUMENTO")->SetAsCurrency(Curr(row.Saldo));
  // Amount and balance are equal, which makes the entry wholly unpaid.
  f("MONTODOCUMENTO")->SetAsCurrency(Curr(row.Saldo));
  f("MONTOMONEDAEXT")->SetAsCurrency(Curr(row.MontoExt));
  f("SALDOMONEDAEXT")->SetAsCurrency(Curr(row.SaldoExt));
  f("NUMERO")->SetAsString(row.Numero);
  f("CODIGOUNICO")->SetAsInteger(row.Unico);
  f("FECHAEMISION")->SetAsDateTime(emision);
  f("FECHAVENCIMIENTO")->SetAsDateTime(vence);
  f("MONEDA")->SetAsString(row.Moneda);
  if (!row.Memo.empty()) f("DESCRIPCIONMOV")->SetAsString(row.Memo);
  // Written for receivables alone, so Aut has no effect on a payables row.
  if (!payables) t.FieldByName("FCC_CODAUTORIZADO")->SetAsString(row.Autorizado);
  t.Post();
  // Read after Post, while the new row is still the current one.
  return t.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
}
