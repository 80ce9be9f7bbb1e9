// TZonasFiles: the sales-zone master screen ("Szonas", layout 07). Beside
// the framework's record operations it numbers new zones automatically or
// pads their codes with zeros (company settings), keeps the zone's
// statistics row in SFixed ("2", code), written before the zone row is
// posted inside the same transaction, refuses to delete a zone that
// customers still use, and offers the zone's customers, the sales report
// launcher and the statistics.
#pragma once

#include <memory>
#include <string>

#include "masters/fixed_row.h"
#include "masters/main_form_files.h"

class TZonasFiles : public TKelvoMainFormFiles {
  Q_OBJECT

 public:
  std::string LeafClassName() const override { return "TKelvoInfoZonasForm"; }
  explicit TZonasFiles(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TZonasFiles() override;
  void FormCreate() override;

  // The length of zone codes: 10, or the code edit's maximum length when
  // the code's control is a plain edit with one.
  int LenCode = 10;

  // --- The framework's operations ---
  bool OkAllowDelete(uint8_t flag) override;
  void ToolButton1Click(QObject* sender) override;
  bool ChequeoEspecial(TNewControl& entry) override;
  bool EnabledAutoCode(TNewControl& entry) override;
  std::string GetTitleEstadisticas(uint8_t index) override;
  bool TieneAutoCode() override;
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
  void ActiveClientes();
  std::unique_ptr<TFixedRow> fixed_;
};

// Registers the screen with the window factory (menu tag 7).
// REQUIRES: `modules` outlives the registration.
void RegisterZonasFiles(TKelvoDataModules& modules);
