/*
 * Holds the rules behind the transaction filter's boxes: which movement kinds are shown, how a
 * text stays tied to its chosen code, and where the optional rows go. The setters keep each text
 * and code in step, so that a code never outlives the text it was chosen for. The layout helper
 * uses no state of the model and works from its arguments alone.
 */
#include "reports/bank_filter_model.h"

std::vector<TBankKind> TBankFilterModel::VisibleKinds() const {
  // Bank debits are shown third but are fifth in TBankKind, so a box's position must not be used
  // as an index into Kinds.
  std::vector<TBankKind> shown{TBankKind::Cheques, TBankKind::Debitos};
  if (ActiveDebitoBancario) shown.push_back(TBankKind::DebitoBancario);
  for (const TBankKind kind : {TBankKind::Depositos, TBankKind::Creditos, TBankKind::Transferencias})
    shown.push_back(kind);
  return shown;
}

void TBankFilterModel::SetConceptoText(const std::string& text) {
  concepto_ = text;
  code_concepto_.clear();
}

void TBankFilterModel::ChooseConcepto(const std::string& code, const std::string& description) {
  SetConceptoText(description);
  code_concepto_ = code;
}

void TBankFilterModel::SetBeneficiarioText(const std::string& text) {
  beneficiario_ = text;
  code_beneficiario_.clear();
}

void TBankFilterModel::ChooseBeneficiario(const std::string& code, const std::string& description) {
  SetBeneficiarioText(description);
  code_beneficiario_ = code;
}

void TBankFilterModel::ChooseUsuario(const std::string& name, const std::string& code) {
  usuario_ = name;
  key_usuario_ = code;
}

bool TBankFilterModel::ChooseCentro(const std::string& code, bool has_movimiento, bool movimiento) {
  if (has_movimiento && !movimiento) return false;
  CentroCosto = code;
  return true;
}

TBankFilterRows TBankFilterModel::AlinearComponentesDelFiltro(int top, int row_height, bool clasificacion,
                                                              bool centro) {
  TBankFilterRows rows;
  int y = top;
  if (clasificacion) {
    rows.ClasificacionTop = y;
    y += row_height + 10;
  } else {
    // A hidden row takes no space and adds its height and gap to Shrink. With top 100, rows of 24
    // and only the centre shown, CentroTop is 100, ButtonsTop 134 and Shrink 34.
    rows.Shrink += row_height + 10;
  }
  if (centro) {
    rows.CentroTop = y;
    y += row_height + 10;
  } else {
    rows.Shrink += row_height + 10;
  }
  rows.ButtonsTop = y;
  return rows;
}
