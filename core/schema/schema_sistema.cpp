// Tables of the system data module TSistemaFiles: companies, users,
// settings and counters, running totals and cost records, payment forms,
// user flags, the warehouse audit, the VAT-reduction scale, the
// point-of-sale change log and the accounting product's cost centres.
#include "core/schema/schema_modules.h"

namespace schema {
namespace {

using namespace nuxtor;

constexpr const char* kModuleSistema = "TSistemaFiles";

TSchemaTable Empresas() {
  // Fields as the program uses them (start-up, company window, connection).
  TSchemaTable t{.Name = "Sempresas", .Module = kModuleSistema, .Folder = TSchemaFolder::Local, .Inferred = true};
  t.Fields = {
      {"FE_CODIGO", ftString, 30, true},
      {"FE_DESCRIPCION", ftString, 100, true},
      {"FE_SIGLAS", ftString, 40},
      {"FE_NIT", ftString, 20},
      {"FE_RIF", ftString, 20},
      {"FE_DIRECCION1", ftMemo},
      {"FE_DIRECCION2", ftMemo},
      {"FE_TELEFONO", ftString, 40},
      {"FE_TELEFAX", ftString, 40},
      {"FE_EMAIL", ftString, 40},
      {"FE_WEBSITE", ftString, 40},
      {"FE_REPRESENTANTE", ftString, 80},
      {"FE_RIFREPRESENTANTE", ftString, 20},
      {"FE_DIRDATOS", ftString, 250},
      {"FE_DIRHISTORIA", ftString, 250},
      {"FE_DIRFORMAS", ftString, 250},
      {"FE_DIRSISTEMA", ftString, 250},
      {"FE_DIRLOCAL", ftString, 250},
      {"FE_DIRREPORTES", ftString, 250},
      {"FE_DIRFORMATOS", ftString, 250},
      {"FE_DIRCONTABILIDAD", ftString, 250},
      {"FE_EMPRESAACTIVA", ftString, 250},
      {"FE_DIRMANAGER", ftString, 250},
      {"FE_DIREMPRESA", ftString, 250},
      {"FE_TIPOCONEXION", ftBoolean},
      {"FE_HOSTNAME", ftString, 80},
      {"FE_MAINIP", ftString, 40},
      {"FE_MAINPORT", ftInteger},
      {"FE_ADMINIP", ftString, 40},
      {"FE_ADMINPORT", ftInteger},
      {"FE_TIMEOUT", ftInteger},
      {"FE_ACTIVEPING", ftBoolean},
      {"FE_PINGINTERVAL", ftInteger},
      {"FE_COMPRESSION", ftInteger},
      {"FE_USERADM", ftString, 20},
      {"FE_PASSWORDADM", ftString, 255},
      {"FE_USERBD", ftString, 20},
      {"FE_PASSWORDBD", ftString, 255},
      {"FE_LOGOREPORTE", ftBoolean},
      {"FE_LOGO", ftGraphic},
      {"FE_STATUS", ftBoolean},
      {"BASE_AUTOINCREMENT", ftAutoInc},
      // The branch role: 0 none, 1 head office, 2 branch.
      {"FE_TIPOSUCURSAL", ftSmallint},
  };
  t.Indexes = {{"FE_KEYDESCRIPCION", "FE_DESCRIPCION"}};
  return t;
}

TSchemaTable Usuarios() {
  TSchemaTable t{.Name = "Susuarios", .Module = kModuleSistema};
  t.Fields = {
      {"Nombre", ftString, 40, true},
      {"Code", ftAutoInc},
      {"Descripcion", ftString, 40},
      {"Ubicacion", ftString, 40},
      {"FechaCreación", ftDate},
      {"FechaCaduca", ftDate},
      {"Email", ftString, 60},
      {"Clave", ftString, 128, true},
      {"Status", ftSmallint},
      {"Horario", ftString, 250},
      {"Jornada", ftString, 250},
      {"AccesoUsuario", ftBoolean},
      {"ActivarSonido", ftBoolean},
      {"NameMenuADM", ftBlob},
      {"NameMenuVenta", ftBlob},
      {"NameMenuCompra", ftBlob},
      {"NameMenuBanco", ftBlob},
      {"NameMenuProdu", ftBlob},
      {"NameMenuTaller", ftBlob},
      {"Calendario", ftBlob},
      {"AccesoAdm", ftBoolean},
      {"AccesoVtas", ftBoolean},
      {"AccesoCompras", ftBoolean},
      {"AccesoBancos", ftBoolean},
      {"AccesoProduc", ftBoolean},
      {"AccesoTaller", ftBoolean},
      {"ModificaEstadistica", ftBoolean},
      {"ActivarSombra", ftBoolean},
      {"Activar3D", ftBoolean},
      {"AllowSystem", ftBoolean},
      {"FlagTransaccion", ftBlob},
      {"ArrayPrecios", ftString, 20},
      {"FlagMonedas", ftBoolean},
      {"LoadAllTransaction", ftBoolean},
      {"DirectorioHtml1", ftString, 150},
      {"DirectorioHtml2", ftString, 150},
      {"ForcePreview", ftBoolean},
      {"HidePrinter", ftBoolean},
      {"PrinterSetup", ftBoolean},
      {"BoldEncabezados", ftString, 10},
      {"ActiveMonedas", ftBoolean},
      {"LastUpdateFactor", ftDate},
      {"Directorio_Datos", ftString, 250},
      {"Directorio_Historia", ftString, 250},
      {"Directorio_Sistema", ftString, 250},
      {"Directorio_Formas", ftString, 250},
      {"Directorio_Formatos", ftString, 250},
      {"Directorio_Reportes", ftString, 250},
      {"Directorio_Local", ftString, 250},
      {"Grupo", ftString, 50},
      {"Directorio_Contabilidad", ftString, 250},
      {"Code_Empresa", ftString, 30},
      {"Usuario_Princial", ftString, 10},
      {"Directorio_Manager", ftString, 250},
      {"AccesoRestaurant", ftBoolean},
      {"NameMenuRestaurant", ftBlob},
      {"NameMenuRestPOS", ftBlob},
      {"StatusPOS", ftSmallint},
      {"FlagTranRestaurant", ftBlob},
      {"StatusRep", ftSmallint},
      {"Telefonos", ftString, 60},
      {"Limite", ftCurrency},
      {"MensajesDeTexto", ftBoolean},
      {"Code_Caja", ftString, 10},
      {"AccesoHotel", ftBoolean},
      {"EnabledEmail", ftBoolean},
      // Training mode of its own: AccesoVtas is module 1's access and must
      // not also mean "post nothing".
      {"ModoEntrenamiento", ftBoolean},
  };
  t.Indexes = {{"CODIGO", "Code", true}, {"CLAVE", "Clave"}};
  return t;
}

TSchemaTable Sistema() {
  // Fields as the program uses them: counters, taxes, decimals, names,
  // periods and the options read at login and by the document windows. One
  // row per invoice series, keyed by its code in DUMMYKEY; the row with an
  // empty code holds the company settings and the main series.
  TSchemaTable t{.Name = "SSistema", .Module = kModuleSistema, .Inferred = true};
  t.Primary = "DUMMYKEY";
  FieldList counters;
  for (const char* name : {"NO_FACTURA",
                           "NO_DEVOLUCION",
                           "NO_PRESUPUESTO",
                           "NO_PEDIDO",
                           "NO_NOTAENTREGA",
                           "NO_APARTADO",
                           "NO_FACTURALOTE",
                           "NO_CARGOS",
                           "NO_DESCARGOS",
                           "NO_TRANSFERENCIAS",
                           "NO_ORDENCOMPRA",
                           "NO_ORDENSERVICIO",
                           "NO_COMPRAS",
                           "NO_DEVOLUCIONCOMPRA",
                           "NO_NOTAENTREGAPROV",
                           "NO_AJUSTESINV",
                           "NO_REQUISICION",
                           "NO_SOLCOTIZA",
                           "NO_RECIBOCAJA",
                           "NO_NOTASCREDITO",
                           "NO_NOTASDEBITO",
                           "NO_NOTASCREDITOPROV",
                           "NO_NOTASDEBITOPROV",
                           "NO_NOTAXRETENCIONCXP",
                           "NO_CONSTANCIARETENCION",
                           "NO_RETENCIONPROVEEDOR",
                           "NO_RETENCIONESPECIAL",
                           "NO_GRUPOGASTO",
                           "NO_PRXSERIALIZACION"}) {
    counters.push_back({name, ftInteger});
    counters.push_back({std::string(name) + "PENDIENTE", ftInteger});
  }
  t.Fields = Join({
      {{"DUMMYKEY", ftString, 10}, {"SERIECREADAPOR", ftString, 40}},
      counters,
      {
          {"NO_CONTROL", ftInteger},           {"NO_ESTABLECIMIENTO", ftString, 7}, {"NO_TIPOFACTURA", ftString, 2},
          {"NO_TIPONCREDITO", ftString, 2},    {"NO_TIPONDEBITO", ftString, 2},     {"NO_TIPONOTAENTREGA", ftString, 2},
          {"NO_TIPORETENCION", ftString, 2},   {"NO_RANGOFACTURAINIT", ftInteger},  {"NO_RANGOFACTURAFIN", ftInteger},
          {"NO_RANGONCREDITOINI", ftInteger},  {"NO_RANGONCREDITOFIN", ftInteger},  {"NO_RANGONDEBITOINI", ftInteger},
          {"NO_RANGONDEBITOFIN", ftInteger},   {"NO_RANGONENTREGAINI", ftInteger},  {"NO_RANGONENTREGAFIN", ftInteger},
          {"NO_RANGORETENCIONINI", ftInteger}, {"NO_RANGORETENCIONFIN", ftInteger}, {"NO_RANGODIAS", ftInteger},
          {"NO_LOCKRECORD", ftBoolean},        {"NO_USEESTADISTICAS", ftBoolean},   {"NO_IGUALARTRASLADOS", ftBoolean},
          {"TIEMPOCHEQUEUSUARIOS", ftInteger}, {"BLOQUEODEUSUARIOS", ftInteger},
      },
      Numbered("NOMBRE_PRECIO", 1, 6, "", ftString, 20),
      {
          {"MONEDA_DEFECTO", ftString, 10},
          {"ACTIVAR_IMPUESTO1", ftBoolean},
          {"IMPUESTO1", ftString, 20},
          {"MTO_IMPUESTO1", ftCurrency},
          {"MTO_IMPUESTO1P", ftBoolean},
          {"IVA1", ftCurrency},
          {"SUMARFLETEIMP1VENTAS", ftBoolean},
          {"SUMARFLETEIMP1COMPRAS", ftBoolean},
          {"ACTIVAR_IMPUESTO2", ftBoolean},
          {"IMPUESTO2", ftString, 20},
          {"MTO_IMPUESTO2", ftCurrency},
          {"MTO_IMPUESTO2P", ftBoolean},
          {"IVA2", ftCurrency},
          {"SUMARFLETEIMP2VENTAS", ftBoolean},
          {"SUMARFLETEIMP2COMPRAS", ftBoolean},
          {"CONTRIBUYENTE_ESPECIAL", ftBoolean},
          {"UNASOLARETENCION", ftBoolean},
          {"FACTURACION_ELECTRONICA", ftBoolean},
          {"IDENTIDADFISCAL1", ftString, 20},
          {"IDENTIDADFISCAL2", ftString, 20},
          {"TIPO_PERSONAJURIDICA", ftString, 20},
          {"RIF", ftString, 20},
          {"UTILIDADENPORCENTAJE", ftBoolean},
          {"DECIMALESXDEFECTO", ftSmallint},
          {"DECIMALES_CANTIDAD", ftSmallint},
          {"UTILIZARCTMOSVENTAS", ftBoolean},
          {"COMISIONVENTASAFTERCANCEL", ftBoolean},
          {"AJUSTEDETALLADO", ftBoolean},
          {"SERIALESXDEPOSITO", ftBoolean},
          {"BLOCKAUTODROP", ftBoolean},
          {"BUSQUEDA_ASTERISCO", ftBoolean},
          {"ULTIMA_RECONVERSION", ftFloat},
          {"DIAS_RECONVERSION", ftInteger},
          {"REDONDEOVENTAS", ftString, 10},
          {"AUTOCODECATEGORIA", ftBoolean},
          {"FILLCODECATEGORIA", ftBoolean},
          {"AUTOCODEINVENTARIO", ftBoolean},
          {"FILLCODEINVENTARIO", ftBoolean},
          {"AUTOCODEZONA", ftBoolean},
          {"FILLCODEZONA", ftBoolean},
          {"AUTOCODECLIENTE", ftBoolean},
          {"FILLCODECLIENTE", ftBoolean},
          {"AUTOCODEVENDEDOR", ftBoolean},
          {"FILLCODEVENDEDOR", ftBoolean},
          {"AUTOCODEPROVEEDOR", ftBoolean},
          {"FILLCODEPROVEEDOR", ftBoolean},
          {"AUTOCODECONCEPTO", ftBoolean},
          {"FILLCODECONCEPTO", ftBoolean},
          {"AUTOCODEBENEFICIARIO", ftBoolean},
          {"FILLCODEBENEFICIARIO", ftBoolean},
          {"ESTADANO2000", ftString, 50},
          {"ESTADANO1999", ftString, 50},
          {"ESTADANO1998", ftString, 50},
          {"NAMEPERIODO", ftString, 50},
          {"FECHA_INICIOPERIODO", ftDate},
          {"FECHA_FINALPERIODO", ftDate},
          {"CIERRE_DONE", ftBoolean},
          {"NameGiros", ftString, 30},
          {"NameNDCliente", ftString, 30},
          {"AbreNDCliente", ftString, 10},
          {"NameNCCliente", ftString, 30},
          {"AbreNCCliente", ftString, 10},
          {"NameNDProveedor", ftString, 30},
          {"AbreNDProveedor", ftString, 10},
          {"NameNCProveedor", ftString, 30},
          {"AbreNCProveedor", ftString, 10},
          {"NameComision", ftString, 30},
          {"NameFleteVenta", ftString, 30},
          {"NameFleteCompra", ftString, 30},
          {"NameExistencia", ftString, 30},
          {"NameClasificacion", ftString, 30},
          {"NameAutorizados", ftString, 30},
          {"NameMatrices", ftString, 30},
          {"NAMEPESO", ftString, 30},
          {"ACTIVAR_CODIGOUNICO", ftBoolean},
          {"TIPOCOSTO", ftSmallint},
          {"TIPO_CALCULOUTILIDAD", ftSmallint},
          {"UTILIZA_FACTOR", ftString, 10},
          {"UTILIZA_FACTOR2", ftString, 10},
          {"MontoFleteDefecto", ftCurrency},
          {"MODO_IVA", ftInteger},
          {"IGUALARCORRELATIVO", ftBoolean},
          {"IGUALARCORRELATIVOCOMPRA", ftBoolean},
          {"SERIALESUNICOS", ftBoolean},
          {"PORCENT_ESPECIAL", ftCurrency},
          {"MODORETENCIONVENTA", ftInteger},
          {"MODORETENCIONCOMPRA", ftInteger},
          {"CLASIFICACION_CARGOS", ftInteger},
          {"CLASIFICACION_DESCARGOS", ftInteger},
          {"CLASIFICACION_RETENCION", ftInteger},
          {"CLASIFICACION_RETENCION_CLIENT", ftInteger},
          {"TIPO_CONVENIOVALIDA", ftInteger},
          {"IMP_DEBITOBANCARIO", ftCurrency},
          {"UNIDAD_TRIBUTARIA", ftCurrency},
          {"FECHA_ULTIMAFACTURA", ftDate},
          {"MONTO_ULTIMAFACTURA", ftCurrency},
          {"CANTIDAD_ULTIMAFACTURA", ftInteger},
          {"MESES_HISTORICO", ftInteger},
          {"MESES_ORDENESCOMPRA", ftInteger},
          {"MESES_PEDIDOS", ftInteger},
          {"MESES_PRESUPUESTOS", ftInteger},
          {"VIGENCIA_CARNET", ftInteger},
          {"TIPOSERIE", ftInteger},
          {"DESCUENTOPRONTOPAGO", ftBlob},
          {"DESCRIPCIONPERIODOS", ftBlob},
          {"BASE_AUTOINCREMENT", ftAutoInc},
      },
  });
  return t;
}

TSchemaTable Fixed() {
  // Fields as the program uses them (running totals, stock, cost records).
  TSchemaTable t{.Name = "SFixed", .Module = kModuleSistema, .InventorySuffix = true, .Inferred = true};
  t.Primary = "FX_TIPO;FX_CODIGO";
  t.Fields = {
      {"FX_TIPO", ftString, 1, true},
      // Wide enough for every master code kept here, the 40-character bank
      // account number included.
      {"FX_CODIGO", ftString, 50, true},
      {"FX_VISIBLE", ftBoolean},
      {"FX_SALDO", ftCurrency},
      {"FX_SALDOMONEDAEXT", ftCurrency},
      {"FX_SALDOADELANTO", ftCurrency},
      {"FX_SALDOADELANTOEXT", ftCurrency},
      {"FX_ULTIMOCORTE", ftDate},
      {"FX_LASTOPERATION", ftBlob},  // fifteen 112-byte last operations
      {"FX_HASOPERATION", ftBoolean},
      {"FX_EXISTENCIA", ftCurrency},
      {"FX_EXISTENCIADETALLADA", ftCurrency},
      {"FX_EXISTENCIAAPARTADA", ftCurrency},
      {"FX_EXISTENCIAPEDIDO", ftCurrency},
      {"FX_EXISTENCIAORDENCOMPRA", ftCurrency},
      {"FX_EXISTENCIAINICIAL", ftCurrency},
      {"FX_EXISTENCIAINICIALDETALLADA", ftCurrency},
      {"FX_EXISTINICIALAJUSTE", ftCurrency},
      {"FX_EXISTENCIAMAXIMA", ftCurrency},
      {"FX_EXISTENCIAMINIMA", ftCurrency},
      {"FX_COSTOINICIALINV", ftCurrency},
      {"FX_COSTOAJUSTADO", ftCurrency},
      {"FX_COSTOAJUSTADOINICIAL", ftCurrency},
      {"FX_COSTODETALLADO", ftCurrency},
      {"FX_DIASENTREGA", ftInteger},
      {"FX_ESTADISTICA", ftBlob},
      {"FX_COMPRASANO", ftFloat},  // a product's purchases of the year; a customer's last batch net
      {"FX_COSTOS", ftBlob},
      {"BASE_AUTOINCREMENT", ftAutoInc},
  };
  return t;
}

TSchemaTable FormasPago() {
  // Fields as the program uses them (payment windows).
  TSchemaTable t{.Name = "SFormasPago", .Module = kModuleSistema, .Inferred = true};
  t.Primary = "PG_CODE";
  t.Fields = {
      {"PG_CODE", ftString, 10, true},     {"PG_DESCRIPCION", ftString, 40},    {"PG_ORIGENPAGO", ftSmallint},
      {"PG_MONEDA", ftString, 10},         {"PG_MONEDATIPO", ftSmallint},       {"PG_MONEDAMODO", ftSmallint},
      {"PG_MONEDAFACTOR", ftCurrency},     {"PG_TRANSACCIONES", ftBoolean},        {"PG_STRINGVENTAS", ftString, 250},
      {"PG_STRINGCOMPRAS", ftString, 250}, {"PG_STRINGCUENTAS", ftString, 250}, {"PG_USUARIO", ftBoolean},
      {"PG_MINIMO", ftCurrency},           {"PG_MAXIMO", ftCurrency},           {"PG_UNICO", ftBoolean},
      {"PG_CLAVEAUTORIZA", ftBoolean},     {"PG_PUNTOVENTA", ftBoolean},        {"BASE_AUTOINCREMENT", ftAutoInc},
  };
  return t;
}

TSchemaTable UsersFlag() {
  // Fields as the program uses them: a row (user, kind, value), kind "1"
  // forbidding a payment form to the user, "2" a warehouse, "3" a payment
  // form to the customer whose row reads "CLT" + code.
  TSchemaTable t{.Name = "SUsersFlag", .Module = kModuleSistema, .Inferred = true};
  t.Primary = "FU_CODEUSER;FU_TIPO;FU_CODE";
  t.Fields = {{"FU_CODEUSER", ftString, 30, true}, {"FU_TIPO", ftString, 1, true}, {"FU_CODE", ftString, 30}};
  t.Indexes = {{"FU_INDEXTIPO", "FU_TIPO;FU_CODEUSER;FU_CODE"}};
  return t;
}

TSchemaTable Auditoria() {
  TSchemaTable t{.Name = "qzAuditDepositos", .Module = kModuleSistema, .Optional = true};
  t.Fields = {{"FAU_MODULO", ftString, 100},
              {"FAU_LINEA", ftInteger},
              {"FAU_VALORDEPOSITO", ftInteger},
              {"FAU_TIPOINCIDENCIA", ftInteger},
              {"FAU_TIPOOPERCION", ftInteger}};
  return t;
}

TSchemaTable CierreEstadisticas() {
  // The resume point of a statistics closing: one row (CE_CLAVE 1) written
  // in the same transaction as each batch of rotated running totals, with
  // the last key done and the department and warehouse sums so far.
  TSchemaTable t{.Name = "SCierreEstadisticas", .Module = kModuleSistema};
  t.Primary = "CE_CLAVE";
  t.Fields = {{"CE_CLAVE", ftInteger, 0, true},
              {"CE_ESTADO", ftInteger},
              {"CE_TIPO", ftString, 1},
              {"CE_CODIGO", ftString, 50},
              {"CE_SUMAS", ftMemo}};
  return t;
}

TSchemaTable EscalaDctoIVA() {
  // Fields as the program uses them; FES_ESTACION is the station the scale
  // belongs to (the range of FS_INDEXESTACION).
  TSchemaTable t{.Name = "SEscalaDctoIVA", .Module = kModuleSistema, .Optional = true, .Inferred = true};
  t.Fields = {
      {"FES_ESTACION", ftInteger},
      {"FES_TIPOC", ftSmallint},
      {"FES_DESDE", ftFloat},
      {"FES_HASTA", ftFloat},
      {"FES_DESCUENTO", ftFloat},
      {"FES_FECHA", ftDate},
      {"FES_INDEXFACTORY", ftString, 10},
      {"FES_INDEXBMC", ftString, 10},
      {"FES_INDEXBEMATECH", ftString, 10},
      {"FES_INDEXVMAX", ftString, 10},
      {"FES_INDXEPSONNEW", ftString, 10},
      {"BASE_AUTOINCREMENT", ftAutoInc},
  };
  t.Indexes = {{"FS_INDEXESTACION", "FES_ESTACION;BASE_AUTOINCREMENT"}};
  return t;
}

TSchemaTable CambiosPuntoDeVenta() {
  TSchemaTable t{.Name = "SUpdate", .Module = kModuleSistema, .Folder = TSchemaFolder::PointOfSale};
  t.Primary = "FM_TIPO;FM_CODE;FM_CODEOFERTA";
  t.Fields = {{"FM_TIPO", ftSmallint}, {"FM_CODE", ftString, 30}, {"FM_CODEOFERTA", ftString, 30},
              {"FM_ULTFECHA", ftDate}, {"FM_UPDATE", ftBoolean},  {"FM_UPDATEESTACION", ftString, 250}};
  return t;
}

TSchemaTable CentrosDeCosto() {
  TSchemaTable t{.Name = "qzCCostos", .Module = kModuleSistema, .Folder = TSchemaFolder::Accounting};
  t.Primary = "CODIGO";
  t.Fields = {{"CODIGO", ftString, 30, true}, {"DESCRIPCION", ftString, 40, true},
              {"CGRUPO", ftString, 30},       {"MANEJA_PRESUPUESTO", ftBoolean},
              {"STATUS", ftBoolean},          {"MOVIMIENTO", ftBoolean}};
  return t;
}

// The accounting product's companies, read for the account mask. Fields as
// the program uses them.
TSchemaTable EmpresasContables() {
  TSchemaTable t{.Name = "qzCEmpresas", .Module = kModuleSistema, .Folder = TSchemaFolder::Accounting, .Inferred = true};
  t.Primary = "CODIGO";
  t.Fields = {{"CODIGO", ftString, 30, true}, {"FORMATO_CUENTA", ftString, 30}, {"SEPARADOR", ftString, 1}};
  return t;
}

// The text-message outbox: one row per message and phone, written by the
// composer and sent by the message service outside the program.
TSchemaTable MensajeriaMov() {
  TSchemaTable t{.Name = "SMensajeriaMov", .Module = kModuleSistema};
  t.Primary = "FSMS_NUMERO";
  t.Fields = {{"FSMS_NUMERO", ftAutoInc, 0, true},
              {"FSMS_ORIGENMENSAJE", ftInteger},
              {"FSMS_STATUSMENSAJE", ftInteger},
              {"FSMS_CODEMENSAJE", ftInteger},
              {"FSMS_FECHAMENSAJE", ftDate},
              {"FSMS_HORAMENSAJE", ftTime},
              {"FSMS_TEXTOMENSAJE", ftString, 120},
              {"FSMS_CODEBENEFICIARIO", ftString, 50},
              {"FSMS_TELEFONODESTINO", ftString, 40},
              {"FSMS_USUARIOMSG", ftString, 30},
              {"FSMS_EQUIPO", ftString, 15}};
  return t;
}

// Sales templates: a named set of products with quantities and six prices
// of its own, taken over by a sale in one step. The price sets are six
// 320-byte price-level images, level 1 first.
TSchemaTable PlantillaVentas() {
  TSchemaTable t{.Name = "SPlantillaVentas", .Module = kModuleSistema};
  t.Primary = "FPV_CODIGO";
  t.Fields = {{"FPV_CODIGO", ftString, 30, true},
              {"FPV_DESCRIPCION", ftString, 60},
              {"FPV_DESCRIPCIONDETALLADA", ftMemo},
              {"FPV_STATUS", ftBoolean},
              {"FPV_FECHAINICIO", ftDate},
              {"FPV_FECHAFINAL", ftDate},
              {"FPV_COMISION", ftBCD, 4},
              {"FPV_COMISIONPORCENT", ftBoolean},
              {"FPV_TIPOUPDATE", ftInteger},
              {"FPV_COSTOS", ftBlob}};
  return t;
}

// The lines of a sales template; FPD_AUTO is the row identity a
// modification matches its lines by.
TSchemaTable PlantillaVentasDetalle() {
  TSchemaTable t{.Name = "SPlantillaVentasDetalle", .Module = kModuleSistema};
  t.Primary = "FPD_CODIGO;FPD_AUTO";
  t.Fields = {{"FPD_CODIGO", ftString, 30, true},  {"FDP_CODEPRODUCTO", ftString, 30},
              {"FDP_CANTIDAD", ftBCD, 4},          {"FDP_CODEPRESENTA", ftString, 60},
              {"FDP_ORIGENAUTO", ftInteger},       {"FDP_FACTORPRESENTA", ftBCD, 4},
              {"FDP_COSTOS", ftBlob},              {"FPD_AUTO", ftAutoInc}};
  t.Indexes = {{"FDP_KEYPRODUCTO", "FDP_CODEPRODUCTO;FPD_CODIGO;FPD_AUTO"}};
  return t;
}

// The branch exchange's journal: a row per package sent or applied
// (FIX_DOCUMENTO empty) and one per document applied from a head-office
// package (its sender's identity), so that no package or document is
// applied twice.
TSchemaTable Intercambio() {
  TSchemaTable t{.Name = "SIntercambio", .Module = kModuleSistema};
  t.Primary = "FIX_ID;FIX_DOCUMENTO";
  t.Fields = {{"FIX_ID", ftString, 32, true},   {"FIX_DOCUMENTO", ftString, 120},
              {"FIX_TIPO", ftString, 10},       {"FIX_SUCURSAL", ftSmallint},
              {"FIX_ARCHIVO", ftString, 60},    {"FIX_FECHA", ftDateTime},
              {"FIX_USUARIO", ftString, 30},    {"FIX_ESTADO", ftString, 20},
              {"FIX_SECUENCIA", ftInteger}};
  // A head-office document is applied once, whichever package brings it;
  // a package's sequence is looked up per branch.
  t.Indexes = {{"FIX_KEYDOCUMENTO", "FIX_DOCUMENTO"}, {"FIX_KEYSECUENCIA", "FIX_SUCURSAL;FIX_SECUENCIA"}};
  return t;
}

// The head office's branch register, one row per branch (its code is its
// warehouse code), and the stock each branch last reported. FS_CLAVE is
// the branch's key (64 hex digits; empty for a branch registered before
// keys), FS_SECENVIO the sequence of the last package sent to it.
TSchemaTable Sucursales() {
  TSchemaTable t{.Name = "qzSucursales", .Module = kModuleSistema, .Folder = TSchemaFolder::Sucursales};
  t.Primary = "FS_CODE";
  t.Fields = {{"FS_CODE", ftString, 10, true}, {"FS_NOMBRE", ftString, 60},    {"FS_ABREVIATURA", ftString, 10},
              {"FS_RESPONSABLE", ftString, 60}, {"FS_TELEFONOS", ftString, 60}, {"FS_EMAIL", ftString, 100},
              {"FS_SERIE", ftString, 30},       {"FS_DETALLE", ftMemo},        {"FS_DIRECCION", ftMemo},
              {"FS_METODOENVIO", ftSmallint},   {"FS_CREACION", ftDate},       {"FS_CLAVE", ftString, 64},
              {"FS_SECENVIO", ftInteger}};
  t.Indexes = {{"FS_KEYSERIE", "FS_SERIE"}};
  return t;
}

TSchemaTable ExistenciasSucursal() {
  TSchemaTable t{.Name = "qzExistencias", .Module = kModuleSistema, .Folder = TSchemaFolder::Sucursales};
  t.Primary = "FSUC_CODIGO;FSUC_SUCURSAL";
  t.Fields = {{"FSUC_CODIGO", ftString, 30, true},   {"FSUC_SUCURSAL", ftString, 10, true},
              {"FSUC_EXISTENCIA", ftFloat},          {"FSUC_EXISTENCIADETALLADA", ftFloat},
              {"FSUC_EXISTENCIAMINIMA", ftFloat},    {"FSUC_EXISTENCIAMAXIMA", ftFloat},
              {"FSUC_ULTIMAACTUALIZACION", ftDate}};
  return t;
}

}  // namespace

std::vector<TSchemaTable> SistemaTables() {
  return {Empresas(),  Usuarios(),  Sistema(),       Dictionary("SSistema", kModuleSistema), Fixed(),         FormasPago(),
          UsersFlag(), Auditoria(), EscalaDctoIVA(), CambiosPuntoDeVenta(),           CentrosDeCosto(),
          EmpresasContables(), MensajeriaMov(), PlantillaVentas(), PlantillaVentasDetalle(), CierreEstadisticas(),
          Intercambio(), Sucursales(), ExistenciasSucursal()};
}

}  // namespace schema
