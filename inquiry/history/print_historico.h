// The printed transaction history: the rows the history view lists, read
// again from the start with the view's filter (the current period first
// when it overlaps the range, then the closed periods newest first), in the
// view's columns, widths and titles and in the font and orientation of the
// column settings. A report built in code on the layout runtime, Letter.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "inquiry/history/history_columns.h"
#include "inquiry/history/history_cursor.h"
#include "inquiry/history/history_rows.h"
#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"

class TextMeasurer;
class TKelvoDataModules;
class TKelvoDisplayHistoricoForm;

class TKelvoPrintHistoricoForm {
 public:
  // REQUIRES: the cursor, rows and measurer outlive the report; the
  // cursor's filter and range are the view's.
  TKelvoPrintHistoricoForm(THistoryCursor& cursor, THistoryRows& rows, const TextMeasurer& measurer);
  ~TKelvoPrintHistoricoForm();
  TKelvoPrintHistoricoForm(const TKelvoPrintHistoricoForm&) = delete;
  TKelvoPrintHistoricoForm& operator=(const TKelvoPrintHistoricoForm&) = delete;

  // Set by the hand-off before printing.
  std::vector<THistoryColumn> Columns;  // the view's sections: title and width
  std::string SourceFontName = "Arial";
  int SourceFontSize = 8;
  int Orientation = 0;  // the settings' index: 0 portrait, 1 landscape
  TDateTime RFechaDesde = 0;
  TDateTime RFechaHasta = 0;
  std::string RNameProducto;
  // Each filter line's shown value; empty leaves the line out.
  std::string RRFilterCliente, RRFilterProveedor, RRFilterVendedor, RRFilterUsuario, RRNameCentroCosto;
  // The company's name lookups for the filter lines (code → description).
  std::function<std::string(int line, const std::string& code)> Describe;

  TArrayQuery ReportQuery;
  int TotalRecord = 0;

  const LayoutDocument& Layout() const { return layout_; }
  PreparedPages Prepare();

  // The title block: the filter lines stacked, the empty ones left out and
  // the column titles moved up by what they took; answers the height removed.
  double AssignTitulos();

 private:
  bool Exhausted(int index) const;
  void AdvanceQuery();
  void ActivarQuery();
  void ActivarQueryHistoricoReport(int index);
  bool ActivandoArchivosHistoricosReport();
  void NeedData(bool& more);

  THistoryCursor& cursor_;
  THistoryRows& rows_;
  const TextMeasurer& measurer_;
  LayoutDocument layout_;
  int title_band_ = -1;
  int detail_band_ = -1;
  bool ImageInit = false;
  int IQuery = 0;
  int IndexRHistorico = 0;
  std::string ActivePathReport;
  std::string PrefijoReport;
  THistoryRow NodoReporte;
};

// The view's "&Imprimir": the printer set-up (a cancel prints nothing), the
// printout's own queries created and disposed, a period list the printout
// loaded freed again, the pages printed on the chosen printer.
void PrintHistorico(TKelvoDisplayHistoricoForm& view, TKelvoDataModules& modules);
