/*
 * Copies four fields of the supplier table's current row into a plain struct, so the choice
 * outlives later moves of the table.
 */
#include "documents/purchases/supplier_choice.h"

#include "engine/dataset/nuxtor_table.h"

TSupplierChoice SupplierFromRow(nuxtor::TDataSet& supplier) {
  TSupplierChoice choice;
  choice.KeyProveedor = supplier.FieldByName("FP_CODIGO")->AsString();
  choice.NDiasVctoProv = supplier.FieldByName("FP_DIASCREDITO")->AsInteger();
  choice.PorcentRetencionIVA = supplier.FieldByName("FP_RETENCIONIVA")->AsCurrency();
  choice.NCodigoPersona = supplier.FieldByName("FP_TIPORETENCION")->AsString();
  return choice;
}
