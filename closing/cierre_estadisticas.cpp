#include "closing/cierre_estadisticas.h"

#include <stdexcept>
#include <vector>

#include "closing/cierre_steps.h"
#include "core/data/sistema_files.h"
#include "core/statistics_record.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

int EstadisticaKindOf(const std::string& tipo) {
  static constexpr struct {
    char Tipo;
    TEstadisticaKind Kind;
  } kKinds[] = {{'1', kCheckCategoria}, {'2', kCheckZona},      {'3', kCheckDeposito},    {'4', kCheckMoneda},
                {'5', kCheckVendedor},  {'6', kCheckBanco},     {'7', kCheckBeneficiario}, {'8', kCheckConcepto},
                {'9', kCheckCliente},   {'A', kCheckProveedor}, {'B', kCheckInventario},  {'C', kCheckTarjeta}};
  if (tipo.size() != 1) return -1;
  for (const auto& k : kKinds)
    if (k.Tipo == tipo[0]) return k.Kind;
  return -1;
}

bool TCierreEstadisticas::OkStatusOp(const std::string& tipo) const {
  const int kind = EstadisticaKindOf(tipo);
  return kind < 0 || Marcadas[static_cast<std::size_t>(kind)];
}

std::string TCierreEstadisticas::Refusal() const {
  return CheckBorrar ? std::string() : std::string(kPasoNoDisponibleText) + kValoracionNoDisponible;
}

void TCierreEstadisticas::Run() {
  if (!Refusal().empty()) throw std::runtime_error(Refusal());
  LimpiarLasEstadisticas();
}

int TCierreEstadisticas::LimpiarLasEstadisticas() {
  nuxtor::TNUXTORTable& fixed = sistema_.FX_FIXED;
  fixed.Refresh();
  const int rows = fixed.RecordCount();
  const std::vector<uint8_t> zeros(TStatisticsRecord::kSize, 0);
  int erased = 0, row = 0;
  for (fixed.First(); !fixed.Eof(); fixed.Next()) {
    if (OkStatusOp(fixed.FieldByName("FX_TIPO")->AsString())) {
      fixed.Edit();
      fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes(zeros);
      fixed.Post();
      ++erased;
    }
    if (OnProgress) OnProgress(++row, rows);
  }
  return erased;
}
