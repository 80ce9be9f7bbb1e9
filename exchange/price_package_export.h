// The head office's price and product package: the work folder filled with
// departments, products, barcodes, composite parts, offers and presentations
// and one cost record per product ("ExpCostos.Dat", reduced to what was
// ticked), then one package "FILEENV100" + date + code per ticked branch,
// each with its own manifest, in that branch's "ENVIOS\". No display: the
// window asks, sends and tells.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/cost_record.h"
#include "exchange/package_tables.h"
#include "exchange/product_filter.h"

namespace nuxtor {
class TNUXTORTable;
}

inline constexpr const char* kExpInfo = "ExpInfo.Txt";

struct TPriceExportOptions {
  bool Costos = false;                     // "Incluir costos de los productos"
  std::array<bool, kPriceLevels> Precios{};  // "Precio1" … "Precio6" shown and ticked
  bool Ofertas = false;                    // "Incluir Oferta(s) de los productos"
  bool Presentaciones = false;             // "Incluir presentaciones de los productos"
  std::string OfertaElegida;               // the offer description chosen in the list; empty: none
  TPriceExportFilter Filtro;
  std::vector<std::string> Seleccion;      // the chosen products, when Filtro.Selectiva
  int32_t KeyDocumento = 0;                // the purchase document's key, with Filtro.Documento
};

// "Marque los costos o al menos un precio para enviar." when neither the
// costs nor a price is ticked; empty otherwise.
std::string OkOpcionesPrecios(const TPriceExportOptions& options);

// Clears what was not ticked: the six costs without "costos", and per price
// level not ticked its margins, prices, taxes and rounding.
void ReviewCostosProducto(RegCostos& record, const TPriceExportOptions& options);

class TPriceExport {
 public:
  explicit TPriceExport(TPriceExportOptions options) : options_(std::move(options)) {}

  // The package files (their names in Tables.ListaUpdate) and the status.
  TPackageTables Tables;

  // Fills `work_folder` (emptied first) from the company's tables of
  // `data_folder`; `lineas_compra` (SDetalleCompra, open) serves a purchase
  // document's products. Returns the number of cost records written.
  // Nothing of the company is written.
  std::size_t Preparar(const std::string& data_folder, const std::string& work_folder,
                       nuxtor::TNUXTORTable* lineas_compra = nullptr);

 private:
  struct TTables;
  void ExportarProducto(TTables& t);
  void ProcesarProductos(TTables& t, nuxtor::TNUXTORTable* lineas_compra);
  void LoadOfertasyPresentaciones(TTables& t);
  TPriceExportOptions options_;
};

struct TPriceBranch {
  int Codigo = 0;
  std::string Nombre;
};

struct TPricePackage {
  TPriceBranch Sucursal;
  std::string Carpeta;  // its "ENVIOS\" folder
  std::string Archivo;  // the package's file name
  std::string Mensaje;  // why it was not made; empty when it was
  bool Ok() const { return Mensaje.empty(); }
};

// One package per branch from the files `names` of `work_folder`, each with
// its own manifest (head office `matriz`), an older one of the same name
// kept aside. A branch that fails stops no other.
std::vector<TPricePackage> MakeCriptFile(const std::string& work_folder, const std::vector<std::string>& names,
                                         const std::vector<TPriceBranch>& branches, const std::string& matriz);
