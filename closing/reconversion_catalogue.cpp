/*
 * Builds the fixed list of money tables that the reconversion walks and decides, record by record,
 * whether the current row is converted. The list is built once, on first use, and shared read-only
 * afterwards; an entry's number is its place in the list, and other lists refer to it by that
 * number. OkCondicion takes one entry, the open table standing on a record and, for order lines,
 * the lookup table, and compares currencies or bank accounts with the context. Where a deciding
 * field or order is absent, several conditions choose to convert.
 */
#include "closing/reconversion_catalogue.h"

#include <stdexcept>

#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace {

using C = TRecordCondition;

// The order of the add calls sets the kind numbers. An entry inserted or moved shifts the ones
// behind it, which would leave ArchivedPeriodTables and the table lists of
// reconversion_folders.cpp pointing at the wrong kinds; a new entry belongs at the end.
std::vector<TReconversionKind> BuildCatalogue() {
  std::vector<TReconversionKind> k;
  auto add = [&](std::vector<std::string> tables, std::vector<std::string> fields, bool special = false,
                 C condition = C::All) -> TReconversionKind& {
    TReconversionKind entry;
    // Taken before push_back, so the first entry gets 0 and, with 10 entries present, the next one
    // gets 10.
    entry.Kind = static_cast<int>(k.size());
    entry.Tables = std::move(tables);
    entry.Fields = std::move(fields);
    entry.Special = special;
    entry.Condition = condition;
    k.push_back(std::move(entry));
    // The reference holds only until the next add, as push_back may move the entries. Callers set
    // their extra members straight away, as is done with k18 before k19 is created.
    return k.back();
  };
  add({"Sautorizados"}, {"FCA_LIMITECREDITO"});
  add({"Sbeneficiario"}, {"FBB_MONTO"});
  add({"SCajaDetalle"}, {"FD_BANCOMONTO", "FD_COMISIONFLAT"});
  add({"SCajaMayor"},
      {"FC_MONTOEFECTIVO", "FC_MONTOBOLIVARES", "FC_MONTOCHEQUE", "FC_MONTOTDEBITO", "FC_MONTOTCREDITO",
       "FC_MONTOCESTA1", "FC_MONTOCESTA2", "FC_MONTOCESTA3", "FC_MONTOTOTAL"},
      true);
  add({"SCierresCaja"},
      {"FP_MONTOAPERTURA", "FP_MONTOBRUTO",     "FP_MONTOFLETE",     "FP_MONTODESCUENTO", "FP_MONTOGRAVABLE1",
       "FP_MONTOGRAVABLE2", "FP_MONTOEXENTO1",  "FP_MONTOEXENTO2",   "FP_MONTOIMPUESTO1", "FP_MONTOIMPUESTO2",
       "FP_MONTOEFECTIVO",  "FP_MONTOCHEQUE",   "FP_MONTOTDEBITO",   "FP_MONTOTCREDITO",  "FP_MONTOCESTA1",
       "FP_MONTOCESTA2",    "FP_MONTOCESTA3",   "FP_MONTOCESTA4",    "FP_MONTOAPARTADOS", "FP_MONTOENTRADAS",
       "FP_MONTOSALIDAS",   "FP_MTOAPARTADOS"});
  add({"Sclientes"}, {"FC_LIMITECREDITO"});
  add({"Scompuesto"}, {"FC_LASTCOSTO"});
  // The same field holds a percentage or an amount. An agreement of 15 percent must still say 15
  // after the run, so rows with FCV_ESPORCENT true are left out.
  add({"Sconvenios"}, {"FCV_PORCPRECIO1"}, false, C::AgreementAsAmount);
  // FCC_FACTORREFERENCIA is listed with the amounts, yet TReconversionAmounts::Convert goes by the
  // ending of its name and applies the factor rule.
  add({"Scuentasxcobrar"},
      {"FCC_MONTODOCUMENTO", "FCC_SALDODOCUMENTO", "FCC_ULTABONOMTO", "FCC_MTOCOMISION", "FCC_COSTOOPERACION",
       "FCC_MONTORETENCION", "FCC_BASERETENCION", "FCC_BASEIMPONIBLE", "FCC_BASEIMPONIBLE2", "FCC_MONTOIVA",
       "FCC_MTOIMPUESTO1", "FCC_MTOIMPUESTO2", "FCC_MONTOPAGOADELANTADO", "FCC_MONTOORIGINAL", "FCC_PAGOORIGINAL",
       "FCC_MONTOLIQUIDADO", "FCC_FACTORREFERENCIA"},
      true);
  add({"Scuentasxpagar"},
      {"FCP_MONTODOCUMENTO", "FCP_SALDODOCUMENTO", "FCP_ULTABONOMTO", "FCP_MTOCOMISION", "FCP_COSTOOPERACION",
       "FCP_MONTORETENCION", "FCP_BASERETENCION", "FCP_BASEIMPONIBLE", "FCP_BASEIMPONIBLE2", "FCP_MTOIMPUESTO1",
       "FCP_MTOIMPUESTO2", "FCP_PAGOORIGINAL", "FCP_MONTOORIGINAL", "FCP_FACTORREFERENCIA"},
      true);
  add({"SDetalleInv", "SDetalleCompra", "SDetalleVenta"}, {"FDI_COSTOACTUALNACIONAL"}, true);
  // No plain fields: what changes in the record is left to the special conversion.
  add({"SDetalleLote"}, {}, true);
  add({"SDetallePartes"}, {"FDC_COSTOOPERACION"}, true);
  add({"SGuiaDespachoDetalle"}, {"FGD_MONTOFACTURA"});
  add({"SHistoricoCliente"}, {}, true);
  add({"SinvDep"}, {"FT_INVENTARIOINICIALBS"}).Inventory = true;
  add({"Sinventario"}, {"FI_INVENTARIOINICIALCOSTO"}, true).Inventory = true;
  add({"SOrdenesPago"}, {"FOP_MONTO"}, false, C::LocalOrder);
  // The line itself is not tested for a currency: OrderField names the column whose value is
  // searched in the lookup table, and the order found there decides.
  TReconversionKind& k18 = add({"SOrdenPagoCuentas"},
                               {"FE_MONTO", "FE_MONTOIMPUESTO", "FE_MONTOCOMISION", "FE_MTOBASE", "FE_MTOEFECTIVO"},
                               false, C::OrderLine);
  k18.OrderField = "FE_BANCOORIGEN";
  k18.Lookup = "SOrdenesPago";
  TReconversionKind& k19 = add(
      {"SOrdenPagoDetalle"},
      {"FDO_MONTOORIGINAL", "FDO_SALDOORIGINAL", "FDO_MONTOPAGO", "FDO_DESCUENTOMONTO", "FDO_INTMORAMONTO"}, false,
      C::OrderLine);
  k19.OrderField = "FDO_CODIGO";
  k19.Lookup = "SOrdenesPago";
  TReconversionKind& k20 =
      add({"SOrdenPagoRetencion"}, {"FCR_RETENCIONBASE", "FCR_RETENCIONMONTO"}, false, C::OrderLine);
  k20.OrderField = "FCR_CODIGO";
  k20.Lookup = "SOrdenesPago";
  add({"SPlanillaCobroDetalle"}, {"FPC_MONTOORIGINAL", "FPC_SALDOORIGINAL"});
  add({"Sproveedor"}, {"FP_LIMITECREDITO"});
  add({"Sprovinvent"}, {}, true);
  add({"SRetencioncliente"},
      {"FCC_MONTODOCUMENTO", "FCC_SALDODOCUMENTO", "FCC_ULTABONOMTO", "FCC_IMPUESTOORG", "FCC_MTOCOMISION",
       "FCC_COSTOOPERACION", "FCC_MONTOIVA", "FCC_BASEIMPONIBLE", "FCC_BASEIMPONIBLE2", "FCC_MTOIMPUESTO1",
       "FCC_MTOIMPUESTO2", "FCC_MONTOPAGOADELANTADO"},
      true);
  add({"SRetencionProveedor"},
      {"FCP_MONTODOCUMENTO", "FCP_SALDODOCUMENTO", "FCP_ULTABONOMTO", "FCP_MTOCOMISION", "FCP_COSTOOPERACION",
       "FCP_BASEIMPONIBLE", "FCP_BASEIMPONIBLE2", "FCP_MTOIMPUESTO1", "FCP_MTOIMPUESTO2"},
      true);
  add({"Sseriales"}, {"FS_COSTOCOMPRA", "FS_PRECIOVENTA"}).Inventory = true;
  add({"Stransbanco"}, {"FTB_MONTO", "FTB_IMPUESTO"}, false, C::LocalBank);
  add({"STransCuentas"}, {"FE_MONTO", "FE_MONTOIMPUESTO", "FE_MONTOCOMISION", "FE_MTOBASE", "FE_MTOEFECTIVO"}, false,
      C::AccountMovement);
  add({"SInvOferta"}, {}, true).Lookup = "SFixed";
  TReconversionKind& k30 = add({"Sinvlote"}, {}, true);
  k30.Inventory = true;
  k30.Lookup = "SFixed";
  add({"SOperacionInv"}, {"FTI_COSTOACTUALNACIONAL"}, true);
  add({"SFactLote"}, {"FTI_COSTOACTUALNACIONAL"}, true);
  add({"SPuntos"}, {"FP_MONTOSINIVA", "FP_MONTOCONIVA", "FP_BASEPUNTOS"}).ManagerOnly = true;
  add({"SEnsamblesDetalle"}, {"FED_COSTOUNITARIO"});
  add({"SEnsambleSeriales"}, {"FES_COSTOLOTE"});
  add({"SEnsamblesOrden"},
      {"FEO_COSTOINICIAL", "FEO_OTROCOSTO1", "FEO_OTROCOSTO2", "FEO_OTROCOSTO3", "FEO_COSTOFINAL",
       "FEO_OTROCOSTOCIERRE1", "FEO_OTROCOSTOCIERRE2", "FEO_OTROCOSTOCIERRE3"});
  add({"SFormasPago"}, {"PG_MAXIMO", "PG_MINIMO"}, false, C::PaymentForm);
  add({"SOtrasRetenciones"}, {"FOR_BASERETENCION", "FOR_MONTORETENCION"});
  add({"SPlantillaVentas"}, {}, true);
  add({"SPlantillaVentasDetalle"}, {}, true);
  add({"STipoRetencionDetalle"}, {"FRETD_MAYORQUE", "FRETD_SUSTRAENDO"});
  add({"SIGTF"}, {"FITF_BASEIMPONIBLE"});
  add({"SAdmCuentas"}, {"FEP_MONTODEBITOS", "FEP_MONTOCREDITOS", "FEP_MTOBASE", "FEP_MTOEFECTIVO"});
  // The SFixed lookup of kinds 29 and 30 carries the inventory's suffix as
  // well; the walk adds it.
  return k;
}

// A missing field reads as an empty string, so a table without that column is compared as if the
// value were blank instead of raising an error.
std::string Text(nuxtor::TNUXTORTable& table, const char* name) {
  nuxtor::TField* field = table.FindField(name);
  return field == nullptr ? std::string() : field->AsString();
}

}  // namespace

const std::vector<TReconversionKind>& ReconversionCatalogue() {
  static const std::vector<TReconversionKind> catalogue = BuildCatalogue();
  return catalogue;
}

// Valid kinds run from 0 to 43; -1 or 44 throws. The sign is tested before the cast, since a
// negative number cast to size_t would become a huge index.
const TReconversionKind& ReconversionKind(int kind) {
  const std::vector<TReconversionKind>& catalogue = ReconversionCatalogue();
  if (kind < 0 || kind >= static_cast<int>(catalogue.size())) throw std::out_of_range("reconversion kind");
  return catalogue[static_cast<size_t>(kind)];
}

// A kind with several tables takes one pair per table, so 10 occurs three times and each archived
// table is named on its own.
const std::vector<TKindTable>& ArchivedPeriodTables() {
  static const std::vector<TKindTable> tables = {
      {31, "SOperacionInv"},   {10, "SDetalleInv"},     {10, "SDetalleVenta"},  {10, "SDetalleCompra"},
      {12, "SDetallePartes"},  {8, "Scuentasxcobrar"},  {9, "Scuentasxpagar"},  {4, "SCierresCaja"},
      {24, "SRetencioncliente"}, {25, "SRetencionProveedor"},
  };
  return tables;
}

bool OkCondicion(const TReconversionKind& kind, nuxtor::TNUXTORTable& table, nuxtor::TNUXTORTable* lookup,
                 const TConditionContext& context) {
  switch (kind.Condition) {
    case C::All:
      return true;
    case C::AgreementAsAmount: {
      nuxtor::TField* field = table.FindField("FCV_ESPORCENT");
      return field == nullptr || !field->AsBoolean();
    }
    case C::LocalOrder:
      return Text(table, "FOP_MONEDAORDEN") == context.LocalCurrency;
    case C::OrderLine: {
      // A line is held back only when its order is found and has another currency: no lookup table
      // and no matching order both give true.
      if (lookup == nullptr) return true;
      lookup->Refresh();
      if (!lookup->FindKey({nuxtor::Variant(Text(table, kind.OrderField.c_str()))})) return true;
      return Text(*lookup, "FOP_MONEDAORDEN") == context.LocalCurrency;
    }
    case C::LocalBank:
      return context.NationalBanks.contains(Text(table, "FTB_BANCO"));
    case C::AccountMovement: {
      nuxtor::TField* type = table.FindField("FE_TIPOTRANSACCION");
      // The account is looked at for type 1 alone; a type 2 movement, for example, is converted
      // whatever FE_BANCOORIGEN holds.
      if (type == nullptr || type->AsInteger() != 1) return true;
      return context.NationalBanks.contains(Text(table, "FE_BANCOORIGEN"));
    }
    case C::PaymentForm: {
      nuxtor::TField* origin = table.FindField("PG_ORIGENPAGO");
      // Origin 3 is the one case where PG_MONEDA decides; other origins, and tables without the
      // column, are converted.
      if (origin == nullptr || origin->AsInteger() != 3) return true;
      return Text(table, "PG_MONEDA") == context.LocalCurrency;
    }
  }
  return true;
}
