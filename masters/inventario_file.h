// TInventarioFile: the product master screen ("Sinventario"), a leaf of the
// master-file window. Besides the framework's record operations it keeps the
// product's department settings (how its cost is kept, stock per
// warehouse, serials, offers), opens the nine product sub-editors from its
// user buttons, assigns automatic and zero-filled codes, stores a printer's
// name, and saves the product with every sub-editor's rows and its running
// totals in the framework's one transaction (TProductStore).
//
// Nothing modal runs inside that transaction: the cost editor a new product
// still needs, the two-rate question and the orphan-serial question are
// settled before it (OkIncluir, OkCodeNuevo); message 69 (the totals changed meanwhile)
// and message 53 come after the commit. A save rolled back leaves the mode,
// the typed values and every editor's list as they were.
#pragma once

#include <string>

#include <QPointer>

#include "core/cost_record.h"
#include "inventory/editors/product_editors.h"
#include "masters/main_form_files.h"
#include "masters/product_delete.h"
#include "masters/product_rules.h"
#include "masters/product_store.h"

class TKelvoLookupCombo;

class TInventarioFile : public TKelvoMainFormFiles {
  Q_OBJECT
  Q_PROPERTY(bool InsideComprasVenta MEMBER InsideComprasVenta)
  Q_PROPERTY(QString RealCodeCompra READ RealCodeCompraText WRITE SetRealCodeCompra)
  Q_PROPERTY(QString NewCodeCompra READ NewCodeCompraText)

 public:
  explicit TInventarioFile(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TInventarioFile() override;
  void FormCreate() override;

  // --- Fields ---
  double CostoAjustado = 0;
  int LenCode = 10;
  RegCostos _RegCostos;
  TDepartmentSettings _RegCategoria;  // the department applied last
  TDepartmentSettings OldDepartment;  // the loaded product's (OldCosto, OldClasific, OldDepo, OldSeriales)
  bool HideCostosForma = false;
  std::string RealCodeCompra, NewCodeCompra;
  // The sub-editors (tests put fakes in before AfterCreate).
  TProductEditors Editors;
  // The product's stock figures, shown and edited by the stock editor.
  TStockFigures Stock;

  QString RealCodeCompraText() const { return QString::fromStdString(RealCodeCompra); }
  void SetRealCodeCompra(const QString& field) { RealCodeCompra = field.toStdString(); }
  QString NewCodeCompraText() const { return QString::fromStdString(NewCodeCompra); }

  // --- The framework's operations ---
  std::string LeafClassName() const override { return "TKelvoInfoInventarioForm"; }
  bool LeafHideCostos() const override { return HideCostosForma; }
  bool OkIncluir() override;
  bool OkCodeNuevo() override;
  void ToolButton1Click(QObject* sender) override;
  bool ChequeoEspecial(TNewControl& entry) override;
  bool EnabledAutoCode(TNewControl& entry) override;
  std::string GetTitleEstadisticas(uint8_t index) override;
  std::string AssignNameAutorizado(int image, const std::string& text) override;
  bool TieneAutoCode() override;
  bool LocalFindKey(const std::string& code) override;
  bool MostrarPrecios(uint8_t mode, char flag, int image) override;
  int GetOrigenMensaje(std::string& origin) override;
  bool LoadItemsParticulares(QWidget* control, const std::string& field) override;
  void GetValueCampo(int index, const std::string& field, std::string& value, const std::string& text) override;
  int GetRealIndexCampo(QWidget* control, const std::string& field) override;
  void MoveInsideData() override;
  void AfterCreate() override;
  void GrabarRegistro() override;
  void MoveDataU(bool import, bool full) override;
  void MoveDataParticular() override;
  void CancelarOtros() override;
  void ActiveLookUpCombo(TNewControl& entry) override;
  std::string GetActiveCode() override;
  void GetDataEstadisticas(const std::string& code) override;
  std::vector<nuxtor::TNUXTORTable*> SaveTables() override;
  // Deletion: refused with message 4 while the product has stock, is in a
  // document or is still shown by a dependent row; the checks on current
  // data run again inside the delete's transaction (DeleteFixPart).
  bool OkAllowDelete(uint8_t flag) override;
  bool DeleteOtros(uint8_t flag) override;
  void DeleteFixPart() override;
  void BorrarRegistros() override;

  // Applies the department chosen in the FI_CATEGORIA combo
  // (DBLookupComboMasterChange).
  void ApplyDepartment();
  // The product's store over the data module's tables.
  TProductStore Store();
  // The deletion's checks and removals over the same tables.
  TProductDelete Deletion();

 private:
  TNewControl* Entry(const std::string& field);
  TKelvoLookupCombo* DepartmentCombo();
  std::string ControlText(const std::string& field);
  std::string Label(const std::string& field);
  bool SerialBoxCheckedAndVisible(bool& has_box);
  TEditorContext Context(const std::string& caption);
  void ActiveCostos();
  // A new product without costs (or with two tax rates) opens its cost
  // editor before the save.
  void IncludeCostosDelProducto();
  void ActiveExistencia();
  void ActiveOfertas();
  void ActiveSeriales();
  void ActiveCodigosAsociados();
  // The history query dialog for this product.
  void ActivarHistoricos();
  // Tool button 14: the product's links window, or the link editor for a
  // new product or one without links.
  void ActiveProveedoresButton();
  // The links window (TKelvoInfoProvInv); false when the product has none.
  bool ActiveProveedores();
  bool FindDepartment(const std::string& code, TDepartmentSettings& out);
  void FillPrinters();

  // The product's stock rows, through the data database while no closed
  // period is shown (the data module's own go through the history one).
  std::unique_ptr<nuxtor::TNUXTORTable> stock_;
  // Customer agreements and automatic charges: checked and deleted with
  // the product.
  std::unique_ptr<nuxtor::TNUXTORTable> agreements_, charges_;
  TProductKind DeletedKind();
  bool department_applied_ = false;
  TFixedSnapshot fixed_snapshot_;
  bool delete_orphans_ = false;    // the user agreed to drop the orphan serials
  bool totals_changed_ = false;    // message 69 after the commit
  bool lots_changed_ = false;      // message 53 after the commit
  bool snapping_back_ = false;
  QPointer<TKelvoLookupCombo> department_hooked_;  // the department combo connected to ApplyDepartment
};

// Registers the screen with the window factory (menu tag 1).
// REQUIRES: `modules` outlives the registration.
void RegisterInventarioFile(TKelvoDataModules& modules);
