// TTarjetasFile: the card master screen ("Starjetas", layout 06). Like the
// currencies, cards are numbered by the table at the post and their SFixed
// row ("C", the code as decimal text) follows that post in the same
// transaction. Each card keeps an income-tax withholding table (the
// 968-byte range table in FTJ_TABLADEIMPUESTO), edited in a range-table
// editor the screen owns; a card marked used cannot be deleted.
//
// A card created by importing another takes that card's withholding table
// but starts its statistics at zero: the totals belong to the other card.
#pragma once

#include <memory>
#include <string>

#include "masters/fixed_row.h"
#include "masters/main_form_files.h"

class TKelvoComisionesVolumenForm;

class TTarjetasFile : public TKelvoMainFormFiles {
  Q_OBJECT

 public:
  std::string LeafClassName() const override { return "TKelvoInfoTarjetasForm"; }
  explicit TTarjetasFile(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TTarjetasFile() override;
  void FormCreate() override;

  // The withholding editor (created by AfterCreate, owned by the screen).
  TKelvoComisionesVolumenForm* Retenciones = nullptr;

  // --- The framework's operations ---
  bool OkAllowDelete(uint8_t flag) override;
  bool OkIncluir() override;
  void ToolButton1Click(QObject* sender) override;
  bool BusquedaRegistros() override;
  std::string GetTitleEstadisticas(uint8_t index) override;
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

 private:
  TFixedRow& Fixed();
  void ShowRetenciones();
  std::unique_ptr<TFixedRow> fixed_;
  bool imported_table_ = false;  // the editor holds an imported card's table
};

// Registers the screen with the window factory (menu tag 6).
// REQUIRES: `modules` outlives the registration.
void RegisterTarjetasFile(TKelvoDataModules& modules);
