// TReconversionSimulation: the copy a simulation run converts instead of
// the live data. The company's tables (each ".IDX" with its ".DAT") are
// copied by the engine into the "SIMULACION\" sub-folder; the run then
// converts that folder only, so the live tables and their settings row
// stay as they were. "FECHASIMULA.CFG" is written only once the last step
// ended, so a simulation stopped half-way is never offered as complete.
#pragma once

#include <functional>
#include <string>

inline constexpr const char* kSimulacionFolder = "SIMULACION\\";
inline constexpr const char* kFechaSimulaName = "FECHASIMULA.CFG";

class TReconversionSimulation {
 public:
  // The simulation sub-folder of the stored data folder.
  static std::string Folder(const std::string& data_folder);
  // The Yes/No question, then the input box: true when the user cancels.
  static bool CancelarSimulacion();
  // Creates the sub-folder, removes its date file and copies every table of
  // `data_folder` into it, then points the copy's users at it. Returns the
  // copy's folder; a failure raises EReconversionError and the run stops.
  static std::string InitDirectorioDeSimulacion(const std::string& data_folder,
                                                const std::function<void(const std::string&)>& line_one,
                                                const std::function<void(const std::string&)>& line_two,
                                                const std::function<void(int)>& overall_meter,
                                                const std::function<void(int)>& table_meter,
                                                const std::function<void()>& yield);
  // The copy's users work on the copy, with no accounting folder.
  static void CambiarDirectorioUsuarios(const std::string& folder);
  // Mode 0 writes `date` into the folder's date file (durably); mode 1
  // reads the date of the data folder's simulation (empty when missing).
  // An earlier, whole simulation of the data folder offered with its date:
  // true when the user activates it.
  static bool ActivarSimulacion(const std::string& data_folder);
  // MonedaLocal and SimboloMonedaLocal from the local currency's record of
  // the current data folder.
  static void LoadValoresNuevaMoneda();
  static std::string CrearFechaSimulacion(int mode, const std::string& folder, const std::string& date = {});
};
