// Tables of the customer data module TClientesFiles: customers, sales
// history, zones, cards, sellers, authorised persons, agreements, fixed
// charges, receivables and withholdings, occasional customers, customer
// detail, commissions, classifications, collection sheets, dispatch guides
// and the dictionaries.
#include "core/schema/schema_modules.h"

namespace schema {
namespace {

using namespace nuxtor;

// Passed to each builder and Dictionary call below, which keeps the module string the same for all
// of them.
constexpr const char* kModuleClientes = "TClientesFiles";

// FC_CODIGO is 30 wide, and so are the customer columns of the tables below: FHC_CODCLIENTE,
// FCA_CODIGOCLIENTE, FCV_CLIENTE, FCF_CLIENTE and FCH_CLIENTE. Widening the code means widening
// all of these, or long codes won't fit in them.
TSchemaTable Clientes() {
  TSchemaTable t{.Name = "Sclientes", .Module = kModuleClientes};
  t.Primary = "FC_CODIGO";
  // Amounts are ftBCD with a size of 4 here, whereas most amounts in the other tables are
  // ftCurrency, which is given no size. The counter isn't the last field: it sits mid-list, so
  // don't count on its position. The FC_MSGTEXTO group, 1 to 5, has the same bounds and width as
  // FV_MSGTEXTO of the sellers.
  t.Fields = Join({
      {
          {"FC_CODIGO", ftString, 30, true},
          {"FC_DESCRIPCION", ftString, 100, true},
          {"FC_STATUS", ftBoolean},
          {"FC_CLASIFICACION", ftString, 25},
          {"FC_DESCRIPCIONDETALLADA", ftMemo},
          {"FC_NIT", ftString, 20},
          {"FC_RIF", ftString, 20},
          {"FC_TIPO", ftSmallint},
          {"FC_CONTACTO", ftString, 20},
          {"FC_DIRECCION1", ftMemo},
          {"FC_DIRECCION2", ftMemo},
          {"FC_DIRECCION3", ftMemo},
          {"FC_TELEFONO", ftString, 40},
          {"FC_TELEFAX", ftString, 40},
          {"FC_EMAIL", ftString, 40},
          {"FC_WEBSITE", ftString, 40},
          {"FC_FORMAENVIO", ftString, 30},
          {"FC_ZONA", ftString, 30},
          {"FC_VENDEDOR", ftString, 30},
          {"FC_COBRADOR", ftString, 30},
          {"FC_LIMITECREDITO", ftBCD, 4},
          {"FC_DIASCREDITO", ftInteger},
          {"FC_MORA", ftBoolean},
          {"FC_FECHAINICIO", ftDate},
          {"FC_MAXIMODESCUENTO", ftBCD, 4},
          {"FC_SALDO", ftBCD, 4},
          {"FC_PAGOSADELANTADOS", ftBCD, 4},
          {"FC_SALDOMONEDA2", ftBCD, 4},
          {"FC_PAGOSADELMONEDA2", ftBCD, 4},
          {"FC_TOTALVENTA", ftBCD, 4},
          {"FC_MAXIMOCREDITO", ftBCD, 4},
          {"FC_PROMEDIOPAGOSDIAS", ftInteger},
          {"FC_TOTALIVARETENIDO", ftBCD, 4},
          {"FC_DESCTOPRONTOPAGO", ftBoolean},
          {"FC_FLAGCONTABILIDAD", ftBoolean},
          {"FC_FLAGULTIMASOPERACIONES", ftBoolean},
          {"FC_IMAGEN", ftGraphic},
          {"FC_FOTO", ftGraphic},
          {"FC_MONEDA", ftString, 40},
          {"FC_EXENTO", ftBoolean},
          {"FC_FRECUENCIA", ftInteger},
          {"FC_DIACORTE", ftInteger},
          {"FC_PRECIODEFECTO", ftInteger},
          {"FC_DESCUENTOPRONTOPAGO", ftBlob},
          {"FC_RECORDCONTADO", ftBoolean},
          {"FC_FECHANACIMIENTO", ftDate},
          {"BASE_AUTOINCREMENT", ftAutoInc},
          {"FC_RETENCION", ftFloat},
          {"FC_FORMATOFACTURA", ftString, 250},
          {"FC_FORMATOAPARTADO", ftString, 250},
          {"FC_FORMATOLOTE", ftString, 250},
          {"FC_FORMATODEVOLUCION", ftString, 250},
          {"FC_FORMATOPRESUPUESTO", ftString, 250},
          {"FC_FORMATONOTAENTREGA", ftString, 250},
          {"FC_FORMATOPEDIDO", ftString, 250},
          {"FC_MONEDACARGOSFIJO", ftString, 10},
          {"FC_MONEDACONVENIO", ftString, 10},
          {"FC_ESPECIAL", ftBoolean},
          {"FC_HISTORICO", ftBoolean},
          {"FC_EMISION", ftDate},
          {"FC_TOLERANCIA", ftInteger},
          {"FC_CTOCOSTO", ftString, 30},
      },
      Numbered("FC_MSGTEXTO", 1, 5, "", ftString, 20),
      {
          {"FC_CODERETENCION", ftString, 10},
          {"FC_DIANACTECONOMICA", ftString, 10},
          {"FC_DIANACTECONOMICADOS", ftString, 10},
          {"FC_DIANDEPARTAMENTO", ftString, 10},
          {"FC_DIANDIGITOVERIFICA", ftInteger},
          {"FC_DIANMUNICIPIO", ftString, 10},
          {"FC_DIANNOMBRECOMERCIAL", ftString, 60},
          {"FC_DIANOTRADENOMINACION", ftString, 60},
          {"FC_DIANPAIS", ftString, 10},
          {"FC_DIANPRIMERAPELLIDO", ftString, 60},
          {"FC_DIANPRIMERNOMBRE", ftString, 60},
          {"FC_DIANSEGUNDOAPELLIDO", ftString, 60},
          {"FC_DIANSEGUNDONOMBRE", ftString, 60},
          {"FC_DIANSIGLAS", ftString, 60},
          {"FC_DIANTIPOCONTRIBUYENTE", ftString, 10},
          {"FC_DIANTIPODOCUMENTO", ftString, 10},
          {"FC_TIPOREGIMEN", ftString, 5},
          {"FC_ZONAPOSTAL", ftString, 20},
          {"FC_CIUDAD", ftString, 60},
          {"FC_CODIGOESTABLECIMIENTO", ftString, 30},
          {"FC_ENVIOFELECTRONICA", ftSmallint},
          {"FC_OBLIGACIONES", ftString, 10},
      },
  });
  // FC_KEYMONEDA isn't unique by nature, since many customers share a currency; it serves to
  // gather them.
  t.Indexes = {{"FC_KEYDESCRIPCION", "FC_DESCRIPCION", false, true}, {"FC_KEYMONEDA", "FC_MONEDA"}};
  return t;
}

TSchemaTable HistoricoCliente() {
  TSchemaTable t{.Name = "SHistoricoCliente", .Module = kModuleClientes};
  // FHC_Tipo is the one field name in these tables with lower-case letters. Code that compares
  // names exactly must spell it this way; DictionaryRows folds case and isn't affected. With no
  // primary key, the same customer and product may appear once per sale.
  t.Fields = {
      {"FHC_Tipo", ftSmallint, 0, true},
      {"FHC_CODEPRODUCTO", ftString, 30, true},
      {"FHC_CODCLIENTE", ftString, 30, true},
      {"FHC_FECHAVENTA", ftDateTime},
      {"FHC_DOCUMENTO", ftString, 15},
      {"FHC_ULTCANTIDAD", ftCurrency},
      {"FHC_PRECIOSINIMPUESTO", ftCurrency},
      {"FHC_PRECIOCONIMPUESTO", ftCurrency},
      {"FHC_MONEDAOP", ftInteger},
      {"FHC_FACTORCAMBIO", ftCurrency},
      {"BASE_AUTOINCREMENT", ftAutoInc},
      {"FHC_PREFIXINVENTARIO", ftString, 30},
      {"FHC_DESCUENTO", ftCurrency},
      {"FHC_OFERTADESCRIPCION", ftString, 30},
      {"FHC_BLOBPAGOS", ftBlob},
  };
  // Customer first, then product: it finds all the sales of a customer, or those of one product to
  // that customer. A search by product alone can't use it.
  t.Indexes = {{"FHC_KEYLOAD", "FHC_CODCLIENTE;FHC_CODEPRODUCTO"}};
  return t;
}

// The code is 20 wide and FC_ZONA in Sclientes is 30, so a zone code fits there. The table has no
// counter, which leaves FZ_CODIGO as the only identity of a row.
TSchemaTable Zonas() {
  TSchemaTable t{.Name = "Szonas", .Module = kModuleClientes};
  t.Primary = "FZ_CODIGO";
  t.Fields = {{"FZ_CODIGO", ftString, 20, true},   {"FZ_DESCRIPCION", ftString, 40, true}, {"FZ_STATUS", ftBoolean},
              {"FZ_DESCRIPCIONDETALLADA", ftMemo}, {"FZ_NROCLIENTES", ftInteger},          {"FZ_TIPO", ftSmallint}};
  t.Indexes = {{"FZ_KEYDESCRIPCION", "FZ_DESCRIPCION", false, true}};
  return t;
}

// FTJ_CODIGO is both key and counter, so the table itself numbers the cards and there is no
// separate BASE_AUTOINCREMENT.
TSchemaTable Tarjetas() {
  TSchemaTable t{.Name = "Starjetas", .Module = kModuleClientes};
  t.Primary = "FTJ_CODIGO";
  t.Fields = {
      {"FTJ_CODIGO", ftAutoInc, 0, true}, {"FTJ_TIPO", ftSmallint},        {"FTJ_DESCRIPCION", ftString, 40, true},
      {"FTJ_STATUS", ftBoolean},          {"FTJ_DIFERIMIENTO", ftInteger}, {"FTJ_FLAGULTOPERACION", ftBoolean},
      {"FTJ_RETENCION", ftBCD, 4},        {"FTJ_TABLADEIMPUESTO", ftBlob}, {"FTJ_USADO", ftBoolean},
      {"FTJ_IMAGEN", ftGraphic},          {"FTJ_MONEDA", ftString, 30},
  };
  t.Indexes = {{"FTJ_KEYDESCRIPCION", "FTJ_DESCRIPCION", false, true}};
  return t;
}

// FV_CODIGO is 30 wide, as are FC_VENDEDOR in Sclientes and FCU_CODIGO in SComisiones. Mind
// FV_CLASIFICACION: it is a Boolean, while the like-named FC_CLASIFICACION of a customer is a
// string.
TSchemaTable Vendedores() {
  TSchemaTable t{.Name = "Svendedores", .Module = kModuleClientes};
  t.Primary = "FV_CODIGO";
  // The sales and collection commissions are two parallel series, each 1 to 6 and each followed by
  // its own MIN field. A single field between two groups still needs double braces, because Join
  // takes lists of fields: the outer pair is the list, the inner one the field. The ftCurrency
  // groups leave the size out and take the default.
  t.Fields = Join({
      {
          {"FV_CODIGO", ftString, 30, true},
          {"FV_DESCRIPCION", ftString, 50, true},
          {"FV_STATUS", ftBoolean},
          {"FV_CLASIFICACION", ftBoolean},
          {"FV_CLAVE", ftString, 20},
          {"FV_TIPO", ftSmallint},
          {"FV_DESCRIPCIONDETALLADA", ftMemo},
          {"FV_DIRECCION", ftMemo},
          {"FV_TELEFONOS", ftString, 40},
          {"FV_EMAIL", ftString, 40},
          {"FV_TIENEPRECIO", ftBoolean},
          {"FV_TIENEVENTA", ftBoolean},
          {"FV_TIENECOBRO", ftBoolean},
          {"FV_TIENETABLAUTILIDAD", ftBoolean},
          {"FV_TIENECATEGORIA", ftBoolean},
          {"FV_FLAGTABLAUTILIDAD", ftBoolean},
          {"FV_TIENETOLERANCIA", ftBoolean},
          {"FV_FLAGTOLERANCIA", ftBoolean},
          {"FV_INDEXPORCENT", ftInteger},
      },
      Numbered("FV_COMISIONVTA", 1, 6, "", ftCurrency),
      {{"FV_COMISIONVTAMIN", ftCurrency}},
      Numbered("FV_COMISIONCOB", 1, 6, "", ftCurrency),
      {
          {"FV_COMISIONCOBMIN", ftCurrency},
          {"FV_TOLERANCIA", ftBlob},
          {"FV_TABLACOMVOLUMEN", ftBlob},
          {"FV_TABLATOLERANCIA", ftBlob},
          {"FV_TABLAUTILIDAD", ftBlob},
          {"FV_ZONAVENTA", ftString, 50},
          {"FV_SUPERVISOR", ftBoolean},
          {"FV_GRUPO", ftString, 50},
          {"BASE_AUTOINCREMENT", ftAutoInc},
          {"FV_SERIE", ftString, 20},
      },
      Numbered("FV_MSGTEXTO", 1, 5, "", ftString, 20),
      {
          {"FV_CODENOMINA", ftString, 30},
          {"FV_PATHNOMINA", ftString, 255},
          {"FV_INTEGRANTE", ftString, 30},
          {"FV_CONSTANTECOM", ftString, 30},
          {"FV_PORCENTMETAUP", ftCurrency},
          {"FV_PORCENTMETADOWN", ftCurrency},
          {"FV_PORCENTSVENTA", ftCurrency},
      },
      Numbered("FV_METAVENTAS", 1, 12, "", ftCurrency),
  });
  t.Indexes = {{"FV_KEYDESCRIPCION", "FV_DESCRIPCION", false, true}};
  return t;
}

// The table numbers the persons itself through FCA_CODIGOAUTORIZADO; FCA_CODIGOCLIENTE ties each
// one to a customer and isn't part of the key, so one customer can have many.
TSchemaTable Autorizados() {
  TSchemaTable t{.Name = "Sautorizados", .Module = kModuleClientes};
  t.Primary = "FCA_CODIGOAUTORIZADO";
  // FCA_FECHANACIMIENTO is ftDateTime, while FC_FECHANACIMIENTO of the customer is ftDate:
  // comparing the two has to allow for a time part.
  t.Fields = {
      {"FCA_CODIGOAUTORIZADO", ftAutoInc, 0, true},
      {"FCA_DESCRIPCION", ftString, 40, true},
      {"FCA_STATUS", ftBoolean},
      {"FCA_TIPO", ftSmallint},
      {"FCA_IMAGEN", ftBlob},
      {"FCA_FOTOAUTORIZADOS", ftGraphic},
      {"FCA_ESTADAUTORIZADOS", ftBlob},
      {"FCA_FECHANACIMIENTO", ftDateTime},
      {"FCA_DIRECCION", ftString, 80},
      {"FCA_CEDULA", ftString, 50},
      {"FCA_TELEFONO", ftString, 50},
      {"FCA_CODIGOCLIENTE", ftString, 30},
      {"BASE_AUTOINCREMENT", ftAutoInc},
      {"FCA_LIMITECREDITO", ftCurrency},
      {"ZZCAMPO_010", ftGraphic},
      {"ZZCAMPO_011", ftString, 60},
      {"FCA_EMISION", ftDate},
  };
  // The same two fields in opposite order. FCA_KEYCLIENTE lists one customer's persons by name;
  // FCA_KEYDESCR finds a name across all customers.
  t.Indexes = {
      {"FCA_KEYCLIENTE", "FCA_CODIGOCLIENTE;FCA_DESCRIPCION"},
      {"FCA_KEYDESCR", "FCA_DESCRIPCION;FCA_CODIGOCLIENTE", false, true},
  };
  return t;
}

// The template of the per-user work copies of a customer being included:
// Sautorizados' structure, kept empty.
TSchemaTable AutorizadosTemplate() {
  // Built from a copy, so a field or index added to Sautorizados reaches the template without
  // further work. Only the name differs, and the change to `t` doesn't touch the other table.
  TSchemaTable t = Autorizados();
  t.Name = "SAuto";
  return t;
}

TSchemaTable Convenios() {
  TSchemaTable t{.Name = "Sconvenios", .Module = kModuleClientes};
  // One agreement per combination of type, customer and department or product. The same customer
  // and product may appear again under another type, but a second row with all three equal breaks
  // the key.
  t.Primary = "FCV_TIPO;FCV_CLIENTE;FCV_DPTOPRODUCTO";
  t.Fields = Join({
      {
          {"FCV_TIPO", ftSmallint},
          {"FCV_CLIENTE", ftString, 30, true},
          {"FCV_DPTOPRODUCTO", ftString, 20, true},
          {"FCV_STATUS", ftBoolean},
          {"FCV_FECHAINICIO", ftDate},
          {"FCV_FECHAFIN", ftDate},
          {"FCV_ESPORCENT", ftBoolean},
          {"FCV_PRECIODESCUENTO", ftInteger},
          {"FCV_VISIBLE", ftBoolean},
          {"FCV_LINEA", ftInteger},
      },
      Numbered("FCV_PORCPRECIO", 1, 6, "", ftCurrency),
  });
  // Both cover searches that the primary key can't serve, since it starts with type and customer.
  // FCV_KEYCODE begins with the customer, giving all of its agreements whatever their type;
  // FCV_KEYPRODUCTO leaves the customer out, giving everyone's agreements on one department or
  // product.
  t.Indexes = {
      {"FCV_KEYCODE", "FCV_CLIENTE;FCV_TIPO;FCV_DPTOPRODUCTO"},
      {"FCV_KEYPRODUCTO", "FCV_TIPO;FCV_DPTOPRODUCTO"},
  };
  return t;
}

TSchemaTable CargosFijos() {
  // Fields as the program uses them (automatic charges).
  TSchemaTable t{.Name = "Scargosfijos", .Module = kModuleClientes, .Inferred = true};
  // No primary key is declared, so a customer may carry the same product in several charges;
  // BASE_AUTOINCREMENT is what separates them.
  t.Fields = {
      {"FCF_TIPO", ftInteger},
      {"FCF_CLIENTE", ftString, 30, true},
      {"FCF_CODIGOPRODUCTO", ftString, 30},
      {"FCF_AUTORIZADO", ftString, 10},
      {"FCF_LINEA", ftInteger},
      {"FCF_STATUS", ftBoolean},
      {"FCF_VISIBLE", ftBoolean},
      {"FCF_CANTIDAD", ftCurrency},
      {"FCF_PRECIO", ftInteger},
      {"FCF_DESCUENTO", ftFloat},
      {"FCF_EDITPRECIO", ftBoolean},
      {"FCF_CUOTAS", ftInteger},
      {"FCF_CUOTASAPLICADAS", ftInteger},
      {"BASE_AUTOINCREMENT", ftAutoInc},
  };
  // FCF_KEYLOAD returns a customer's charges of one type in line order, and FCF_KEYPRODUCTO finds
  // the charges that use a product. FCF_KEYCARGO ends in the counter because type, customer and
  // product can repeat: with two charges for product "P1", only the counter picks the right one.
  t.Indexes = {
      {"FCF_KEYLOAD", "FCF_TIPO;FCF_CLIENTE;FCF_LINEA"},
      {"FCF_KEYPRODUCTO", "FCF_TIPO;FCF_CODIGOPRODUCTO"},
      // One charge: what a batch run finds again to count an instalment.
      {"FCF_KEYCARGO", "FCF_TIPO;FCF_CLIENTE;FCF_CODIGOPRODUCTO;BASE_AUTOINCREMENT"},
  };
  return t;
}

// One builder for two tables, so receivables and withholdings have the same structure and a change
// here reaches both. Folder and HistoryPrefix set them apart from the other customer tables, which
// keep the defaults.
TSchemaTable Ledger(const char* name) {
  TSchemaTable t{
      .Name = name, .Module = kModuleClientes, .Folder = TSchemaFolder::History, .HistoryPrefix = true, .Inferred = true};
  // The prefix must be the same in this call and the next, because the indexes name their fields
  // by text: with different prefixes they would point to fields that the table doesn't have.
  t.Fields = CuentasFields("FCC");
  t.Indexes = CuentasIndexes("FCC");
  return t;
}

TSchemaTable Eventuales() {
  // Fields as the program uses them.
  TSchemaTable t{.Name = "SclientesEventuales", .Module = kModuleClientes, .Inferred = true};
  // Code and description have the widths of FC_CODIGO and FC_DESCRIPCION, 30 and 100, so either
  // value fits in both tables. Only the code can be searched through a key; the description has no
  // index.
  t.Primary = "FEC_CODIGO";
  t.Fields = {{"FEC_CODIGO", ftString, 30, true},
              {"FEC_DESCRIPCION", ftString, 100},
              {"FEC_DIRECCION", ftMemo},
              {"FEC_TELEFONO", ftString, 40},
              {"BASE_AUTOINCREMENT", ftAutoInc}};
  return t;
}

TSchemaTable ClientesDetalle() {
  // Fields as the program uses them: the customer's account history rows.
  TSchemaTable t{.Name = "SClientesDetalle", .Module = kModuleClientes, .Inferred = true};
  // The counter is called FCH_AUTOINCREMENT here, so code that expects BASE_AUTOINCREMENT in every
  // table won't find it. A row holds a document and its payment side by side, each with number,
  // date and amount. There is neither key nor index, so reading one customer's rows means
  // filtering the table.
  t.Fields = {
      {"FCH_AUTOINCREMENT", ftAutoInc}, {"FCH_CLIENTE", ftString, 30, true},
      {"FCH_TIPO", ftSmallint},         {"FCH_ORIGEN", ftSmallint},
      {"FCH_DOCUMENTO", ftString, 30},  {"FCH_FECHA", ftDate},
      {"FCH_MONTO", ftCurrency},        {"FCH_DOCPAGO", ftString, 30},
      {"FCH_FECHAPAGO", ftDate},        {"FCH_MONTOPAGO", ftCurrency},
      {"FCH_NOTADEBITO", ftString, 30}, {"FCH_MAXCREDITO", ftCurrency},
      {"FCH_MAXVENTA", ftCurrency},     {"FCH_DETALLE", ftMemo},
  };
  return t;
}

TSchemaTable Comisiones() {
  // Fields as the program uses them (the sellers' commission cuts).
  TSchemaTable t{.Name = "SComisiones", .Module = kModuleClientes, .Inferred = true};
  // FCU_CODIGO is not declared as the key, so a seller may have several rows; the counter tells
  // them apart.
  t.Fields = {{"FCU_CODIGO", ftString, 30, true}, {"FCU_ULTIMOCORTE", ftDate}, {"BASE_AUTOINCREMENT", ftAutoInc}};
  // A seller's rows, found (and removed with the seller) by its code.
  t.Indexes = {{"FCU_KEYVENDEDOR", "FCU_CODIGO"}};
  return t;
}

TSchemaTable Clasificaciones() {
  // Fields as the program uses them (document classifications); the code is
  // given by the table when a name is typed into a payment line.
  TSchemaTable t{.Name = "Sclasificacion", .Module = kModuleClientes, .Inferred = true};
  t.Primary = "FCL_CODIGO";
  // Both FCL_CODIGO and BASE_AUTOINCREMENT are counters, but only FCL_CODIGO is the key, so it is
  // the number to use when referring to a classification.
  t.Fields = {{"FCL_CODIGO", ftAutoInc, 0, true},
              {"FCL_NOMBRE", ftString, 60, true},
              {"FCL_DESCRIPCION", ftMemo},
              {"BASE_AUTOINCREMENT", ftAutoInc}};
  // Lets a typed name be looked up without reading the whole table. The key is the number, so it
  // does nothing to stop a repeated name.
  t.Indexes = {{"FCL_KEYNOMBRE", "FCL_NOMBRE", false, true}};
  return t;
}

TSchemaTable PlanillaCobro() {
  // Fields as the program uses them (collection sheets).
  TSchemaTable t{.Name = "SPlanillaCobro", .Module = kModuleClientes, .Inferred = true};
  // One row per sheet number. The lines in SPlanillaCobroDetalle carry the number in
  // FPC_DOCUMENTO, which has the same width of 30.
  t.Primary = "FPL_DOCUMENTO";
  t.Fields = {{"FPL_DOCUMENTO", ftString, 30, true},
              {"FPL_STATUS", ftSmallint},
              {"FPL_FECHA", ftDate},
              {"FPL_COBRADOR", ftString, 30},
              {"BASE_AUTOINCREMENT", ftAutoInc}};
  return t;
}

TSchemaTable PlanillaCobroDetalle() {
  // Fields as the program uses them: sheet lines pointing to receivables.
  TSchemaTable t{.Name = "SPlanillaCobroDetalle", .Module = kModuleClientes, .Inferred = true};
  // FPC_DETALLEAUTO is a plain integer since it holds the number of a row in another table; only
  // BASE_AUTOINCREMENT is numbered here.
  t.Fields = {{"FPC_DOCUMENTO", ftString, 30, true},
              {"FPC_DETALLEAUTO", ftInteger},
              {"FPC_MONTOORIGINAL", ftCurrency},
              {"FPC_SALDOORIGINAL", ftCurrency},
              {"BASE_AUTOINCREMENT", ftAutoInc}};
  // The receivable comes first, so all the sheet lines that point to it can be found, and adding
  // the document narrows them to one sheet. A search by document alone doesn't start with the
  // leading field and can't use this index.
  t.Indexes = {{"FPC_KEYDELETE", "FPC_DETALLEAUTO;FPC_DOCUMENTO"}};
  return t;
}

TSchemaTable GuiaDespacho() {
  // Fields as the program uses them (dispatch guides).
  TSchemaTable t{.Name = "SGuiaDespacho", .Module = kModuleClientes, .Inferred = true};
  t.Primary = "FCG_DOCUMENTO";
  t.Fields = {{"FCG_DOCUMENTO", ftString, 30, true},
              {"FCG_STATUS", ftSmallint},
              {"FCG_EMISION", ftDate},
              {"FCG_DETALLE", ftMemo},
              {"BASE_AUTOINCREMENT", ftAutoInc}};
  // Within one status, guides run by issue date, and the document number only settles ties. If G2
  // was issued a day before G1, G2 comes first although it sorts later by number.
  t.Indexes = {{"FCG_INDEXSTATUS", "FCG_STATUS;FCG_EMISION;FCG_DOCUMENTO"}};
  return t;
}

TSchemaTable GuiaDespachoDetalle() {
  // Fields as the program uses them: the documents of a guide; the first
  // key field is 0 or 1.
  TSchemaTable t{.Name = "SGuiaDespachoDetalle", .Module = kModuleClientes, .Inferred = true};
  t.Fields = {{"FGD_TIPO", ftSmallint, 0, true},
              {"FGD_DOCUMENTO", ftString, 30, true},
              {"FGD_AUTOOPERACION", ftInteger},
              {"FGD_MONTOFACTURA", ftCurrency},
              {"BASE_AUTOINCREMENT", ftAutoInc}};
  // The way back from an operation to the guides that carry it; the primary key, which starts with
  // the type, can't answer that.
  t.Indexes = {{"FGD_KEYAUTOINC", "FGD_AUTOOPERACION"}};
  // The counter as last part makes each key distinct, so one guide can hold many documents. The
  // first two fields alone select the rows of a guide for one type. Setting Primary after Indexes
  // makes no difference, as both are plain assignments.
  t.Primary = "FGD_TIPO;FGD_DOCUMENTO;BASE_AUTOINCREMENT";
  return t;
}

TSchemaTable GuiaDespachoProductos() {
  // Fields as the program uses them: the products of a guide.
  TSchemaTable t{.Name = "SGuiaDespachoProductos", .Module = kModuleClientes, .Inferred = true};
  // Same pattern as the guide's documents: the document groups the rows, and the counter makes
  // them unique and keeps them in the order they were added. The same product can therefore appear
  // twice in a guide.
  t.Primary = "FGP_DOCUMENTO;BASE_AUTOINCREMENT";
  t.Fields = {
      {"FGP_DOCUMENTO", ftString, 30, true}, {"FGP_PRODUCTOAUTO", ftInteger},    {"FGP_FACTURA", ftString, 30},
      {"FGP_PRODUCTO", ftString, 30},        {"FGP_PRODUCTONAME", ftString, 40}, {"FGP_PRESENTACION", ftString, 30},
      {"FGP_CANTIDAD", ftCurrency},          {"FGP_MARCADO", ftBoolean},         {"BASE_AUTOINCREMENT", ftAutoInc},
  };
  // FGP_KEYAUTO finds rows by the number of the product line they came from. FGP_KEYFACTURA goes
  // by invoice and then product, so it also gives all the products of an invoice, but not all the
  // invoices of a product.
  t.Indexes = {{"FGP_KEYAUTO", "FGP_PRODUCTOAUTO"}, {"FGP_KEYFACTURA", "FGP_FACTURA;FGP_PRODUCTO"}};
  return t;
}

}  // namespace

// Each call builds the definitions afresh, so a caller may change its copy without affecting
// others. A new builder has to be added here, since nothing outside can see it. Ledger appears
// twice, once for each table name. Five tables get a dictionary; SAuto has none although it shares
// the structure of Sautorizados.
std::vector<TSchemaTable> ClientesTables() {
  return {Clientes(),
          HistoricoCliente(),
          Zonas(),
          Tarjetas(),
          Vendedores(),
          Autorizados(),
          AutorizadosTemplate(),
          Convenios(),
          CargosFijos(),
          Ledger("SRetencioncliente"),
          Ledger("Scuentasxcobrar"),
          Eventuales(),
          ClientesDetalle(),
          Comisiones(),
          Clasificaciones(),
          PlanillaCobro(),
          PlanillaCobroDetalle(),
          GuiaDespacho(),
          GuiaDespachoDetalle(),
          GuiaDespachoProductos(),
          Dictionary("Sclientes", kModuleClientes),
          Dictionary("Szonas", kModuleClientes),
          Dictionary("Starjetas", kModuleClientes),
          Dictionary("Svendedores", kModuleClientes),
          Dictionary("Sautorizados", kModuleClientes)};
}

}  // namespace schema
