// The row steps of a period closing, one interface so the run (cierre_run.h)
// can be tried over test steps: the running totals, agreements, lots and
// offers; receivables, payables and withholdings; documents and cash
// closings; and the purges that follow the rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/date_time.h"

// The options of the closing window, as ticked.
struct TCierreOptions {
  bool CheckLotes = true;
  bool CheckConvenios = true;
  bool CheckOfertas = true;
  bool CheckRetencionClientes = false;
  bool CheckRetencionProveedores = false;
  bool CheckCerrarComisiones = false;
  bool CheckEstadisticas = true;
  bool Check_EstadosCuentasxCobrar = false;
  bool Check_EstadosCuentasxPagar = false;
  bool Check_Mantenimiento = true;
  bool CheckDias = false;
  int32_t EditDias = 90;
  bool CheckOrdenesPago = false;
  int32_t EditOrdenesPago = 60;
  bool CheckGuiasDespacho = false;
  int32_t EditGuiasDespacho = 60;
};

// What a step is given of the run.
struct TCierreContext {
  TCierreOptions Options;
  TDateTime NuevoInicio = 0;  // the new period's first day
  TDateTime NuevoFinal = 0;   // and last
  bool NoPeriodoExtendido = false;  // the new start is after the current end
  std::string DataFolder;     // file-system path of the data folder
  std::string HistoryFolder;  // file-system path of the new period folder
  // Copies a table of the data folder into the period folder ("HIST_").
  std::function<void(const std::string& table)> CopyToHistory;
  // Repairs a current table when Check_Mantenimiento is ticked.
  std::function<void(const std::string& table)> RepairTable;
  // Shows the step in the progress panel.
  std::function<void(const std::string& message)> Mensaje;
};

class TCierreSteps {
 public:
  virtual ~TCierreSteps() = default;
  // The tables the steps write (names relative to the data folder, "/"
  // between folders, without extension, inventory tables with PREFIJOINV).
  virtual std::vector<std::string> Tables() const = 0;
  // The work of row `index` (0, 1, 2, 3, 6, 8 and 10 have one).
  virtual void Row(int index, TCierreContext& context) = 0;
  // The purges of processed payment orders and dispatch guides.
  virtual void AfterRows(TCierreContext& context) = 0;
};
