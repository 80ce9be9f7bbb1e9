// TProveedorFile: the supplier master screen ("Sproveedor", layout 03), a
// leaf of the master-file window. Around the supplier row it keeps the
// supplier's running-totals row of SFixed ("A"), its prompt-payment
// discount table (the BLOB FP_DESCUENTOPRONTOPAGO, TKelvoDescuentosClientes)
// and the products bought from it (Sprovinvent links, added through the
// links editor and written with the save); it refuses to delete a supplier
// with payables, lists the withholding-person types, fills a new supplier
// from the taxpayer lookup and opens the launchers of its area.
//
// The save runs in the framework's one transaction (SaveTables): the
// supplier row, its SFixed row and its new links land together or not at
// all. Message 69 (the totals were changed meanwhile by a posting) comes
// after the commit; the supplier's own columns, discounts and links are
// saved all the same.
#pragma once

#include <memory>
#include <string>

#include <QString>

#include "masters/fixed_row.h"
#include "masters/main_form_files.h"

class TKelvoDescuentosClientes;
class TKelvoInfoProvInvProveedor;
class TKelvoProveedoresProductosForm;
class TKelvoDataModules;

class TProveedorFile : public TKelvoMainFormFiles {
  Q_OBJECT
  Q_PROPERTY(bool InsideComprasVenta MEMBER InsideComprasVenta)

 public:
  std::string LeafClassName() const override { return "TKelvoInfoProveedoresForm"; }
  explicit TProveedorFile(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TProveedorFile() override;
  void FormCreate() override;

  // --- Fields ---
  int LenCode = 10;
  std::unique_ptr<TKelvoDescuentosClientes> KelvoDescuentosClientes;
  std::unique_ptr<TKelvoProveedoresProductosForm> KelvoProveedoresProductosForm;
  // The products window while it is shown.
  TKelvoInfoProvInvProveedor* HelpProducts = nullptr;

  // --- The framework's operations ---
  void ProcesarRifTercero(const QString& text) override;
  bool OkAllowDelete(uint8_t flag) override;
  void ToolButton1Click(QObject* sender) override;
  bool BusquedaRegistros() override;
  bool ChequeoEspecial(TNewControl& entry) override;
  bool EnabledAutoCode(TNewControl& entry) override;
  std::string GetTitleEstadisticas(uint8_t index) override;
  bool TieneAutoCode() override;
  int GetOrigenMensaje(std::string& origin) override;
  bool LoadItemsParticulares(QWidget* control, const std::string& field) override;
  bool VerifyRUC() override;
  void MoveInsideData() override;
  void AfterCreate() override;
  void GrabarRegistro() override;
  void MoveDataU(bool import, bool full) override;
  void ActivarPasarRif() override;
  void MoveDataParticular() override;
  void CancelarOtros() override;
  void ActiveLookUpCombo(TNewControl& entry) override;
  void DeleteFixPart() override;
  std::string GetActiveCode() override;
  void GetDataEstadisticas(const std::string& code) override;
  std::vector<nuxtor::TNUXTORTable*> SaveTables() override;

  // Tag 11: the products window, or the links editor in include mode and
  // for a supplier without products.
  void ActiveProductos();
  // The products window of the supplier; false when it has no product.
  bool ShowProductos();
  // The links editor from the screen: its currency controls when the
  // supplier's currency (the FP_MONEDA lookup) is a foreign one.
  void IncludeProductos();
  // Sets the links editor's ActiveMoneda and SourceFactor for `currency`.
  void ActiveMonedaFor(const std::string& currency);
  // Tag 15: the transaction-history query of the supplier.
  void ActivarHistoricos();

 private:
  std::string ControlText(const std::string& field);
  TFixedRow& Fixed();
  // Chooses a product for the links editor by its code.
  bool ChooseProduct(std::string& code, std::string& text);
  void Launch(const char* class_name, QVariantMap properties);

  std::unique_ptr<TFixedRow> fixed_;
  std::unique_ptr<nuxtor::TNUXTORTable> payables_;
};

// Registers the screen with the window factory (menu tag 3).
// REQUIRES: `modules` outlives the registration.
void RegisterProveedorFile(TKelvoDataModules& modules);
