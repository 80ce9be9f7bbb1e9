// TSelectPrinter ("Seleccionar Impresora"): the printer, a page range and a
// copy count. The printer chosen becomes the catalogue's application
// printer on "Aceptar".
#pragma once

#include <QString>

#include "core/widgets/eform.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TPrinterCatalogue;

class TSelectPrinter : public TEForm {
  Q_OBJECT

 public:
  // REQUIRES: `catalogue` outlives the window.
  explicit TSelectPrinter(TPrinterCatalogue& catalogue, QWidget* parent = nullptr);

  QComboBox* PrinterComboBox = nullptr;
  QGroupBox* RangeGroup = nullptr;
  QRadioButton* Todas = nullptr;
  QRadioButton* Paginas = nullptr;
  QLineEdit* FromEdt = nullptr;
  QLineEdit* ToEdt = nullptr;
  QGroupBox* CopiesGroup = nullptr;
  QLineEdit* NCopies = nullptr;
  QPushButton* B_Aceptar = nullptr;
  QPushButton* B_Cancelar = nullptr;

  int MaxCopies = 10;
  int NumCopies = 2;
  int FromPage = 0;
  int ToPage = 0;

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void Aceptar();
  void RangeChanged();

  TPrinterCatalogue& catalogue_;
};
