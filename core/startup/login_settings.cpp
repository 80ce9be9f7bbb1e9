/*
 * Fills the settings at login from the user's record and the company's configuration record.
 * InitVariablesGLobales runs the whole sequence: user switches, company settings, the stock
 * message, period descriptions. LoadCompanySettings does the company part on whichever settings
 * object it is given, so ReloadCompanySettings can fill a copy that ApplyCompanySettings later
 * swaps in. Order matters throughout: the user's currency switch is read before the company
 * narrows it, default names are set before configured ones replace them, and the statistics titles
 * are built last from the final names.
 */
#include "core/startup/login_settings.h"

#include <algorithm>
#include <array>

#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/record_bytes.h"
#include "core/settings.h"
#include "core/startup/startup_tables.h"
#include "core/system_messages.h"
#include "core/text_codec.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TField;
using nuxtor::TNUXTORTable;

namespace {

// Each text takes a length byte and 40 characters, so 36 × 41 = 1476.
constexpr std::size_t kPeriodDescriptionsSize = 1476;  // 36 short texts of 40
constexpr std::size_t kPeriodDescriptionCapacity = 40;

std::string WithDelimiter(std::string path) {
  // An empty path becomes a lone "\", so a caller for whom empty means "none given" has to test
  // for it first.
  if (path.empty() || path.back() != '\\') path.push_back('\\');
  return path;
}

std::string Trimmed(std::string_view text) {
  // Only spaces are stripped; a tab or line break at either end stays.
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// Reads a Boolean, text or number of `table` when it has the field.
bool Optional(TNUXTORTable& table, std::string_view name, bool& out) {
  if (TField* field = table.FindField(name)) {
    out = field->AsBoolean();
    return true;
  }
  // `out` is left as it was, so the value it held before the call serves as the default.
  return false;
}

// Needs the user table on the user's record and the company's directories already in the settings,
// since the user's directories only replace those they fill in.
void LoadUserSwitches(TNUXTORTable& user) {
  TKelvoSettings& s = Settings();
  s.NoAllowEstad = user.FieldByName("MODIFICAESTADISTICA")->AsBoolean();
  s.ShowSystemModule = user.FieldByName("ALLOWSYSTEM")->AsBoolean();
  s.Show3D = user.FieldByName("ACTIVAR3D")->AsBoolean();
  s.ShowShadow = !s.Show3D;
  s.AllowMensajes = user.FieldByName("MENSAJESDETEXTO")->AsBoolean();
  s.ActiveCodeCaja = user.FieldByName("Code_Caja")->AsString();
  // This is only the user's half of the switch: LoadLocalCurrency turns it off again when the
  // company has no valid local currency.
  s.ManageMonedas = user.FieldByName("FLAGMONEDAS")->AsBoolean();
  s.AllowChargeAllTransaction = user.FieldByName("LOADALLTRANSACTION")->AsBoolean();
  s.ForcePreview = user.FieldByName("FORCEPREVIEW")->AsBoolean();
  s.AllowPrinter = user.FieldByName("HIDEPRINTER")->AsBoolean();
  s.AllowSelectPrinter = user.FieldByName("PRINTERSETUP")->AsBoolean();
  s.EncabezadoStyle = user.FieldByName("BOLDENCABEZADOS")->AsBoolean();
  s.AllowEnvioEmail = user.FieldByName("ENABLEDEMAIL")->AsBoolean();
  // Training mode has a field of its own: ACCESOVTAS is the sales module's
  // access, and a user with it must still post. Absent, training is off.
  s.InTraining = false;
  Optional(user, "ModoEntrenamiento", s.InTraining);

  if (s.DB_TIPOSERVIDOR != 0 && s.DB_TIPOSERVIDOR != 1) return;
  // An empty directory keeps the company's: the user has none of their own.
  auto assign = [&user](std::string_view field, std::initializer_list<std::string*> targets) {
    const std::string value = user.FieldByName(field)->AsString();
    if (value.empty()) return;
    // One field may feed several paths: "C:\Datos" in Directorio_Datos puts "C:\Datos\" into
    // DATAPATH, DATAPATHB and HISTORIADATAPATH.
    for (std::string* target : targets) *target = WithDelimiter(value);
  };
  assign("Directorio_Datos", {&s.DATAPATH, &s.DATAPATHB, &s.HISTORIADATAPATH});
  assign("Directorio_Historia", {&s.HISTORICOPATH});
  assign("Directorio_Formas", {&s.SYSTEMPATH});
  if (s.DB_TIPOSERVIDOR) {
    // On a server connection the path is emptied, whatever the user's record holds in
    // Directorio_Sistema.
    s.CONFIGPATH.clear();
  } else {
    assign("Directorio_Sistema", {&s.CONFIGPATH});
  }
  assign("Directorio_Local", {&s.TMPPATH});
  assign("Directorio_Reportes", {&s.REPORTPATH});
  assign("Directorio_Formatos", {&s.REPORTCONFIGPATH});
  assign("Directorio_Manager", {&s.PATHMANAGER});
  s.AllowImagenesExternas = ImagenesExternas();
  const std::string empresa = user.FieldByName("Code_Empresa")->AsString();
  // Split at the first hyphen: "01-Norte" gives the active company "01" and the folder "Norte\",
  // and "01-A-B" gives "01" and "A-B\". Without a hyphen the accounting settings keep their
  // earlier values.
  if (const auto hyphen = empresa.find('-'); hyphen != std::string::npos) {
    s.CONTABEMPRESAACTIVA = empresa.substr(0, hyphen);
    s.CONTABILIDADPATH = user.FieldByName("Directorio_Contabilidad")->AsString();
    s.CONTABILIDADEMPRESAPATH = WithDelimiter(empresa.substr(hyphen + 1));
    s.CONTABFORMATO.clear();
  }
}

// Declared ahead for LoadLocalCurrency; the definition follows in a later part of the unnamed
// namespace.
bool FindCurrency(TNUXTORTable& monedas, const std::string& code);

void LoadLocalCurrency(TNUXTORTable* monedas, TNUXTORTable& config, TKelvoSettings& s) {
  s.CodigoMonedaLocal = config.FieldByName("MONEDA_DEFECTO")->AsString();
  if (monedas != nullptr && FindCurrency(*monedas, s.CodigoMonedaLocal)) {
    s.FactorMonedaLocal = monedas->FieldByName("FM_FACTOR")->AsFloat();
    s.MonedaLocal = monedas->FieldByName("FM_DESCRIPCION")->AsString();
    s.SimboloMonedaLocal = monedas->FieldByName("FM_SIMBOLO")->AsString();
  } else {
    // An empty code marks "no local currency". The factor, name and symbol are not reset, so test
    // the code before relying on them.
    s.CodigoMonedaLocal.clear();
  }
  // The switch can only go from on to off here. Once off, it stays off through later reloads until
  // LoadUserSwitches reads the user's record again.
  s.ManageMonedas = s.ManageMonedas && !s.CodigoMonedaLocal.empty();
}

// Fields read through FieldByName must exist in the configuration table. Those read through
// Optional or FindField may be absent, and the setting then keeps the value it had.
void LoadTaxes(TNUXTORTable& c, TKelvoSettings& s) {
  s.Impuesto1 = c.FieldByName("ACTIVAR_IMPUESTO1")->AsBoolean();
  s.TituloImpuesto1 = c.FieldByName("IMPUESTO1")->AsString();
  s.MtoIva1 = c.FieldByName("MTO_IMPUESTO1")->AsCurrency();
  s.ContribuyenteEsp = c.FieldByName("CONTRIBUYENTE_ESPECIAL")->AsBoolean();
  s.UnaSolaRetencion = c.FieldByName("UNASOLARETENCION")->AsBoolean();
  Optional(c, "FACTURACION_ELECTRONICA", s.FacturaElectronica);
  s.PorcentImpuesto1 = c.FieldByName("MTO_IMPUESTO1P")->AsBoolean();
  s.FleteSVentas1 = c.FieldByName("SUMARFLETEIMP1VENTAS")->AsBoolean();
  s.FleteScompras1 = c.FieldByName("SUMARFLETEIMP1COMPRAS")->AsBoolean();
  s.Impuesto2 = c.FieldByName("ACTIVAR_IMPUESTO2")->AsBoolean();
  s.TituloImpuesto2 = c.FieldByName("IMPUESTO2")->AsString();
  s.MtoIva2 = c.FieldByName("MTO_IMPUESTO2")->AsCurrency();
  s.PorcentImpuesto2 = c.FieldByName("MTO_IMPUESTO2P")->AsBoolean();
  s.FleteSVentas2 = c.FieldByName("SUMARFLETEIMP2VENTAS")->AsBoolean();
  s.FleteSCompras2 = c.FieldByName("SUMARFLETEIMP2COMPRAS")->AsBoolean();
  s.IdentFiscal1 = c.FieldByName("IDENTIDADFISCAL1")->AsString();
  s.IdentFiscal2 = c.FieldByName("IDENTIDADFISCAL2")->AsString();
  s.TipoPersonaJuridica = c.FieldByName("TIPO_PERSONAJURIDICA")->AsString();
  s.AlwaysPorcUtilidad = c.FieldByName("UTILIDADENPORCENTAJE")->AsBoolean();
  s.DecimalAllowMto = c.FieldByName("DECIMALESXDEFECTO")->AsInteger();
  s.DecimalAllowCtd = c.FieldByName("DECIMALES_CANTIDAD")->AsInteger();
  s.ManageCentimos = c.FieldByName("UTILIZARCTMOSVENTAS")->AsBoolean();
  s.ComisionesVentaAfterCancel = c.FieldByName("COMISIONVENTASAFTERCANCEL")->AsBoolean();
  s.ManageDetallado = c.FieldByName("AJUSTEDETALLADO")->AsBoolean();
  Optional(c, "SERIALESXDEPOSITO", s.AllowSerialesXDeposito);
  Optional(c, "BLOCKAUTODROP", s.AllowAutoDropSel);
  Optional(c, "BUSQUEDA_ASTERISCO", s.AllwBusquedaxAsterisco);
  if (TField* field = c.FindField("ULTIMA_RECONVERSION")) s.FactorReconversion = field->AsFloat();
  if (TField* field = c.FindField("DIAS_RECONVERSION")) s.DiasReconversion = field->AsInteger();
  int32_t rounding = 0;
  const std::string text = Trimmed(c.FieldByName("REDONDEOVENTAS")->AsString());
  try {
    std::size_t used = 0;
    rounding = text.empty() ? 0 : std::stoi(text, &used);
    // std::stoi stops at the first character that is no digit, so the count of characters used is
    // compared with the length: "5" gives 5, while "5x" and "2.5" use one character only and give
    // 0. A number too large for int throws and also ends as 0.
    if (used != text.size()) rounding = 0;
  } catch (const std::exception&) {
    rounding = 0;  // not a number: no rounding
  }
  s.MasterRedondeoVta = rounding;
}

void LoadAutomaticCodes(TNUXTORTable& c, TKelvoSettings& s) {
  // Pairs each field with the switch it sets. The array size is fixed at 16, so a new pair needs
  // that number raised too.
  const std::array<std::pair<const char*, bool*>, 16> codes = {{
      {"AUTOCODECATEGORIA", &s.AutoCodeCategoria},       {"FILLCODECATEGORIA", &s.FillCodeCategoria},
      {"AUTOCODEINVENTARIO", &s.AutoCodeInventario},     {"FILLCODEINVENTARIO", &s.FillCodeInventario},
      {"AUTOCODEZONA", &s.AutoCodeZonas},                {"FILLCODEZONA", &s.FillCodeZonas},
      {"AUTOCODECLIENTE", &s.AutoCodeClientes},          {"FILLCODECLIENTE", &s.FillCodeClientes},
      {"AUTOCODEVENDEDOR", &s.AutoCodeVendedor},         {"FILLCODEVENDEDOR", &s.FillCodeVendedor},
      {"AUTOCODEPROVEEDOR", &s.AutoCodeProveedor},       {"FILLCODEPROVEEDOR", &s.FillCodeProveedor},
      {"AUTOCODECONCEPTO", &s.AutoCodeConcepto},         {"FILLCODECONCEPTO", &s.FillCodeConcepto},
      {"AUTOCODEBENEFICIARIO", &s.AutoCodeBeneficiario}, {"FILLCODEBENEFICIARIO", &s.FillCodeBeneficiario},
  }};
  for (const auto& [field, target] : codes) *target = c.FieldByName(field)->AsBoolean();
}

void LoadPeriodTexts(TNUXTORTable& c, TKelvoSettings& s) {
  s.StdAno2000 = c.FieldByName("ESTADANO2000")->AsString();
  s.StdAno1999 = c.FieldByName("ESTADANO1999")->AsString();
  s.StdAno1998 = c.FieldByName("ESTADANO1998")->AsString();
  s.NamePeriodo = Utf8Left(c.FieldByName("NAMEPERIODO")->AsString(), 50);
  auto period_date = [&](const char* field, std::string& target) {
    // A date of zero or below counts as not set and leaves the earlier text in place.
    // ActualFormatoFecha must be set by now; the result is cut to 10 characters, enough for a form
    // such as 31/12/2024.
    const TDateTime date = c.FieldByName(field)->AsDateTime();
    if (date > 0) target = Utf8Left(FormatDateTime(s.ActualFormatoFecha, date), 10);
  };
  period_date("FECHA_INICIOPERIODO", s.FechaInitPeriodo);
  period_date("FECHA_FINALPERIODO", s.FechaFinPeriodo);
}

void LoadPeriodDescriptions(TNUXTORTable& c) {
  // No fallback: a settings table without the field is misconfigured and
  // the engine's error stops the login.
  Settings().PeriodosDescription = DecodePeriodDescriptions(c.FieldByName("DESCRIPCIONPERIODOS")->AsBytes());
}

}  // namespace

std::array<std::string, 36> DecodePeriodDescriptions(std::vector<uint8_t> bytes) {
  // A shorter field is padded with zero bytes and a longer one cut, so the offsets below stay
  // inside the buffer.
  bytes.resize(kPeriodDescriptionsSize, 0);
  std::array<std::string, 36> descriptions;
  for (std::size_t i = 0; i < descriptions.size(); ++i) {
    // Text i starts at i × 41: text 1 at byte 41, the last at 35 × 41 = 1435, ending exactly at
    // 1476.
    descriptions[i] = ReadShortText(bytes, i * (kPeriodDescriptionCapacity + 1), kPeriodDescriptionCapacity);
  }
  return descriptions;
}

// The counterpart of DecodePeriodDescriptions with the same offsets. The result has the full 1476
// bytes even when the descriptions are empty.
std::vector<uint8_t> EncodePeriodDescriptions(const std::array<std::string, 36>& descriptions) {
  std::vector<uint8_t> bytes(kPeriodDescriptionsSize, 0);
  for (std::size_t i = 0; i < descriptions.size(); ++i) {
    WriteShortText(bytes, i * (kPeriodDescriptionCapacity + 1), kPeriodDescriptionCapacity, descriptions[i]);
  }
  return bytes;
}

namespace {

// The limit counts characters, not bytes, so an accented letter uses up one of the 25.
std::string Cut25(std::string text) { return Utf8Left(text, 25); }

// Positions the currency table on the currency with code `code` (its
// number as text); false for a code that is no currency number.
bool FindCurrency(TNUXTORTable& monedas, const std::string& code) {
  int32_t number = 0;
  try {
    std::size_t used = 0;
    number = std::stoi(code, &used);
    // The whole text must be the number: "12A" is refused because only two of its three characters
    // were used. An empty code makes std::stoi throw and is refused as well.
    if (used != code.size()) return false;
  } catch (const std::exception&) {
    return false;
  }
  // On success the table stands on the currency's record, and the callers read its factor, name
  // and symbol from there.
  return monedas.FindKey({nuxtor::Variant(number)});
}

}  // namespace

void InitDefaultCuentasxCobrar() { InitDefaultCuentasxCobrar(Settings()); }

// Must run before the configured names are reviewed: a blank or absent name in the configuration
// leaves these defaults standing, whereas a later call would overwrite the company's own names.
void InitDefaultCuentasxCobrar(TKelvoSettings& s) {
  s.NameNDClientes = "Notas de Débito";
  s.AbreNDClientes = "N/D";
  s.NameNCClientes = "Notas de Crédito";
  s.AbreNCClientes = "N/C";
  // A supplier's debit note is the company's credit, so the names cross.
  s.NameNDProveedores = "Notas de Crédito";
  s.AbreNDProveedores = "N/C";
  s.NameNCProveedores = "Notas de Débito";
  s.AbreNCProveedores = "N/D";
}

namespace {

// ReviewExist on `config` into `s`; `monedas` (may be null) for mode 5.
double ReviewField(TNUXTORTable& config, TNUXTORTable* monedas, std::string_view name, std::string* target, int mode,
                   TKelvoSettings& s) {
  TField* field = config.FindField(name);
  // An absent field changes nothing. The 0 returned here cannot be told from a real 0 in mode 1,
  // the only mode that returns the field's value.
  if (field == nullptr) return 0;
  switch (mode) {
    case 0:
      // The test is made on the text after SinPuntos and trimming, but the target receives the
      // field's text unchanged. A field of spaces therefore keeps the default.
      if (target != nullptr && !Trimmed(SinPuntos(field->AsString())).empty()) *target = field->AsString();
      return 0;
    case 1:
      return field->AsFloat();
    case 2:
      s.ActiveCodigoUnico = field->AsBoolean();
      return 0;
    case 3:
      try {
        s.ActualCostoActivo = field->AsInteger();
      } catch (const std::exception&) {
        // A value that cannot be read as an integer counts as 0 in this mode; in mode 4 the same
        // error reaches the caller.
        s.ActualCostoActivo = 0;
      }
      return 0;
    case 4:
      s.TipoCalculoUtilidad = field->AsInteger();
      return 0;
    case 5: {
      // Cleared first, so that an empty code, a missing currency table or an unknown currency
      // leaves no factor from an earlier load.
      s.FactorAplicar = 0;
      s.NameFactorAplicar.clear();
      s.SimboloMonAplicar.clear();
      const std::string code = field->AsString();
      if (code.empty() || monedas == nullptr) return 0;
      if (FindCurrency(*monedas, code)) {
        s.FactorAplicar = monedas->FieldByName("FM_FACTOR")->AsFloat();
        s.SimboloMonAplicar = monedas->FieldByName("FM_SIMBOLO")->AsString();
        // The symbol must already be set, as the name includes it: "Dólar" with "$" becomes "Dólar
        // ($)".
        s.NameFactorAplicar = monedas->FieldByName("FM_DESCRIPCION")->AsString() + " (" + s.SimboloMonAplicar + ")";
      }
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace

double ReviewExist(TStartupTables& tables, std::string_view name, std::string* target, int mode) {
  // The bank tables are used only if already open, never opened here. With them closed, mode 5
  // clears the factor, its name and its symbol.
  TNUXTORTable* monedas = tables.BancosOpen() ? &tables.FM_MONEDAS() : nullptr;
  return ReviewField(tables.F_CONFIGINIT(), monedas, name, target, mode, Settings());
}

void ArrangeEstadisticasName() { ArrangeEstadisticasName(Settings()); }

void ArrangeEstadisticasName(TKelvoSettings& s) {
  const std::string comision = SinPuntos(s.NameComision);
  // The freight entries are found by their position in the designed lists,
  // so a second login finds them again after they were renamed.
  s.TitClientes[6] = Cut25(SinPuntos(s.NameFleteVenta) + " $");
  s.TitProveedores[6] = Cut25(SinPuntos(s.NameFleteCompra) + " $");
  // The cut takes the end of the title: a commission name of 20 characters makes 6 + 20 + 2 = 28,
  // so the name's last letter and the " $" are lost.
  const std::string total = "Total " + comision + " $";
  s.TitCategoria[8] = Cut25(total);
  s.TitInventario[8] = Cut25(total);
  s.TitDepositos[8] = Cut25(total);
  s.TitMonedas[8] = Cut25(total);
  s.TitVendedores[3] = Cut25(comision + " Venta" + " $");
  s.TitVendedores[4] = Cut25(comision + " Cobranza" + " $");
  s.TitVendedores[5] = Cut25(total);
}

void LoadCompanySettings(TNUXTORTable& config, TNUXTORTable* monedas, bool load_currency, TKelvoSettings& s) {
  bool any_price_name = false;
  for (std::size_t i = 0; i < s.PreciosInv.size(); ++i) {
    // Fields are numbered from 1 and the array from 0: NOMBRE_PRECIO1 goes to PreciosInv[0].
    s.PreciosInv[i] = Utf8Left(config.FieldByName("NOMBRE_PRECIO" + std::to_string(i + 1))->AsString(), 20);
    any_price_name = any_price_name || !s.PreciosInv[i].empty();
  }
  // Applies only when no price has a name; if at least one has, the unnamed ones stay empty.
  if (!any_price_name) s.PreciosInv[0] = "Precio 1";

  // When skipped, the local currency and the ManageMonedas switch keep what `s` already held.
  if (load_currency) LoadLocalCurrency(monedas, config, s);
  LoadTaxes(config, s);
  InitDefaultCuentasxCobrar(s);
  LoadAutomaticCodes(config, s);
  LoadPeriodTexts(config, s);

  const std::array<std::pair<const char*, std::string*>, 16> names = {{
      {"NameGiros", &s.NameGiros},
      {"NameNDCliente", &s.NameNDClientes},
      {"AbreNDCliente", &s.AbreNDClientes},
      {"NameNCCliente", &s.NameNCClientes},
      {"AbreNCCliente", &s.AbreNCClientes},
      {"NameNDProveedor", &s.NameNDProveedores},
      {"AbreNDProveedor", &s.AbreNDProveedores},
      {"NameNCProveedor", &s.NameNCProveedores},
      {"AbreNCProveedor", &s.AbreNCProveedores},
      {"NameComision", &s.NameComision},
      {"NameFleteVenta", &s.NameFleteVenta},
      {"NameFleteCompra", &s.NameFleteCompra},
      {"NameExistencia", &s.NameExistencia},
      {"NameClasificacion", &s.NameClasificacion},
      {"NameAutorizados", &s.NameAutorizados},
      {"NameMatrices", &s.NameMatrices},
  }};
  // Mode 0 replaces a name only with one that is not blank. The debit and credit note names fall
  // back to the defaults set above, the others to what `s` held before.
  for (const auto& [field, target] : names) ReviewField(config, monedas, field, target, 0, s);
  ReviewField(config, monedas, "ACTIVAR_CODIGOUNICO", nullptr, 2, s);
  ReviewField(config, monedas, "TIPOCOSTO", nullptr, 3, s);
  ReviewField(config, monedas, "TIPO_CALCULOUTILIDAD", nullptr, 4, s);
  ReviewField(config, monedas, "UTILIZA_FACTOR", nullptr, 5, s);
  if (config.FindField("MontoFleteDefecto") != nullptr) {
    s.MontoFleteDefecto = config.FieldByName("MontoFleteDefecto")->AsCurrency();
  }
  // Comes last because the titles are built from the commission and freight names just reviewed.
  ArrangeEstadisticasName(s);
}

std::string ExistenciaMessage(const TKelvoSettings& s) {
  // Depends on NameExistencia, so the message has to be made again whenever that name is loaded;
  // both callers put it in entry 14.
  return Utf8Left("0Los Productos compuestos y Servicios no manejan " + SinPuntos(s.NameExistencia), 120);
}

TKelvoSettings ReloadCompanySettings(TNUXTORTable& row, TNUXTORTable* monedas, bool has_currency_control,
                                     const TKelvoSettings& current) {
  // Works on a copy, so an error while reading the row leaves `current` as it was. The period
  // descriptions are not read again but carried over from `current`.
  TKelvoSettings next = current;
  LoadCompanySettings(row, monedas, has_currency_control, next);
  return next;
}

void ApplyCompanySettings(TKelvoSettings next) {
  // The message is made first: after the swap nothing is left that can fail.
  std::string message = ExistenciaMessage(next);
  // The previous settings end up in `next` and are released on return.
  std::swap(Settings(), next);
  KelvoMessageString()[14].swap(message);
}

void InitVariablesGLobales(TStartupTables& tables, bool user_logged_in) {
  // Comes before the company settings, which combine the user's ManageMonedas with the local
  // currency found. Without a logged-in user the earlier switches stay.
  if (user_logged_in) LoadUserSwitches(tables.F_USUARIOS());

  // Remembered before opening, so that the guard below closes the bank tables only if this call
  // opened them, also when a later step throws.
  const bool opened_banks = !tables.BancosOpen();
  if (opened_banks) tables.BancosOpenFiles();
  struct CloseBanks {
    TStartupTables& tables;
    bool opened;
    ~CloseBanks() {
      if (opened) tables.BancosCloseFiles();
    }
  } close_banks{tables, opened_banks};

  TNUXTORTable& config = tables.F_CONFIGINIT();
  config.Refresh();
  // Writes straight into Settings(), unlike ReloadCompanySettings, and needs the bank tables open
  // for the currency lookups.
  LoadCompanySettings(config, &tables.FM_MONEDAS(), true, Settings());
  KelvoMessageString()[14] = ExistenciaMessage(Settings());
  // Read only here, not by LoadCompanySettings, so a change to these descriptions takes effect
  // when this method next runs.
  LoadPeriodDescriptions(config);
}
