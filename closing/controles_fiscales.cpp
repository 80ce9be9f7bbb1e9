/*
 * Builds the list of documents that take fiscal control numbers, proposes the numbers in memory
 * and stores them in the history headers. The caller owns the row vector, and it carries all the
 * state between calls: Leer fills it, AsignarControles or Numerar sets Control, and Grabar
 * compares Control with OldControl to decide what to write. Nothing reaches the table before
 * Grabar.
 */
#include "closing/controles_fiscales.h"

#include <charconv>

#include "closing/anulacion_run.h"
#include "core/data/data_modules.h"
#include "core/data/data_transaction.h"
#include "core/data/history_query.h"
#include "core/data/module_support.h"
#include "core/settings.h"
#include "documents/posting/posting_support.h"
#include "engine/dataset/nuxtor_query.h"

using nuxtor::TNUXTORTable;
using nuxtor::Variant;

namespace {

// A plain whole number (digits only), else false.
bool WholeNumber(const std::string& text, int64_t& value) {
  // The whole text has to be consumed, so "12-14" fails: parsing stops at the dash. A number too
  // large for int64_t fails through the error code, and from_chars would accept a leading minus,
  // hence the sign test.
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && text.front() != '-' && text.front() != '+';
}

// IngresarFacturas' number of one row from `n`; n moves past its pages.
std::string Proponer(const TNodoControles& row, int64_t& n) {
  // With n = 5, a one-page row gets "5" and leaves n at 6; a three-page row gets "5-7" and leaves
  // n at 8.
  if (row.TPaginas < 2) return std::to_string(n++);
  const std::string range = std::to_string(n) + "-" + std::to_string(n + row.TPaginas - 1);
  n += row.TPaginas;
  return range;
}

}  // namespace

std::string NumeroDocumento(int64_t number, int len) {
  std::string text = std::to_string(number);
  // NumeroDocumento(42, 8) gives "00000042"; a number already longer than len is kept whole, never
  // cut.
  if (len > 0 && static_cast<int>(text.size()) < len) text.insert(0, static_cast<std::size_t>(len) - text.size(), '0');
  return text;
}

std::string ControlesSql(const TFiltroControles& f) {
  std::string sql =
      "SELECT FTI_AUTOINCREMENT,FTI_TIPO,FTI_DOCUMENTO,FTI_FECHAEMISION,FTI_PERSONACONTACTO,FTI_NUMEROCONTROL,"
      "FTI_TOTALPAGINAS FROM SOperacionInv WHERE (FTI_VISIBLE=TRUE) AND (FTI_TIPO IN ((";
  // A kind that is not ticked puts 0 in its place, so the IN list keeps three entries and stays
  // valid SQL whatever is chosen.
  sql += f.Ventas ? "11" : "0";
  sql += "),(";
  sql += f.Devoluciones ? "12" : "0";
  sql += "),(";
  sql += f.NotasEntrega ? "13" : "0";
  sql += "))) ";
  sql += " AND ((FTI_STATUS=1) or (FTI_STATUS=4)) ";
  sql += " AND  (FTI_FECHAEMISION BETWEEN :FechaInic AND :FechaFin) ";
  if (f.SerieVisible) sql += " AND FTI_SERIE=:Serie";
  if (f.DocInicio > 0 && f.DocFinal > 0) {
    sql += " AND ((FTI_DOCUMENTO>=:DocInicio) AND (FTI_DOCUMENTO<=:DocFinal))";
  } else if (f.DocInicio > 0) {
    sql += " AND (FTI_DOCUMENTO>=:DocInicio)";
  } else if (f.DocFinal > 0) {
    sql += " AND (FTI_DOCUMENTO<=:DocFinal)";
  }
  sql += " ORDER BY FTI_AUTOINCREMENT";
  return sql;
}

TControlesFiscales::TControlesFiscales(TKelvoDataModules& modules) : modules_(modules) {}

bool TControlesFiscales::Leer(const TFiltroControles& f, const std::function<bool(int32_t)>& progress,
                              std::vector<TNodoControles>& rows) {
  rows.clear();
  nuxtor::TNUXTORQuery query;
  const THistoryQuerySession session(modules_.SistemaFiles, query);
  query.SetSQLText(ControlesSql(f));
  query.ParamByName("FechaInic")->SetAsDate(f.Desde > 0 ? f.Desde : EncodeDate(1900, 1, 1));
  query.ParamByName("FechaFin")->SetAsDate(f.Hasta > 0 ? f.Hasta : EncodeDate(3000, 1, 1));
  // These conditions must match the ones in ControlesSql: a parameter exists in the text just when
  // its clause was added.
  if (f.SerieVisible)
    query.ParamByName("Serie")->SetAsString(f.Serie == kSerieNinguna ? std::string() : f.Serie);
  // The bounds go in as padded text, so that text order agrees with number order: "00000009" sorts
  // before "00000010", while "9" would sort after "10".
  if (f.DocInicio > 0) query.ParamByName("DocInicio")->SetAsString(NumeroDocumento(f.DocInicio, f.LenDocument));
  if (f.DocFinal > 0) query.ParamByName("DocFinal")->SetAsString(NumeroDocumento(f.DocFinal, f.LenDocument));
  bool stopped = false;
  // The stopped flag tells a user's abort from a real failure, whether the aborted query ends in
  // an exception or simply returns.
  query.OnQueryProgress = [&](nuxtor::TDataSet&, int32_t percent, bool& abort) {
    if (progress && !progress(percent)) abort = stopped = true;
  };
  try {
    query.Prepare();
    query.Open();
  } catch (const std::exception&) {
    query.OnQueryProgress = nullptr;
    if (stopped) return false;
    throw;
  }
  // The handler refers to locals that are destroyed before the query is, so it is removed on both
  // ways out.
  query.OnQueryProgress = nullptr;
  if (stopped) return false;
  for (query.First(); !query.Eof(); query.Next()) {
    TNodoControles row;
    row.AutoInc = query.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
    row.Tipo = query.FieldByName("FTI_TIPO")->AsInteger();
    row.Documento = query.FieldByName("FTI_DOCUMENTO")->AsString();
    row.Fecha = query.FieldByName("FTI_FECHAEMISION")->AsDateTime();
    row.Contacto = query.FieldByName("FTI_PERSONACONTACTO")->AsString();
    row.OldControl = query.FieldByName("FTI_NUMEROCONTROL")->AsString();
    row.TPaginas = std::max(1, query.FieldByName("FTI_TOTALPAGINAS")->AsInteger());
    rows.push_back(std::move(row));
  }
  query.Close();
  return true;
}

int64_t TControlesFiscales::AsignarControles(std::vector<TNodoControles>& rows, int64_t start) {
  int64_t n = start;
  // Rows of 1, 3 and 1 pages from 10 get "10", "11-13" and "14", and 15 is returned.
  for (TNodoControles& row : rows) row.Control = Proponer(row, n);
  return n;
}

bool TControlesFiscales::Numerar(std::vector<TNodoControles>& rows, std::size_t from) {
  if (from >= rows.size()) return false;
  int64_t n = 0;
  // The starting row must hold a single number. A row of several pages that shows "11-13" is
  // refused until it is edited to, say, "20"; with three pages it then becomes "20-22".
  if (!WholeNumber(rows[from].Control, n)) return false;
  for (std::size_t i = from; i < rows.size(); ++i) rows[i].Control = Proponer(rows[i], n);
  return true;
}

int TControlesFiscales::Grabar(std::vector<TNodoControles>& rows, const std::function<void(std::size_t)>& progress) {
  TSistemaFiles& files = modules_.SistemaFiles;
  TNUXTORTable header;
  files.Openfiles(header, HistoryFile("SOperacionInv"), HistoryFolder(), HistoryDatabase(files.qzDataBaseI), true);
  int written = 0;
  {
    // The inner block ends the transaction, which refers to the header table, before that table is
    // closed.
    TDataTransaction transaction(files.qzDataBaseI, {&header});
    header.SetIndexName("");
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (progress) progress(i);
      const TNodoControles& row = rows[i];
      if (row.Control == row.OldControl) continue;
      if (!header.FindKey({Variant(row.AutoInc)})) continue;  // deleted meanwhile
      posting::WriteRow(header, true, [&] { header.FieldByName("FTI_NUMEROCONTROL")->SetAsString(row.Control); });
      ++written;
    }
    transaction.Commit();
  }
  header.Close();
  // Reached only after the commit. A failure leaves OldControl as it was, so another try still
  // finds the same rows changed.
  for (TNodoControles& row : rows) row.OldControl = row.Control;
  return written;
}
