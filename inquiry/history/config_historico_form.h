// "Configuración de Histórico": the history's columns (dragged from the
// available list to the chosen one, moved inside it, deleted), the
// printout's font and orientation, and the document kinds and statuses the
// query dialog starts with, for one origin. The rules and the file live in
// THistoryColumns; this dialog shows them and forwards the user's moves.
#pragma once

#include <array>
#include <vector>

#include <QDialog>

#include "inquiry/history/history_columns.h"

class QCheckBox;
class QFontComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TKelvoConfigHistoricoForm : public QDialog {
  Q_OBJECT

 public:
  // `origin`: 0 product, 1 supplier, 2 customer.
  explicit TKelvoConfigHistoricoForm(uint8_t origin, QWidget* parent = nullptr);

  THistoryColumns Config;

  QListWidget* ListaDisponibles;
  QListWidget* ListItems;
  QRadioButton* Horizontal;
  QRadioButton* Vertical;
  QSpinBox* Edit_Font;
  QFontComboBox* SelectFont;
  std::array<QGroupBox*, 4> Grupos{};                    // Ventas, Compras, Inventario, Status
  std::array<std::vector<QCheckBox*>, 4> Casillas{};     // their boxes in control order
  QPushButton* B_Grabar;
  QPushButton* B_Cancelar;

  // The drops the lists' drag events call: an available entry onto the
  // chosen list; a chosen entry moved onto the one at `to`.
  void DropDisponible(int row);
  void MoverEntrada(int from, int to);
  // "&Borrar" of the chosen list's menu.
  void BorrarEntrada();
  // "Marcar Todas" / "Desmarcar Todas" of a group.
  void MarcarGrupo(int group, bool checked);
  // "&Grabar": saves (the message when it cannot) and closes.
  void B_GrabarClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowLists();
  void ShowBoxes();
  void ReadBoxes();
};
