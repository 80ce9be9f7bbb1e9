// Tables of the inventory data module TInventarioFiles: products,
// categories, warehouses, supplier history, stock per warehouse,
// composites, serials, lots, offers, bar codes and the dictionaries.
#include "core/schema/schema_modules.h"

namespace schema {
namespace {

using namespace nuxtor;

// Builds the schema of the inventory tables as plain values: each builder below fills one
// TSchemaTable with its name, fields and indexes, most of them with a primary key too, and
// InventarioTables at the end collects the results. The builders open no table and share no state
// beyond this constant, so the order in which they run does not matter. The constant goes into the
// Module member of each table and into the Dictionary calls, which keeps the whole set under one
// module name.
constexpr const char* kModuleInventario = "TInventarioFiles";

// The product code is repeated as a 30-character string in FTP_CODEPRODUCTO, FT_CODIGOPRODUCTO,
// FC_CODIGOC, FC_CODIGOP, FS_CODIGOP, FL_CODIGO, FO_PRODUCTO, FBARRA_PRODUCTO and FA_CODIGO. Each
// builder writes the size out for itself, so a wider FI_CODIGO means widening all of them, or a
// long code would not fit in the tables that refer to it.
TSchemaTable Productos() {
  TSchemaTable t{.Name = "Sinventario", .Module = kModuleInventario, .InventorySuffix = true};
  t.Primary = "FI_CODIGO";
  // Join is needed because Numbered returns a whole list, which cannot stand as one element among
  // single fields. The parts are appended in order: 47 fields written out, three groups of six,
  // then seven more, 72 in all. The groups run by suffix, so FI_ZEXTRA1 is followed by FI_ZEXTRA2,
  // and FI_ZEXTRA1VENTA comes only after FI_ZEXTRA6.
  t.Fields = Join({
      {
          {"FI_CODIGO", ftString, 30, true},
          {"FI_DESCRIPCION", ftString, 40, true},
          {"FI_CATEGORIA", ftString, 30, true},
          {"FI_DESCRIPCIONDETALLADA", ftMemo},
          {"FI_VENDEDOR", ftString, 30},
          {"FI_STATUS", ftBoolean},
          {"FI_UNIDAD", ftString, 30},
          {"FI_TIPOCODIGOBARRA", ftSmallint},
          {"FI_IMAGEN", ftGraphic},
          {"FI_SUSTITUTO1", ftString, 30},
          {"FI_SUSTITUTO2", ftString, 30},
          {"FI_SUSTITUTO3", ftString, 30},
          {"FI_REFERENCIA", ftString, 30},
          {"FI_MARCA", ftString, 30},
          {"FI_MONEDA", ftString, 30},
          {"FI_FACTORCONVERSION", ftCurrency},
          {"FI_UNDEXISTENCIA2", ftString, 30},
          {"FI_PUESTO", ftString, 30},
          {"FI_SUJETOACOMISION", ftBoolean},
          {"FI_MONTOCOMISION", ftCurrency},
          {"FI_CUENTASCONTABLES", ftSmallint},
          {"FI_PESOPRODUCTO", ftCurrency},
          {"FI_DIASDEREPOSICION", ftSmallint},
          {"FI_PRESENTACION", ftSmallint},
          {"FI_GARANTIA", ftInteger},
          {"FI_SUSTITUTO4", ftString, 30},
          {"FI_SUSTITUTO5", ftString, 30},
          {"FI_MONTOCOMISIONP", ftBoolean},
          {"FI_DEPOSITOS", ftBoolean},
          {"FI_OFERTAS", ftBoolean},
          {"FI_VENCIMIENTOS", ftBoolean},
          {"FI_CLASIFICACION", ftInteger},
          {"FI_MANEJOINVENTARIO", ftInteger},
          {"FI_SERIALES", ftBoolean},
          {"FI_CREACION", ftDate},
          {"FI_INVENTARIOINICIALUNIDADES", ftCurrency},
          {"FI_INVENTARIOINICIALCOSTO", ftCurrency},
          {"FI_CAPACIDAD", ftCurrency},
          {"FI_EXISTDECIMAL", ftBoolean},
          {"FI_COMPUESTOSERIALES", ftBoolean},
          {"FI_VENDEDORFIJO", ftString, 30},
          {"FI_VENDEDORFIJOACTIVO", ftBoolean},
          {"FI_MODELO", ftString, 50},
          {"FI_SUBCATEGORIA", ftString, 50},
          {"FI_PESOAFECTACOSTO", ftBoolean},
          {"FI_IMPRESORA", ftString, 50},
          {"BASE_AUTOINCREMENT", ftAutoInc},
      },
      Numbered("FI_ZEXTRA", 1, 6, "", ftCurrency),
      Numbered("FI_ZEXTRA", 1, 6, "VENTA", ftBoolean),
      Numbered("FI_ZEXTRA", 1, 6, "VENTAMOD", ftBoolean),
      {
          {"FI_INTERNET", ftBoolean},
          {"FI_BALANZA", ftBoolean},
          {"FI_CODIGOBARRA", ftBoolean},
          {"FI_PRECIOLISTA", ftBoolean},
          {"FI_APROVECHAPORC", ftCurrency},
          {"FI_ARANCEL", ftString, 30},
          {"FI_POSENTREGA", ftBoolean},
      },
  });
  // The columns of an index are separated by semicolons and the leftmost one leads the order. Both
  // FI_CATEGORIA indexes therefore keep the products of a category together, sorted by code in one
  // and by description in the other. The trailing values are positional: false has to be written
  // out to reach the last one.
  t.Indexes = {
      {"FI_KEYDESCRIPCION", "FI_DESCRIPCION", false, true},
      {"FI_KEYREFERENCIA", "FI_REFERENCIA", false, true},
      {"FI_KEYCAT_CODIGO", "FI_CATEGORIA;FI_CODIGO"},
      {"FI_KEYCAT_DESCRIPCION", "FI_CATEGORIA;FI_DESCRIPCION", false, true},
      {"FI_KEYMONEDA", "FI_MONEDA"},
  };
  return t;
}

TSchemaTable Categorias() {
  // Carries InventorySuffix like the product table, and the two matching Dictionary calls in
  // InventarioTables pass true as well. Change the flag here and there together, or a table and
  // its dictionary would no longer follow the same naming.
  TSchemaTable t{.Name = "Scategoria", .Module = kModuleInventario, .InventorySuffix = true};
  t.Primary = "FD_CODIGO";
  // The four Numbered groups give 24 of the 51 fields. They pass 4 because the size parameter
  // defaults to 0, which suits the ftCurrency and ftBoolean groups of the product table.
  // FD_COMISIONVTAMIN and FD_COMISIONCOBMIN are written by hand, since they have no number between
  // prefix and ending and Numbered cannot form them.
  t.Fields = Join({
      {
          {"FD_CODIGO", ftString, 30, true},
          {"FD_DESCRIPCION", ftString, 40, true},
          {"FD_DESCRIPCIONDETALLADA", ftMemo},
          {"FD_STATUS", ftBoolean},
      },
      Numbered("FD_PORCENTAJEUTILIDAD", 1, 6, "", ftBCD, 4),
      {
          {"FD_COMVTAPRODUCTOS", ftBoolean},
          {"FD_COMCOBROPRODUCTOS", ftBoolean},
          {"FD_CLASIFICACION", ftSmallint},
          {"FD_MANEJOINVENTARIO", ftSmallint},
          {"FD_SERIALES", ftBoolean},
          {"FD_VENCIMIENTO", ftBoolean},
          {"FD_OFERTAS", ftBoolean},
          {"FD_TALLAS_EJEX", ftInteger},
          {"FD_TALLAS_EJEY", ftInteger},
          {"FD_NROPRODUCTOS", ftInteger},
          {"FD_DEPOSITOS", ftBoolean},
      },
      Numbered("FD_PORCENTAJEDESCUENTO", 1, 6, "", ftBCD, 4),
      {
          {"FD_TALLAS_DESCRX", ftString, 40},
          {"FD_TALLAS_DESCRY", ftString, 40},
          {"FD_INDEXPORCENT", ftInteger},
      },
      Numbered("FD_COMISIONVTA", 1, 6, "", ftBCD, 4),
      Numbered("FD_COMISIONCOB", 1, 6, "", ftBCD, 4),
      {
          {"FD_COMISIONVTAMIN", ftBCD, 4},
          {"FD_COMISIONCOBMIN", ftBCD, 4},
          {"FD_TOLERANCIA", ftBlob},
          {"FD_DETALLE_EJEX", ftBlob},
          {"FD_DETALLE_EJEY", ftBlob},
          {"FD_PREFIJO", ftString, 50},
          {"BASE_AUTOINCREMENT", ftAutoInc},
          {"FD_PSICOTROPICO", ftBoolean},
          {"FD_IMPRESORA", ftString, 250},
      },
  });
  // The outer braces are the list and the inner ones its single index; a second index goes between
  // them after a comma.
  t.Indexes = {{"FD_KEYDESCRIPCION", "FD_DESCRIPCION", false, true}};
  return t;
}

TSchemaTable Depositos() {
  TSchemaTable t{.Name = "Sdepositos", .Module = kModuleInventario};
  // The key is itself the ftAutoInc column, so the table hands out the warehouse numbers and this
  // field list has no BASE_AUTOINCREMENT. FT_CODIGODEPOSITO and FS_DEPOSITO are ftInteger and can
  // hold such a number.
  t.Primary = "FDP_CODIGO";
  // The 0 after ftAutoInc only fills the size position so that the fourth value can be given; the
  // type has no length to state.
  t.Fields = {
      {"FDP_CODIGO", ftAutoInc, 0, true},   {"FDP_STATUS", ftBoolean},         {"FDP_DESCRIPCION", ftString, 40, true},
      {"FDP_DESCRIPCIONDETALLADA", ftMemo}, {"FDP_RESPONSABLE", ftString, 80}, {"FDP_SERIE", ftString, 20},
  };
  t.Indexes = {{"FDP_KEYDESCRIPCION", "FDP_DESCRIPCION", false, true}};
  return t;
}

TSchemaTable ProveedorProducto() {
  TSchemaTable t{.Name = "Sprovinvent", .Module = kModuleInventario};
  t.Fields = {
      {"FTP_TIPO", ftSmallint, 0, true},
      {"FTP_CODEPRODUCTO", ftString, 30, true},
      {"FTP_CODPROVEEDOR", ftString, 30, true},
      {"FTP_FECHACOMPRA", ftDateTime},
      {"FTP_DOCUMENTO", ftString, 15},
      {"FTP_ULTCANTIDAD", ftCurrency},
      {"FTP_ULTCOSTO", ftCurrency},
      {"FTP_MONEDAOP", ftInteger},
      {"FTP_FACTORCAMBIO", ftCurrency},
      {"FTP_REFERENCIA", ftString, 30},
      {"FTP_PREFIXINVENTARIO", ftString, 30},
  };
  // The same two columns in both orders. FTP_KEYLOAD brings the products of one supplier together,
  // FTP_KEYPRODUCTO the suppliers of one product. A key search works from the leftmost column, so
  // neither index can stand in for the other.
  t.Indexes = {
      {"FTP_KEYLOAD", "FTP_CODPROVEEDOR;FTP_CODEPRODUCTO"},
      {"FTP_KEYPRODUCTO", "FTP_CODEPRODUCTO;FTP_CODPROVEEDOR"},
  };
  return t;
}

// This builder alone in the module sets Folder and HistoryPrefix, which place the table with the
// history files. Its designated initializers have to keep the order in which TSchemaTable declares
// the members, as C++20 requires, so a new one cannot simply be added at the end.
TSchemaTable ExistenciaPorDeposito() {
  // Fields as the program uses them (stock, posting, closing). FT_TIPO is 4
  // on every stock row.
  TSchemaTable t{.Name = "SinvDep",
                 .Module = kModuleInventario,
                 .Folder = TSchemaFolder::History,
                 .InventorySuffix = true,
                 .HistoryPrefix = true,
                 .Inferred = true};
  // A product has one row per warehouse and lot. Since FT_TIPO leads, a search on this key must
  // start with 4: (4, "A1", 2) reaches all lots of product A1 in warehouse 2, while ("A1", 2)
  // matches no leading part of the key.
  t.Primary = "FT_TIPO;FT_CODIGOPRODUCTO;FT_CODIGODEPOSITO;FT_LOTE;FT_LOTEAUTOINCREMENT";
  t.Fields = {
      {"FT_TIPO", ftSmallint, 0, true},
      {"FT_CODIGOPRODUCTO", ftString, 30, true},
      {"FT_CODIGODEPOSITO", ftInteger, 0, true},
      {"FT_LOTE", ftString, 50},
      {"FT_LOTEAUTOINCREMENT", ftInteger},
      {"FT_VISIBLE", ftBoolean},
      {"FT_PUESTO", ftString, 30},
      {"FT_EXISTENCIA", ftCurrency},
      {"FT_EXISTENCIADETALLADA", ftCurrency},
      {"FT_EXISTENCIAAPARTADA", ftCurrency},
      {"FT_EXISTENCIAPEDIDO", ftCurrency},
      {"FT_EXISTENCIAORDENCOMPRA", ftCurrency},
      {"FT_INVENTARIOINICIALUND", ftCurrency},
      {"FT_INVENTARIOINICIALBS", ftCurrency},
      {"FT_INVENTARIOINICIALCIERRE", ftCurrency},
      {"FT_INVENTARIOINICIALBSCIERRE", ftCurrency},
      {"BASE_AUTOINCREMENT", ftAutoInc},
  };
  // FT_KEYCODIGOLOTE leaves the warehouse out, so the rows of one lot in warehouses 1 and 2 stand
  // next to each other, which the primary key does not give. The other two start with the
  // warehouse or with FT_PUESTO and do not contain FT_TIPO, so a search on them passes no 4.
  t.Indexes = {
      {"FT_KEYCODIGOLOTE", "FT_TIPO;FT_CODIGOPRODUCTO;FT_LOTE;FT_LOTEAUTOINCREMENT"},
      {"FT_KEYLOAD", "FT_CODIGODEPOSITO;FT_CODIGOPRODUCTO"},
      {"FT_KEYPUESTO", "FT_PUESTO;FT_CODIGOPRODUCTO"},
  };
  return t;
}

TSchemaTable Compuestos() {
  // Fields as the program uses them: one row per part of a composite.
  TSchemaTable t{.Name = "Scompuesto", .Module = kModuleInventario, .Inferred = true};
  t.Fields = {
      {"FC_CODIGOC", ftString, 30, true}, {"FC_CODIGOP", ftString, 30, true}, {"FC_CANTIDAD", ftCurrency},
      {"FC_LASTCOSTO", ftCurrency},       {"FC_VISIBLE", ftBoolean},          {"BASE_AUTOINCREMENT", ftAutoInc},
      // The line of the part in the composite's list, the row's kind (1 a
      // composite's part) and the part's handling when it was saved.
      {"FC_NOL", ftInteger},              {"FC_TIPO", ftSmallint},            {"FC_USASERIALES", ftBoolean},
      {"FC_USATALLAS", ftBoolean},        {"FC_USALOTES", ftBoolean},         {"FC_CLASIFICACION", ftSmallint},
  };
  // No primary key is set here, so the two indexes are the ways into the table. They hold the same
  // pair of codes in opposite orders, so that rows can be reached from either code: from a
  // composite to its parts, or from a part to the composites that use it.
  t.Indexes = {{"FI_KEYPARTE", "FC_CODIGOC;FC_CODIGOP"}, {"FI_KEYCOSTOS", "FC_CODIGOP;FC_CODIGOC"}};
  return t;
}

TSchemaTable Seriales() {
  // Fields as the program uses them. FS_RANDOMITEM is the serial set of a
  // document line, FS_OPERACIONAUTOINCREMENT the header it belongs to.
  // FS_TIPO: 2 in stock, 9 moved by a document, 15 on order or reserved.
  TSchemaTable t{.Name = "Sseriales", .Module = kModuleInventario, .InventorySuffix = true, .Inferred = true};
  // The counter closes the key because one serial can have several rows of the same kind: a serial
  // moved by two documents has two rows with FS_TIPO 9, the same product and the same serial, and
  // only BASE_AUTOINCREMENT differs. With the kind in front, (2, product) reads the serials of a
  // product in stock as one range. The key order comes from this string and not from the field
  // list, where FS_SERIAL stands before FS_CODIGOP.
  t.Primary = "FS_TIPO;FS_CODIGOP;FS_SERIAL;BASE_AUTOINCREMENT";
  t.Fields = {
      {"FS_TIPO", ftSmallint, 0, true},
      {"FS_SERIAL", ftString, 50, true},
      {"FS_CODIGOP", ftString, 30, true},
      {"FS_CODIGOPARTE", ftString, 30},
      {"FS_VISIBLE", ftBoolean},
      {"FS_STATUS", ftSmallint},
      {"FS_DEPOSITO", ftInteger},
      {"FS_LOTE", ftString, 50},
      {"FS_DOCUMENTO", ftString, 30},
      {"FS_TIPOOPERACION", ftInteger},
      {"FS_OPERACIONAUTOINCREMENT", ftInteger},
      {"FS_RANDOMITEM", ftInteger},
      {"FS_DOCUMENTOCOMPRA", ftString, 30},
      {"FS_FECHACOMPRA", ftDate},
      {"FS_COSTOCOMPRA", ftCurrency},
      {"FS_PROVEEDOR", ftString, 30},
      {"FS_DOCUMENTOVENTA", ftString, 30},
      {"FS_FECHAVENTA", ftDate},
      {"FS_PRECIOVENTA", ftCurrency},
      {"FS_CLIENTE", ftString, 30},
      {"FS_GARANTIA", ftInteger},
      {"FS_CREACION", ftDate},
      {"FS_DETALLE", ftMemo},
      {"BASE_AUTOINCREMENT", ftAutoInc},
  };
  // FS_KEYLOAD fetches the serial set of one document line and needs FS_RANDOMITEM first, then the
  // header. FS_KEYSERIAL ignores the kind and the product, so it follows one serial through all
  // its rows in counter order. The third index has the same name as the field FS_DEPOSITO, so a
  // search of the sources for that name can mean either.
  t.Indexes = {
      {"FS_KEYLOAD", "FS_RANDOMITEM;FS_OPERACIONAUTOINCREMENT"},
      {"FS_KEYSERIAL", "FS_SERIAL;BASE_AUTOINCREMENT"},
      {"FS_DEPOSITO", "FS_CODIGOP;FS_DEPOSITO"},
  };
  return t;
}

TSchemaTable Lotes() {
  // Fields as the program uses them; lot rows carry FL_TIPO 3.
  TSchemaTable t{.Name = "Sinvlote", .Module = kModuleInventario, .InventorySuffix = true, .Inferred = true};
  // FL_RANDOM tells apart two lots of a product that bear the same name, so code and lot alone may
  // match more than one row. FL_TIPO is not part of this key, unlike in the stock and serial
  // tables.
  t.Primary = "FL_CODIGO;FL_LOTE;FL_RANDOM";
  // FL_LOTE has the same 50 characters as FT_LOTE, FS_LOTE and FA_LOTE; these sizes have to change
  // together for a lot name to fit in each table.
  t.Fields = {
      {"FL_TIPO", ftSmallint, 0, true},
      {"FL_CODIGO", ftString, 30, true},
      {"FL_LOTE", ftString, 50, true},
      {"FL_RANDOM", ftInteger},
      {"FL_CORRELATIVO", ftInteger},
      {"FL_STATUS", ftBoolean},
      {"FL_VISIBLE", ftBoolean},
      {"FL_VENCIMIENTO", ftDate},
      {"FL_COSTO", ftCurrency},
      {"FL_COSTOIMPORTADO", ftCurrency},
      {"FL_PRECIO", ftCurrency},
      {"FL_PRECIOSINIMPUESTO", ftCurrency},
      {"FL_PRECIOIMPORTADO", ftCurrency},
      {"FL_MONTOIMPUESTO1", ftCurrency},
      {"FL_MONTOIMPUESTO2", ftCurrency},
      {"FL_IMPUESTO1VISIBLE", ftBoolean},
      {"FL_IMPUESTO2VISIBLE", ftBoolean},
      {"FL_PORCENTUTILIDAD", ftBoolean},
      {"FL_PORCENTUTILIDADIMP", ftBoolean},
      {"FL_UTILIDAD", ftCurrency},
      {"FL_UTILIDADIMPORTADO", ftCurrency},
      {"FL_TIPOROUND", ftSmallint},
      {"BASE_AUTOINCREMENT", ftAutoInc},
  };
  // Here the kind does lead: the lots of a product are read with (3, code), whereas a search on
  // the primary key starts at the code.
  t.Indexes = {{"FL_KEYLOAD", "FL_TIPO;FL_CODIGO"}};
  return t;
}

TSchemaTable Ofertas() {
  // Fields as the program uses them (offers and presentations, sales window).
  TSchemaTable t{.Name = "SInvOferta", .Module = kModuleInventario, .Inferred = true};
  // An offer is found by its code (a sale's line keeps it) and by code and
  // product; FO_CODE takes the table's one counter, as BASE_AUTOINCREMENT.
  t.Primary = "FO_CODE;FO_PRODUCTO";
  // The start and the end of an offer are each spread over a date, a time and a boolean column,
  // such as FO_FECHAINICIO, FO_HORAINICIO and FO_INICIOPM. Code that changes one limit has to keep
  // its three columns in step.
  t.Fields = {
      {"FO_CODE", ftAutoInc},
      {"FO_PRODUCTO", ftString, 30, true},
      {"FO_DESCRIPCION", ftString, 50},
      {"FO_TIPO", ftInteger},
      {"FO_TIPOOFERTA", ftInteger},
      {"FO_TIPOPRECIO", ftInteger},
      {"FO_STATUS", ftBoolean},
      {"FO_VISIBLE", ftBoolean},
      {"FO_LINEA", ftInteger},
      {"FO_FECHAINICIO", ftDate},
      {"FO_FECHAFINAL", ftDate},
      {"FO_HORAINICIO", ftTime},
      {"FO_HORAFINAL", ftTime},
      {"FO_INICIOPM", ftBoolean},
      {"FO_FINALPM", ftBoolean},
      {"FO_DIASSEMANAOFERTA", ftInteger},
      {"FO_CANTIDADLIMITADA", ftCurrency},
      {"FO_CANTIDADVENDIDA", ftCurrency},
      {"FO_CODIGOUNICO", ftString, 30},
      {"FO_COMISION", ftCurrency},
      {"FO_COMISIONPORCENT", ftBoolean},
      {"FO_FACTORPRECIO", ftFloat},
      {"FO_PORCENTCHAR", ftBoolean},
      {"FO_PRECIODESC", ftCurrency},
      {"FO_MTOIMPUESTO1", ftCurrency},
      {"FO_MTOIMPUESTO2", ftCurrency},
      {"FO_MTOTOTAL", ftCurrency},
      {"FO_SOURCEIMP1", ftString, 25},
      {"FO_SOURCEIMP1VISIBLE", ftBoolean},
      {"FO_SOURCEIMP2", ftString, 25},
      {"FO_SOURCEIMP2VISIBLE", ftBoolean},
      {"FO_TIPOROUND", ftInteger},
      {"FO_UNDDESCARGA", ftCurrency},
      {"FO_UNICAOFERTAPRESENTACION", ftBoolean},
      {"FO_UNICOPUNTOVENTA", ftBoolean},
      {"BASE_AUTOINCREMENT", ftAutoInc},
  };
  // The primary key starts with FO_CODE, so it cannot list the offers of a product; FO_KEYLOAD
  // does that, sorted by description. FO_KEYTIPO groups by FO_TIPOOFERTA across all products.
  t.Indexes = {
      {"FO_KEYLOAD", "FO_PRODUCTO;FO_DESCRIPCION"},
      {"FO_KEYTIPO", "FO_TIPOOFERTA;FO_DESCRIPCION"},
  };
  return t;
}

TSchemaTable CodigosDeBarra() {
  // Fields as the program uses them (bar codes and unique offer codes).
  TSchemaTable t{.Name = "SCodeBar", .Module = kModuleInventario, .Inferred = true};
  // The code alone is the key, so a code leads to one product at most, while a product may have
  // many codes. Bar codes and unique offer codes share this key, so an offer code equal to an
  // existing bar code finds its place taken.
  t.Primary = "FBARRA_CODE";
  t.Fields = {{"FBARRA_CODE", ftString, 30, true},
              {"FBARRA_PRODUCTO", ftString, 30, true},
              {"FBARRA_TIPO", ftInteger},
              {"FBARRA_LOTETALLA", ftString, 50}};
  // The way back from a product to its codes, which the primary key cannot give.
  t.Indexes = {{"KEY_PRODUCTO", "FBARRA_PRODUCTO"}};
  return t;
}

TSchemaTable AjustesTmp() {
  // The template of the worksheets' private working tables: copied into the
  // station's temporary folder under the sheet's name, never opened here.
  // FA_LINEA keeps two rows of one product and lot apart in the primary
  // index (an import may place the same lot twice).
  TSchemaTable t{.Name = "SAjustesTmp", .Module = kModuleInventario};
  // If an import places lot L1 of product A1 twice with the same FA_LOTERANDOM 7, the rows become
  // (A1, L1, 7, 1) and (A1, L1, 7, 2). The line comes last, so both still stand together in a
  // search by product and lot.
  t.Primary = "FA_CODIGO;FA_LOTE;FA_LOTERANDOM;FA_LINEA";
  t.Fields = {
      {"FA_CODIGO", ftString, 30, true},
      {"FA_LOTE", ftString, 50},
      {"FA_LOTERANDOM", ftInteger},
      {"FA_LINEA", ftAutoInc},
      {"FA_REFERENCIA", ftString, 30},
      {"FA_DESCRIPCION", ftString, 120},
      {"FA_PUESTO", ftString, 30},
      {"FA_MANEJOINVENTARIO", ftSmallint},
      {"FA_EXISTENCIADECIMAL", ftBoolean},
      {"FA_MANAGEDETALLADO", ftBoolean},
      {"FA_DEPOSITOS", ftBoolean},
      {"FA_DEPOSITOSOURCE", ftInteger},
      {"FA_EXISTENCIATEORICA", ftCurrency},
      {"FA_EXISTENCIADETALLADA", ftCurrency},
      {"FA_EXISTENCIAFISICA", ftCurrency},
      {"FA_EXISTENCIAFISICADETALLADA", ftCurrency},
      {"FA_HASUPDATE", ftBoolean},
      {"FA_EXISTENCIAMINIMA", ftCurrency},
      {"FA_EXISTENCIAMAXIMA", ftCurrency},
      {"FA_DIASENTREGA", ftCurrency},
      {"FA_COMPRASANO", ftCurrency},
      {"FA_DEMANDA", ftCurrency},
      {"FA_PRECIOS", ftBlob},
      {"FA_PRESENTACION", ftBoolean},
  };
  // FA_LINEA ends each index, so rows with equal or empty text keep the order in which they were
  // added.
  t.Indexes = {
      {"FA_KEYDESCRIPCION", "FA_DESCRIPCION;FA_LINEA"},
      {"FA_KEYREFERENCIA", "FA_REFERENCIA;FA_LINEA"},
      {"FA_KEYPUESTO", "FA_PUESTO;FA_LINEA"},
  };
  return t;
}

}  // namespace

// Each call builds the whole list afresh and the caller owns the result. A builder whose call is
// not in this list adds no table, since the builders are local to this source file. Dictionary
// appends "config" to the name, as in Sinventarioconfig, and its last argument repeats the
// InventorySuffix of the table described: true for products and categories, left at false for
// warehouses.
std::vector<TSchemaTable> InventarioTables() {
  return {Productos(),
          Categorias(),
          Depositos(),
          ProveedorProducto(),
          ExistenciaPorDeposito(),
          Compuestos(),
          Seriales(),
          Lotes(),
          Ofertas(),
          CodigosDeBarra(),
          AjustesTmp(),
          Dictionary("Sinventario", kModuleInventario, true),
          Dictionary("Scategoria", kModuleInventario, true),
          Dictionary("Sdepositos", kModuleInventario)};
}

}  // namespace schema
