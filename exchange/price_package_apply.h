// A branch applies the head office's price package: under the exchange
// lock, the package checked ("FILEENV100", our head office, our code, not
// applied yet, not older than the last applied) and its cost file read
// whole before anything is written; then the products, barcodes, parts,
// offers and cost records with the journal's row in one transaction; only
// after the commit the package moves to "PROCESADOS\". No display.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "exchange/package_file.h"

class TKelvoDataModules;
class TExchangeJournal;
namespace nuxtor {
class TNUXTORTable;
}

struct TPriceApplyResult {
  bool Aplicado = false;  // committed by this run
  int Nuevos = 0;
  int Actualizados = 0;
  std::string Mensaje;    // what the user reads (empty when the lock was refused)
};

class TPriceApply {
 public:
  // `modules` must outlive the run.
  explicit TPriceApply(TKelvoDataModules& modules) : modules_(modules) {}

  std::function<void(const std::string&)> OnStatus;
  std::function<void(int)> OnProgress;
  // Called inside the transaction after each product (tests fail there).
  std::function<void(int product)> OnProducto;

  // Applies "RECIBOS\" + `file`, expected from `expected` (our head office
  // and our code).
  TPriceApplyResult ProcesarArchivosDePreciosCasaMatriz(const std::string& file, const TPackageExpectation& expected);

  // The text of a package older than the last applied one (date yyyymmdd).
  static std::string PaqueteAnterior(const std::string& file, const std::string& fecha);
  // The date (yyyymmdd) of the last price package the journal holds, or
  // empty.
  static std::string UltimoAplicado(nuxtor::TNUXTORTable& journal);

 private:
  struct TTables;
  void ActualizaPreciosSucursal(TTables& t, const std::vector<RegCostos>& records, TPriceApplyResult& result);
  void InsertarProducto(TTables& t, const std::string& code, const RegCostos& record);
  void InsertarDepartamento(TTables& t, const std::string& code);
  void ActualizarFixedInventario(TTables& t, const std::string& code, const RegCostos& record);
  void CopiarCodigos(TTables& t, const std::string& code);
  void UpdatePartesDelCompuesto(TTables& t, const std::string& code);
  void IncludeOfertasPresentaciones(TTables& t, const std::string& code);
  TKelvoDataModules& modules_;
};
