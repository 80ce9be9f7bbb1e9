#include "closing/reconversion_steps.h"

std::string StepUnavailableText(const std::string& step) { return "Paso de reconversión no disponible: " + step; }

std::string ReconversionStepName(TReconversionStep step) {
  switch (step) {
    case TReconversionStep::Simulacion: return "copia de simulación";
    case TReconversionStep::BancosAntes: return "saldos de bancos antes de la conversión";
    case TReconversionStep::PuntosDeVenta: return "directorios de puntos de venta";
    case TReconversionStep::Sucursales: return "directorios de sucursales";
    case TReconversionStep::SaldosFijos: return "tabla de saldos fijos";
    case TReconversionStep::AnularTransito: return "eliminar operaciones en tránsito";
    case TReconversionStep::ExistenciaTransito: return "existencia en tránsito";
    case TReconversionStep::RecalcularOperaciones: return "recalcular operaciones de inventario";
    case TReconversionStep::SaldosDeBanco: return "recalcular saldos de banco";
    case TReconversionStep::Comprobantes: return "comprobantes contables";
    case TReconversionStep::Complementos: return "directorios de RMA e importación";
  }
  return "desconocido";
}

std::string TUnavailableSteps::Missing(const TReconversionOptions& options) const {
  if (!options.Conversion) return ReconversionStepName(TReconversionStep::Simulacion);
  return "conversiones especiales de registros";
}

void TUnavailableSteps::ConvertEspecial(TReconversionContext&, const TReconversionKind&, nuxtor::TNUXTORTable&,
                                        nuxtor::TNUXTORTable*) {
  throw EReconversionError(StepUnavailableText("conversiones especiales de registros"));
}

TUnitFigures TUnavailableSteps::Run(TReconversionStep step, TReconversionContext&, TReconversionUnits&) {
  throw EReconversionError(StepUnavailableText(ReconversionStepName(step)));
}
