// The statistics closing without its window (TKelvoCierreEstadisticasForm):
// the kinds of running-totals rows and their boxes, and the erase mode,
// which replaces the statistics of the ticked kinds with zeros row by row
// while other stations go on working (writing zeros again is harmless, so
// it needs no journal). The closing mode rotates and values every row; it
// needs the initial-inventory valuation of the period closing's running
// totals, and until that is built it refuses before writing anything.
#pragma once

#include <array>
#include <functional>
#include <string>

class TSistemaFiles;

inline constexpr const char* kInicializarProcesoText = "Inicializar el proceso , continuar ?";
inline constexpr const char* kProcesoConcluidoText = "proceso concluido con éxito";
inline constexpr const char* kValoracionNoDisponible = "inventario inicial de la estadística";

// The boxes of "Inicializar Estadisticas", in the window's order.
enum TEstadisticaKind {
  kCheckCategoria,
  kCheckDeposito,
  kCheckInventario,
  kCheckZona,
  kCheckCliente,
  kCheckVendedor,
  kCheckTarjeta,
  kCheckMoneda,
  kCheckProveedor,
  kCheckBanco,
  kCheckConcepto,
  kCheckBeneficiario,
  kEstadisticaKinds
};

// The box of a row kind (FX_TIPO), or -1 for a kind no box names.
int EstadisticaKindOf(const std::string& tipo);

class TCierreEstadisticas {
 public:
  explicit TCierreEstadisticas(TSistemaFiles& sistema) : sistema_(sistema) {}

  std::array<bool, kEstadisticaKinds> Marcadas{};
  bool CheckBorrar = false;
  std::string Edit_Estadistica;

  // Whether a row of kind `tipo` is to be erased: its box is ticked, or no
  // box names its kind.
  bool OkStatusOp(const std::string& tipo) const;
  // Every box, the hidden one included.
  void MarcarTodas(bool value) { Marcadas.fill(value); }

  // The refusal of the chosen mode ("" when it can run): the closing mode
  // needs the valuation, not built yet.
  std::string Refusal() const;
  // Runs the mode CheckBorrar chooses. The closing mode raises
  // std::runtime_error ("Paso de cierre no disponible: " + the step) before
  // anything is written while the valuation is not built.
  void Run();
  // The erase mode: 8,568 zero bytes into FX_ESTADISTICA of every row
  // whose kind is ticked; the descriptions and CIERRE_DONE untouched.
  // Returns the rows erased.
  int LimpiarLasEstadisticas();

  // After each row (the window moves its bar and processes messages).
  std::function<void(int row, int rows)> OnProgress;

 private:
  TSistemaFiles& sistema_;
};
