// TBankFilterModel: the bank transaction filter without its window. It
// keeps what the clerk chose between showings: the six movement kinds, the
// dates, the reconciliation status, the concept and payee with their codes,
// the document, the amount and its comparison, the user, the supplier, the
// cost centre and the classification. The window shows it and passes the
// clerk's edits to it; the bank launcher reads it when it fills the block.
#pragma once

#include <array>
#include <string>
#include <vector>

// The kinds in the block's digit order.
enum class TBankKind { Cheques, Debitos, Depositos, Creditos, DebitoBancario, Transferencias };
inline constexpr int kBankKinds = 6;

// "Status": 0 "Pre-Conciliadas" … 5 "Todas".
inline constexpr int kBankStatusTodas = 5;

// The y positions of the optional rows and of the buttons, and how much the
// dialog shrinks, for AlinearComponentesDelFiltro.
struct TBankFilterRows {
  int ClasificacionTop = -1;  // -1: hidden
  int CentroTop = -1;
  int ButtonsTop = 0;
  int Shrink = 0;
};

class TBankFilterModel {
 public:
  std::array<bool, kBankKinds> Kinds{true, true, true, true, true, true};
  bool ActiveDebitoBancario = false;  // set by the launcher before each showing
  std::string FechaDesde, FechaHasta;
  int Status = kBankStatusTodas;
  std::string Documento;
  std::string Monto;  // the box's text (a number)
  int TipoMonto = 0;  // 0 "=", 1 ">=", 2 "<=", 3 "<>"
  std::string Proveedor;  // the supplier's code is its text
  std::string CentroCosto;
  bool ActivarClasificacion = false;
  bool ClasificacionEnabled = false;
  std::string ClasificacionCode, ClasificacionName;

  bool Kind(TBankKind kind) const { return Kinds[static_cast<int>(kind)]; }
  void SetKind(TBankKind kind, bool on) { Kinds[static_cast<int>(kind)] = on; }
  // The boxes shown, top to bottom: "N/D Débito Bancario" only when bank
  // debits are in use (hidden, it keeps its tick).
  std::vector<TBankKind> VisibleKinds() const;
  // "Marcar Todas" / "Desmarcar Todas": every box, hidden ones too.
  void MarcarTodas(bool on) { Kinds.fill(on); }

  // Typing in the concept or payee box drops the code chosen; a chooser
  // sets the text first and the code afterwards, so its code stays.
  void SetConceptoText(const std::string& text);
  void ChooseConcepto(const std::string& code, const std::string& description);
  const std::string& ConceptoText() const { return concepto_; }
  const std::string& CodeConcepto() const { return code_concepto_; }
  void SetBeneficiarioText(const std::string& text);
  void ChooseBeneficiario(const std::string& code, const std::string& description);
  const std::string& BeneficiarioText() const { return beneficiario_; }
  const std::string& CodeBeneficiario() const { return code_beneficiario_; }

  // The user chooser clears the box first; Backspace clears both.
  void ChooseUsuario(const std::string& name, const std::string& code);
  void ClearUsuario() { ChooseUsuario({}, {}); }
  const std::string& Usuario() const { return usuario_; }
  const std::string& ActualKeyUsuario() const { return key_usuario_; }

  // A cost centre chosen from the chooser of tag 2: refused (false, the
  // earlier centre kept) when the table has MOVIMIENTO and it is false.
  bool ChooseCentro(const std::string& code, bool has_movimiento, bool movimiento);

  // Concepts and payees come from the accounting chart and third parties
  // when the chart exists and the bank's own option is not set.
  static bool AccountingRoute(bool chart_exists, bool bank_flag) { return chart_exists && !bank_flag; }

  // Rows start at `top`; each shown row is `row_height` high and the next
  // one follows 10 pixels below; the buttons sit 10 pixels below the last.
  static TBankFilterRows AlinearComponentesDelFiltro(int top, int row_height, bool clasificacion, bool centro);

 private:
  std::string concepto_, code_concepto_;
  std::string beneficiario_, code_beneficiario_;
  std::string usuario_, key_usuario_;
};

// The warning for a cost centre that is not a movement one.
inline constexpr const char* kCentroNoMovimiento = "El centro de costo debe ser de movimiento";
