// TKelvoDescargosForm: the inventory discharge window (kind 3, counter
// "NO_DESCARGOS"), a leaf of the item editor. Stock leaves one warehouse as
// a normal discharge, internal consumption, a withdrawal or a
// transformation; a transformation's outputs are collected on the totals
// window's transformation page and handed to the posting run, which charges
// them (a kind-2 document) inside the discharge's own transaction.
#pragma once

#include "documents/inventory/inventory_document_form.h"

class QComboBox;
class QLabel;

// Registers the window under "TKelvoDescargosForm".
void RegisterDescargosForm(TKelvoDataModules& modules);

class TKelvoDescargosForm : public TKelvoInventarioDocumento {
  Q_OBJECT

 public:
  // The entries of Combo_Tipo; the index is the discharge type.
  enum TTipoDescargo { Normal = 0, Autoconsumo = 1, Retiro = 2, Transformacion = 3 };

  explicit TKelvoDescargosForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  QLabel* LabelTipo = nullptr;
  QComboBox* Combo_Tipo = nullptr;
  int TipoDescargo() const;

  void FormCreate() override;
  bool NoShowModule(bool argument) override;
  void ActiveBotones() override;
  // A transformation: the outputs first, on the totals window's
  // transformation page; false (page cancelled) stops the totalling.
  bool CompleteOperation() override;
  // The outputs of a transformation go to the run (none otherwise).
  void InicializarArchivosPreliminar(PostingRun& run) override;
  // The type as decimal text in Total_Autorizado (FTI_AUTORIZADOS).
  void SaveConsumoInterno(RegEncOperacion& header) override;
  // Reprints the charge a transformation created.
  void PritCargoXTransformacion() override;
  // With serials kept per warehouse: a new header warehouse drops the
  // document's serials (they were chosen in the former one).
  void DepositoSourceCloseUp(TKelvoLookupCombo* combo, bool selected) override;
  void DepositoParticularOrigenDropDown();
  // Empties the serial dialog and the document's serial nodes.
  void CleanAllSeriales();
  // The header: the warehouse combo takes 35 % of its width.
  void FormResizeDescargo();

 protected:
  int MinimoDepositos() const override { return 1; }
  void FormShowInventario() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool descargo_created_ = false;
};
