// TKelvoAplicarNotaForm, "Aplicando Notas": the note of a return spread over
// the open documents of the customer or supplier, a thin view over
// NoteSpreader. The list is read 100 ms after the first showing and kept,
// with its marks, for later showings; with no documents the dialog says
// "Archivo sin información." and closes.
#pragma once

#include <functional>

#include "core/widgets/eform.h"
#include "documents/payments/note_spreader.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class TKelvoAplicarNotaForm : public TEForm {
  Q_OBJECT

 public:
  // `spreader` must outlive the dialog.
  explicit TKelvoAplicarNotaForm(NoteSpreader& spreader, QWidget* parent = nullptr);

  NoteSpreader& Spreader() { return spreader_; }
  Currency GetAsignado() const { return spreader_.GetAsignado(); }
  bool OkMontoNota() const { return true; }

  // Reads the list (the 100 ms timer's step).
  void TimerLoadTimer();
  void PutStatus();

  // Starts a one-shot timer; tests put their own clock here.
  std::function<void(int msec, std::function<void()> step)> StartTimer;

  QTreeWidget* ListaTransacciones;
  QLabel *LabelPorAsignar, *LabelAplicado, *LabelTotalSaldo, *LabelTotalDocumentos;
  QProgressBar* Meter;
  QPushButton* B_Aceptar;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FillList();
  void RefreshRow(int row);

  NoteSpreader& spreader_;
  bool filling_ = false;
};
