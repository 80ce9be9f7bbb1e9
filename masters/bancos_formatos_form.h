// TKelvoBancosFormatosForm ("Formatos de Impresión"): the next cheque number
// of a bank account and the names of the stored layouts used for its
// cheques, debit notes, credit notes and deposits. The lists are read once,
// at creation, from the bank print-format folders (document kind 18); a
// folder without usable layouts gives the single item "No existen formatos
// disponibles" and a disabled list, whose stored name is then neither
// loaded nor overwritten.
#pragma once

#include <cstdint>
#include <string>

#include "core/widgets/eform.h"

class QComboBox;
class QWidget;
class TKelvoNumberEdit;

class TKelvoBancosFormatosForm : public TEForm {
  Q_OBJECT

 public:
  // With `load_lists` the four lists are filled from the layouts.
  TKelvoBancosFormatosForm(QWidget* owner, bool load_lists);
  ~TKelvoBancosFormatosForm() override;

  TKelvoNumberEdit* Edit_Cheque = nullptr;  // "Próximo Cheque :"
  QComboBox *Formato_Cheques = nullptr, *Formato_Debitos = nullptr, *Formato_Creditos = nullptr,
            *Formato_Depositos = nullptr;
  QWidget* PanelBack = nullptr;
  bool _ReadOnly = false;  // PanelBack disabled

  // Fills `combo` with the layout names of sub-kind `sub_kind` of kind 18
  // (only the main formats unless `all`), selecting the first.
  static void LoadFormatosImpresion(QComboBox* combo, uint8_t sub_kind, bool all);
  // The index of the first item equal to `name` (without regard to case),
  // 0 when none.
  static int FindFormatos(const QComboBox* combo, const std::string& name);

 protected:
  void showEvent(QShowEvent* event) override;
};
