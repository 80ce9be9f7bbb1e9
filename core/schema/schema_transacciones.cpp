// Tables of the transaction data module TDataModuleTrans: document
// headers, item lines of inventory operations, purchases and sales, parts
// of composite items, and the assembly tables.
#include "core/schema/schema_modules.h"

namespace schema {
namespace {

using namespace nuxtor;

// Builds the table descriptions of one data module as plain values: each function fills a
// TSchemaTable with name, folder, flags, key, columns and indexes, and TransaccionesTables gathers
// the results into one vector. Two builders act as templates. The document header from Operaciones
// is copied and adjusted for the batch header, and Items turns one shared column list into
// inventory, purchase, sales and batch lines. A change to a template therefore reaches each table
// derived from it. Nothing here opens a table or keeps state between calls, so the functions can
// run in any order.
constexpr const char* kModuleTransacciones = "TDataModuleTrans";

// Describes the document header table and is also the starting point of FactLote, which takes this
// result and overrides parts of it. A column or index added here therefore appears in SFactLote
// too, while the name, folder and prefix set here do not carry over.
TSchemaTable Operaciones() {
  // The designators must stay in the order in which TSchemaTable declares its members, or the
  // initializer does not compile. Members not named here keep their defaults.
  TSchemaTable t{.Name = "SOperacionInv", .Module = kModuleTransacciones, .Folder = TSchemaFolder::History, .HistoryPrefix = true};
  // The key must name a column of the list below. The list has a second ftAutoInc column,
  // BASE_AUTOINCREMENT, which takes no part in this key.
  t.Primary = "FTI_AUTOINCREMENT";
  // Each entry is a name, a type, then a length and a flag where needed. ftString entries give
  // their length, such as 30 for FTI_DOCUMENTO; the other types leave it out, or write 0 when the
  // flag has to follow, as FTI_TIPO does. The indexes further down refer to these columns by text,
  // with semicolons between the names, so the compiler will not notice a renamed column: change
  // both places together.
  t.Fields = {
      {"FTI_AUTOINCREMENT", ftAutoInc, 0, true},
      {"FTI_DOCUMENTO", ftString, 30, true},
      {"FTI_TIPO", ftInteger, 0, true},
      {"FTI_STATUS", ftInteger},
      {"FTI_VISIBLE", ftBoolean},
      {"FTI_FECHAEMISION", ftDateTime},
      {"FTI_DEPOSITOSOURCE", ftInteger},
      {"FTI_DEPOSITODESTINO", ftInteger},
      {"FTI_TOTALITEMS", ftInteger},
      {"FTI_TOTALITEMSINICIAL", ftInteger},
      {"FTI_MONEDA", ftInteger},
      {"FTI_FACTORCAMBIO", ftCurrency},
      {"FTI_TOTALCOSTO", ftCurrency},
      {"FTI_TOTALCOSTOREAL", ftCurrency},
      {"FTI_CLASIFICACION", ftInteger},
      {"FTI_DESCRIPCLASIFY", ftString, 80},
      {"FTI_USER", ftInteger},
      {"FTI_AUTORIZADOPOR", ftString, 100},
      {"FTI_PROPOSITO", ftString, 50},
      {"FTI_RESPONSABLE", ftString, 100},
      {"FTI_DETALLE", ftMemo},
      {"FTI_TIENELOTES", ftBoolean},
      {"FTI_UPDATEITEMS", ftBoolean},
      {"FTI_TOTALBRUTO", ftCurrency},
      {"FTI_DESCUENTO1PORCENT", ftCurrency},
      {"FTI_DESCUENTO1MONTO", ftCurrency},
      {"FTI_DESCUENTO1ORIGEN", ftSmallint},
      {"FTI_DESCUENTO2PORCENT", ftCurrency},
      {"FTI_DESCUENTO2MONTO", ftCurrency},
      {"FTI_DESCUENTO2ORIGEN", ftSmallint},
      {"FTI_DESCUENTOPARCIAL", ftCurrency},
      {"FTI_FLETEPORCENT", ftCurrency},
      {"FTI_FLETEMONEDA", ftCurrency},
      {"FTI_FLETEORIGEN", ftSmallint},
      {"FTI_BASEIMPONIBLE", ftCurrency},
      {"FTI_BASEIMPONIBLE2", ftCurrency},
      {"FTI_IMPUESTO1PORCENT", ftCurrency},
      {"FTI_IMPUESTO1MONTO", ftCurrency},
      {"FTI_IMPUESTO2PORCENT", ftCurrency},
      {"FTI_IMPUESTO2MONTO", ftCurrency},
      {"FTI_DESCUENTOCUADRE", ftCurrency},
      {"FTI_TOTALNETO", ftCurrency},
      {"FTI_FECHAVENCIDO", ftDate},
      {"FTI_DIASVENCIMIENTO", ftInteger},
      {"FTI_RIFCLIENTE", ftString, 50},
      {"FTI_NITCLIENTE", ftString, 50},
      {"FTI_PERSONACONTACTO", ftString, 100},
      {"FTI_TELEFONOCONTACTO", ftString, 100},
      {"FTI_DIRECCIONDESPACHO", ftMemo},
      {"FTI_DETALLECOMENTARIO", ftMemo},
      {"FTI_ORDENCOMPRA", ftString, 50},
      {"FTI_PLANILLAIMPORTACION", ftBlob},
      {"FTI_EXISTEPLANILLAIMPORTACION", ftBoolean},
      {"FTI_PORCENTFLETESINASIGNAR", ftCurrency},
      {"FTI_SALDOOPERACION", ftCurrency},
      {"FTI_MONEDAPAGO", ftInteger},
      {"FTI_FORMADEPAGO", ftBlob},
      {"FTI_TOTALPRECIO", ftCurrency},
      {"FTI_VUELTO", ftCurrency},
      {"FTI_AUTORIZADOS", ftInteger},
      {"FTI_EXCENTO", ftBoolean},
      {"FTI_COSTODEVENTA", ftCurrency},
      {"FTI_TIPOOPERACIONORIGEN", ftInteger},
      {"FTI_DOCUMENTOORIGEN", ftString, 30},
      {"FTI_FROMCOMPUESTOS", ftBoolean},
      {"FTI_VENDEDORASIGNADO", ftString, 50},
      {"FTI_ZONAVENTA", ftString, 25},
      {"FTI_PENDINGFORPRINT", ftBoolean},
      {"FTI_COBRADORASIGNADO", ftString, 50},
      {"FTI_COMISIONCOBROS", ftCurrency},
      {"FTI_COMISIONCOBROSBLOQUEADA", ftBoolean},
      {"FTI_FACTURASLOTERANDOM", ftString, 20},
      {"FTI_MULTIPLEVENDEDOR", ftBoolean},
      {"FTI_MULTIPLEDEPOSITO", ftBoolean},
      {"FTI_TIMESAVED", ftInteger},
      {"FTI_TIPOPRECIO", ftInteger},
      {"BASE_AUTOINCREMENT", ftAutoInc},
      {"FTI_SERIE", ftString, 20},
      {"FTI_NAMEFORMATO", ftString, 50},
      {"FTI_MACHINENAME", ftString, 50},
      {"FTI_COMISIONVENTA", ftCurrency},
      {"FTI_MONTOPAGADO", ftCurrency},
      {"FTI_MONTOPERIODO", ftCurrency},
      {"FTI_PORCENTPERIODO", ftCurrency},
      {"FTI_HORA", ftTime},
      {"FTI_GUIADESPACHO", ftString, 10},
      {"FTI_NORECIBOCAJA", ftString, 10},
      {"FTI_CTOCOSTO", ftString, 30},
      {"FTI_COSTOACTUALNACIONAL", ftCurrency},
      {"FTI_COSTOACTUALEX", ftCurrency},
      {"FTI_PREFIXINVENTARIO", ftString, 10},
      {"FTI_NUMEROCONTROL", ftString, 15},
      {"FTI_COSTOAJUSTADO", ftCurrency},
      {"FTI_FACTORREFERENCIA", ftCurrency},
      {"FTI_FINICIAL", ftCurrency},
      {"FTI_FINTERESES", ftCurrency},
      {"FTI_FINTERESESP", ftCurrency},
      {"FTI_FMANEJO", ftCurrency},
      {"FTI_FMANEJOP", ftCurrency},
      {"FTI_FEXTRAORDINARIA", ftCurrency},
      {"FTI_FCTDEXTRAORDINARIA", ftInteger},
      {"FTI_FINTEXTRAORDINARIA", ftCurrency},
      {"FTI_FMTOCUOTA", ftCurrency},
      {"FTI_FCTDCUOTA", ftInteger},
      {"FTI_FCOBRANZA", ftCurrency},
      {"FTI_TOTALFINANCIADO", ftCurrency},
      {"FTI_DETALLEGIROS", ftBlob},
      {"FTI_SALDOFINANCIAR", ftCurrency},
      {"FTI_PRIMERACUOTA", ftDate},
      {"FTI_CAPITALCUOTAEXTRA", ftCurrency},
      {"FTI_CREDICARD", ftMemo},
      {"FTI_MAQUINAFISCAL", ftString, 50},
      {"FTI_TOTALPAGINAS", ftInteger},
      {"FTI_SUCURSALORIGEN", ftSmallint},
      {"FTI_FECHALIBRO", ftDateTime},
      {"FTI_IVAINTERESES", ftCurrency},
      {"FTI_REIMPRESAFISCAL", ftBoolean},
      {"FTI_DCTOFISCALORIGEN", ftString, 50},
      {"FTI_FECHAFACTURA", ftDate},
      {"FTI_DCTOIVA", ftFloat},
      {"FTI_MONEDACAMBIO", ftString, 10},
      {"FTI_TIPOFACTORCAMBIO", ftSmallint},
      {"FTI_ORIGENCAMBIO", ftSmallint},
      {"FTI_FACTORVUELTO", ftCurrency},
      {"FTI_CODECAMBIO", ftString, 10},
      {"FTI_VUELTOORG", ftCurrency},
      {"FTI_VTANAPAGO", ftSmallint},
  };
  // The first five serve the browsers and the posting; the last eight are
  // the upgraded set file maintenance installs on older companies.
  t.Indexes = {
      {"FTI_KEYDOCUMENTO", "FTI_TIPO;FTI_STATUS;FTI_DOCUMENTO"},
      {"FTI_KEYFECHA", "FTI_TIPO;FTI_STATUS;FTI_FECHAEMISION"},
      {"FTI_KEYRESPONSABLE", "FTI_TIPO;FTI_STATUS;FTI_RESPONSABLE", false, true},
      {"FTI_KEYRESPONSABLESHARE", "FTI_USER;FTI_TIPO;FTI_STATUS;FTI_RESPONSABLE", false, true},
      {"FTI_KEYCIERRE", "FTI_FECHAEMISION;FTI_TIPO;FTI_STATUS"},
      {"FTI_KEYPERSONACONTACTO", "FTI_TIPO;FTI_STATUS;FTI_PERSONACONTACTO;FTI_USER", false, true},
      {"FTI_KEYDOCUMENTOSHARE", "FTI_USER;FTI_TIPO;FTI_STATUS;FTI_DOCUMENTO"},
      {"FTI_KEYFECHASHARE", "FTI_USER;FTI_TIPO;FTI_STATUS;FTI_FECHAEMISION"},
      {"FTI_KEYPERSONACONTACTOSHARE", "FTI_USER;FTI_TIPO;FTI_STATUS;FTI_PERSONACONTACTO", false, true},
      {"FTI_KEYLOTE", "FTI_TIPO;FTI_FACTURASLOTERANDOM"},
      {"FTI_KEYORIGEN", "FTI_TIPO;FTI_STATUS;FTI_DOCUMENTOORIGEN"},
      {"FTI_KEYREPORT", "FTI_TIPO;FTI_FECHAEMISION"},
      {"FTI_VENDEDOR", "FTI_VENDEDORASIGNADO;FTI_FECHAEMISION;FTI_TIPO;FTI_RESPONSABLE"},
  };
  return t;
}

// The item-line columns shared by inventory, purchase and sales lines; a
// sales line moves the two origin columns towards the end.
FieldList ItemFields(bool sales) {
  // Kept in one constant because both variants need the same two columns at different positions.
  // Exactly one of the two conditionals below inserts it, so the columns appear once whichever way
  // the flag is set.
  const FieldList origin = {{"FDI_TIPODOCUMENTOORIGEN", ftSmallint}, {"FDI_STATUSDOCUMENTOORIGEN", ftSmallint}};
  // The pieces are joined in the order written, and that order is the column order. For a
  // non-sales line the origin pair follows FDI_CLIENTEPROVEEDOR. For a sales line
  // FDI_DOCUMENTOORIGEN comes directly after it, and the tail runs FDI_FECHALIBRO,
  // FDI_MONTOLIQUIDADO, the origin pair, FDI_DCTOIVA, FDI_MONTOIMPUESTO1DCTO,
  // FDI_PRECIODEVENTADCTO. Sales lines thus have two columns more than the others. The empty case
  // is spelled FieldList() because a bare pair of braces cannot be an operand of the conditional
  // operator.
  return Join({
      {
          {"FDI_TIPOOPERACION", ftInteger, 0, true},
          {"FDI_CODIGO", ftString, 40, true},
          {"FDI_LINEA", ftInteger, 0, true},
          {"FDI_DOCUMENTO", ftString, 30, true},
          {"FDI_AUTOINCREMENT", ftAutoInc, 0, true},
          {"FDI_CLIENTEPROVEEDOR", ftString, 40},
      },
      sales ? FieldList() : origin,
      {
          {"FDI_DOCUMENTOORIGEN", ftString, 20},
          {"FDI_LINEAORIGEN", ftInteger},
          {"FDI_CLASIFICACION", ftInteger},
          {"FDI_STATUS", ftInteger},
          {"FDI_VISIBLE", ftBoolean},
          {"FDI_COSTO", ftCurrency},
          {"FDI_CANTIDAD", ftFloat},
          {"FDI_CANTIDADPENDIENTE", ftFloat},
          {"FDI_LOTE", ftString, 100},
          {"FDI_LOTERANDOM", ftInteger},
          {"FDI_NEWLOTE", ftBoolean},
          {"FDI_DEPOSITOSOURCE", ftInteger},
          {"FDI_DEPOSITOTARGET", ftInteger},
          {"FDI_OPERACION_AUTOINCREMENT", ftInteger},
          {"FDI_DECIMALES", ftBoolean},
          {"FDI_DECIMALESPEN", ftBoolean},
          {"FDI_SERIALNUMBER", ftInteger},
          {"FDI_USASERIALES", ftBoolean},
          {"FDI_USADEPOSITOS", ftBoolean},
          {"FDI_COSTOOPERACION", ftCurrency},
          {"FDI_MEMODETALLE", ftMemo},
          {"FDI_MONEDA", ftInteger},
          {"FDI_FACTORCAMBIO", ftCurrency},
          {"FDI_DETALLECOSTOSIMPORTACION", ftBlob},
          {"FDI_DETALLEPLANILLAIMPORTACION", ftBlob},
          {"FDI_EXISTEDETALLEIMPORTACION", ftBoolean},
          {"FDI_EXISTEDETALLEDECOSTOS", ftBoolean},
          {"FDI_ALICUOTAFLETEOTROS", ftCurrency},
          {"FDI_IMPUESTO1", ftCurrency},
          {"FDI_PORCENTIMPUESTO1", ftBoolean},
          {"FDI_MONTOIMPUESTO1", ftCurrency},
          {"FDI_IMPUESTO2", ftCurrency},
          {"FDI_PORCENTIMPUESTO2", ftBoolean},
          {"FDI_MONTOIMPUESTO2", ftCurrency},
          {"FDI_ORIGENPRICE", ftInteger},
          {"FDI_PORCENTDESCPARCIAL", ftCurrency},
          {"FDI_DESCUENTOPARCIAL", ftCurrency},
          {"FDI_PRECIOSINDESCUENTO", ftCurrency},
          {"FDI_PRECIOCONDESCUENTO", ftCurrency},
          {"FDI_PRECIODEVENTA", ftCurrency},
          {"FDI_ROUNDDESCTPARCIAL", ftInteger},
          {"FDI_COMISIONFIJA", ftCurrency},
          {"FDI_COMISIONFIJAP", ftBoolean},
          {"FDI_UNDDESCARGA", ftCurrency},
          {"FDI_UNDCAPACIDAD", ftCurrency},
          {"FDI_UNDDETALLADA", ftBoolean},
          {"FDI_INDEXPRICES", ftInteger},
          {"FDI_PARTESUSANSERIALES", ftBoolean},
          {"FDI_COSTODEVENTAS", ftCurrency},
          {"FDI_DESCRIPCIONOFERTA", ftString, 100},
          {"FDI_VENDEDORASIGNADO", ftString, 50},
          {"FDI_MONTOCOMISION", ftCurrency},
          {"FDI_PRECIOBASECOMISION", ftCurrency},
          {"FDI_COMISIONBLOQUEADA", ftBoolean},
          {"FDI_COMISIONYAPAGADA", ftBoolean},
          {"FDI_DOCUMENTOLIBERACION", ftString, 20},
          {"FDI_TIPODECOMISION", ftInteger},
          {"FDI_PRICEFORCOMISION", ftInteger},
          {"FDI_FECHAOPERACION", ftDate},
          {"FDI_USER", ftInteger},
          {"FDI_PORCENTDESCUENTO1", ftCurrency},
          {"FDI_PORCENTDESCUENTO2", ftCurrency},
          {"FDI_COSTOSUPDATE", ftBoolean},
          {"BASE_AUTOINCREMENT", ftAutoInc},
          {"FDI_TOTALPESO", ftCurrency},
          {"FDI_CTOCOSTO", ftInteger},
          {"FDI_AUTORIZADO", ftString, 10},
          {"FDI_MARKPERIODO", ftBoolean},
          {"FDI_CTOCOSTOSTR", ftString, 30},
          {"FDI_COSTOACTUALNACIONAL", ftCurrency},
          {"FDI_COSTOACTUALEXT", ftCurrency},
          {"FDI_PREFIXINVENTARIO", ftString, 10},
          {"FDI_COSTOAJUSTADO", ftCurrency},
          {"FDI_FECHALIBRO", ftDate},
      },
      sales ? Join({{{"FDI_MONTOLIQUIDADO", ftCurrency}}, origin}) : FieldList(),
      {
          {"FDI_DCTOIVA", ftFloat},
          {"FDI_MONTOIMPUESTO1DCTO", ftCurrency},
      },
      sales ? FieldList{{"FDI_PRECIODEVENTADCTO", ftCurrency}} : FieldList(),
  });
}

// Builds an item-line table under the given name. The flag affects the columns and nothing else:
// key, folder, prefix and indexes are the same for both kinds. DetalleLote starts from the sales
// form and then changes folder and prefix, so edits here reach the batch lines as well.
TSchemaTable Items(const char* name, bool sales) {
  // Item lines get the same folder and prefix setting as the header from Operaciones. Keep the two
  // in step, since headers and lines are meant to be found in the same place.
  TSchemaTable t{.Name = name, .Module = kModuleTransacciones, .Folder = TSchemaFolder::History, .HistoryPrefix = true};
  t.Primary = "FDI_AUTOINCREMENT";
  // The flag goes straight through to the column list, so SDetalleVenta and SDetalleLote get
  // identical columns, and SDetalleInv and SDetalleCompra share the shorter list.
  t.Fields = ItemFields(sales);
  // Three of the six indexes begin with FDI_OPERACION_AUTOINCREMENT and so keep the lines of one
  // operation together, ordered by line, document or code. Two begin with the operation type and
  // lead to a date. FDI_KEYREPMOV begins with the product code, which gives one product's lines by
  // date across operation types. The columns used are all in the shared part of the list, so the
  // set is valid for sales and non-sales lines alike.
  t.Indexes = {
      {"FDI_KEYINFO", "FDI_OPERACION_AUTOINCREMENT;FDI_LINEA"},
      {"FDI_KEYDELETE", "FDI_OPERACION_AUTOINCREMENT;FDI_DOCUMENTO;FDI_CODIGO;FDI_LINEA"},
      {"FDI_KEYFECHA", "FDI_TIPOOPERACION;FDI_CODIGO;FDI_FECHAOPERACION"},
      {"FDI_KEYLOADFECHA", "FDI_TIPOOPERACION;FDI_FECHAOPERACION"},
      {"FDI_KEYPLANILLA", "FDI_OPERACION_AUTOINCREMENT;FDI_CODIGO"},
      {"FDI_KEYREPMOV", "FDI_CODIGO;FDI_FECHAOPERACION"},
  };
  return t;
}

// Describes the parts table, which follows the header and item lines into the prefixed history
// folder. Unlike those two it is marked Inferred.
TSchemaTable Partes() {
  // Fields as the program uses them: the parts of a composite line, found
  // by the header's row and the line's serial key.
  TSchemaTable t{.Name = "SDetallePartes",
                 .Module = kModuleTransacciones,
                 .Folder = TSchemaFolder::History,
                 .HistoryPrefix = true,
                 .Inferred = true};
  // The first two columns are the search path, so rows can be found by that leading pair alone.
  // One pair can have several part rows, and BASE_AUTOINCREMENT at the end tells them apart.
  // Changing the order would break searches on the pair.
  t.Primary = "FDC_AUTOINCOPERACION;FDC_RANDOMITEM;BASE_AUTOINCREMENT";
  // The names in the primary key above must match entries here: the first two columns and the last
  // one.
  t.Fields = {
      {"FDC_AUTOINCOPERACION", ftInteger, 0, true},
      {"FDC_RANDOMITEM", ftInteger, 0, true},
      {"FDC_LINEA", ftInteger},
      {"FDC_TIPOOPERACION", ftInteger},
      {"FDC_NUMEROOPERACION", ftString, 30},
      {"FDC_STATUSOPERACION", ftInteger},
      {"FDC_CODEPRODUCTO", ftString, 40},
      {"FDC_CODEPARTE", ftString, 30},
      {"FDC_CANTIDAD", ftCurrency},
      {"FDC_CANTIDADPRODUCTO", ftCurrency},
      {"FDC_COSTOOPERACION", ftCurrency},
      {"FDC_FACTOROPERACION", ftCurrency},
      {"FDC_MONEDA", ftInteger},
      {"FDC_FECHAOPERACION", ftDate},
      {"FDC_CLASIFICACION", ftInteger},
      {"FDC_DOCUMENTOORIGEN", ftString, 30},
      {"FDC_TIPOOPERACIONORIGEN", ftInteger},
      {"FDC_USASERIALES", ftBoolean},
      {"FDC_USUARIO", ftInteger},
      {"BASE_AUTOINCREMENT", ftAutoInc},
  };
  return t;
}

// The assembly tables: optional, in the history folder, never prefixed.
// Fields as the program uses them.
TSchemaTable Assembly(const char* name, FieldList fields) {
  // HistoryPrefix is not named, so the rule that these tables are never prefixed rests on the
  // default of that member. No primary key is set either, here or in the callers.
  TSchemaTable t{.Name = name, .Module = kModuleTransacciones, .Folder = TSchemaFolder::History, .Optional = true, .Inferred = true};
  // Appends BASE_AUTOINCREMENT after the caller's columns, so callers must not list it themselves.
  // For SEnsamblesDetalle the result is FED_COSTOUNITARIO, then BASE_AUTOINCREMENT. The parameter
  // is the function's own copy and is not read again, so it can be moved from.
  t.Fields = Join({std::move(fields), {{"BASE_AUTOINCREMENT", ftAutoInc}}});
  return t;
}

// Adds an index to what Assembly returns, which the other assembly tables do without; that is why
// this one has its own function.
TSchemaTable Ensambles() {
  TSchemaTable t =
      Assembly("SEnsambles", {{"FEN_CODEPRODUCTO", ftString, 30, true}, {"FEN_CODEPRESENTA", ftString, 10}});
  // Ordering by product first and presentation second keeps the rows of one product together.
  t.Indexes = {{"FEN_KEYPARTE", "FEN_CODEPRODUCTO;FEN_CODEPRESENTA"}};
  return t;
}

}  // namespace

// The preliminary batch: a document header table and a sales-line table of
// the data folder (never of a period), the header with its posted flag, the
// lines with the index of one customer's lines.
TSchemaTable FactLote() {
  // Starts from a fresh header description, so the changes below do not touch SOperacionInv. Key,
  // columns and indexes are inherited as they are.
  TSchemaTable t = Operaciones();
  t.Name = "SFactLote";
  // Folder and prefix are overridden together, because the copied values are those of the history
  // folder. Leaving either one would describe the batch table in the wrong place.
  t.Folder = TSchemaFolder::Data;
  t.HistoryPrefix = false;
  // Appended after the inherited columns, so their positions stay the same as in SOperacionInv.
  t.Fields.push_back({"FTI_FACTURAUPDATE", ftBoolean});
  return t;
}

TSchemaTable DetalleLote() {
  // Passing true gives the sales layout, so a batch line has the same columns in the same order as
  // a line of SDetalleVenta.
  TSchemaTable t = Items("SDetalleLote", true);
  t.Folder = TSchemaFolder::Data;
  t.HistoryPrefix = false;
  // Comes on top of the six indexes from Items. Within one customer the rows follow
  // FDI_AUTOINCREMENT, the primary key of the table.
  t.Indexes.push_back({"FDI_CLIENTE", "FDI_CLIENTEPROVEEDOR;FDI_AUTOINCREMENT"});
  return t;
}

// Returns the eleven tables of the module, built anew on each call, so a caller may change its
// copy freely. A new table must be added to this list, as defining a builder alone does not
// include it.
std::vector<TSchemaTable> TransaccionesTables() {
  return {
      Operaciones(),
      Items("SDetalleInv", false),
      Items("SDetalleCompra", false),
      Items("SDetalleVenta", true),
      FactLote(),
      DetalleLote(),
      Partes(),
      Ensambles(),
      Assembly("SEnsamblesOrden", Join({{{"FEO_COSTOINICIAL", ftCurrency}, {"FEO_COSTOFINAL", ftCurrency}},
                                        Numbered("FEO_OTROCOSTO", 1, 3, "", ftCurrency),
                                        Numbered("FEO_OTROCOSTOCIERRE", 1, 3, "", ftCurrency)})),
      Assembly("SEnsamblesDetalle", {{"FED_COSTOUNITARIO", ftCurrency}}),
      Assembly("SEnsambleSeriales", {{"FES_COSTOLOTE", ftCurrency}}),
  };
}

}  // namespace schema
