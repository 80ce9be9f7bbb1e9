// TConfigFile: the company configuration screen ("SSistema", layout 80), a
// leaf of the master-file window over the company row of the settings
// table (the row whose DUMMYKEY is empty; the others are invoice series).
//
// Modify takes no record lock: it snapshots what the save will write (the
// bound fields, TIPOSERIE, the prompt-payment discounts once their editor
// was shown, the period descriptions once edited). The save runs in one
// transaction: the row is locked and compared field by field with that
// snapshot (a counter drawn meanwhile by a posting does not count), the
// controls are stored and posted, and the company settings are read back
// from the posted row into a new copy; after the commit that copy becomes
// the program's settings. A failure anywhere rolls back and changes no
// setting; the screen stays in modify mode with the user's entries.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/settings.h"
#include "masters/main_form_files.h"

class TKelvoAjusteSeriesForm;
class TKelvoDescuentosClientes;
class TKelvoModEst;

class TConfigFile : public TKelvoMainFormFiles {
  Q_OBJECT

 public:
  explicit TConfigFile(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TConfigFile() override;
  void FormCreate() override;

  // --- Fields ---
  // What the save writes, as stored when modify mode was entered.
  std::map<std::string, std::string> RecordCopy;
  std::unique_ptr<TKelvoDescuentosClientes> KelvoDescuentosClientes;
  std::unique_ptr<TKelvoAjusteSeriesForm> KelvoAjusteSeriesForm;
  std::unique_ptr<TKelvoModEst> KelvoModEst;  // once the period editor was used

  // --- The framework's operations ---
  void ToolButton1Click(QObject* sender) override;
  bool BusquedaRegistros() override;
  bool ChequeoEspecial(TNewControl& entry) override;
  int GetOrigenMensaje(std::string& origin) override;
  bool LoadItemsParticulares(QWidget* control, const std::string& field) override;
  void MoveInsideData() override;
  void AfterCreate() override;
  void GrabarRegistro() override;
  bool RegistroBloqueado(nuxtor::TNUXTORTable& table) override;
  void MoveDataU(bool import, bool full) override;
  std::vector<nuxtor::TNUXTORTable*> SaveTables() override;

  // --- Own operations ---
  // Whether the period dates on the screen are present, readable and in
  // order (end not before start). Validates only.
  bool OkFechasPeriodo();
  // Moves the six price-level names up to close gaps; "Precio 1" when all
  // are blank.
  void AjustePreciosVenta();
  // The company settings read from the current (posted) row into a copy of
  // the program's; virtual so that a test can make it fail.
  virtual TKelvoSettings ReloadParametros();
  // Tag 11: the period descriptions editor.
  void ModificarTitulosEstadisticas();
  // Tag 10: the invoice series window.
  void ActivarSeriesdeFactura();
  // Whether the data table `name` holds a record (`table` is its data
  // module's component; a table opened here is closed again).
  bool ExistenRegistrosCreados(nuxtor::TNUXTORTable& table, const std::string& name);

 private:
  // The stored values of what the save writes; with `all` also the
  // discounts and period descriptions before their editors were used.
  std::map<std::string, std::string> SavedValues(bool all);
  QWidget* Control(const std::string& field) const;
  bool descuentos_shown_ = false;
  bool periodos_editados_ = false;
};

// Registers the screen with the window factory (menu tag 80).
// REQUIRES: `modules` outlives the registration.
void RegisterConfigFile(TKelvoDataModules& modules);
