#include "closing/reconversion_steps.h"

#include "closing/reconversion_fixed.h"
#include "closing/reconversion_special.h"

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
  return ReconversionStepName(TReconversionStep::AnularTransito);
}

void TUnavailableSteps::ConvertEspecial(TReconversionContext& context, const TReconversionKind& kind,
                                        nuxtor::TNUXTORTable& record, nuxtor::TNUXTORTable* lookup) {
  TSpecialConversions().ConvertEspecial(context, kind, record, lookup);
}

TUnitFigures TUnavailableSteps::Run(TReconversionStep step, TReconversionContext& context, TReconversionUnits& units) {
  if (step == TReconversionStep::SaldosFijos) {
    TFixedConversion(context).Run(units);
    return {};
  }
  throw EReconversionError(StepUnavailableText(ReconversionStepName(step)));
}
