// TVendedoresFile: the seller master screen ("Svendedores", layout 08), a
// leaf of the master-file window. Around the seller row it keeps the
// seller's commissions per price level and on collections (the prefix 'V'
// columns and FV_INDEXPORCENT), its volume, margin and overdue-documents
// tables (968-byte BLOBs, each written only once its window was shown), the
// seller's running-totals row of SFixed ("5"), the refusal to delete a seller
// customers still name, and the removal of its commission cuts.
//
// The save and the delete each run in the framework's one transaction
// (SaveTables): the seller row, its SFixed row and, on delete, its rows of
// SComisiones land or go together. Message 69 (the totals were changed
// meanwhile by a posting) comes after the commit.
#pragma once

#include <memory>
#include <string>

#include "masters/fixed_row.h"
#include "masters/main_form_files.h"

class TKelvoComisionCategoria;
class TKelvoComisionesVolumenForm;
class TKelvoDataModules;

class TVendedoresFile : public TKelvoMainFormFiles {
  Q_OBJECT

 public:
  std::string LeafClassName() const override { return "TKelvoInfoVendedoresForm"; }
  explicit TVendedoresFile(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TVendedoresFile() override;
  void FormCreate() override;

  // --- Fields ---
  int LenCode = 10;
  uint32_t IndexBoolean = 0;
  std::unique_ptr<TKelvoComisionCategoria> KelvoComisionCategoria;
  std::unique_ptr<TKelvoComisionesVolumenForm> KelvoComisionesVolumenForm;
  std::unique_ptr<TKelvoComisionesVolumenForm> KelvoComisionesUtilidadForm;
  std::unique_ptr<TKelvoComisionesVolumenForm> KelvoComisionesTolerancia;

  // --- The framework's operations ---
  bool OkAllowDelete(uint8_t flag) override;
  void ToolButton1Click(QObject* sender) override;
  bool BusquedaRegistros() override;
  bool ChequeoEspecial(TNewControl& entry) override;
  bool EnabledAutoCode(TNewControl& entry) override;
  std::string GetTitleEstadisticas(uint8_t index) override;
  std::string AssignNameAutorizado(int image, const std::string& text) override;
  bool TieneAutoCode() override;
  bool DeleteOtros(uint8_t flag) override;
  int GetOrigenMensaje(std::string& origin) override;
  void MoveInsideData() override;
  void AfterCreate() override;
  void GrabarRegistro() override;
  void MoveDataU(bool import, bool full) override;
  void MoveDataParticular() override;
  void CancelarOtros() override;
  void DeleteFixPart() override;
  std::string GetActiveCode() override;
  void GetDataEstadisticas(const std::string& code) override;
  std::vector<nuxtor::TNUXTORTable*> SaveTables() override;

 private:
  std::string ControlText(const std::string& field);
  TFixedRow& Fixed();
  // The commission editor with one of its pages (0 sales, 1 collections).
  void ShowComisiones(int page, int help, const std::string& caption);
  void ShowTable(TKelvoComisionesVolumenForm& window, const std::string& caption);

  std::unique_ptr<TFixedRow> fixed_;
};

// Registers the screen with the window factory (menu tag 8).
// REQUIRES: `modules` outlives the registration.
void RegisterVendedoresFile(TKelvoDataModules& modules);
