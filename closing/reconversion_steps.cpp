/*
 * Routes the calls of a reconversion run to the code that does the work: Run picks a
 * recalculation, a conversion or a folder pass by its step, and the other methods hand over a
 * single record or list folders. The class keeps no state, so whatever a step needs arrives in the
 * context, and steps that convert tables also receive the units object. Steps that produce control
 * totals return them as figures; the others return an empty set.
 */
#include "closing/reconversion_steps.h"

#include "closing/reconversion_addons.h"
#include "closing/reconversion_fixed.h"
#include "closing/reconversion_folders.h"
#include "closing/reconversion_recalc.h"
#include "closing/reconversion_special.h"
#include "closing/reconversion_summary.h"
#include "core/kelvo_library.h"
#include "core/settings.h"

std::string StepUnavailableText(const std::string& step) { return "Paso de reconversión no disponible: " + step; }

// The switch has no default, so a number the enum skips, such as 5, comes out as "desconocido".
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

// With Conversion off the list is empty, and the run gets no further folder to back up.
std::vector<std::string> TCompanyReconversionSteps::ExtraFolders(const TReconversionOptions& options) const {
  return options.Conversion ? CarpetasDeSucursales(options.DataFolder) : std::vector<std::string>{};
}

// Context and kind go unused because the summary recognises a record by the type field its table
// has.
void TCompanyReconversionSteps::AddFigures(TReconversionContext&, const TReconversionKind&, nuxtor::TNUXTORTable& record,
                                   bool after, TUnitFigures& figures) {
  TReconversionSummary::AddRecordFigures(record, after, figures);
}

void TCompanyReconversionSteps::ConvertEspecial(TReconversionContext& context, const TReconversionKind& kind,
                                        nuxtor::TNUXTORTable& record, nuxtor::TNUXTORTable* lookup) {
  TSpecialConversions().ConvertEspecial(context, kind, record, lookup);
}

// The recalculation object is built for every step, though only some cases use it. The order of
// the cases means nothing: the caller chooses when each step runs.
TUnitFigures TCompanyReconversionSteps::Run(TReconversionStep step, TReconversionContext& context, TReconversionUnits& units) {
  TReconversionRecalc recalc(context);
  switch (step) {
    case TReconversionStep::SaldosFijos:
      TFixedConversion(context).Run(units);
      return {};
    case TReconversionStep::AnularTransito:
      recalc.AnularOperacionesEnTransito();
      return {};
    case TReconversionStep::ExistenciaTransito:
      recalc.AnularExistenciaTransito();
      return {};
    case TReconversionStep::RecalcularOperaciones:
      recalc.RecalcularOperacionesInventario();
      return {};
    case TReconversionStep::SaldosDeBanco:
      return recalc.RecalcularSaldosDeBanco();
    case TReconversionStep::Comprobantes:
      recalc.RecalcularComprobantesContables();
      return {};
    // The balances before the run feed only the summary.
    case TReconversionStep::BancosAntes:
      // These balances have to be read before SaldosFijos converts the fixed-balances table, which
      // the step numbers (2 and 6) ensure. Without a report the table is not even opened.
      return context.Options.Reporte ? TReconversionSummary::BancosAntes(context) : TUnitFigures{};
    case TReconversionStep::PuntosDeVenta:
      ProcesarPuntosDeVenta(context, units);
      return {};
    // A branch office or a company without branches has no branch folders.
    case TReconversionStep::Sucursales:
      ProcesarSucursalesInstaladas(context, units);
      return {};
    case TReconversionStep::Complementos:
      // Nothing here catches an exception, so a failure in the RMA folder keeps the import folder
      // from being reached.
      ConvertirComplemento(context, units, TComplemento::RMA, TrimI(context.Options.DirectorioRMA, false, '\0'));
      ConvertirComplemento(context, units, TComplemento::Importacion, TrimI(context.Options.DirectorioImportacion, false, '\0'));
      return {};
    // Simulacion lands here because the run makes that copy itself; asking for it throws "Paso de
    // reconversión no disponible: copia de simulación".
    default:
      break;
  }
  throw EReconversionError(StepUnavailableText(ReconversionStepName(step)));
}
