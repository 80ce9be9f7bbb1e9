// The history query dialog: which kinds, statuses and parties the history
// view lists. The rules live in THistoryChoices; this dialog shows them.
// The caller sets the origin and the code through the properties before
// showing it.
#pragma once

#include <array>
#include <vector>

#include "core/widgets/eform.h"
#include "inquiry/history/history_choices.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

class TKelvoConsultaHistoricoForm : public TEForm {
  Q_OBJECT
  Q_PROPERTY(int OrigenModulo MEMBER OrigenModulo)
  Q_PROPERTY(QString SourceCode MEMBER SourceCode)
  Q_PROPERTY(QString CodePlanifica MEMBER CodePlanifica)

 public:
  explicit TKelvoConsultaHistoricoForm(QWidget* parent = nullptr);

  int OrigenModulo = 0;  // 0 product, 1 supplier, 2 customer
  QString SourceCode;
  QString CodePlanifica;

  THistoryChoices Choices;
  std::array<QGroupBox*, 4> Grupos{};                 // Ventas, Compras, Inventario, Status
  std::array<std::vector<QCheckBox*>, 4> Casillas{};  // their boxes in control order
  std::array<QLineEdit*, 5> Filas{};                  // THistoryRow5 order
  QPushButton* B_Salir;

  // Reads the origin's choices and lays the boxes and rows out; run once,
  // on the first show, after the caller's properties are set.
  void Preparar();
  // The group's pop-up menu: "Marcar Todas" / "Desmarcar Todas", hidden
  // boxes too.
  void MarcarGrupo(int group, bool checked);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool prepared_ = false;
};

// Registers the history windows in the window factory.
void RegisterHistoryWindows();
