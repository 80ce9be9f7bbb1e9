// The repair (RMA) and import add-ons' tables in a reconversion: their
// table lists (position 00 to 05, with the filter of some import tables)
// and the coded field lists ("PPKKFIELD": table position, field kind 00 a
// plain amount or 01-04 a BLOB kind, field name), applied in list order.
// Each add-on table is a unit of the run's journal.
#pragma once

#include <string>
#include <vector>

namespace nuxtor {
class TNUXTORTable;
}
struct TReconversionContext;
class TReconversionUnits;

enum class TComplemento { RMA = 0, Importacion = 1 };

struct TTablaComplemento {
  std::string Tabla;
  std::string CampoMoneda;  // the filter: empty when every record converts
  std::string CampoFactor;
};
// The add-on's six tables by position.
const std::vector<TTablaComplemento>& TablasComplemento(TComplemento addon);

struct TCampoComplemento {
  int Tabla = 0;  // position in TablasComplemento
  int Tipo = 0;   // 0 a plain amount, 1-4 a BLOB kind
  std::string Campo;
};
// The coded list, decoded, in list order.
const std::vector<TCampoComplemento>& CamposComplemento(TComplemento addon);

// OkFiltro: whether the record (current row of the add-on table at
// `position`) has its amounts converted. A record in another currency gets
// that currency's new factor in the factor field instead.
bool OkFiltro(TReconversionContext& context, TComplemento addon, int position, nuxtor::TNUXTORTable& record);

// ConvertField: the coded entries of `position` applied to the current
// record (in edit state).
void ConvertField(TReconversionContext& context, TComplemento addon, int position, nuxtor::TNUXTORTable& record,
                  const std::string& table);

// ConvertirRMA / ConvertirImportacion: every table of the add-on in the
// stored folder `folder` as a unit. An empty folder does nothing.
void ConvertirComplemento(TReconversionContext& context, TReconversionUnits& units, TComplemento addon,
                          const std::string& folder);
