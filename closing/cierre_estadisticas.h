// The statistics closing without its window (TKelvoCierreEstadisticasForm).
// It runs while other stations go on working (no single-user mode).
//
// The erase mode replaces the statistics of the ticked kinds with zeros row
// by row; writing zeros again is harmless, so it needs no journal.
//
// The closing mode rotates every running-totals row once and values the
// products (TCierreTotales, without the delivery-note adjustment and
// without writing stock rows). A closing that stops is finished, never
// repeated:
//  - before the first row, the journal kCierreEstadisticasJournal ("modo
//    cierre", "nombre <name>") is written and flushed; while it exists the
//    exclusive access of the period closing and the reconversion refuses;
//  - rows go in batches of BatchSize, each one engine transaction that also
//    writes the resume row of SCierreEstadisticas (last key done, the
//    department and warehouse sums so far), so a batch and its resume
//    point commit together;
//  - the last transaction puts the sums in the department and warehouse
//    rows, rotates the descriptions with the name, sets CIERRE_DONE and
//    marks the resume row done; then the journal goes, then the row.
// Run again with the journal present (the window's "Continuar"), it goes on
// from the key after the committed one with the journal's name.
#pragma once

#include <array>
#include <functional>
#include <string>

class TSistemaFiles;

inline constexpr const char* kInicializarProcesoText = "Inicializar el proceso , continuar ?";
inline constexpr const char* kProcesoConcluidoText = "proceso concluido con éxito";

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

  // Runs the mode CheckBorrar chooses (the closing mode always when a
  // closing is pending).
  void Run();
  // The closing mode, resumed when its journal exists.
  void CerrarEstadisticas();
  // Whether a closing is pending (its journal exists), and its name.
  static bool Pendiente(std::string& name);

  int BatchSize = 500;
  // Tests: after each row of a batch and after each commit.
  std::function<void(const std::string& event)> OnEvent;
  // The erase mode: 8,568 zero bytes into FX_ESTADISTICA of every row
  // whose kind is ticked; the descriptions and CIERRE_DONE untouched.
  // Returns the rows erased.
  int LimpiarLasEstadisticas();

  // After each row (the window moves its bar and processes messages).
  std::function<void(int row, int rows)> OnProgress;

 private:
  TSistemaFiles& sistema_;
};
