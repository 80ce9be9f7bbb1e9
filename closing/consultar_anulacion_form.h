// TKelvoConsultarAnulacionForm: "Consultar Anulaciones", the viewer of
// annulled sales or purchases (SourceTipo 1 or 0) as they were before their
// annulment, over TConsultaAnulacion. Read only.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "core/widgets/eform.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class TConsultaAnulacion;
class TKelvoDataModules;
class TKelvoRadioGroup;

void RegisterConsultarAnulacionForm(TKelvoDataModules& modules);

class TKelvoConsultarAnulacionForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoConsultarAnulacionForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoConsultarAnulacionForm() override;

  int SourceTipo = 1;  // 1 sales, 0 purchases (the property of the menu)
  int32_t KeyDocumento = 0;
  std::string LastCode;

  TKelvoRadioGroup* RadioTipo = nullptr;
  QLineEdit* EditDocumento = nullptr;
  QToolButton* DetalleOperaciones006 = nullptr;
  std::array<QLabel*, 14> Labels{};
  QTabWidget* PageControl1 = nullptr;
  QTreeWidget* ItemList = nullptr;
  QTreeWidget* ListaPagos = nullptr;
  QPlainTextEdit* MemoDetalle = nullptr;
  QLabel* LabelTotal = nullptr;
  QPushButton* B_Salir016 = nullptr;

  void CleanForma();
  void EditDocumentoExit();
  void DetalleOperaciones006Click();
  void Display(int32_t key);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  // The list columns at their fractions of the list's width.
  void FitColumns();
  TConsultaAnulacion& Consulta();

  TKelvoDataModules& modules_;
  std::unique_ptr<TConsultaAnulacion> consulta_;
  bool shown_ = false;  // it pointed the documents at the annulment folder
};
