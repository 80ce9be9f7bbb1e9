/*
 * Opens and closes the bank tables in two groups: ten data tables from the data folder through
 * qzDataBaseI, and four dictionaries from the config folder through qzDataBaseII. Institutions and
 * currencies can also be opened alone, but on the same table objects, so group and single calls
 * share one open state. TMonedasAbiertas relies on that state to borrow the currencies for a
 * scope.
 */
#include "core/data/bancos_files.h"

#include <exception>

#include "core/data/module_support.h"
#include "core/data/sistema_files.h"
#include "core/settings.h"

// The handlers are set before the module opens anything, so a failed post on these tables runs
// CancelPendingChanges from the first open on.
TBancosFiles::TBancosFiles(TSistemaFiles& sistema) : sistema_(sistema) {
  for (nuxtor::TNUXTORTable* table :
       {&FM_MONEDAS, &FB_BANCO, &FBC_CONCEPTO, &FIF_INSTITUCION, &FBF_PAGOSFIJOS, &FCA_CALENDAR, &FBB_BENEFICIA})
    table->OnPostError = CancelPendingChanges;
}

TBancosFiles::~TBancosFiles() {
  // Destructors are noexcept by default, so an escaping exception would end the program. If the
  // first call throws, the second is skipped.
  try {
    BancosCloseFiles();
    BancosConfigCloseFiles();
  } catch (const std::exception&) {
    // Nothing can be reported from a destructor; the engine closes the rest.
  }
}

void TBancosFiles::BancosOpenFiles() {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sf = sistema_;
  const std::string data = DataFolder();
  const struct {
    nuxtor::TNUXTORTable* table;
    const char* name;
  } tables[] = {{&FB_BANCO, "Sbancos"},           {&FM_MONEDAS, "Smoneda"},
                {&FBC_CONCEPTO, "Sconceptos"},    {&FBB_BENEFICIA, "Sbeneficiario"},
                {&FBF_PAGOSFIJOS, "Spagosfijos"}, {&FIF_INSTITUCION, "SInstitucion"},
                {&FTB_TRANBANCOS, "Stransbanco"}, {&FTB_TRANSCUENTAS, "STransCuentas"},
                {&F_FPAGOFLAG, "SFormasPagoFlag"}, {&FB_IGTF, "SIGTF"}};
  for (const auto& entry : tables) sf.Openfiles(*entry.table, entry.name + s.EXTDATOS, data, &sf.qzDataBaseI, true);
}

void TBancosFiles::BancosCloseFiles() {
  for (nuxtor::TNUXTORTable* table : {&FB_BANCO, &FM_MONEDAS, &FBC_CONCEPTO, &FBB_BENEFICIA, &FBF_PAGOSFIJOS,
                                      &FIF_INSTITUCION, &FTB_TRANBANCOS, &FTB_TRANSCUENTAS, &F_FPAGOFLAG, &FB_IGTF})
    table->Close();
}

void TBancosFiles::BancosConfigOpenFiles() {
  const TKelvoSettings& s = Settings();
  TSistemaFiles& sf = sistema_;
  const std::string config = ConfigFolder();
  sf.Openfiles(FB_BANCOCONFIG, "Sbancosconfig" + s.EXTDATOS, config, &sf.qzDataBaseII, true);
  sf.Openfiles(FM_MONEDASCONFIG, "Smonedaconfig" + s.EXTDATOS, config, &sf.qzDataBaseII, true);
  sf.Openfiles(FBC_CONCEPTOCONFIG, "Sconceptosconfig" + s.EXTDATOS, config, &sf.qzDataBaseII, true);
  sf.Openfiles(FBB_BENEFICIACONFIG, "Sbeneficiarioconfig" + s.EXTDATOS, config, &sf.qzDataBaseII, true);
}

void TBancosFiles::BancosConfigCloseFiles() {
  for (nuxtor::TNUXTORTable* table : {&FB_BANCOCONFIG, &FM_MONEDASCONFIG, &FBC_CONCEPTOCONFIG, &FBB_BENEFICIACONFIG})
    table->Close();
}

void TBancosFiles::InstitucionOpenFiles() {
  sistema_.Openfiles(FIF_INSTITUCION, "SInstitucion" + Settings().EXTDATOS, DataFolder(), &sistema_.qzDataBaseI, true);
}

// Closes the table even when BancosOpenFiles opened it, so do not call this while the whole group
// is still in use.
void TBancosFiles::InstitucionCloseFiles() { FIF_INSTITUCION.Close(); }

void TBancosFiles::MonedasOpenFiles() {
  sistema_.Openfiles(FM_MONEDAS, "Smoneda" + Settings().EXTDATOS, DataFolder(), &sistema_.qzDataBaseI, true);
}

// When the table is already active opened_ stays false, so of two nested guards the outer one
// closes it. If opening throws, the constructor fails and the destructor does not run.
TMonedasAbiertas::TMonedasAbiertas(TBancosFiles& banks) : banks_(banks) {
  if (banks_.FM_MONEDAS.Active()) return;
  banks_.MonedasOpenFiles();
  opened_ = true;
}

TMonedasAbiertas::~TMonedasAbiertas() {
  if (!opened_) return;
  try {
    banks_.FM_MONEDAS.Close();
  } catch (const std::exception&) {
    // Nothing can be reported from a destructor; the table closes with the module.
  }
}
