// TDepositoFile: the warehouse master screen ("Sdepositos", layout 02). Beside
// the framework's record operations it keeps the warehouse's statistics row
// in SFixed ("3", the code as decimal text), written after the warehouse row
// is posted (the table numbers it) inside the same transaction; refuses to
// delete a warehouse that still has stock rows; and offers the products of
// the warehouse, the inventory report launcher and the statistics.
#pragma once

#include <memory>
#include <string>

#include "masters/fixed_row.h"
#include "masters/main_form_files.h"

class QFrame;
class QLabel;
class QProgressBar;
class TWarehouseProducts;
namespace nuxtor {
class TDataSet;
}

class TDepositoFile : public TKelvoMainFormFiles {
  Q_OBJECT

 public:
  std::string LeafClassName() const override { return "TKelvoInfoDepositosForm"; }
  explicit TDepositoFile(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TDepositoFile() override;
  void FormCreate() override;

  // --- Components ---
  QFrame* PanelProgress = nullptr;  // "Espere Clasificando  ..."
  QLabel* LabelUpdate = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  int OldActiveIndex = 0;

  // --- The framework's operations ---
  bool OkAllowDelete(uint8_t flag) override;
  void ToolButton1Click(QObject* sender) override;
  std::string GetTitleEstadisticas(uint8_t index) override;
  int GetOrigenMensaje(std::string& origin) override;
  void AfterCreate() override;
  void GrabarRegistro() override;
  void MoveDataU(bool import, bool full) override;
  void MoveDataParticular() override;
  void CancelarOtros() override;
  void DeleteFixPart() override;
  std::string GetActiveCode() override;
  void GetDataEstadisticas(const std::string& code) override;

  // Tag 9: the products of the warehouse in a browser, read through
  // FilterXDepositos with the progress panel showing.
  void ActiveProductos();
  // The record filter of the product table while they are listed.
  void FilterXDepositos(nuxtor::TDataSet& dataset, bool& accept);

 private:
  TFixedRow& Fixed();
  std::unique_ptr<TFixedRow> fixed_;
  TWarehouseProducts* products_ = nullptr;  // while the list is shown
};

// Registers the screen with the window factory (menu tag 2).
// REQUIRES: `modules` outlives the registration.
void RegisterDepositoFile(TKelvoDataModules& modules);
