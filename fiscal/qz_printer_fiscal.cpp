/*
 * Takes a queued document through its checks to the formatter of the station's printer family and
 * keeps the receipt number that results. Construction reads the shared RegEstacion and, if it
 * names a model, builds port, clock and driver in that order, since each needs the one before.
 * ElaborarComprobanteFiscal then judges the queue, writes the document number into the totals
 * entry, runs the formatter and reads the outcome from the driver's OkConnected. The formatter
 * works on the same DataFiscal and driver, so the queue must stay untouched until it returns. The
 * static helpers near the end shape single texts for the formatters.
 */
#include "fiscal/qz_printer_fiscal.h"

#include <cmath>

#include "core/pascal_format.h"
#include "core/text_codec.h"
#include "fiscal/station_record.h"

std::unique_ptr<TqzPrinterFiscal> qzPrinterFiscal;

namespace {

const char* const kSinImpresora = "La estación no tiene impresora fiscal configurada.";

// Strips every byte up to the blank, so tabs and line ends go too. The unsigned casts keep
// accented UTF-8 bytes, which are negative where char is signed, from being taken for blanks.
std::string Trim(const std::string& s) {
  std::size_t first = 0, last = s.size();
  while (first < last && static_cast<unsigned char>(s[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(s[last - 1]) <= ' ') --last;
  return s.substr(first, last - first);
}

// Empties the document when the facade's work ends, however it ends.
class TVaciarDocumento {
 public:
  explicit TVaciarDocumento(TqzPrinterFiscal& facade) : facade_(facade) {}
  ~TVaciarDocumento() { facade_.DisposeNodosFiscales(); }
  TVaciarDocumento(const TVaciarDocumento&) = delete;
  TVaciarDocumento& operator=(const TVaciarDocumento&) = delete;

 private:
  TqzPrinterFiscal& facade_;
};

// The text as a number: optional sign, digits, optional decimals after the
// locale's decimal separator. Whether it is whole and within `limite`.
bool EnteroHasta(const std::string& texto, long long limite) {
  // The sign is skipped and never applied, so the limit holds for the magnitude.
  std::size_t i = 0;
  if (i < texto.size() && (texto[i] == '-' || texto[i] == '+')) ++i;
  std::size_t digitos = 0;
  long long valor = 0;
  bool desborde = false;
  for (; i < texto.size() && texto[i] >= '0' && texto[i] <= '9'; ++i, ++digitos) {
    // Once the value has passed the limit it is no longer multiplied, so a digit text of any
    // length cannot overflow. With the limit 9999999999, an 11-digit 10000000000 is caught by the
    // comparison at the end, and a twelfth digit sets `desborde`.
    if (valor > limite) desborde = true;
    if (!desborde) valor = valor * 10 + (texto[i] - '0');
  }
  // Decimals are allowed if they are all zero: with a comma as separator "12,00" is whole and
  // "12,50" is not.
  bool fraccion = false;
  if (i < texto.size() && texto[i] == FormatSettings().DecimalSeparator) {
    ++i;
    for (; i < texto.size() && texto[i] >= '0' && texto[i] <= '9'; ++i, ++digitos)
      if (texto[i] != '0') fraccion = true;
  }
  // Leftover characters or a lack of digits mean the text is no number, so "", "-" and "J123" all
  // give false.
  if (i != texto.size() || digitos == 0) return false;
  return !fraccion && !desborde && valor <= limite;
}

}  // namespace

std::map<TFamiliaFiscal, TFormateadorFiscal>& FormateadoresFiscales() {
  // Built once, on the first call, and handed out by reference. Each facade copies the map when it
  // is created, so a change made here reaches facades created later and not those that already
  // exist.
  static std::map<TFamiliaFiscal, TFormateadorFiscal> formateadores = [] {
    std::map<TFamiliaFiscal, TFormateadorFiscal> familias;
    RegistrarFormateadoresFiscales(familias);
    return familias;
  }();
  return formateadores;
}

std::string NombreFamiliaFiscal(TFamiliaFiscal familia) {
  switch (familia) {
    case TFamiliaFiscal::Clasica: return "clásica (Epson y Olivetti)";
    case TFamiliaFiscal::Bematech: return "Bematech";
    case TFamiliaFiscal::BMC: return "BMC";
    case TFamiliaFiscal::Factory: return "Factory (Samsung, Aclas, Oki, Star, Tally)";
    case TFamiliaFiscal::VMax: return "VMax";
    case TFamiliaFiscal::EpsonNueva: return "Epson de nuevo firmware";
    case TFamiliaFiscal::Ninguna: break;
  }
  return "ninguna";
}

TqzPrinterFiscal::TqzPrinterFiscal(TRelojDePuerto reloj) : Formateadores(FormateadoresFiscales()) {
  LeerConfiguracionPunto();
  // Without a printer the port, driver and clock pointers stay null, which is why the other
  // methods test LocalPrinter_Fiscal before using it.
  if (!OkPrinterFiscal) return;
  LocalPort = std::make_unique<TSerialPort>();
  // The clock factory takes the port, so the port must exist first. Only the address of the
  // returned clock is kept: it must outlive this facade.
  reloj_ = reloj ? &reloj(*LocalPort) : &SystemTickClock();
  LocalPrinter_Fiscal = std::make_unique<TPrinter_Fiscal>(*reloj_);
  LocalPrinter_Fiscal->Puerto = LocalPort.get();
  LocalPrinter_Fiscal->InitPuerto();
}

TqzPrinterFiscal::~TqzPrinterFiscal() {
  DisposeNodosFiscales();
  // The driver never owns the port, but uses it until it goes.
  LocalPrinter_Fiscal.reset();
  LocalPort.reset();
}

void TqzPrinterFiscal::LeerConfiguracionPunto() {
  // Cleared before the file is read, so an exception from the read leaves the facade without a
  // printer instead of with the old answer.
  OkPrinterFiscal = false;
  RegEstacion = RegNodoEstacion();
  LeerRegistroEstacion(ArchivoEstacion());
  OkPrinterFiscal = RegEstacion.ModeloImpresoraFiscal != 0;
}

std::string TqzPrinterFiscal::DisplayMsgError() const {
  return LocalPrinter_Fiscal ? LocalPrinter_Fiscal->MensajeError : kSinImpresora;
}

bool TqzPrinterFiscal::EsImpresoraEpson() {
  switch (RegEstacion.ModeloImpresoraFiscal) {
    case 1: case 2: case 7: case 8: case 10: return true;
    default: return false;
  }
}

std::string TqzPrinterFiscal::GetNombreMaquina() { return Utf8Left(NombreEstacion(), 15); }

void TqzPrinterFiscal::SetDatosEmpresa(TDatosFiscalesEmpresa* datos) {
  datos_ = datos;
  if (!LocalPrinter_Fiscal) return;
  LocalPrinter_Fiscal->ListaOtrosPago.clear();
  if (!datos) {
    LocalPrinter_Fiscal->LeerFormaPago = nullptr;
    return;
  }
  // The lambda reads `datos_` at each call instead of keeping the pointer it was set up with.
  // Capturing `this` works because the facade cannot be copied and owns the driver that holds the
  // lambda.
  LocalPrinter_Fiscal->LeerFormaPago = [this](int codigo, std::string& descripcion) {
    return datos_ && datos_->LeerFormaPago(codigo, descripcion);
  };
}

// The reference points to the heap object, not to the vector slot, so it stays valid while more
// entries are added, until DisposeNodosFiscales frees it.
TqzObjectFiscal& TqzPrinterFiscal::AgregarObjetoFiscal(std::unique_ptr<TqzObjectFiscal> objeto) {
  DataFiscal.push_back(TEntradaFiscal{"", std::move(objeto)});
  return *DataFiscal.back().Objeto;
}

// A text entry has no object. It belongs to non-fiscal documents: a single one in the queue makes
// ElaborarComprobanteFiscal refuse the receipt.
void TqzPrinterFiscal::AgregarTexto(const std::string& linea) { DataFiscal.push_back(TEntradaFiscal{linea, nullptr}); }

void TqzPrinterFiscal::DisposeNodosFiscales() {
  // NodoFiscal points at an object the vector owns and would dangle after the clear.
  NodoFiscal = nullptr;
  DataFiscal.clear();
}

namespace {

// A receipt number as a whole number text ("00000121" → "121"); "" for a
// text holding anything but digits and blanks around them.
std::string NumeroEntero(const std::string& texto) {
  const std::size_t desde = texto.find_first_not_of(' ');
  if (desde == std::string::npos) return {};
  const std::size_t hasta = texto.find_last_not_of(' ');
  std::string numero = texto.substr(desde, hasta - desde + 1);
  if (numero.find_first_not_of("0123456789") != std::string::npos) return {};
  const std::size_t cero = numero.find_first_not_of('0');
  // A text of zeros alone gives "0", not "", so it still counts as a number when the caller looks
  // for a fallback.
  return cero == std::string::npos ? "0" : numero.substr(cero);
}

}  // namespace

bool TqzPrinterFiscal::ElaborarComprobanteFiscal(TProgresoFiscal* barra, bool avanzar, const std::string& documento,
                                                 bool gaveta) {
  TVaciarDocumento vaciar(*this);
  // The results of the previous receipt are wiped before the first check, so a refused call cannot
  // leave an old number or state behind.
  RegEstacion.ActualDocumentoFiscal.clear();
  NumeroComprobante.clear();
  EstadoComprobante = TEstadoComprobante::SinAbrir;
  if (!OkPrinterFiscal || !LocalPrinter_Fiscal) return false;
  TPrinter_Fiscal& driver = *LocalPrinter_Fiscal;
  driver.OkConnected = true;
  driver.NumeroCierre.clear();
  // Read before the formatter runs, so the last fallback below is the counter as it stood at the
  // start.
  const int32_t proximo = RegEstacion.ProximoNumeroFiscal;

  // Gives a refusal found here the same form as one from the printer, and returns false so that it
  // can end the method in one statement.
  auto Rechazar = [&](const std::string& mensaje) {
    driver.OkConnected = false;
    driver.MensajeError = mensaje;
    return false;
  };

  // A header and a totals entry are what every formatter starts from.
  std::size_t objetos = 0;
  for (const TEntradaFiscal& entrada : DataFiscal)
    if (entrada.Objeto) ++objetos;
  // The second test refuses text lines: two objects and one text make 2 against 3 entries.
  if (objetos < 2 || objetos != DataFiscal.size())
    return Rechazar("El documento fiscal debe tener un encabezado y un registro de totales.");
  std::string texto = TextoNoImprimible(DataFiscal);
  if (!texto.empty())
    return Rechazar("El texto \"" + texto + "\" tiene caracteres que la impresora fiscal no puede imprimir.");

  GrabarNumeroFacturaQZ(documento);

  int modelo = RegEstacion.ModeloImpresoraFiscal;
  TFamiliaFiscal familia = FamiliaDeModelo(modelo);
  auto formateador = Formateadores.find(familia);
  // A registered but empty function is treated like a missing one, since calling it would throw
  // std::bad_function_call.
  if (formateador == Formateadores.end() || !formateador->second) {
    return Rechazar("No hay formato de comprobante fiscal para las impresoras de la familia " +
                    NombreFamiliaFiscal(familia) + " (modelo " + std::to_string(modelo) + ").");
  }
  if (familia == TFamiliaFiscal::Factory) {
    // A receipt left open would swallow the new one.
    if (!driver.FACTORY_CancelarComprobanteAbierto(false))
      return Rechazar(driver.MensajeError.empty() ? "Impresora fuera de Linea. Verifique el equipo." : driver.MensajeError);
  }
  formateador->second(*this, barra, gaveta);

  bool resultado = driver.OkConnected;
  if (resultado) {
    // The sources are tried in order and the first usable one wins. With no close reply and
    // "00000121" in ActualDocumentoFiscal the number is "121"; if neither holds digits, the
    // earlier counter value is used.
    std::string numero = NumeroEntero(driver.NumeroCierre);
    if (numero.empty()) numero = NumeroEntero(RegEstacion.ActualDocumentoFiscal);
    if (numero.empty()) numero = std::to_string(proximo);
    NumeroComprobante = numero;
  }
  if (resultado && avanzar) IncrementaCorrelativoFiscal();
  return resultado;
}

void TqzPrinterFiscal::GrabarNumeroFacturaQZ(const std::string& documento) {
  // The last entry is taken as the totals. A text line there has no object, which leaves
  // NodoFiscal null and ends the method.
  NodoFiscal = DataFiscal.empty() ? nullptr : DataFiscal.back().Objeto.get();
  if (!NodoFiscal || RegEstacion.ActivarNoDctoFiscal || documento.empty()) return;
  for (ShortString<100>& linea : NodoFiscal->RegistroFiscal.PiePagina) {
    if (!linea.empty()) continue;
    linea = "qzDOC#" + Utf8Left(documento, 100);
    return;
  }
}

void TqzPrinterFiscal::IncrementaCorrelativoFiscal() { IncrementarNumeroFiscalEstacion(ArchivoEstacion()); }

void TqzPrinterFiscal::IncrementaCorrelativoZ() { IncrementarReporteZEstacion(ArchivoEstacion()); }

void TqzPrinterFiscal::VerificarComprobanteAbierto() {
  if (!LocalPrinter_Fiscal || FamiliaDeModelo(RegEstacion.ModeloImpresoraFiscal) != TFamiliaFiscal::Bematech)
    return;
  TPrinter_Fiscal& driver = *LocalPrinter_Fiscal;
  if (!driver.ComprobateFiscalAbierto()) return;
  driver.Bematech_Enviar(9, 0, "NULO         TIKECT CANCELADO             FF00010000010000000000", 3);
  driver.Bematech_Enviar(14, 0, "", 3);
  IncrementaCorrelativoFiscal();
}

std::string TqzPrinterFiscal::CheckFormatoRIF(const std::string& texto) {
  if (texto.empty()) return "00000000";
  // A number goes back exactly as written, sign and leading zeros included; the cut to
  // MaxLenRifFiscal applies to other texts.
  if (EnteroHasta(texto, 9999999999LL)) return texto;
  return Utf8Left(texto, MaxLenRifFiscal);
}

std::string TqzPrinterFiscal::NoVacio(bool solo_digitos, const std::string& texto) {
  if (Trim(texto).empty()) return "000000";
  if (!solo_digitos) return texto;
  std::string digitos = TPrinter_Fiscal::EliminandoSeparadores(texto);
  // Pads on the left with zeros: "1234" becomes "001234".
  return TPrinter_Fiscal::Relleno(digitos, 6);
}

std::string TqzPrinterFiscal::FiltrarDocumento(const std::string& texto) {
  std::string salida;
  // Works byte by byte, so both bytes of an accented UTF-8 letter fall out: "Año-12" becomes
  // "Ao-12".
  for (char c : texto) {
    if (c == ',' || c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      salida += c;
  }
  return salida;
}

std::string TqzPrinterFiscal::FiltrarDescripcion(bool vacio, const std::string& texto) {
  if (texto.empty() || texto[0] != '?') return texto;
  // The '?' is a marker and never part of the result: "?Pan" gives "Pan", or "" with `vacio`.
  return vacio ? "" : texto.substr(1);
}

bool TqzPrinterFiscal::OkLineasDiferentes(int linea, const std::string& descripcion, const std::string& detalle) {
  return !(linea == 1 && !descripcion.empty() && descripcion[0] == '?' && descripcion.substr(1) == detalle);
}

std::string TqzPrinterFiscal::IncludeCantidad(Currency cantidad) {
  // The comparison is with exactly 1 in Currency's scaled units, so 1.5 or 2 yields no text.
  if (cantidad != Currency::FromScaled(Currency::kScale)) return "";
  int modelo = RegEstacion.ModeloImpresoraFiscal;
  if (modelo == 8) return "";
  if (RegEstacion.EsPrinter80Col && (modelo == 5 || modelo == 11 || modelo == 12)) return "";
  return "1x";
}

std::uint8_t TqzPrinterFiscal::GetWidthImpresora(std::uint8_t defecto) {
  int ancho = RegEstacion.AnchoPrinter;
  if (ancho <= 0) return defecto;
  // Capped before the cast, because 300 would otherwise wrap to 44 in eight bits.
  return static_cast<std::uint8_t>(ancho > 255 ? 255 : ancho);
}

void TqzPrinterFiscal::DelayImpresion(double segundos) {
  // Written as a negation so that NaN returns as well as zero and negative values.
  if (!(segundos > 0)) return;
  TTickClock& reloj = reloj_ ? *reloj_ : SystemTickClock();
  TTickTimer timer;
  // Twenty ticks count as a second and the fraction is dropped: 1.5 seconds are 30 ticks, and 0.04
  // seconds are none.
  timer.Begin(reloj, static_cast<std::int64_t>(std::trunc(segundos * 20)));
  while (!timer.Expired(reloj)) {
    if (ProcesarMensajes) ProcesarMensajes();
    reloj.Pause();
  }
}
