/*
 * Converts the fiscal printer settings between the station record and the plain values of the
 * set-up page. AControles turns a record into values the page can show, replacing list numbers
 * that are out of range, and ARegistro parses, limits and stores them again. Both work on the
 * caller's data and keep no state. The model number drives the rest: it selects the enabling
 * rules, the captions of the cheque lists and the highest spacing they accept.
 */
#include "fiscal/windows/station_setup.h"

#include <cctype>
#include <limits>

#include "core/text_codec.h"

namespace {

constexpr std::size_t kAnchoSerial = 15;
constexpr std::size_t kAnchoCiudad = 25;
constexpr int kModeloStar = 11;

}  // namespace

std::vector<std::string> ModelosImpresoraFiscal() {
  // The position in this list is the model number. Reglas, kModeloStar and the limit of 13 in
  // AControles count on the order, so a new name goes at the end and raises that limit.
  return {"<Ninguna>",
          "Epson TM-U200 (1 Impuesto)",
          "Epson TM-U200 (3 Impuestos)",
          "Bematech MP-20",
          "BMC",
          "Samsung / Aclas / Oki-Factory",
          "Bematech MP-2100 (Térmica)",
          "Epson PF-220",
          "Epson PF-300",
          "VMax",
          "Olivetti PR100",
          "Star HSP7000",
          "Tally Dascom DT-230, Pantum P3100DL",
          "Epson TM-T81 **Nueva**"};
}

std::vector<std::string> PuertosFiscales() { return {"Serie A", "Serie B", "Serie C", "Serie D"}; }

std::vector<std::string> OpcionesFlag21() {
  return {"00=  8 Enteros y 2 decimales", "01=  7 Enteros y 3 decimales", "02=  6 Enteros y 4 decimales",
          "11=  9 Enteros y 1 decimal",   "12=10 Enteros y 0 Decimales",  "30=14 Enteros y 2 decimales"};
}

TReglasModelo TConfiguracionEstacion::Reglas(int modelo) {
  TReglasModelo reglas;
  reglas.ConfCheque = UsaBandejaCheques(modelo);
  reglas.BMCDirect = modelo == 4 || modelo == 5 || modelo == 11 || modelo == 12;
  reglas.Columnas80 = modelo == 5 || modelo == 9;
  reglas.Hasar = modelo == 10;
  reglas.DescuentoParcial = modelo == 3 || modelo == 6;
  reglas.Flag21 = modelo == 5 || modelo == 11 || modelo == 12;
  return reglas;
}

std::string TConfiguracionEstacion::StringCheques(const TOpcionesCheque& opciones) {
  std::string digitos;
  digitos += opciones.Imprimir ? '1' : '0';
  digitos += opciones.NoEndosable ? '1' : '0';
  // An index outside 0 to 9 is written as 0, so each list takes exactly one character and
  // LeerStringCheques can find it by position.
  for (int espacio : opciones.Espacios) digitos += static_cast<char>('0' + (espacio >= 0 && espacio <= 9 ? espacio : 0));
  return digitos;
}

// The city is taken only after seven digits: "10" sets both flags and stops there. Where the
// highest spacing is 5, "1070513" sets the flags and the last four lists but keeps the first
// list's old value, since 7 is too high.
void TConfiguracionEstacion::LeerStringCheques(const std::string& digitos, const std::string& ciudad, int modelo,
                                               TOpcionesCheque& opciones) {
  const int maximo = EspacioMaximo(modelo);
  for (std::size_t i = 0; i < 7; ++i) {
    if (i >= digitos.size() || !std::isdigit(static_cast<unsigned char>(digitos[i]))) return;
    const int valor = digitos[i] - '0';
    if (i == 0) {
      opciones.Imprimir = valor != 0;
    } else if (i == 1) {
      opciones.NoEndosable = valor != 0;
    } else if (valor <= maximo) {
      opciones.Espacios[i - 2] = valor;
    }
  }
  opciones.Ciudad = Utf8Left(ciudad, kAnchoCiudad);
}

// A limit above 9 would not fit the single digit that StringCheques writes for each list.
int TConfiguracionEstacion::EspacioMaximo(int modelo) { return modelo == kModeloStar ? 9 : 5; }

std::array<std::string, 5> TConfiguracionEstacion::TitulosCheques(int modelo) {
  if (modelo == kModeloStar) {
    return {"Tope y Cantidad :", "Cantidad y No Endosable :", "No Endosable y Nombre :", "Nombre y Cantidad :",
            "Cantidad y Fecha :"};
  }
  return {"Tope y Beneficiario :", "Cantidad y Fecha :", "No Endosable y Monto :", "Benficiario y Cantidad :", ""};
}

std::vector<std::string> TConfiguracionEstacion::EntradasCheque(int modelo) {
  std::vector<std::string> entradas;
  for (int n = 0; n <= EspacioMaximo(modelo); ++n) entradas.push_back("Lineas de Separacion : " + std::to_string(n));
  return entradas;
}

// Skips leading spaces and one plus sign, then reads up to the first character that is not a
// digit: " +12,5" gives 12, "-3" gives 0, and "300" with a maximum of 255 gives 255.
std::int32_t TConfiguracionEstacion::Entero(const std::string& texto, std::int32_t maximo) {
  std::size_t i = 0;
  while (i < texto.size() && texto[i] == ' ') ++i;
  if (i < texto.size() && texto[i] == '+') ++i;
  std::int64_t valor = 0;
  bool alguno = false;
  for (; i < texto.size() && std::isdigit(static_cast<unsigned char>(texto[i])); ++i) {
    alguno = true;
    valor = valor * 10 + (texto[i] - '0');
    // Checked after each digit, so valor is at most 2147483647 before the next multiplication and
    // cannot overflow its 64 bits.
    if (valor > maximo) return maximo;
  }
  return alguno ? static_cast<std::int32_t>(valor) : 0;
}

// Stricter than Entero: "+5" and " 5" are refused here, though Entero reads both as 5. Empty text
// passes, so a control can be cleared while typing.
bool TConfiguracionEstacion::EnteroAdmitido(const std::string& texto, std::int32_t maximo) {
  std::int64_t valor = 0;
  for (char c : texto) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    valor = valor * 10 + (c - '0');
    if (valor > maximo) return false;
  }
  return true;
}

TControlesEstacion TConfiguracionEstacion::AControles(const RegNodoEstacion& r) {
  TControlesEstacion c;
  // A number past the end of its list falls back to entry 0, so the page gets an index it can
  // select.
  c.Modelo = r.ModeloImpresoraFiscal <= 13 ? r.ModeloImpresoraFiscal : 0;
  c.Puerto = r.PortFiscal <= 3 ? r.PortFiscal : 0;
  c.Serial = r.SerialPrinterFiscal;
  c.NumeroFiscal = std::to_string(r.ProximoNumeroFiscal);
  c.ReporteZ = std::to_string(r.ProximoReporteZ);
  c.Items = std::to_string(r.ItemsXFactura);
  c.Caracteres = std::to_string(r.AnchoPrinter);
  c.MaxDescripcion = std::to_string(r.AnchoDescripcion);
  c.Flag21 = r.TipoFlag21 < OpcionesFlag21().size() ? r.TipoFlag21 : 0;
  c.Gaveta = r.GavetaFiscal;
  c.Detallada = r.IncluirDetalleItem;
  c.Preliminar = r.PreliminarFiscal;
  c.RecibosCaja = r.ActivarRecibosStandard;
  // Some record fields carry a setting their name does not suggest: ModifyNitName holds Seriales,
  // ModifyDireccion holds Reimpresion, and ModifyClienteName and ModifyRifName hold the two
  // password options. ARegistro must keep the same pairs, or saving would swap settings.
  c.Seriales = r.ModifyNitName;
  c.Reimpresion = r.ModifyDireccion;
  c.BMCDirect = r.ImpresionDirectaBMC;
  c.IncludeCode = r.IncludeCode;
  c.Columnas80 = r.EsPrinter80Col;
  c.Correlativo = r.ActivarNoDctoFiscal;
  c.Hasar = r.HasarLaser;
  c.Generales = r.AllowComandoGeneral;
  c.Firmware = r.ActivarNewFirware;
  c.DescuentoParcial = r.IncluirDescuentoItem;
  c.PasswordCorteX = r.ModifyClienteName;
  c.PasswordCorteZ = r.ModifyRifName;
  c.Sucursal = std::to_string(r.NoSucursal);
  c.Terminal = std::to_string(r.NoTerminal);
  // Comes after c.Modelo is set, because the corrected model decides the highest spacing accepted.
  LeerStringCheques(r.StringCheques, r.StringCiudad, c.Modelo, c.Cheques);
  return c;
}

void TConfiguracionEstacion::ARegistro(const TControlesEstacion& c, RegNodoEstacion& r) {
  const TReglasModelo reglas = Reglas(c.Modelo);
  r.ModeloImpresoraFiscal = static_cast<std::uint8_t>(c.Modelo);
  r.PortFiscal = static_cast<std::uint8_t>(c.Puerto);
  r.SerialPrinterFiscal = Utf8Left(c.Serial, kAnchoSerial);
  r.ProximoNumeroFiscal = Entero(c.NumeroFiscal);
  r.ProximoReporteZ = Entero(c.ReporteZ);
  r.ItemsXFactura = Entero(c.Items);
  r.AnchoPrinter = Entero(c.Caracteres);
  r.AnchoDescripcion = static_cast<std::uint8_t>(Entero(c.MaxDescripcion, 255));
  // Index 3 chosen under model 5 becomes 0 if the page is saved with model 4. HasarLaser below is
  // gated by the model too; the other check options are stored as the page holds them.
  r.TipoFlag21 = reglas.Flag21 ? static_cast<std::uint8_t>(c.Flag21) : 0;
  r.GavetaFiscal = c.Gaveta;
  r.IncluirDetalleItem = c.Detallada;
  r.PreliminarFiscal = c.Preliminar;
  r.ActivarRecibosStandard = c.RecibosCaja;
  r.ModifyNitName = c.Seriales;
  r.ModifyDireccion = c.Reimpresion;
  r.ImpresionDirectaBMC = c.BMCDirect;
  r.IncludeCode = c.IncludeCode;
  r.EsPrinter80Col = c.Columnas80;
  r.ActivarNoDctoFiscal = c.Correlativo;
  r.HasarLaser = c.Hasar && reglas.Hasar;
  r.AllowComandoGeneral = c.Generales;
  r.ActivarNewFirware = c.Firmware;
  r.IncluirDescuentoItem = c.DescuentoParcial;
  r.ModifyClienteName = c.PasswordCorteX;
  r.ModifyRifName = c.PasswordCorteZ;
  // Empty text, the default of both numbers, is stored as 0.
  r.NoSucursal = Entero(c.Sucursal);
  r.NoTerminal = Entero(c.Terminal);
  r.StringCheques = StringCheques(c.Cheques);
  r.StringCiudad = Utf8Left(c.Cheques.Ciudad, kAnchoCiudad);
}
