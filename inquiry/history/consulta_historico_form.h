// The history query dialog: the range, the parties and which kinds and
// statuses the history view lists. The rules of the boxes live in
// THistoryChoices; this dialog shows them, looks the parties up and opens
// the view. The caller sets the origin and the code through the properties
// before showing it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/widgets/eform.h"
#include "inquiry/history/history_choices.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TKelvoDataModules;
class TKelvoDateEdit;

class TKelvoConsultaHistoricoForm : public TEForm {
  Q_OBJECT
  Q_PROPERTY(int OrigenModulo MEMBER OrigenModulo)
  Q_PROPERTY(QString SourceCode MEMBER SourceCode)
  Q_PROPERTY(QString CodePlanifica MEMBER CodePlanifica)

 public:
  explicit TKelvoConsultaHistoricoForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  int OrigenModulo = 0;  // 0 product, 1 supplier, 2 customer
  QString SourceCode;
  QString CodePlanifica;
  std::string KeyUsuario;
  std::string KeyCentro;

  THistoryChoices Choices;
  QStackedWidget* Paginas;
  QWidget* TabBasico;
  QWidget* TabOperaciones;
  TKelvoDateEdit* FechaDesde;
  TKelvoDateEdit* FechaHasta;
  std::array<QGroupBox*, 4> Grupos{};                 // Ventas, Compras, Inventario, Status
  std::array<std::vector<QCheckBox*>, 4> Casillas{};  // their boxes in control order
  std::array<QLabel*, 5> Etiquetas{};                 // THistoryRow5 order
  std::array<QLineEdit*, 5> Filas{};
  std::array<QToolButton*, 5> Buscar{};
  QPushButton* B_Iniciar;
  QPushButton* B_Operaciones;
  QPushButton* B_Atras;
  QPushButton* B_Salir;

  // Reads the origin's choices and lays the boxes and rows out; run once,
  // on the first show, after the caller's properties are set.
  void Preparar();
  // The group's pop-up menu: "Marcar Todas" / "Desmarcar Todas", hidden
  // boxes too.
  void MarcarGrupo(int group, bool checked);
  // The buttons by tag: 0 "&Iniciar", 1 "&Operaciones", 2 "&Salir", 3 "&Atras".
  void BotonClick(int tag);
  // The lookups by row.
  void BuscarClick(int row);
  // "&Iniciar": the view over the chosen filter, shown modally; the dialog
  // stays for another query.
  void ElaborarReporte();
  // Whether the accounting module is installed (its accounts table exists).
  static bool ExisteContabInstalada();

 protected:
  void showEvent(QShowEvent* event) override;
  void ConfigurarVentanaInfo() override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuscarUsuario();
  void BuscarCentro();
  void SetRowVisible(int row, bool shown);

  TKelvoDataModules& modules_;
  bool prepared_ = false;
};

// Registers the history windows in the window factory.
void RegisterHistoryWindows(TKelvoDataModules& modules);
