/*
 * Fills the supplier fields of the totals register from the supplier's row and leaves its amounts
 * untouched.
 */
#include "documents/purchases/total_compras_register.h"

#include "core/data/data_modules.h"
#include "core/data/table_state_guard.h"
#include "engine/dataset/nuxtor_table.h"

bool TKelvoTotalComprasRegister::InitDetalleTotales(TKelvoDataModules& modules, const std::string& code) {
  nuxtor::TNUXTORTable& t = modules.ProveedoresFiles.FP_PROVEEDOR;
  if (!t.Active()) return false;
  TTableStateGuard guard(t);
  t.Refresh();
  t.SetIndexName("");
  if (!t.FindKey({nuxtor::Variant(code)})) return false;
  auto text = [&t](const char* name) {
    // A column the table lacks gives an empty text here instead of a failed lookup.
    const nuxtor::TField* f = t.FindField(name);
    return f != nullptr ? f->AsString() : std::string();
  };
  T_KeyProveedor = text("FP_CODIGO");
  T_NameProveedor = text("FP_DESCRIPCION");
  T_MonedaProveedor = text("FP_MONEDA");
  T_DireccionDespacho = text("FP_DIRECCION3");
  T_TelefonoProveedor = text("FP_TELEFONO");
  T_RifProveedor = text("FP_RIF");
  T_NitProveedor = text("FP_NIT");
  T_CodeRetencion = text("FP_CODERETENCION");
  // 80 is the supplier's field prefix 'P'; "03" its master screen.
  T_PhoneMensajes = modules.SistemaFiles.ConstruirTelefonos(t, "P", "03");
  return true;
}
