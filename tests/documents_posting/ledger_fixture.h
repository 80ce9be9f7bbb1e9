// Ledger rows of the receivable ("FCC") and payable ("FCP") tables for the
// posting tests: rows seeded before a posting (advances, layaways, open
// documents) and every row read back after it.
#pragma once

#include <string>
#include <vector>

#include "core/data/data_modules.h"
#include "core/data/module_support.h"
#include "core/document_records.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"

namespace ledger_test {

inline std::string Table(const std::string& prefix) { return prefix == "FCC" ? "Scuentasxcobrar" : "Scuentasxpagar"; }

inline void OpenLedger(TKelvoDataModules& modules, nuxtor::TNUXTORTable& table, const std::string& prefix) {
  modules.SistemaFiles.Openfiles(table, HistoryFile(Table(prefix)), HistoryFolder(), &modules.SistemaFiles.qzDataBaseI,
                                 true);
}

// A row to seed: local amount and balance, foreign amount and balance, the
// factor it came in at.
struct TSeed {
  std::string Codigo;
  int32_t Tipo = 6;
  const char* Monto = "0";
  const char* Saldo = "0";
  const char* MontoExt = "0";
  const char* SaldoExt = "0";
  const char* Factor = "1";
  int32_t Moneda = 1;
  std::string Apartado;  // FCC_DOCUMENTOAPARTADO
  std::string Numero = "ADL-1";
};

// An advance (kind 6): `local` amount and balance, `ext` foreign amount and
// balance received at `factor`.
inline TSeed AdvanceSeed(const std::string& code, const char* local, const char* ext = "0", const char* factor = "1",
                         int32_t moneda = 1) {
  TSeed seed;
  seed.Codigo = code;
  seed.Monto = seed.Saldo = local;
  seed.MontoExt = seed.SaldoExt = ext;
  seed.Factor = factor;
  seed.Moneda = moneda;
  return seed;
}

// An open row of kind `tipo` for `amount`.
inline TSeed DocumentSeed(const std::string& code, int32_t tipo, const char* amount, const std::string& numero = "F-1",
                          const std::string& apartado = "") {
  TSeed seed;
  seed.Codigo = code;
  seed.Tipo = tipo;
  seed.Monto = seed.Saldo = amount;
  seed.Numero = numero;
  seed.Apartado = apartado;
  return seed;
}

// Adds the row; its BASE_AUTOINCREMENT (the number a payment window ticks).
inline int32_t Seed(TKelvoDataModules& modules, const std::string& prefix, const TSeed& seed) {
  nuxtor::TNUXTORTable table;
  OpenLedger(modules, table, prefix);
  auto f = [&](const char* suffix) { return table.FieldByName(prefix + "_" + suffix); };
  table.Insert();
  f("CODIGO")->SetAsString(seed.Codigo);
  f("TIPOTRANSACCION")->SetAsInteger(seed.Tipo);
  f("NUMERO")->SetAsString(seed.Numero);
  TDateTime day = 0;
  TryEncodeDate(2026, 3, 1, day);
  f("FECHAEMISION")->SetAsDateTime(day);
  f("MONEDA")->SetAsInteger(seed.Moneda);
  f("MONTODOCUMENTO")->SetAsCurrency(Curr(seed.Monto));
  f("SALDODOCUMENTO")->SetAsCurrency(Curr(seed.Saldo));
  f("MONTOMONEDAEXT")->SetAsCurrency(Curr(seed.MontoExt));
  f("SALDOMONEDAEXT")->SetAsCurrency(Curr(seed.SaldoExt));
  f("FACTORCAMBIO")->SetAsCurrency(Curr(seed.Factor));
  if (prefix == "FCC") f("DOCUMENTOAPARTADO")->SetAsString(seed.Apartado);
  table.Post();
  const int32_t id = table.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
  table.Close();
  return id;
}

struct TRow {
  int32_t Id = 0, Tipo = 0, Code = 0, Link = 0, VieneDe = 0;
  std::string Codigo, Numero, Numero2, Memo, UltDcto, Origen, Control;
  Currency Monto, Saldo, MontoExt, SaldoExt, UltMonto, Factor;
  AFormadePago Pagos{};
};

// Every row of the ledger in the primary order.
inline std::vector<TRow> Rows(TKelvoDataModules& modules, const std::string& prefix) {
  nuxtor::TNUXTORTable table;
  OpenLedger(modules, table, prefix);
  auto f = [&](const char* suffix) { return table.FieldByName(prefix + "_" + suffix); };
  std::vector<TRow> rows;
  for (table.First(); !table.Eof(); table.Next()) {
    TRow r;
    r.Id = table.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
    r.Tipo = f("TIPOTRANSACCION")->AsInteger();
    r.Code = f("CODIGOUNICO")->AsInteger();
    r.Link = f("CODIGOUNICO2")->AsInteger();
    r.VieneDe = f("VIENEDE")->AsInteger();
    r.Codigo = f("CODIGO")->AsString();
    r.Numero = f("NUMERO")->AsString();
    r.Numero2 = f("NUMERO2")->AsString();
    r.Memo = f("DESCRIPCIONMOV")->AsString();
    r.UltDcto = f("ULTABONODCTO")->AsString();
    r.Origen = f("DOCUMENTOORIGEN")->AsString();
    r.Control = f("CONTROL")->AsString();
    r.Monto = f("MONTODOCUMENTO")->AsCurrency();
    r.Saldo = f("SALDODOCUMENTO")->AsCurrency();
    r.MontoExt = f("MONTOMONEDAEXT")->AsCurrency();
    r.SaldoExt = f("SALDOMONEDAEXT")->AsCurrency();
    r.UltMonto = f("ULTABONOMTO")->AsCurrency();
    r.Factor = f("FACTORCAMBIO")->AsCurrency();
    nuxtor::TField* pagos = f("FORMAPAGO");
    if (!pagos->IsNull()) r.Pagos = DecodeFormasdePago(pagos->AsBytes());
    rows.push_back(r);
  }
  table.Close();
  return rows;
}

// The row whose BASE_AUTOINCREMENT is `id`.
inline TRow Row(TKelvoDataModules& modules, const std::string& prefix, int32_t id) {
  for (const TRow& row : Rows(modules, prefix))
    if (row.Id == id) return row;
  return TRow{};
}

// The rows of kind `tipo`.
inline std::vector<TRow> OfKind(const std::vector<TRow>& rows, int32_t tipo) {
  std::vector<TRow> out;
  for (const TRow& row : rows)
    if (row.Tipo == tipo) out.push_back(row);
  return out;
}

inline std::string FirstLine(const std::string& memo, int line = 0) {
  std::size_t start = 0;
  for (int i = 0; i < line && start != std::string::npos; ++i) {
    start = memo.find("\r\n", start);
    if (start != std::string::npos) start += 2;
  }
  if (start == std::string::npos) return "";
  return memo.substr(start, memo.find("\r\n", start) - start);
}

}  // namespace ledger_test
