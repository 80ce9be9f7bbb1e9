// TMonedasFile: the currency master screen ("Smoneda", layout 81). Codes are
// numbered by the table when the row is posted, so the currency's SFixed row
// ("4", the code as decimal text) is written right after that post, in the
// same transaction. A currency in use (the local one, or one a product,
// customer or supplier names) cannot be deleted.
#pragma once

#include <memory>
#include <string>

#include "masters/fixed_row.h"
#include "masters/main_form_files.h"

class TMonedasFile : public TKelvoMainFormFiles {
  Q_OBJECT

 public:
  std::string LeafClassName() const override { return "TKelvoInfoMonedasForm"; }
  explicit TMonedasFile(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TMonedasFile() override;
  void FormCreate() override;

  // --- The framework's operations ---
  bool OkAllowDelete(uint8_t flag) override;
  void ToolButton1Click(QObject* sender) override;
  std::string AssignMonedaLocal() override;
  bool BusquedaRegistros() override;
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

 private:
  TFixedRow& Fixed();
  void ShowReport(const char* launcher, int mode);
  std::unique_ptr<TFixedRow> fixed_;
};

// Registers the screen with the window factory (menu tag 81).
// REQUIRES: `modules` outlives the registration.
void RegisterMonedasFile(TKelvoDataModules& modules);
