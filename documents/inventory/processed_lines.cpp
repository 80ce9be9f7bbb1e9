/*
 * Turns the current item row and product row into one line record, and decides whether such a row
 * still has goods to deliver. The functions read the rows on which the two tables stand and move
 * neither, so the caller must first place both on matching records. The small readers give zero,
 * false or empty text for a field the table lacks, so an absent column yields a neutral value
 * instead of an error.
 */
#include "documents/inventory/processed_lines.h"

#include "core/document_kinds.h"
#include "engine/dataset/dataset.h"

namespace {

Currency Amount(nuxtor::TDataSet& table, const char* field) {
  nuxtor::TField* f = table.FindField(field);
  return f != nullptr ? Currency::FromDouble(f->AsFloat()) : Currency();
}
bool Flag(nuxtor::TDataSet& table, const char* field) {
  nuxtor::TField* f = table.FindField(field);
  return f != nullptr && f->AsBoolean();
}
int32_t Integer(nuxtor::TDataSet& table, const char* field) {
  nuxtor::TField* f = table.FindField(field);
  return f != nullptr ? f->AsInteger() : 0;
}
std::string Text(nuxtor::TDataSet& table, const char* field) {
  nuxtor::TField* f = table.FindField(field);
  return f != nullptr ? f->AsString() : std::string();
}

}  // namespace

bool OkProductosXDespachar(nuxtor::TDataSet& item, nuxtor::TDataSet& product) {
  return Flag(product, "FI_POSENTREGA") && Amount(item, "FDI_CANTIDADPENDIENTE") > Currency();
}

RegItemsProducto LineaProcesada(nuxtor::TDataSet& item, nuxtor::TDataSet& product, const std::string& primary_key) {
  RegItemsProducto line;
  line.FilePosItem = Integer(item, "FDI_AUTOINCREMENT");
  line.Code = Text(product, primary_key.c_str());
  line.RealCode = Text(product, "FI_CODIGO");
  line.Descripcion = Text(product, "FI_DESCRIPCION");
  const Currency pending = Amount(item, "FDI_CANTIDADPENDIENTE");
  // Status 4 loads what is still pending, another status the whole quantity: a row of 10 with 3
  // pending gives 3 under status 4 and 10 under status 1.
  line.Cantidad = Integer(item, "FDI_STATUS") == 4 ? pending : Amount(item, "FDI_CANTIDAD");
  line.TipoProducto = Integer(product, "FI_CLASIFICACION");
  line._Decimal = Flag(product, "FI_EXISTDECIMAL");
  if (Integer(product, "FI_MANEJOINVENTARIO") == 0) {
    line.DetalleItem = -1;
    line.DetalleDescr = line.Descripcion.str();
    line._SourceItem = 0;
  } else {
    // The lot leads the detail text, so lot L7 of product Cable reads "L7 Cable"; DetalleItem and
    // _SourceItem keep the record's defaults on this branch.
    line.NloteMatriz = Text(item, "FDI_LOTE");
    line.DetalleDescr = line.NloteMatriz.str() + " " + line.Descripcion.str();
  }
  line.OrigenStatus = Integer(item, "FDI_STATUS");
  line.OrigenTrans = Integer(item, "FDI_TIPOOPERACION");
  line.OrigenLinea = Integer(item, "FDI_LINEA");
  line.DepositoUpdateS = Integer(item, "FDI_DEPOSITOSOURCE");
  line.CantOrigen = line.CantOriginal = pending;
  line.UsaSeriales = Flag(item, "FDI_USASERIALES");
  line.UsaDepositos = Flag(item, "FDI_USADEPOSITOS");
  line.RandomPosTran = Integer(item, "FDI_SERIALNUMBER");
  line.DocumentoOrigen = Text(item, "FDI_DOCUMENTO").substr(0, 20);
  line.AutoIncOrigen = Integer(item, "FDI_OPERACION_AUTOINCREMENT");
  line.PartesUsanSeriales = Flag(item, "FDI_PARTESUSANSERIALES");
  const int kind = line.OrigenTrans;
  const Currency cost = Amount(item, "FDI_COSTOOPERACION");
  // The ranges depend on the order of the kind constants, and a kind outside all three leaves both
  // amounts at their defaults.
  if (kind >= _Traslados && kind <= _Descargos) {
    line.CostoReal = line.CostoPrecio = cost;
  } else if (kind >= _OrdenCompra && kind <= _NEntregaCompras) {
    line.CostoReal = cost;
    // The purchase price adds both taxes to the cost: 100 with taxes of 12 and 3 gives CostoReal
    // 100 and CostoPrecio 115.
    line.CostoPrecio = cost + Amount(item, "FDI_MONTOIMPUESTO1") + Amount(item, "FDI_MONTOIMPUESTO2");
  } else if (kind >= _Presupuestos && kind <= _VentasLote) {
    line.CostoReal = Amount(item, "FDI_PRECIOCONDESCUENTO");
    line.CostoPrecio = Amount(item, "FDI_PRECIODEVENTA");
  }
  return line;
}

std::string SoloSeCargaronText(int lines) {
  return "Solo se cargaron " + std::to_string(lines) + " líneas del documento.";
}
