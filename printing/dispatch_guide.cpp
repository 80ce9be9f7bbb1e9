/*
 * Turns one checked guide entry into a printable invoice header and moves the products table to a
 * wanted product. The stored header is verified and copied first; the warehouse names follow
 * because they are looked up from the Dep_Source and Dep_Target numbers it brings. The weight and
 * the address come last, from the entry and its customer.
 */
#include "printing/dispatch_guide.h"

#include "core/data/data_modules.h"
#include "core/data/stored_document.h"
#include "core/data/table_state_guard.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/engine_utilities.h"

namespace {

// The name of warehouse `number`, "" when unknown.
std::string WarehouseName(nuxtor::TNUXTORTable& warehouses, int32_t number) {
  if (number <= 0 || !warehouses.Active() || !FindInTable(warehouses, nuxtor::Variant(number))) return {};
  return warehouses.FieldByName("FDP_DESCRIPCION")->AsString();
}

}  // namespace

bool LoadDataFacturaForPrint(TPrintJob& job, int entry) {
  TKelvoDataModules* data = job.Data();
  if (!data || !job.ArrayItems || entry < 0 || entry >= static_cast<int>(job.ArrayItems->size())) return false;
  const TNodoGuiaDespacho* invoice = (*job.ArrayItems)[static_cast<std::size_t>(entry)].Guia.get();
  TDataModuleTrans& t = data->DataModuleTrans;
  nuxtor::TNUXTORTable& headers = t.FTI_OPERACIONINV;
  if (!invoice || !headers.Active()) return false;
  {
    TTableStateGuard guard(headers);
    headers.SetIndexName("");
    // The key must match first, since the other three tests read the row it found; on a refusal
    // the job's FacturaEncabezado is still untouched.
    if (!headers.FindKey({nuxtor::Variant(invoice->AutoOperacion)}) ||
        headers.FieldByName("FTI_DOCUMENTO")->AsString() != invoice->Documento ||
        headers.FieldByName("FTI_TIPO")->AsInteger() != 11 || headers.FieldByName("FTI_STATUS")->AsInteger() != 1)
      return false;
    ReadStoredHeader(headers, job.FacturaEncabezado);
  }
  RegEncOperacion& header = job.FacturaEncabezado;
  header.Total_PesoDocumento = invoice->Peso;
  header.Dep_SourceName = WarehouseName(t.FSOURCE_DEP, header.Dep_Source);
  header.Dep_TargetName = WarehouseName(t.FSOURCE_DEP, header.Dep_Target);
  // Cleared first, so a customer not found or a Direccion outside 0 to 2 prints no address.
  header.Total_DireccionDespacho.fill(ShortString<100>());
  if (t.FSOURCE_CLIE.Active() && FindInTable(t.FSOURCE_CLIE, nuxtor::Variant(invoice->Cliente))) {
    // Direccion indexes this list, which is not in field-number order: 1 reads FC_DIRECCION3.
    static const char* const kAddress[] = {"FC_DIRECCION1", "FC_DIRECCION3", "FC_DIRECCION2"};
    if (invoice->Direccion >= 0 && invoice->Direccion <= 2)
      SplitMemoLines(t.FSOURCE_CLIE.FieldByName(kAddress[invoice->Direccion])->AsString(),
                     header.Total_DireccionDespacho);
  }
  return true;
}

bool GetDataProducto(TPrintJob& job, const std::string& code) {
  TKelvoDataModules* data = job.Data();
  if (!data || !data->DataModuleTrans.FSOURCE_INV.Active()) return false;
  return FindInTable(data->DataModuleTrans.FSOURCE_INV, nuxtor::Variant(code));
}
