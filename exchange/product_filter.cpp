/*
 * Tests the price export's filter in two steps: first whether it narrows anything at all, then
 * whether it lets through the row the product table stands on. The row test leaves at the first
 * condition that fails, and ignores letter case where it goes through the helpers here. It does
 * not read Selectiva or Documento, so an accepted row says nothing about those two.
 */
#include "exchange/product_filter.h"

#include "core/data/table_state_guard.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Field(nuxtor::TNUXTORTable& table, const char* name) {
  return Upper(table.FieldByName(name)->AsString());
}

}  // namespace

bool SonTodosLosProductos(const TPriceExportFilter& f) {
  return f.Desde.empty() && f.Hasta.empty() && !f.Selectiva && f.Activos == TPriceExportFilter::Todos && f.Productos &&
         f.Servicios && f.Compuestos && f.Moneda == TPriceExportFilter::Todas && f.Categoria.empty() &&
         f.Proveedor.empty() && f.SubCategoria.empty() && f.Modelo.empty() && f.Marca.empty() && f.Unidad.empty() &&
         f.Documento.empty();
}

bool OkParametrosExportacion(const TPriceExportFilter& f, nuxtor::TNUXTORTable& product,
                             nuxtor::TNUXTORTable& proveedores) {
  const std::string code = Field(product, "FI_CODIGO");
  // Bounds are inclusive and compare as text, not as numbers: "10" sorts before "9", and with
  // Hasta "C" the code "C1" is already out.
  if (!f.Desde.empty() && code < Upper(f.Desde)) return false;
  if (!f.Hasta.empty() && code > Upper(f.Hasta)) return false;
  if (f.Activos != TPriceExportFilter::Todos && product.FieldByName("FI_STATUS")->AsBoolean() != (f.Activos == TPriceExportFilter::Si)) {
    return false;
  }
  // Classifications 0 and 3 share the Productos switch. A value outside 0 to 3 passes whatever the
  // three switches say.
  switch (product.FieldByName("FI_CLASIFICACION")->AsInteger()) {
    case 0:
    case 3:
      if (!f.Productos) return false;
      break;
    case 1:
      if (!f.Servicios) return false;
      break;
    case 2:
      if (!f.Compuestos) return false;
      break;
    default:
      break;
  }
  const std::pair<const std::string*, const char*> equal[] = {
      {&f.Unidad, "FI_UNIDAD"}, {&f.Marca, "FI_MARCA"}, {&f.Modelo, "FI_MODELO"}, {&f.SubCategoria, "FI_SUBCATEGORIA"}};
  for (const auto& [wanted, field] : equal) {
    if (!wanted->empty() && Field(product, field) != Upper(*wanted)) return false;
  }
  if (!f.Proveedor.empty()) {
    TTableStateGuard guard(proveedores);
    proveedores.SetIndexName("FTP_KEYPRODUCTO");
    // Code and supplier go into the key as they stand, without the upper-casing used for the other
    // texts.
    if (!proveedores.FindKey({nuxtor::Variant(product.FieldByName("FI_CODIGO")->AsString()), nuxtor::Variant(f.Proveedor)})) {
      return false;
    }
  }
  if (!f.Categoria.empty() && Field(product, "FI_CATEGORIA") != Upper(f.Categoria)) return false;
  if (f.Moneda != TPriceExportFilter::Todas) {
    const bool local = product.FieldByName("FI_MONEDA")->AsString() == Settings().CodigoMonedaLocal;
    // Nacional needs local to be true, Extranjera needs it false.
    if (local != (f.Moneda == TPriceExportFilter::Nacional)) return false;
  }
  return true;
}
