// TKelvoSelectTipoForm: a small modal choice between two kinds of operation
// by F2 and F3 (or a click on their buttons), each confirmed by taking it a
// second time in a row. Designed for invoices and layaways; the sales window
// uses it, relabelled, to ask whether a preliminary goes to the screen or to
// the fiscal printer (PreguntarPreliminarFiscal).
//
// The counting lives in TSeleccionTipo, without a display. The window cannot
// be closed (Esc, its border button, reject) before a choice is confirmed.
#pragma once

#include <cstdint>

#include "core/document_kinds.h"
#include "core/widgets/eform.h"

class QFrame;
class QLabel;
class QToolButton;

class TSeleccionTipo {
 public:
  // The state at show: nothing chosen.
  void Iniciar();
  // Takes choice `tag` (0 the first, 1 the second) once more.
  void Elegir(int tag);

  std::uint8_t NFactura = 0;   // the first choice taken this many times in a row
  std::uint8_t NApartado = 0;  // the second choice likewise
  bool CloseForm = false;      // a choice is confirmed
  bool Marcado = false;        // a choice is marked (ShapeSelect shown)
  TOpInventario ActiveOperacion = _Ventas;
};

class TKelvoSelectTipoForm : public TEForm {
  Q_OBJECT

 public:
  explicit TKelvoSelectTipoForm(QWidget* parent = nullptr);

  TSeleccionTipo Seleccion;
  TOpInventario ActiveOperacion() const { return Seleccion.ActiveOperacion; }
  bool CloseForm() const { return Seleccion.CloseForm; }
  // F3Execute: the action or button with `tag` was taken.
  void F3Execute(int tag);

  QLabel *Label2 = nullptr, *LabelFacturas = nullptr, *LabelApartados = nullptr, *LabelActual = nullptr;
  QToolButton *B_Factura = nullptr, *B_Apartado = nullptr;
  QToolButton *ImagenPreliminar = nullptr, *ImagenFiscal = nullptr;  // hidden: pictures for callers
  QFrame* ShapeSelect = nullptr;

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};

// The sales window's question before a preliminary: "Preliminar Fiscal",
// "Pantalla" (F2, _Ventas) or "Imp.Fiscal" (F3, _Apartados).
TOpInventario PreguntarPreliminarFiscal(QWidget* owner);
