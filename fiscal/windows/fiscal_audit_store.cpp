/*
 * Connects the numbering audit to the history tables. Leer runs the audit's statement and returns
 * plain rows for TAuditoriaFiscal to walk; Incluir takes the resulting nodes and writes a header
 * row for each number not yet on file. Both work through a query or table object of their own,
 * opened for the call and released at its end, also when an exception leaves the function.
 */
#include "fiscal/windows/fiscal_audit_store.h"

#include <memory>

#include "core/company_folder.h"
#include "core/data/data_modules.h"
#include "core/data/history_query.h"
#include "core/data/module_support.h"
#include "core/data/sistema_open.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/whole_number.h"
#include "engine/dataset/nuxtor_query.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

// A table of its own over `name` of the history folder, closed with it;
// never the component a document window keeps its position on.
class THistoryTable {
 public:
  THistoryTable(TKelvoDataModules& modules, const std::string& name) {
    TSistemaFiles& files = modules.SistemaFiles;
    files.Openfiles(table_, HistoryFile(name), HistoryFolder(), HistoryDatabase(files.qzDataBaseIII), true);
  }
  ~THistoryTable() { table_.Close(); }
  THistoryTable(const THistoryTable&) = delete;
  THistoryTable& operator=(const THistoryTable&) = delete;
  nuxtor::TNUXTORTable& operator*() { return table_; }
  nuxtor::TNUXTORTable* operator->() { return &table_; }

 private:
  nuxtor::TNUXTORTable table_;
};

// Whether `numero` of `tipo` is filed already with the series `serie`.
bool YaArchivado(nuxtor::TNUXTORTable& table, int tipo, const std::string& numero, const std::string& serie) {
  using nuxtor::Variant;
  // Both bounds are equal, so the range holds just the rows of this kind, status 1 and number. The
  // range follows the current index, which the caller must have selected. The series is not part
  // of it and is compared row by row.
  table.SetRange({Variant(tipo), Variant(1), Variant(numero)}, {Variant(tipo), Variant(1), Variant(numero)});
  bool found = false;
  for (table.First(); !table.Eof() && !found; table.Next()) {
    found = table.FieldByName("FTI_SERIE")->AsString() == serie;
  }
  // The same table object is used for the insert that follows, so the range must not stay in
  // force.
  table.CancelRange();
  return found;
}

}  // namespace

TFechasAuditoria FechasAuditoria(const TDateTime* desde, const TDateTime* hasta) {
  const TKelvoSettings& s = Settings();
  // The period's dates are converted before the typed ones are looked at.
  TFechasAuditoria fechas{StrToDate(s.FechaInitPeriodo), StrToDate(s.FechaFinPeriodo)};
  // Each bound is replaced on its own: with only `desde` given, the period's last day stays as the
  // end.
  if (desde != nullptr) fechas.Desde = *desde;
  if (hasta != nullptr) fechas.Hasta = *hasta;
  return fechas;
}

std::vector<std::string> TAuditoriaTablas::LeerSeries() {
  TSistemaOpen open(modules_.SistemaFiles);
  nuxtor::TNUXTORTable& table = open.Table();
  table.Refresh();
  std::vector<std::string> keys;
  // The keys are kept in table order because SeriesActivas drops the first one by position.
  for (table.First(); !table.Eof(); table.Next()) keys.push_back(table.FieldByName("DUMMYKEY")->AsString());
  table.First();
  return TAuditoriaFiscal::SeriesActivas(keys);
}

std::vector<TFilaAuditoria> TAuditoriaTablas::Leer(const TFiltroAuditoria& filtro,
                                                     const std::function<void(int)>& progreso) {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& files = modules_.SistemaFiles;
  nuxtor::TNUXTORQuery query;
  // Declared after the query, so it is destroyed before it and never refers to a query that is
  // already gone.
  const THistoryQuerySession sesion(files, query);
  query.SetSQLText(TAuditoriaFiscal::Sentencia(s.PREFIXHISTORICO, filtro.Tipo, filtro.ConSerie));
  query.ParamByName("FechaInic")->SetAsDate(filtro.Desde);
  query.ParamByName("FechaFin")->SetAsDate(filtro.Hasta);
  if (filtro.ConSerie) query.ParamByName("Serie")->SetAsString(filtro.Serie);
  if (progreso) {
    query.OnQueryProgress = [&progreso](nuxtor::TDataSet&, int32_t percent, bool&) { progreso(percent); };
  }
  query.Prepare();
  query.Open();
  std::vector<TFilaAuditoria> filas;
  // The fields are looked up once; on each pass they give the values of the row the query stands
  // on.
  nuxtor::TField* numero = query.FieldByName("FTI_DOCUMENTO");
  nuxtor::TField* fecha = query.FieldByName("FTI_FECHAEMISION");
  for (; !query.Eof(); query.Next()) filas.push_back({numero->AsString(), fecha->AsDateTime()});
  query.Close();
  query.UnPrepare();
  return filas;
}

int TAuditoriaTablas::Incluir(const std::vector<TNodoAuditoria>& nodos, const TDocumentoAnulado& datos,
                              const std::function<void(std::size_t)>& progreso) {
  THistoryTable table(modules_, "SOperacionInv");
  // Must come before the first YaArchivado, whose range values are matched against this index:
  // kind, status, number.
  table->SetIndexName("FTI_KEYDOCUMENTO");
  const std::string serie = datos.ConSerie ? datos.Serie : std::string();
  int filed = 0;
  for (std::size_t i = 0; i < nodos.size(); ++i) {
    // Reported before the check below, so nodes that are skipped as already filed also move the
    // progress.
    if (progreso) progreso(i);
    const TNodoAuditoria& nodo = nodos[i];
    if (YaArchivado(*table, datos.Tipo, nodo.Numero, serie)) continue;
    // The row gets the kind, status, visibility and series that Sentencia filters on, and a date
    // taken from an audited document, so the next audit of the same range finds the number and no
    // longer lists it.
    table->Insert();
    try {
      auto set = [&table](const char* name) { return table->FieldByName(name); };
      set("FTI_DOCUMENTO")->SetAsString(nodo.Numero);
      set("FTI_TIPO")->SetAsInteger(datos.Tipo);
      set("FTI_STATUS")->SetAsInteger(1);
      set("FTI_VISIBLE")->SetAsBoolean(true);
      set("FTI_FECHAEMISION")->SetAsDateTime(nodo.Fecha);
      set("FTI_FECHALIBRO")->SetAsDateTime(nodo.Fecha);
      set("FTI_DEPOSITOSOURCE")->SetAsInteger(1);
      set("FTI_MONEDA")->SetAsInteger(WholeNumber(datos.Moneda).value_or(0));
      set("FTI_FACTORCAMBIO")->SetAsCurrency(Curr("1"));
      set("FTI_USER")->SetAsInteger(datos.Usuario);
      if (datos.ConSerie) set("FTI_SERIE")->SetAsString(datos.Serie);
      if (!datos.Maquina.empty()) set("FTI_MACHINENAME")->SetAsString(datos.Maquina);
      set("FTI_MAQUINAFISCAL")->SetAsString(datos.SerialFiscal);
      set("FTI_DETALLECOMENTARIO")->SetAsString("DOCUMENTO ANULADO");
      set("FTI_PERSONACONTACTO")->SetAsString("****ANULADO****");
      table->Post();
    } catch (...) {
      // A row that was not posted is dropped here, before the table is closed by its destructor.
      // The state is tested first because the failure may have come when no insert was pending.
      // The error then goes on to the caller.
      if (table->State() == nuxtor::dsInsert) table->Cancel();
      throw;
    }
    ++filed;
  }
  // Skipped nodes are not counted: five nodes of which two were on file answer 3.
  return filed;
}
