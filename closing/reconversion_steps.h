// The steps of a reconversion run beyond the walk of the catalogue: the
// special conversion of a record, the fixed-balances table, the
// recalculations and the point-of-sale, branch and add-on folders (the
// simulation copy is made by the run itself). The run reaches them through
// this one interface; TCompanyReconversionSteps is the company's, tests put
// their own in its place.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "closing/reconversion_amounts.h"
#include "closing/reconversion_catalogue.h"
#include "closing/reconversion_journal.h"
#include "closing/reconversion_options.h"

namespace nuxtor {
class TNUXTORTable;
}

class TReconversionUnits;

// What every step is handed: the options, the amount rules, the record
// conditions and the folder being converted (stored form: the company's
// data folder, or its simulation copy), with the progress callbacks.
struct TReconversionContext {
  TReconversionOptions Options;
  TReconversionAmounts Amounts{1000};
  TConditionContext Conditions;
  std::string Folder;
  std::string PrefijoInv;  // PREFIJOINV of the inventory tables
  std::function<void(const std::string&)> LineOne, LineTwo;
  std::function<void(int)> OverallMeter, TableMeter;
  // Called often during long walks; the window lets its events run there.
  std::function<void()> Yield;
};

// The steps by their number in the run's order.
enum class TReconversionStep {
  Simulacion = 1,
  BancosAntes = 2,
  PuntosDeVenta = 3,
  Sucursales = 4,
  SaldosFijos = 6,
  AnularTransito = 7,
  ExistenciaTransito = 8,
  RecalcularOperaciones = 9,
  SaldosDeBanco = 10,
  Comprobantes = 11,
  Complementos = 12,
};

class TReconversionSteps {
 public:
  virtual ~TReconversionSteps() = default;
  // The kind's special conversion of the current record (in edit state) of
  // the table being converted, after its plain fields.
  virtual void ConvertEspecial(TReconversionContext& context, const TReconversionKind& kind,
                               nuxtor::TNUXTORTable& record, nuxtor::TNUXTORTable* lookup) = 0;
  // Adds the record's summary figures, before (after = false) or after its
  // conversion, to `figures`.
  virtual void AddFigures(TReconversionContext& context, const TReconversionKind& kind, nuxtor::TNUXTORTable& record,
                          bool after, TUnitFigures& figures) = 0;
  // Runs one of the steps above; those that convert tables do it through
  // `units`, so that each table is a unit of the journal.
  // Its summary figures are returned.
  virtual TUnitFigures Run(TReconversionStep step, TReconversionContext& context, TReconversionUnits& units) = 0;
  // Folders beyond the company's that the run converts (branch folders),
  // so that they are backed up first.
  virtual std::vector<std::string> ExtraFolders(const TReconversionOptions&) const { return {}; }
};

// "Paso de reconversión no disponible: " + the step.
std::string StepUnavailableText(const std::string& step);

class TCompanyReconversionSteps : public TReconversionSteps {
 public:
  void ConvertEspecial(TReconversionContext& context, const TReconversionKind& kind, nuxtor::TNUXTORTable& record,
                       nuxtor::TNUXTORTable* lookup) override;
  void AddFigures(TReconversionContext& context, const TReconversionKind& kind, nuxtor::TNUXTORTable& record,
                  bool after, TUnitFigures& figures) override;
  TUnitFigures Run(TReconversionStep step, TReconversionContext& context, TReconversionUnits& units) override;
  std::vector<std::string> ExtraFolders(const TReconversionOptions& options) const override;
};

// The step's name in the refusal.
std::string ReconversionStepName(TReconversionStep step);
