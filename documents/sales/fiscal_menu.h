// The fiscal menu of the sales windows ("&Impresoras Fiscales"): which of
// its entries show and which work, from the station file, its printer model
// and the logged-in user. The supervisor "1" sees the menu and the
// equipment-data entry on every workstation, so that he can set a printer
// up; anyone else sees the menu only where a printer is configured.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QProgressBar>

#include "fiscal/qz_printer_fiscal.h"

class TKelvoDataModules;

struct TMenuFiscalEstado {
  bool OkUsandoFiscal = false;       // the station prints fiscally
  bool MenuVisible = false;          // Menu_Fiscales
  bool Habilitadas = false;          // queries, headers, status, date, X and Z
  bool ConfiguracionVisible = false; // "&Datos del Equipo"
  bool JornadaVisible = false;       // "&Jornada Fiscal"
  bool FechaVisible = false;         // "C&ambio de Fecha"
};

TMenuFiscalEstado ReglasMenuFiscal(bool archivo_existe, int modelo, const std::string& usuario);

// The tags of the eight entries.
enum TMenuFiscalTag {
  kFiscalConfiguracion = 0,
  kFiscalConsultas = 1,
  kFiscalEncabezados = 2,
  kFiscalStatus = 3,
  kFiscalFecha = 4,
  kFiscalCorteX = 5,
  kFiscalCorteZ = 6,
  kFiscalJornada = 7,
};

// Makes the program's facade; empty: the facade on the station's own port
// and the system clock. Tests give one on a simulated printer.
using TFabricaPrinterFiscal = std::function<std::unique_ptr<TqzPrinterFiscal>()>;
void SetFabricaPrinterFiscal(TFabricaPrinterFiscal fabrica);
// Frees the facade (it holds the port) and makes a new one with the
// company's data.
void NuevoPrinterFiscal(TKelvoDataModules& modules);

// The facade's progress over a window's progress bar.
class TBarraFiscal : public TProgresoFiscal {
 public:
  explicit TBarraFiscal(QProgressBar* bar) : bar_(bar) {}
  void StepIt() override { bar_->setValue(bar_->value() + 1); }
  void AlMaximo() override { bar_->setValue(bar_->maximum()); }

 private:
  QProgressBar* bar_;
};
