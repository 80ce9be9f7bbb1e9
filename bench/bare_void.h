// The bare pass the benchmarks of voids and annulments measure against: in
// one transaction, through the cursors alone, a stored document's stock
// edits per line (the product's statistics row and its warehouse row), the
// line's status, and the header's status.
#pragma once

#include <algorithm>
#include <cstdint>

#include "bench/bench_company.h"
#include "core/data/data_transaction.h"

namespace kelvo_bench {

// The demo company with its document tables open.
inline TKelvoDataModules& DocumentCompany() {
  TKelvoDataModules& m = *Company().modules;
  if (!m.DataModuleTrans.FTI_OPERACIONINV.Active())
    m.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&m.SistemaFiles.qzDataBaseI, false);
  return m;
}

// Marks the document `row` void (status 5) with each line of `lines`
// moving FX_EXISTENCIA and FT_EXISTENCIA of `code` in warehouse 1 by
// `delta` (the statistics row never below 0 when `floor`); the header
// first or, with `header_last`, after its lines.
inline void BareVoidEdits(TKelvoDataModules& m, nuxtor::TNUXTORTable& lines, int32_t row, const char* code,
                          Currency delta, bool floor, bool header_last) {
  using nuxtor::Variant;
  nuxtor::TNUXTORTable& header = m.DataModuleTrans.FTI_OPERACIONINV;
  nuxtor::TNUXTORTable& fixed = m.SistemaFiles.FX_FIXED;
  nuxtor::TNUXTORTable& stock = HistoryTable("SinvDep");
  auto edit = [](nuxtor::TNUXTORTable& table, const char* field, auto value) {
    table.Edit();
    nuxtor::TField* f = table.FieldByName(field);
    f->SetAsCurrency(value(f->AsCurrency()));
    table.Post();
  };
  auto void_header = [&] {
    if (!header.FindKey({Variant(row)})) return;
    header.Edit();
    header.FieldByName("FTI_STATUS")->SetAsInteger(5);
    header.Post();
  };
  TDataTransaction transaction(m.SistemaFiles.qzDataBaseI, {&lines, &header, &fixed, &stock});
  header.SetIndexName("");
  fixed.SetIndexName("");
  stock.SetIndexName("");
  if (!header_last) void_header();
  lines.SetIndexName("FDI_KEYDELETE");
  lines.SetRange({Variant(row)}, {Variant(row)});
  for (lines.First(); !lines.Eof(); lines.Next()) {
    if (fixed.FindKey({Variant("B"), Variant(code)}))
      edit(fixed, "FX_EXISTENCIA", [&](Currency v) { return floor ? std::max(Currency(), v + delta) : v + delta; });
    if (stock.FindKey({Variant(4), Variant(code), Variant(1)}))
      edit(stock, "FT_EXISTENCIA", [&](Currency v) { return v + delta; });
    lines.Edit();
    lines.FieldByName("FDI_STATUS")->SetAsInteger(5);
    lines.Post();
  }
  if (header_last) void_header();
  transaction.Commit();
  lines.CancelRange();
  lines.SetIndexName("");
}

}  // namespace kelvo_bench
