// The product filter of the price export: whether it selects every product,
// and whether it accepts the current product row.
#pragma once

#include <string>

namespace nuxtor {
class TNUXTORTable;
}

struct TPriceExportFilter {
  std::string Desde, Hasta;  // code bounds
  bool Selectiva = false;    // "Exportación Selectiva" on "Si": the chosen list only
  enum TActivos { Si, No, Todos };
  TActivos Activos = Todos;
  bool Productos = true, Servicios = true, Compuestos = true;
  enum TMoneda { Todas, Nacional, Extranjera };
  TMoneda Moneda = Todas;
  std::string Categoria, Proveedor, SubCategoria, Modelo, Marca, Unidad;
  std::string Documento;  // a purchase document's number
};

// Nothing narrows the selection.
bool SonTodosLosProductos(const TPriceExportFilter& filter);

// Whether the current row of `product` passes: code bounds, status,
// classification, unit, brand, model, sub-category, supplier (a row of
// `proveedores`, Sprovinvent, for the product and supplier), category and
// currency, each test only when its field is filled.
bool OkParametrosExportacion(const TPriceExportFilter& filter, nuxtor::TNUXTORTable& product,
                             nuxtor::TNUXTORTable& proveedores);
