// TKelvoAjustesMaximosForm: the worksheet of letter 'B', the minimum and
// maximum stock of many products at once: one row per product with its
// delivery days, purchases a year, demand, minimum and maximum, typed,
// assigned to every row ("Asignar") or computed from the monthly sales
// ("Activar Automático"). "Totalizar" applies the changed rows to the
// products' balance rows in one transaction (TMaximosPosting) and prints
// the AJUSTESMAX formats.
#pragma once

#include <memory>

#include "documents/worksheets/kelvo_ajustes_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TMaximosPosting;

class TKelvoAjustesMaximosForm : public TKelvoAjustesForm {
  Q_OBJECT

 public:
  // Created with the letter 'B' stored (InitTipoOperacion).
  explicit TKelvoAjustesMaximosForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoAjustesMaximosForm() override;

  QCheckBox* ActivarAutomatico = nullptr;
  QPushButton* B_Parametros = nullptr;  // "Dias Entrega", tag 2
  QPushButton* B_Asignar = nullptr;     // tag 3
  QWidget* PanelReposicion = nullptr;
  QLabel* Title_Particular = nullptr;
  QLabel* Label_DiasEntrega = nullptr;
  QLabel* Label_NoCompras = nullptr;
  QLineEdit* Edit_DiasEntrega = nullptr;
  QLineEdit* Edit_NoCompras = nullptr;
  QPushButton* B_Aceptar001 = nullptr;   // tag 0
  QPushButton* B_Cancelar002 = nullptr;  // tag 1
  int TipoAsigna = 0;

  TMaximosPosting& Posting() { return *posting_; }

  int GetSourceOperation() override { return 17; }
  bool ActivarPuestoDeInventario() override { return false; }
  void GeneraFields() override;
  void DisplayCurrentBack(int rows, bool resize_rows) override;
  void MakeFileAjuste() override;
  void InitTotalizar() override;
  // The parameter panel, by the tool's tag (2 "Dias Entrega", 3 "Asignar").
  void B_ParametrosClick(int tag);
  // Closes the panel: tag 0 "&Aceptar" applies, 1 "&Cancelar".
  void B_Aceptar001Click(int tag);

 protected:
  std::unique_ptr<TWorksheetFill> CreateFill() override;

 private:
  void EnablePanels(bool on);
  std::unique_ptr<TMaximosPosting> posting_;
};

// Registers the sheet under TKelvoAjustesMaximosForm (letter 'B').
void RegisterAjustesMaximosForm(TKelvoDataModules& modules);
