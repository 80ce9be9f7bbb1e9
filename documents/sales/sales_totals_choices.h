// TSalesTotalsChoices: the salesman, series and classification rules of the
// sales totals window, with no widget. Series apply to invoices and returns;
// a company with more than one row in SSistema works with series, and when
// its first row's TIPOSERIE is 2 the series follows the salesman chosen. A
// salesman chosen that differs from the one on lines taken over from a
// source document may replace it (the clerk is asked). A classification
// typed that is not in the list is added and accepted.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/document_records.h"

namespace nuxtor {
class TNUXTORTable;
}

// What SSistema says about series.
struct TSeriesSistema {
  int Rows = 0;       // series rows (fewer than two: no series)
  int TipoSerie = 0;  // TIPOSERIE of the first row: 1 by warehouse, 2 by salesman
};

// The answer of AllowAssignSeries.
struct TSerieAsignada {
  bool Allowed = false;
  // The series the series combo takes (the salesman's FV_SERIE); none: unchanged.
  std::optional<std::string> Serie;
};

class TSalesTotalsChoices {
 public:
  // Series apply to invoices and returns.
  static bool OkUsandoSeries(int kind);
  // Whether the document works with series, and the salesman's series
  // when series follow the salesman.
  static TSerieAsignada AllowAssignSeries(int kind, const TSeriesSistema& sistema, const std::string& serie_vendedor);
  // The invoice's series by warehouse: with series and TIPOSERIE 1 the
  // series is the chosen warehouse's FDP_SERIE, except at a branch office
  // (TipoSucursal 2). None: the series stays as it is.
  static std::optional<std::string> SerieDeDeposito(const TSeriesSistema& sistema, int32_t tipo_sucursal,
                                                    const std::string& serie_deposito);
  // SSistema refreshed and read from its first row; the table is left there.
  static TSeriesSistema LeerSeries(nuxtor::TNUXTORTable& sistema);
  // The series combo: shown when the layout shows it and series are
  // allowed; enabled only when shown. In configuration mode it is shown for
  // invoices and returns whatever the layout says.
  static bool SerieVisible(bool layout_shows, bool allowed, bool configuracion, int kind);

  // The salesman combo may be used: it was enabled, its table has rows and
  // the document window lets the clerk choose.
  static bool VendedorEnabled(bool enabled, bool has_rows, bool active_look);
  // "Los " + the salesmen caption + " asignados a las operaciones cargadas
  // son diferentes, desea cambiarlos ?"
  static std::string PreguntaVendedores(const std::string& caption_vendedores);
  // Lines taken over from a source document whose salesman is set and is
  // not `code` get `code` when `confirm` answers Yes (asked once, only
  // when there is such a line). Answers how many lines changed.
  static int ReviewCodeVendedor(TDocumentEntries& lines, const std::string& code, const std::string& caption_vendedores,
                                const std::function<bool(const std::string& question)>& confirm);

  // The code (FCL_CODIGO) of the classification named `name` in
  // Sclasificacion; none when not there. The table's position is kept.
  static std::optional<int32_t> CodigoClasificacion(nuxtor::TNUXTORTable& clasificaciones, const std::string& name);
  // A classification typed that is not in the list: added (FCL_NOMBRE,
  // trimmed) and its new code answered; none for an empty name or one that
  // cannot be stored (nothing is left half-written).
  static std::optional<int32_t> NuevaClasificacion(nuxtor::TNUXTORTable& clasificaciones, const std::string& name);
};
