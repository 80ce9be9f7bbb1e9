// Tables of the bank data module TBancosFiles: bank accounts, currencies,
// concepts, beneficiaries, fixed payments, institutions, bank transactions
// and their accounts, payment-form flags, the tax on large financial
// transactions, the dictionaries and the accounting product's auxiliaries.
#include "core/schema/schema_modules.h"

namespace schema {
namespace {

using namespace nuxtor;

// Shared by the tables and the Dictionary calls at the end, so that they all carry the same module
// string.
constexpr const char* kModuleBancos = "TBancosFiles";

// The members not named in the initializer (Folder, Inferred) keep their defaults. Names in
// Primary and Indexes refer to fields by text alone, which the compiler doesn't check: renaming a
// field means changing those strings too. FB_NOCUENTA is 40 wide, like FTB_BANCO, FE_BANCOORIGEN
// and FAC_BANCO further down, so widening it alone would let in numbers that those columns can't
// hold.
TSchemaTable Bancos() {
  TSchemaTable t{.Name = "Sbancos", .Module = kModuleBancos};
  t.Primary = "FB_NOCUENTA";
  // Join puts the pieces together in the order written, which lets the Numbered groups stand
  // between ordinary fields. The commission accounts and the commission concepts use the same
  // bounds, 1 to 3; change both together, or one series will be longer than the other.
  t.Fields = Join({
      {
          {"FB_NOCUENTA", ftString, 40, true},
          {"FB_DESCRIPCION", ftString, 40, true},
          {"FB_DESCRIPCIONDETALLADA", ftMemo},
          {"FB_CONTACTO", ftString, 20},
          {"FB_SUCURSAL", ftString, 40},
          {"FB_DIRECCION", ftString, 40},
          {"FB_TELEFONOS", ftString, 40},
          {"FB_FAX", ftString, 20},
          {"FB_EMAIL", ftString, 20},
          {"FB_WEBSITE", ftString, 40},
          {"FB_IMPRIMIRLOTE", ftBoolean},
          {"FB_FORMATOCHEQUES", ftString, 40},
          {"FB_FORMATODEPOSITOS", ftString, 40},
          {"FB_FORMATOSNDEBITOS", ftString, 40},
          {"FB_FORMATOSNCREDITO", ftString, 40},
          {"FB_IMPUESTO", ftBoolean},
          {"FB_TIPOENDOSO", ftBoolean},
          {"FB_MONEDA", ftString, 40, true},
          {"FB_IMPRIMIRCOMP", ftBoolean},
          {"FB_TIPO", ftSmallint},
          {"FB_CODIGO", ftString, 20},
          {"FB_TIPOCUENTA", ftSmallint, 0, true},
          {"FB_STATUS", ftBoolean},
          {"FB_CUENTABANCO", ftString, 30},
          {"FB_CUENTADEBITO", ftString, 30},
      },
      Numbered("FB_CUENTACOMISION", 1, 3, "", ftString, 30),
      {
          {"FB_CONCEPTOBANCO", ftString, 30},
          {"FB_CONCEPTODEBITO", ftString, 30},
      },
      Numbered("FB_CONCEPTOCOMISION", 1, 3, "", ftString, 30),
      {
          {"FB_HIDECAJA", ftBoolean},
          {"FB_CUENTACAJA", ftString, 30},
          {"FB_CONCEPTOCAJA", ftString, 30},
      },
  });
  t.Indexes = {{"FB_KEYNOMBRE", "FB_DESCRIPCION", false, true}};
  return t;
}

// Two columns are ftAutoInc: FM_CODE, which is the key, and BASE_AUTOINCREMENT, which is in
// neither key nor index. Take FM_CODE to identify a currency.
TSchemaTable Monedas() {
  TSchemaTable t{.Name = "Smoneda", .Module = kModuleBancos};
  t.Primary = "FM_CODE";
  // Entries are positional: name, type, size, flag. FM_CODE spells out a size of 0 only to reach
  // the flag behind it.
  t.Fields = {
      {"FM_CODE", ftAutoInc, 0, true},    {"FM_TIPO", ftSmallint},       {"FM_DESCRIPCION", ftString, 40},
      {"FM_STATUS", ftBoolean},           {"FM_SIMBOLO", ftString, 20},  {"FM_FACTOR", ftCurrency},
      {"FM_LASTUPDATE", ftDateTime},      {"FM_TIPOUPDATE", ftInteger},  {"FM_MAYORCOTIZACION", ftCurrency},
      {"FM_MENORCOTIZACION", ftCurrency}, {"FM_LASTFACTOR", ftCurrency}, {"BASE_AUTOINCREMENT", ftAutoInc},
  };
  t.Indexes = {{"FM_KEYDESCRIPCION", "FM_DESCRIPCION", false, true}};
  return t;
}

// The key is the string code, not the counter, which sits in the middle of the list.
// FTB_CODECONCEPTO in Stransbanco and FBF_CONCEPTO in Spagosfijos are also 20 wide, so keep the
// widths in step.
TSchemaTable Conceptos() {
  TSchemaTable t{.Name = "Sconceptos", .Module = kModuleBancos};
  t.Primary = "FBC_CODIGO";
  t.Fields = {
      {"FBC_CODIGO", ftString, 20, true},      {"FBC_TIPO", ftSmallint},
      {"FBC_DESCRIPCION", ftString, 40, true}, {"FBC_STATUS", ftBoolean},
      {"FBC_DESCRIPCIONDETALLADA", ftMemo},    {"FBC_PRESUPUESTO", ftBlob},
      {"FBC_CATEGORIA", ftString, 50},         {"BASE_AUTOINCREMENT", ftAutoInc},
      {"FBC_CUENTADEBITO", ftString, 30},      {"FBC_CUENTACREDITO", ftString, 30},
      {"FBC_TIPOCONCEPTO", ftString, 5},
  };
  t.Indexes = {{"FBC_KEYDESCRIPCION", "FBC_DESCRIPCION", false, true}};
  return t;
}

// There is no BASE_AUTOINCREMENT here, so FBB_CODIGO is the only column that identifies a row. It
// is 20 wide, as is FTB_CODEBENEFICIARIO in Stransbanco.
TSchemaTable Beneficiarios() {
  TSchemaTable t{.Name = "Sbeneficiario", .Module = kModuleBancos};
  t.Primary = "FBB_CODIGO";
  t.Fields = {
      {"FBB_CODIGO", ftString, 20, true}, {"FBB_TIPO", ftSmallint},
      {"FBB_STATUS", ftBoolean},          {"FBB_DESCRIPCION", ftString, 20, true},
      {"FBB_MONTO", ftCurrency},          {"FBB_CONCEPTO", ftString, 80},
      {"FBB_CUENTA", ftString, 80},       {"FBB_DESCRIPCIONDETALLADA", ftMemo},
      {"FBB_DIRECCION", ftMemo},          {"FBB_TELEFONO", ftString, 40},
      {"FBB_EMAIL", ftString, 40},
  };
  t.Indexes = {{"FBB_KEYDESCRIPCION", "FBB_DESCRIPCION", false, true}};
  return t;
}

// Declares no key, no index and no counter. Nothing in the definition keeps two equal payments
// apart or speeds up a search, so code has to walk or filter the rows.
TSchemaTable PagosFijos() {
  TSchemaTable t{.Name = "Spagosfijos", .Module = kModuleBancos};
  t.Fields = {
      {"FBF_TIPO", ftSmallint},
      {"FBF_PROXIMOPAGO", ftDateTime},
      {"FBF_STATUS", ftBoolean},
      {"FBF_BENEFICIARIO", ftString, 80},
      {"FBF_CONCEPTO", ftString, 20},
      {"FBF_BANCO", ftString, 20},
      {"FBF_ULTIMAFECHAPAGO", ftDateTime},
      {"FBF_FRECUENCIADEPAGO", ftSmallint},
      {"FBF_MONTO", ftCurrency},
  };
  return t;
}

TSchemaTable Instituciones() {
  // Fields as the program uses them.
  TSchemaTable t{.Name = "SInstitucion", .Module = kModuleBancos, .Inferred = true};
  // The code is the key, so it can't repeat; the counter is an ordinary extra column here, outside
  // key and index.
  t.Primary = "FIF_CODIGO";
  t.Fields = {{"FIF_CODIGO", ftString, 20, true},
              {"FIF_DESCRIPCION", ftString, 40, true},
              {"FIF_TELEFONOSCONFORMACION", ftString, 60},
              {"BASE_AUTOINCREMENT", ftAutoInc}};
  t.Indexes = {{"FIF_KEYDESCRIPCION", "FIF_DESCRIPCION", false, true}};
  return t;
}

TSchemaTable TransaccionesBancarias() {
  // Fields as the program uses them (bank movements, their browsers and
  // the opening movement of an account).
  TSchemaTable t{.Name = "Stransbanco", .Module = kModuleBancos, .Inferred = true};
  // There is no primary key: FTB_BANCO and FTB_DOCUMENTO may repeat, and the counter is what tells
  // movements apart. Beneficiary and concept are each held twice, as a text of 80 and as a code of
  // 20. Day and time are separate columns too, so ordering by moment needs both FTB_FECHA and
  // FTB_HORAOPERACION.
  t.Fields = {
      {"FTB_BANCO", ftString, 40, true},      {"FTB_TIPO", ftSmallint, 0, true},
      {"FTB_DOCUMENTO", ftString, 30},        {"FTB_FECHA", ftDate},
      {"FTB_HORAOPERACION", ftTime},          {"FTB_STATUS", ftString, 1},
      {"FTB_BENEFICIARIO", ftString, 80},     {"FTB_CODEBENEFICIARIO", ftString, 20},
      {"FTB_ORIGENBENEFICIARIO", ftSmallint}, {"FTB_CONCEPTO", ftString, 80},
      {"FTB_CODECONCEPTO", ftString, 20},     {"FTB_MONTO", ftCurrency},
      {"FTB_IMPUESTO", ftCurrency},           {"FTB_MONEDAORIGINAL", ftString, 40},
      {"FTB_FACTORORIGINAL", ftCurrency},     {"FTB_FECHACONCILIACION", ftDate},
      {"FTB_FECHALIBERACION", ftDate},        {"FTB_STATUSLIBERACION", ftBoolean},
      {"FTB_NROCOMPROBANTE", ftString, 30},   {"FTB_MEMODETALLE", ftMemo},
      {"FTB_SUCURSALORIGEN", ftSmallint},     {"FTB_USER", ftInteger},
      {"BASE_AUTOINCREMENT", ftAutoInc},
  };
  // A search can use an index only through its leading fields, which is why two of these hold the
  // same three fields. FTB_KEYDOCUMENTO finds a document number in a bank whatever its type;
  // FTB_KEYLOTE runs through one type of a bank in document order. FTB_KEYORDEN gives a bank's
  // movements in the order they were added, and FTB_KEYREPORT starts from the beneficiary.
  t.Indexes = {
      {"FTB_KEYDOCUMENTO", "FTB_BANCO;FTB_DOCUMENTO;FTB_TIPO"},
      {"FTB_KEYORDEN", "FTB_BANCO;BASE_AUTOINCREMENT"},
      {"FTB_KEYREPORT", "FTB_CODEBENEFICIARIO;FTB_BANCO;FTB_TIPO"},
      {"FTB_KEYLOTE", "FTB_BANCO;FTB_TIPO;FTB_DOCUMENTO"},
  };
  return t;
}

TSchemaTable TransaccionesCuentas() {
  // Fields as the program uses them: the account lines of a bank movement;
  // the key (1, account, true) selects an account's deferred deposits.
  TSchemaTable t{.Name = "STransCuentas", .Module = kModuleBancos, .Inferred = true};
  // FE_OPERACIONAUTOINC is a plain integer because it holds the number of another row, the
  // movement the line belongs to; the line's own number is BASE_AUTOINCREMENT.
  t.Fields = {
      {"FE_TIPOOPERACION", ftSmallint},  {"FE_OPERACIONAUTOINC", ftInteger}, {"FE_TIPOTRANSACCION", ftSmallint},
      {"FE_CODECUENTA", ftString, 30},   {"FE_AUXILIAR", ftString, 30},      {"FE_CTOCOSTO", ftString, 30},
      {"FE_BANCOORIGEN", ftString, 40},  {"FE_ESDEBITOBANCARIO", ftBoolean}, {"FE_VISIBLE", ftBoolean},
      {"FE_MONTO", ftCurrency},          {"FE_MONTOCOMISION", ftCurrency},   {"FE_MONTOIMPUESTO", ftCurrency},
      {"FE_MTOBASE", ftCurrency},        {"FE_MTOEFECTIVO", ftCurrency},     {"FE_DESCRIPCIONCOMPROBANTE", ftBlob},
      {"BASE_AUTOINCREMENT", ftAutoInc},
  };
  // The key quoted above goes with FE_KEYDIFERIDO: 1 for FE_TIPOOPERACION, the account for
  // FE_CODECUENTA, true for FE_VISIBLE. Key values are matched by position, so reordering the
  // fields would make that search compare the wrong columns. FE_KEYLOAD gathers the lines of one
  // movement.
  t.Indexes = {
      {"FE_KEYLOAD", "FE_OPERACIONAUTOINC"},
      {"FE_KEYDIFERIDO", "FE_TIPOOPERACION;FE_CODECUENTA;FE_VISIBLE"},
      {"FE_KEYREPORT", "FE_TIPOOPERACION;FE_CODECUENTA"},
  };
  return t;
}

TSchemaTable Conciliaciones() {
  // Fields as the reconciliation browser and its statement read them: one
  // row per reconciliation of a bank account, numbered by FAC_NOOPERACION.
  TSchemaTable t{.Name = "SConciliacion", .Module = kModuleBancos, .Inferred = true};
  // FAC_NOOPERACION is the table's counter, so there is no BASE_AUTOINCREMENT. Cheques, debits,
  // credits and deposits each have an integer column and a currency column ending in MONTO; the
  // two TRANSITO fields are currency only.
  t.Fields = {
      {"FAC_BANCO", ftString, 40, true},          {"FAC_FECHA", ftDate},
      {"FAC_DESCRIPCION", ftString, 80},          {"FAC_SALDOANTERIOR", ftCurrency},
      {"FAC_SALDOFINAL", ftCurrency},             {"FAC_CHEQUESEMITIDOS", ftInteger},
      {"FAC_CHEQUESEMITIDOSMONTO", ftCurrency},   {"FAC_NDEBITO", ftInteger},
      {"FAC_NDEBITOMONTO", ftCurrency},           {"FAC_NCREDITO", ftInteger},
      {"FAC_NCREDITOMONTO", ftCurrency},          {"FAC_DEPOSITOS", ftInteger},
      {"FAC_DEPOSITOSMONTO", ftCurrency},         {"FAC_DEBITOSTRANSITO", ftCurrency},
      {"FAC_CREDITOSTRANSITO", ftCurrency},       {"FAC_USER", ftInteger},
      {"FAC_ESTACION", ftString, 30},             {"FAC_HORA", ftTime},
      {"FAC_DIRDATOS", ftString, 255},            {"FAC_NOOPERACION", ftAutoInc},
  };
  // Bank first, then date: one account's reconciliations come out in date order. A search by date
  // across accounts gets no help from it.
  t.Indexes = {
      {"FAC_KEYBANCO", "FAC_BANCO;FAC_FECHA"},
  };
  return t;
}

TSchemaTable FormasPagoFlag() {
  // Fields as the program uses them: a used payment reference, found by its
  // five values (module origin, kind code, behaviour, bank or card, reference),
  // each reference at most once.
  TSchemaTable t{.Name = "SFormasPagoFlag", .Module = kModuleBancos, .Inferred = true};
  // The five fields are unique only as a set: reference "123" may stand once for each of two
  // banks, but not twice with all five values equal. The key order differs from the field list,
  // where FPF_MODULOORIGEN comes last, so a search must give its values in the order of this
  // string.
  t.Primary = "FPF_MODULOORIGEN;FPF_CODE;FPF_TIPO;FPF_CODEBANCO;FPF_REFERENCIA";
  t.Fields = {
      {"FPF_TIPO", ftSmallint},         {"FPF_CODE", ftString, 10},        {"FPF_CODEBANCO", ftString, 40},
      {"FPF_REFERENCIA", ftString, 30}, {"FPF_CODECLIENTE", ftString, 30}, {"FPF_FECHA", ftDate},
      {"FPF_MODULOORIGEN", ftSmallint},
  };
  return t;
}

TSchemaTable IGTF() {
  // Fields as the program uses them.
  TSchemaTable t{.Name = "SIGTF", .Module = kModuleBancos, .Inferred = true};
  // With no key and no index, two rows may share a date; BASE_AUTOINCREMENT is the column that
  // tells them apart.
  t.Fields = {{"FITF_BASEIMPONIBLE", ftCurrency}, {"FITF_FECHADECLARACION", ftDate}, {"BASE_AUTOINCREMENT", ftAutoInc}};
  return t;
}

// Folder replaces the default location, so this table is looked for with the accounting data
// instead of the company's own. Its field names carry no prefix, unlike those of the bank tables.
TSchemaTable AuxiliaresContables() {
  TSchemaTable t{.Name = "qzCAuxiliares", .Module = kModuleBancos, .Folder = TSchemaFolder::Accounting};
  t.Primary = "CODIGO";
  t.Fields = {{"CODIGO", ftString, 30, true}, {"DESCRIPCION", ftString, 40}, {"CONTACTO", ftString, 40},
              {"DIRECCION", ftString, 120},   {"CIUDAD", ftString, 40},      {"TELEFONOS", ftString, 40},
              {"RIF", ftString, 15},          {"NIT", ftString, 15},         {"STATUS", ftBoolean}};
  return t;
}

TSchemaTable CuentasContables() {
  // The accounting product's chart of accounts (read only, not installed):
  // an account accepts entries when MOVIMIENTO is set.
  TSchemaTable t{.Name = "qzCCuentas", .Module = kModuleBancos, .Folder = TSchemaFolder::Accounting};
  // CODIGO is 30 wide, as are FE_CODECUENTA, FB_CUENTADEBITO and FBC_CUENTADEBITO, so an account
  // code fits in those columns.
  t.Primary = "CODIGO";
  t.Fields = {{"CODIGO", ftString, 30, true}, {"DESCRIPCION", ftString, 60}, {"MOVIMIENTO", ftBoolean}};
  return t;
}

}  // namespace

// The builders above are local to this source file, so a table left out of this list can't be
// reached from elsewhere. Only four tables get a dictionary here. The first argument of Dictionary
// repeats the table's Name as text and has to follow any change to it, because the installer finds
// a dictionary by adding "config" to the data table's name.
std::vector<TSchemaTable> BancosTables() {
  return {Bancos(),
          Monedas(),
          Conceptos(),
          Beneficiarios(),
          PagosFijos(),
          Instituciones(),
          TransaccionesBancarias(),
          TransaccionesCuentas(),
          Conciliaciones(),
          FormasPagoFlag(),
          IGTF(),
          AuxiliaresContables(),
          CuentasContables(),
          Dictionary("Sbancos", kModuleBancos),
          Dictionary("Smoneda", kModuleBancos),
          Dictionary("Sconceptos", kModuleBancos),
          Dictionary("Sbeneficiario", kModuleBancos)};
}

}  // namespace schema
