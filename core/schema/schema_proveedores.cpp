// Tables of the supplier data module TProveedoresFiles: suppliers,
// payables, withholdings, accounts of payables, payment orders, withholding
// types and the supplier dictionary.
#include "core/schema/schema_modules.h"

namespace schema {
namespace {

using namespace nuxtor;

// Describes the supplier tables in the same manner as the inventory module: one builder per table,
// except that Ledger serves two, and ProveedoresTables gathers what they return. The payment order
// tables hang together by columns of equal type and not by any declared link, so the code that
// writes them has to keep them consistent. This constant is the module name in every one of the
// tables, the dictionary included.
constexpr const char* kModuleProveedores = "TProveedoresFiles";

TSchemaTable Proveedores() {
  TSchemaTable t{.Name = "Sproveedor", .Module = kModuleProveedores};
  t.Primary = "FP_CODIGO";
  // The Numbered call adds FP_MSGTEXTO1 to FP_MSGTEXTO5 between the two written parts, each a
  // string of 20. FP_CODIGO is 30 wide, as are FTP_CODPROVEEDOR and FS_PROVEEDOR in the inventory
  // module and FOP_PROVEEDOR here; a wider supplier code means widening those too.
  t.Fields = Join({
      {
          {"FP_CODIGO", ftString, 30, true},
          {"FP_DESCRIPCION", ftString, 50, true},
          {"FP_CLASIFICACION", ftString, 25},
          {"FP_MONEDA", ftString, 30},
          {"FP_STATUS", ftBoolean},
          {"FP_DESCRIPCIONDETALLADA", ftMemo},
          {"FP_DIRECCION1", ftMemo},
          {"FP_DIRECCION2", ftMemo},
          {"FP_DIRECCION3", ftMemo},
          {"FP_TELEFONO", ftString, 40},
          {"FP_TELEFAX", ftString, 40},
          {"FP_EMAIL", ftString, 40},
          {"FP_CONTACTO", ftString, 40},
          {"FP_WEBSITE", ftString, 40},
          {"FP_FORMAENVIO", ftString, 40},
          {"FP_NIT", ftString, 40},
          {"FP_RIF", ftString, 40, true},
          {"FP_LOGO", ftGraphic},
          {"FP_IMAGE", ftGraphic},
          {"FP_LIMITECREDITO", ftBCD, 4},
          {"FP_DIASCREDITO", ftInteger},
          {"FP_FECHAINICIO", ftDateTime},
          {"FP_TIPOCARGO", ftInteger},
          {"FP_FECHACARGO", ftDateTime},
          {"FP_ULTIMOCARGO", ftDateTime},
          {"FP_SALDO", ftBCD, 4},
          {"FP_PAGOSADELANTADOS", ftBCD, 4},
          {"FP_SALDOMONEDA2", ftBCD, 4},
          {"FP_PAGOSADELMONEDA2", ftBCD, 4},
          {"FP_TOTALCOMPRAS", ftBCD, 4},
          {"FP_MAXIMOCREDITO", ftBCD, 4},
          {"FP_PROMEDIOPAGODIAS", ftInteger},
          {"FP_DESCTOPRONTOPAGO", ftBoolean},
          {"FP_TOTALIVAPAGADO", ftBCD, 4},
          {"FP_PORCRETENCION", ftBCD, 4},
          {"FP_DESCUENTOPRONTOPAGO", ftBlob},
          {"FP_FECHANACIMIENTO", ftDate},
          {"BASE_AUTOINCREMENT", ftAutoInc},
          {"FP_FORMATOORDEN", ftString, 250},
          {"FP_FORMATOCOMPRA", ftString, 250},
          {"FP_FORMATODEVOLUCION", ftString, 250},
          {"FP_FORMATONOTAENTREGA", ftString, 250},
          {"FP_ESPECIAL", ftBoolean},
          {"FP_CTOCOSTO", ftString, 30},
          {"FP_RETENCIONIVA", ftCurrency},
      },
      Numbered("FP_MSGTEXTO", 1, 5, "", ftString, 20),
      {
          {"FP_TIPORETENCION", ftString, 10},
          {"FP_CODERETENCION", ftString, 25},
          {"FP_FACTURAELECTRONICA", ftBoolean},
          {"FP_TIPOCONTRIBUYENTE", ftString, 10},
          {"FP_TIPOIDENTIFICADOR", ftString, 10},
          {"FP_SUSTENTOTRIBUTARIO", ftString, 10},
          {"FP_RESOLUCION", ftString, 50},
          {"FP_SRIAUTORIZACION", ftString, 60},
          {"FP_SRIVENCIMIENTO", ftDate},
          {"FP_PARTERELACIONADA", ftBoolean},
          {"FP_CTAXPAGAR", ftString, 30},
      },
  });
  t.Indexes = {{"FP_KEYDESCRIPCION", "FP_DESCRIPCION", false, true}, {"FP_KEYMONEDA", "FP_MONEDA"}};
  return t;
}

// Called once for the withholdings and once for the payables, so both tables have identical fields
// and indexes and differ in name alone. The columns come from shared helpers that take the prefix,
// and the receivables use the same helpers with "FCC". A column added there therefore reaches all
// these ledgers, not just the two made here.
TSchemaTable Ledger(const char* name) {
  TSchemaTable t{
      .Name = name, .Module = kModuleProveedores, .Folder = TSchemaFolder::History, .HistoryPrefix = true, .Inferred = true};
  t.Fields = CuentasFields("FCP");
  t.Indexes = CuentasIndexes("FCP");
  return t;
}

TSchemaTable CuentasAdministrativas() {
  // Fields as the program uses them: the accounting distribution of a
  // payables document.
  TSchemaTable t{.Name = "SAdmCuentas",
                 .Module = kModuleProveedores,
                 .Folder = TSchemaFolder::History,
                 .HistoryPrefix = true,
                 .Inferred = true};
  t.Fields = {
      {"FEP_TIPO", ftSmallint},          {"FEP_OPERACIONAUTO", ftInteger},
      {"FEP_CODIGO", ftString, 30},      {"FEP_NUMERO", ftString, 30},
      {"FEP_CUENTA", ftString, 30},      {"FEP_MONTODEBITOS", ftCurrency},
      {"FEP_MONTOCREDITOS", ftCurrency}, {"FEP_MTOBASE", ftCurrency},
      {"FEP_MTOEFECTIVO", ftCurrency},   {"FEP_DESCRIPCIONCOMPROBANTE", ftBlob},
      {"BASE_AUTOINCREMENT", ftAutoInc},
  };
  // A document can be distributed over several accounts, so no primary key is set and this index
  // finds its rows as a group. Operation, code and number together name one document; FEP_TIPO is
  // not part of the index, so rows of different kinds under the same three values come back
  // together.
  t.Indexes = {{"FEP_KEYDELETE", "FEP_OPERACIONAUTO;FEP_CODIGO;FEP_NUMERO"}};
  return t;
}

TSchemaTable OrdenesPago() {
  // Fields as the program uses them (payment orders and their browsers).
  TSchemaTable t{.Name = "SOrdenesPago", .Module = kModuleProveedores, .Inferred = true};
  t.Primary = "FOP_DOCUMENTO";
  t.Fields = {
      {"FOP_DOCUMENTO", ftString, 30, true},
      {"FOP_STATUS", ftSmallint},
      {"FOP_FECHA", ftDate},
      {"FOP_PROVEEDOR", ftString, 30},
      {"FOP_MONEDAORDEN", ftString, 10},
      {"FOP_MONTO", ftCurrency},
      {"FOP_DETALLE", ftMemo},
      {"BASE_AUTOINCREMENT", ftAutoInc},
  };
  // Orders of one status are read by date, and the document settles the order within a day. It is
  // a string, so on the same date "10" sorts before "9" unless the numbers are padded.
  t.Indexes = {{"FOP_INDEXSTATUS", "FOP_STATUS;FOP_FECHA;FOP_DOCUMENTO"}};
  return t;
}

TSchemaTable OrdenPagoDetalle() {
  // Fields as the program uses them: the payable entries an order pays.
  TSchemaTable t{.Name = "SOrdenPagoDetalle", .Module = kModuleProveedores, .Inferred = true};
  // An order can hold a payable entry once, but the same entry may appear in several orders, for
  // example when it is paid in parts: ("15", 812) and ("20", 812) are two valid rows.
  t.Primary = "FDO_DOCUMENTO;FDO_OPERACIONAUTO";
  t.Fields = {
      {"FDO_DOCUMENTO", ftString, 30, true}, {"FDO_OPERACIONAUTO", ftInteger},  {"FDO_CODIGO", ftString, 30},
      {"FDO_MONTOORIGINAL", ftCurrency},     {"FDO_SALDOORIGINAL", ftCurrency}, {"FDO_MONTOPAGO", ftCurrency},
      {"FDO_DESCUENTOMONTO", ftCurrency},    {"FDO_INTMORAMONTO", ftCurrency},  {"BASE_AUTOINCREMENT", ftAutoInc},
  };
  // The primary key reversed. Starting from entry 812 it finds orders "15" and "20", which the
  // primary key could not do without reading every order.
  t.Indexes = {{"FDO_KEYDELETE", "FDO_OPERACIONAUTO;FDO_DOCUMENTO"}};
  return t;
}

// Unlike the detail and withholding tables, which repeat the order's document, this one points to
// the order's row through an integer. Code that loads or deletes a whole order therefore needs
// both its document and its row number.
TSchemaTable OrdenPagoCuentas() {
  // Fields as the program uses them; the key (0, the order's row) selects
  // the accounts of an order.
  TSchemaTable t{.Name = "SOrdenPagoCuentas", .Module = kModuleProveedores, .Inferred = true};
  t.Fields = {
      {"FE_TIPOOPERACION", ftSmallint},  {"FE_OPERACIONAUTOINC", ftInteger}, {"FE_CODECUENTA", ftString, 30},
      {"FE_BANCOORIGEN", ftString, 40},  {"FE_MONTO", ftCurrency},           {"FE_MONTOCOMISION", ftCurrency},
      {"FE_MONTOIMPUESTO", ftCurrency},  {"FE_MTOBASE", ftCurrency},         {"FE_MTOEFECTIVO", ftCurrency},
      {"BASE_AUTOINCREMENT", ftAutoInc},
  };
  // An order may have several accounts, so the rows share one key value. The 0 in FE_TIPOOPERACION
  // must be passed first, as the row number is only the second part.
  t.Indexes = {{"FE_KEYDELETE", "FE_TIPOOPERACION;FE_OPERACIONAUTOINC"}};
  return t;
}

TSchemaTable OrdenPagoRetencion() {
  // Fields as the program uses them: the withholdings of an order.
  TSchemaTable t{.Name = "SOrdenPagoRetencion", .Module = kModuleProveedores, .Inferred = true};
  // One row per withholding code within an order; a second amount under the same code has no row
  // of its own. The document leads, so this key also fetches all withholdings of an order and no
  // further index is declared. FCR_CODIGO has the 10 characters of FRET_CODIGO.
  t.Primary = "FCR_DOCUMENTO;FCR_CODIGO";
  t.Fields = {{"FCR_DOCUMENTO", ftString, 30, true},
              {"FCR_CODIGO", ftString, 10, true},
              {"FCR_RETENCIONBASE", ftCurrency},
              {"FCR_RETENCIONMONTO", ftCurrency},
              {"BASE_AUTOINCREMENT", ftAutoInc}};
  return t;
}

TSchemaTable TiposRetencion() {
  // Fields as the program uses them (withholding kinds and their numbering).
  TSchemaTable t{.Name = "STipoRetencion", .Module = kModuleProveedores, .Inferred = true};
  t.Primary = "FRET_CODIGO";
  // There are two numberings, FRET_CORRELATIVO and FRET_CORRELATIVOCXP, each with its own
  // activation flag and print format. Both are plain ftInteger, so the table does not advance them
  // as it does BASE_AUTOINCREMENT; the program has to write the next number itself.
  t.Fields = {
      {"FRET_CODIGO", ftString, 10, true},
      {"FRET_DESCRIPCION", ftString, 60, true},
      {"FRET_ACTIVARCORRELATIVO", ftBoolean},
      {"FRET_ACTIVARCORRELATIVOCXP", ftBoolean},
      {"FRET_CORRELATIVO", ftInteger},
      {"FRET_CORRELATIVOCXP", ftInteger},
      {"FRET_CTACOMPRAS", ftString, 30},
      {"FRET_CTAVTAS", ftString, 30},
      {"FRET_FORMATOIMPRESION", ftString, 250},
      {"FRET_FORMATOIMPRESIONCXP", ftString, 250},
      {"BASE_AUTOINCREMENT", ftAutoInc},
  };
  t.Indexes = {{"FRET_KEYDESCRIPCION", "FRET_DESCRIPCION", false, true}};
  return t;
}

TSchemaTable TiposRetencionDetalle() {
  // Fields as the program uses them: the rate table of a withholding kind.
  // One row per kind and taxpayer type.
  TSchemaTable t{.Name = "STipoRetencionDetalle", .Module = kModuleProveedores, .Inferred = true};
  // Kind "R1" with taxpayer types 1 and 2 gives ("R1", 1) and ("R1", 2), and the code alone reads
  // all rates of the kind. FRET_CODIGO keeps the name it has in STipoRetencion while the other
  // data columns start with FRETD_, so that name occurs in both tables.
  t.Primary = "FRET_CODIGO;FRETD_TIPOPERSONA";
  t.Fields = {
      {"FRET_CODIGO", ftString, 10, true}, {"FRETD_TIPOPERSONA", ftInteger, 0, true},
      {"FRETD_CODECLASIFICA", ftString, 10}, {"FRETD_REFERENCIA", ftString, 30},
      {"FRETD_BASE", ftCurrency},          {"FRETD_PORCENTAJE", ftCurrency},      {"FRETD_MAYORQUE", ftCurrency},
      {"FRETD_SUSTRAENDO", ftCurrency},    {"FRETD_TIPOSUSTRAENDO", ftSmallint},  {"FRETD_TABLARETENCION", ftBlob},
      {"BASE_AUTOINCREMENT", ftAutoInc},
  };
  return t;
}

TSchemaTable OtrasRetenciones() {
  // Fields as the program uses them.
  TSchemaTable t{.Name = "SOtrasRetenciones", .Module = kModuleProveedores, .Inferred = true};
  // With neither a primary key nor an index declared, BASE_AUTOINCREMENT is what tells apart two
  // rows with the same code and number.
  t.Fields = {{"FOR_CODIGO", ftString, 30},
              {"FOR_NUMERO", ftString, 30},
              {"FOR_BASERETENCION", ftCurrency},
              {"FOR_MONTORETENCION", ftCurrency},
              {"BASE_AUTOINCREMENT", ftAutoInc}};
  return t;
}

}  // namespace

// Twelve tables from ten local builders and one dictionary, as Ledger appears twice. A new builder
// must be added here to reach the caller. The dictionary, Sproveedorconfig, leaves the suffix
// argument at false because no supplier table sets InventorySuffix.
std::vector<TSchemaTable> ProveedoresTables() {
  return {Proveedores(),
          Ledger("SRetencionProveedor"),
          Ledger("Scuentasxpagar"),
          CuentasAdministrativas(),
          OrdenesPago(),
          OrdenPagoDetalle(),
          OrdenPagoCuentas(),
          OrdenPagoRetencion(),
          TiposRetencion(),
          TiposRetencionDetalle(),
          OtrasRetenciones(),
          Dictionary("Sproveedor", kModuleProveedores)};
}

}  // namespace schema
