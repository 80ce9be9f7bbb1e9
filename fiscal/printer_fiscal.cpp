// The driver object: model table, port set-up, pauses and debug log. The
// protocols and the field formatting live in the printer_fiscal_*.cpp files.
#include "fiscal/printer_fiscal.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "fiscal/station_record.h"

namespace {

// Answers model lookups from one constant table, configures the serial line from the station
// record, waits on the injected clock and appends debug lines to a file. Row position must equal
// the model number, because FamiliaDeModelo uses the number as the index. The log is reopened for
// each write, so no file handle is kept between calls.
const std::array<TModeloFiscal, 14> kModelos = {{
    {0, "Ninguna", TFamiliaFiscal::Ninguna, TParity::pNone},
    {1, "Epson TM-U200, un impuesto", TFamiliaFiscal::Clasica, TParity::pNone},
    {2, "Epson TM-U200, tres impuestos", TFamiliaFiscal::Clasica, TParity::pNone},
    {3, "Bematech MP-20", TFamiliaFiscal::Bematech, TParity::pNone},
    {4, "BMC", TFamiliaFiscal::BMC, TParity::pEven},
    {5, "Samsung / Aclas / Oki (Factory)", TFamiliaFiscal::Factory, TParity::pEven},
    {6, "Bematech MP-2100 (térmica)", TFamiliaFiscal::Bematech, TParity::pNone},
    {7, "Epson PF-220", TFamiliaFiscal::Clasica, TParity::pNone},
    {8, "Epson PF-300", TFamiliaFiscal::Clasica, TParity::pNone},
    {9, "VMax", TFamiliaFiscal::VMax, TParity::pNone},
    {10, "Olivetti PR100", TFamiliaFiscal::Clasica, TParity::pNone},
    {11, "Star HSP7000", TFamiliaFiscal::Factory, TParity::pEven},
    {12, "Tally Dascom DT-230 / Pantum P3100DL", TFamiliaFiscal::Factory, TParity::pEven},
    {13, "Epson TM-T81 (nuevo firmware)", TFamiliaFiscal::EpsonNueva, TParity::pNone},
}};

constexpr int kTamanoBuffer = 8192;

}  // namespace

const std::array<TModeloFiscal, 14>& ModelosFiscales() { return kModelos; }

TFamiliaFiscal FamiliaDeModelo(int modelo) {
  // Model 0 takes this exit too, despite its Ninguna row: 0 and 14 both give Clasica, while 13
  // gives EpsonNueva.
  if (modelo < 1 || modelo >= static_cast<int>(kModelos.size())) return TFamiliaFiscal::Clasica;
  return kModelos[static_cast<std::size_t>(modelo)].Familia;
}

TPrinter_Fiscal::TPrinter_Fiscal(TTickClock& reloj) : reloj_(reloj) {
  // The model is read once, here; a later change in RegEstacion does not restart the sequence.
  Secuencia = RegEstacion.ModeloImpresoraFiscal == 13 ? 128 : 31;
  NoError = 0;
}

void TPrinter_Fiscal::InitPuerto() {
  int modelo = RegEstacion.ModeloImpresoraFiscal;
  Puerto->SetBaud(9600);
  // PortFiscal counts from zero, so 0 selects COM1.
  Puerto->SetComNumber(RegEstacion.PortFiscal + 1);
  Puerto->SetDataBits(8);
  Puerto->SetStopBits(1);
  // Parity is decided by this list, not by the table's Paridad; keep both in step when adding a
  // model.
  bool par = modelo == 4 || modelo == 5 || modelo == 11 || modelo == 12;
  Puerto->SetParity(par ? TParity::pEven : TParity::pNone);
  Puerto->SetInSize(kTamanoBuffer);
  Puerto->SetOutSize(kTamanoBuffer);
}

void TPrinter_Fiscal::BMC_DelayOperacion(bool flush, int ticks) {
  // Returns before the flush, so a call with 0 ticks leaves both buffers untouched.
  if (ticks <= 0) return;
  if (flush) {
    Puerto->FlushOutBuffer();
    Puerto->FlushInBuffer();
  }
  TTickTimer timer;
  timer.Begin(reloj_, ticks);
  while (!timer.Expired(reloj_)) reloj_.Pause();
}

std::string TPrinter_Fiscal::RutaArchivoLog() {
  return ResolvePath(std::string(PATHPUNTODEVENTA) + FILEDEBUG + Settings().EXTCONFIG);
}

namespace {

void AgregarAlLog(const std::string& texto, bool con_linea) {
  std::string ruta = TPrinter_Fiscal::RutaArchivoLog();
  std::ofstream log(ruta, std::ios::app | std::ios::binary);
  if (!log) throw EFiscalFileError("No se pudo abrir el archivo " + ruta + ": " + std::strerror(errno));
  if (con_linea) log << texto << '\n';
  // Flushing before the test makes a failed buffered write show up here; the stream's destructor
  // would not report it.
  log.flush();
  if (!log) throw EFiscalFileError("No se pudo escribir el archivo " + ruta);
}

}  // namespace

void TPrinter_Fiscal::InitFileLog(bool abrir) {
  LogActive = abrir;
  // Writes no text, but creates a missing file and raises EFiscalFileError at once if it cannot be
  // opened.
  if (abrir) AgregarAlLog("", false);
}

void TPrinter_Fiscal::WriteFileLogCaja(const std::string& linea) {
  if (RegEstacion.ModeloImpresoraFiscal == 0 || !RegEstacion.DebugPrinterFiscal) return;
  AgregarAlLog(linea, true);
}
