// TCategoriaFile: the department master screen ("Scategoria" + inventory
// prefix, layout 00), a leaf of the master-file window. A department gives
// its products their structure (kind, inventory handling, warehouses,
// serials, expiry): the rules of department_rules.h keep it consistent and
// frozen once products use it. Around the row it keeps the margins and
// discounts and the commissions per price level (FD_INDEXPORCENT and their
// columns), the department's running-totals row of SFixed ("1"), its
// printer and the sum of its products' statistics, which is shown only:
// the totals row keeps what posting wrote there.
//
// The save runs in the framework's one transaction (the department row and
// its SFixed row); message 69 (the totals were changed meanwhile by a
// posting) comes after the commit, message 26 (products arrived meanwhile,
// the structure was put back) before it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "masters/department_rules.h"
#include "masters/fixed_row.h"
#include "masters/main_form_files.h"

class TKelvoComisionCategoria;
class TKelvoComisionesVolumenForm;
class TKelvoUtilidadDescuento;
class TSelectMatriz;
class TKelvoDataModules;

class TCategoriaFile : public TKelvoMainFormFiles {
  Q_OBJECT

 public:
  std::string LeafClassName() const override { return "TKelvoInfoCategoriaForm"; }
  explicit TCategoriaFile(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TCategoriaFile() override;
  void FormCreate() override;

  // --- Fields ---
  int LenCode = 10;
  // The structure as stored when the edit began.
  TDepartmentStructure Old;
  bool EstadisticasLoad = false;
  uint32_t IndexBoolean = 0;
  // Whether the progress panel was shown by the last statistics sum.
  bool PanelShown = false;
  std::unique_ptr<TKelvoUtilidadDescuento> KelvoUtilidadDescuento;
  std::unique_ptr<TKelvoComisionCategoria> KelvoComisionCategoria;
  std::unique_ptr<TKelvoComisionesVolumenForm> KelvoComisionesTolerancia;
  // The size and colour matrix of the category shown, written with its row.
  std::unique_ptr<TSelectMatriz> SelectMatriz;

  // --- The framework's operations ---
  bool OkAllowDelete(uint8_t flag) override;
  bool OkIncluir() override;
  void ToolButton1Click(QObject* sender) override;
  bool BusquedaRegistros() override;
  bool ChequeoEspecial(TNewControl& entry) override;
  bool EnabledAutoCode(TNewControl& entry) override;
  std::string GetTitleEstadisticas(uint8_t index) override;
  std::string AssignNameAutorizado(int image, const std::string& text) override;
  bool TieneAutoCode() override;
  std::string ReviewMatrices(const std::string& item, const std::string& owner) override;
  std::string GetActiveCode() override;
  bool EstadisticasDepartamento() override;
  int GetOrigenMensaje(std::string& origin) override;
  bool LoadItemsParticulares(QWidget* control, const std::string& field) override;
  void GetValueCampo(int index, const std::string& field, std::string& value, const std::string& text) override;
  int GetRealIndexCampo(QWidget* control, const std::string& field) override;
  void MoveInsideData() override;
  void ActiveEstadisticas(bool hide_decimals, int last_column) override;
  void AfterCreate() override;
  void GrabarRegistro() override;
  void MoveDataU(bool import, bool full) override;
  void MoveDataParticular() override;
  void CancelarOtros() override;
  void DeleteFixPart() override;
  void GetDataEstadisticas(const std::string& code) override;

  // The structure the controls show now.
  TDepartmentStructure ControlStructure();
  // Puts a structure into the controls (the values it holds).
  void ShowStructure(const TDepartmentStructure& structure);
  bool OkMatrices();
  // Tag 12: the matrix editor (another part of the program owns it).
  void ActiveMatrices();
  // The progress panel for `count` products, visible only above ten.
  void ActivePanelBorrar(int count);

 private:
  std::string ControlText(const std::string& field);
  TFixedRow& Fixed();
  // Products use the department now; a count that fails says yes.
  bool HasProducts();
  void Launch(const char* class_name, int subsystem, QVariantMap properties);

  std::unique_ptr<TFixedRow> fixed_;
  // SFixed read for the products' statistics, apart from the screen's row.
  std::unique_ptr<nuxtor::TNUXTORTable> product_fixed_;
  std::unique_ptr<nuxtor::TNUXTORTable> pattern_;  // the matrix pattern chosen by "I&mportar"
  std::vector<uint8_t> sum_;           // the products' statistics summed
  std::vector<std::string> printers_;  // the printer combo's items
  std::string printer_stored_;         // FD_IMPRESORA as loaded
  int printer_shown_ = -1;             // the item it was shown as
};

// Registers the screen with the window factory (menu tag 0).
// REQUIRES: `modules` outlives the registration.
void RegisterCategoriaFile(TKelvoDataModules& modules);
