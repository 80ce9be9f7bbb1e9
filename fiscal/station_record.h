// The station record: the configuration of one workstation, kept in a file
// of exactly one 52,080-byte record per computer in the company's fiscal
// folder. The layout is shared with the separate point-of-sale program, so
// every field sits at a fixed offset; most fields belong to that program and
// are carried here only so that they keep their place.
//
// Invariants:
//  - A record on disk is exactly kTamanoRegistroEstacion bytes, numbers
//    little-endian, fields packed without padding.
//  - Text[N] fields are a length byte and N bytes of Windows-1252; in memory
//    they are UTF-8. Written texts are cut to N bytes and zero-filled after
//    their length; a stored length above N reads as N.
//  - A reader either loads a whole record or leaves RegEstacion all zeros and
//    throws; it never leaves a partial record.
//  - Amounts stored as doubles stay double here: they belong to the
//    point-of-sale program, which may leave any bytes in them, and this
//    system only carries them. Code that computes with one converts it to
//    Currency first.
//  - Advancing a counter rewrites only that counter's 4 bytes on disk.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// Raised when the station file cannot be read or written (missing folder,
// locked or read-only file, a file shorter than its record).
class EFiscalFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr int kTamanoRegistroEstacion = 52080;

// A function-key assignment of the point-of-sale program's menus (274 bytes).
struct RegShortCut {
  std::string NameTecla;        // Text[15]
  std::uint16_t ShortCutTecla = 0;
  std::string CodigoAsociado;   // Text[255]
};

// Ten lines of 255 characters, index 0 to 9.
using ArrayPrintFiscal = std::array<std::string, 10>;

// Arrays whose stored index starts at 1 keep an unused element 0, so that
// code indexes them as stored.
struct RegNodoEstacion {
  bool ActivacionLocal = false;
  std::uint8_t EntradaPor = 0;
  std::string ClienteDefecto;
  bool ModifyCliente = false;
  std::string DepositoDefecto;
  std::string VendedorDefecto;
  bool ModifyClienteName = false;   // X close without the authorisation password
  bool ModifyRifName = false;       // Z close without the authorisation password
  bool ModifyNitName = false;       // item serial numbers go into the fiscal ticket
  bool ModifyDireccion = false;     // layout print when a main document is reprinted
  bool ModifyTelefono = false;
  bool ActivarFletePto = false;
  bool AllowChangeTurno = false;
  bool AllowCerrarCaja = false;
  bool AllowCreditos = false;
  bool ActivarFotoCliente = false;
  bool ActivarFotoProducto = false;
  bool AllowMultimoneda = false;
  std::int32_t MaximoItemsXFactura = 0;
  std::int32_t SerieActivaContado = 0;
  bool AllowSavePendiente = false;
  bool AllowLoadPresupuesto = false;
  bool AllowLoadPedidos = false;
  bool AllowLoadApartados = false;
  bool AllowLoadNotasEntrega = false;
  std::uint8_t PrecioPorDefecto = 0;
  std::uint8_t TipoDeRedondeo = 0;
  std::int32_t CantidadporDefecto = 0;
  std::string PassWordUsuario1;
  bool ActivarOfertas = false;
  bool AutorizarDctoTotal = false;
  bool AutorizarDctoParcial = false;
  double MaxPorcentDctoParcial = 0;
  double MaxPorcentDctoTotal = 0;
  bool AllowEmitirVales = false;
  bool ActivarTopeVentas = false;
  double MontoMaximoVales = 0;
  double MontoMaximoDeposito = 0;
  std::int32_t PoliticasPtoVenta = 0;
  std::uint8_t GavetaDinero = 0;
  std::uint8_t VisorVenta = 0;
  std::string MensajeDeEntrada;
  std::string MensajeDeSalida;
  std::uint8_t Balanza = 0;
  std::string BitsInicializacion;
  std::string InqueryBalanza;
  std::string StringCheques;        // cheque options, seven digits
  std::string StringCiudad;         // city printed on cheques
  std::string StringFont;
  bool GuardarFiscal = false;
  bool PreliminarFiscal = false;    // preliminaries print on the layout printer
  std::array<std::uint8_t, 69> Dummy1{};
  std::string PassWordUsuario2;
  std::uint8_t Balanza_Baudios = 0;
  std::uint8_t Balanza_Paridad = 0;
  std::uint8_t Balanza_BitsDatos = 0;
  std::uint8_t Balanza_BitsParada = 0;
  bool AllowEfectivoVar = false;
  bool AllowChequesVar = false;
  bool AllowTarjetaDebitoVar = false;
  bool AllowTarjetaCreditoVar = false;
  std::array<std::string, 5> No_Monetaria;      // index 1..4: names of payment kinds 80..83
  bool AllowVuelto = false;
  bool AllowDesgloseVuelto = false;
  std::array<std::string, 26> Desglose_Monedas; // index 1..25
  std::array<double, 26> Desglose_Factor{};     // index 1..25
  std::uint8_t ModeloImpresoraFiscal = 0;       // fiscal printer model, 0 = none
  bool ActivarReporte80 = false;
  std::string DirectorioPuntoVenta;
  std::string DirectorioDatos;
  std::string DirectoriosFormatosImp;
  std::array<RegShortCut, 16> MenuPrincipal;                     // index 1..15
  std::array<std::array<RegShortCut, 13>, 10> MenuSecundarios;   // index 0..9, 1..12
  std::array<RegShortCut, 16> MenuSpecial;                       // index 1..15
  double RandomPassword = 0;
  std::string PassWordUsuario3;
  std::uint8_t EntradaDeDatos = 0;
  bool AllowDctoGlobalesPorc = false;
  bool AllowDctoParcialPorc = false;
  bool ActivarEdadCliente = false;
  std::string FormatoPreliminar;
  std::string FormatoFactura;
  bool AskCancelForPreliminar = false;
  bool AskCancelForSave = false;
  double MaximoVueltoAllow = 0;
  double MinimoMontoCheque = 0;
  double MinimoMontoTDebito = 0;
  double MinimoMontoTCredito = 0;
  ArrayPrintFiscal RegEncabezadoFiscal;
  ArrayPrintFiscal RegTotalizarFiscal;
  std::uint8_t PortFiscal = 0;                  // serial port 0..3 (COM1..COM4)
  bool Check_Papel = false;
  bool GavetaFiscal = false;                    // a cash drawer hangs on the printer
  bool IncluirDetalleItem = false;
  std::int32_t ProximoNumeroFiscal = 0;         // next fiscal receipt number
  std::int32_t ProximoReporteZ = 0;             // next Z report number
  bool FirstLoad = false;
  std::string PassWordConfig3;
  std::string PassWordConfig1;
  std::string PassWordConfig2;
  bool AllowRepitEnter = false;
  bool Allow_NoMonetario = false;
  std::string FormatoGuardar;
  std::uint8_t ToleranciaCentimos = 0;
  bool AllowChangePrinter = false;
  bool AllowFilesLocales = false;
  bool AllowCambioVendedor = false;
  bool DebugPrinterFiscal = false;              // the driver writes its debug log
  std::string SerialPrinterFiscal;              // printer serial number
  std::string FormatoDevolucion;
  std::int32_t PoliticasAvanzadas = 0;
  std::uint8_t EtiqIdetificador = 0;
  std::uint8_t EtiqLongitudPLU = 0;
  std::uint8_t EtiqTipoPeso = 0;
  std::uint8_t EtiqLongMedidaPeso = 0;
  std::uint8_t EtiqLongDecimalesPeso = 0;
  bool EtiqActivar = false;
  std::uint8_t Balanza_LongMedida = 0;
  std::uint8_t Balanza_LongDecimal = 0;
  std::uint8_t TipoCodeBalanza = 0;
  std::uint8_t EtiqTipoPrecio = 0;
  std::uint8_t EtiqLongMedidaPrecio = 0;
  std::uint8_t EtiqLongDecimalesPrecio = 0;
  bool EtiqPesoRedondeo = false;
  bool PrecioConImpuestoEtq = false;
  char BitsFinalizacion = '\0';
  std::uint8_t SizeFuentesX = 0;
  bool ActivarClasificacion = false;
  bool ActivarDocumentoOrigen = false;
  std::uint8_t ScanerSerial = 0;
  std::int32_t PrxFacturaPto = 0;
  std::int32_t PrxDevolucionPto = 0;
  std::uint8_t TipoActualizacion = 0;
  bool ActivarCorrelativosLocal = false;
  std::int32_t TimeChequeoLocal = 0;
  std::string DirectorioDiferido;
  std::uint8_t CopiarOperaciones = 0;
  bool ActivarSincronizar = false;
  std::uint8_t TipoDeVisor = 0;
  std::int32_t NColumnas = 0;
  std::string CadenaInitVisor;
  std::string CadenaPrefixVisor;
  bool ActivarFallaMano = false;
  std::string DirectorioGuardar;
  bool ActivarMonitoreo = false;
  bool ActivarMensajeria = false;
  std::int32_t TimerSlot = 0;
  std::string NameServidor;
  std::uint8_t FormaPuntos = 0;
  std::uint8_t CharScanner = 0;
  bool ActivarMultimoneda = false;
  std::int32_t CodeClasificacion = 0;
  bool AllowModificarClasif = false;
  std::string FormatoVales;
  double MinimoMontoApartados = 0;
  std::string FormatoApartados;
  bool ActivarCredicard = false;
  bool ScannerDTR = false;
  std::int16_t CharPrefijos = 0;
  std::uint8_t ScannerBaudios = 0;
  std::uint8_t ScannerParidad = 0;
  std::uint8_t ScannerBitDatos = 0;
  std::uint8_t ScannerBitParada = 0;
  std::int16_t BalanzaMedida = 0;
  bool ActivarCierreCredicard = false;
  std::string CentroCosto;
  std::uint8_t DisplayGrid = 0;
  bool ActivarRecibosStandard = false;
  bool ActivePasswordDescuento = false;
  bool ActivePrecioReturn = false;
  bool AllowSistemaLocal = false;
  std::int32_t NoConsecutivo = 0;
  std::int32_t NoCorteX = 0;
  std::int32_t NoCorteZ = 0;
  double GranTotalVentas = 0;
  bool ImpresionDirectaBMC = false;
  bool IncludeCode = false;                     // product code in the ticket
  std::int32_t AnchoPrinter = 0;                // characters per line
  bool FirstImprimir = false;
  std::int32_t ItemsXFactura = 0;
  bool ActivarSMS = false;
  bool EsPrinter80Col = false;
  bool IncludeCodeProducto = false;
  std::int32_t SerieActivaCredito = 0;
  bool ActivarNoDctoFiscal = false;             // fiscal receipt number becomes the invoice number
  std::string ActualDocumentoFiscal;            // in memory: last fiscal document printed
  std::uint8_t AnchoDescripcion = 0;
  std::int32_t NoSucursal = 0;
  std::int32_t NoTerminal = 0;
  bool HasarLaser = false;                      // model 10 on a laser printer
  bool ActivarRestxDia = false;
  bool InvertirLectura = false;
  bool ActivarSipre = false;
  std::uint8_t CajaSipre = 0;
  std::string DirectorioSiPre;
  bool ActivarPorteria = false;
  std::int32_t TiempoDeCompras = 0;
  std::int32_t DocumentosNotify = 0;
  std::int32_t DocumentoPosVirtual = 0;
  std::int32_t TracePosVirtual = 0;
  std::int32_t MonedaDisplay = 0;
  std::uint8_t IndexDctoIVA = 0;
  bool MessageDctoIVA = false;
  std::uint8_t TipoFlag21 = 0;                  // amount format of the Factory family, 0..5
  bool AllowComandoGeneral = false;             // commands for amounts over 100 million
  bool ActivarNewFirware = false;
  bool IncluirDescuentoItem = false;
  bool AllowCryptoEmail = false;
  bool AllowCryptoDiferido = false;
  std::int32_t MinCryptoPago = 0;
  std::int32_t MaxCryptoPago = 0;
  bool AllowCryptoAuditoria = false;
  std::int32_t MonedaSecondDisplay = 0;
  bool ConvertirCarga = false;
  bool AllowMultipleView = false;
  bool ActivarPagoAlterno = false;
  bool GuardarSaldoDolares = false;
  bool AllowGestionCambio = false;
  bool DisplayReconversion = false;
  double FReconversion = 0;
  double FechaReconversion = 0;
  std::array<std::uint8_t, 78> Dummy{};
};

// One field of the stored layout, for tools and checks.
struct TCampoEstacion {
  std::string Nombre;
  int Offset = 0;
  int Ancho = 0;
};

// The 222 fields of the stored layout in order.
std::vector<TCampoEstacion> CamposRegistroEstacion();

// The record as its 52,080 stored bytes.
std::vector<std::uint8_t> CodificarRegistroEstacion(const RegNodoEstacion& registro);
// The record from its stored bytes. REQUIRES: bytes.size() == kTamanoRegistroEstacion.
RegNodoEstacion DecodificarRegistroEstacion(std::span<const std::uint8_t> bytes);

// The in-memory station record; all zeros until a reader loads it.
extern RegNodoEstacion RegEstacion;
// Machine name used by the cash count.
extern std::string ActualMachineName;

// File and folder names shared with the point-of-sale program.
inline constexpr const char* FILEPIEPAGINA = "SEncabezados";
inline constexpr const char* FILETOTALIZAR = "SPiePagina";
inline constexpr const char* FILEDEBUG = "SDebug";
inline constexpr const char* PATHPUNTODEVENTA = "VUZAZU\\";
inline constexpr const char* PATHPUNTOHISTORICO = "QZHistoria\\";
inline constexpr const char* FILEPTOTURNOS = "SPTOTURNO";
inline constexpr const char* FILEMAINUSERS = "SPTOMAIN";
inline constexpr int MaxLenRifFiscal = 12;

// The station's name: the program setting NombreEstacion when set, else
// the host name's first label, upper-cased and cut to 15 characters
// (StationName in core/settings.h).
std::string NombreEstacion();
// Sets the program setting NombreEstacion ("" goes back to the host name).
void SetNombreEstacion(const std::string& nombre);

// The station file of this computer in stored form: DATABASEPATH + DATAPATH
// + PATHFISCAL + PREFIXFISCAL + station name + EXTCONFIG. Asked anew at every
// call, as the name may change.
std::string ArchivoEstacion();

// The functions below take the station file's stored path (ArchivoEstacion).

// Reads the station file into RegEstacion: all zeros when the file does not
// exist. Throws EFiscalFileError (RegEstacion then all zeros) when it cannot
// be read whole.
void LeerRegistroEstacion(const std::string& archivo);

// Writes the set-up of `origen` to the station file as the set-up window
// does: the fields the set-up window owns are taken from `origen`; every
// other byte of an existing whole record is kept (a missing file, or one
// that is not a whole record, starts from zeros); that record replaces the
// file and becomes RegEstacion. Throws EFiscalFileError.
void GrabarRegistroEstacion(const std::string& archivo, const RegNodoEstacion& origen);

// Re-reads the station file into RegEstacion and adds one to
// ProximoNumeroFiscal, rewriting only those 4 bytes; ActualDocumentoFiscal
// keeps its in-memory value. Nothing happens when the file does not exist.
void IncrementarNumeroFiscalEstacion(const std::string& archivo);
// The same for ProximoReporteZ.
void IncrementarReporteZEstacion(const std::string& archivo);

// True when the fiscal receipt number becomes the document number: the
// station's switch is on and its model lies between 2 and 13.
bool RutinaFiscalUpdate();
// Whether a printer model has a cheque slip tray.
bool UsaBandejaCheques(int modelo);
