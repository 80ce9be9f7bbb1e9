// "Asociar Teclas": binds a window's buttons to the keys F2 … F12. The
// window's buttons are listed on the left; one is dragged onto a key of the
// list on the right. "&Guardar" stores the window's bindings in TECLAS.qz;
// the window applies them the next time it is created. The rules live in
// TKeyAssignment; this dialog shows its state and forwards the events.
#pragma once

#include <optional>
#include <vector>

#include <QDialog>
#include <QPointer>

#include "core/tools/key_assignment.h"

class QListWidget;
class QListWidgetItem;
class QPushButton;
class TEForm;

class TKelvoAsociarTeclasForm : public QDialog {
  Q_OBJECT

 public:
  explicit TKelvoAsociarTeclasForm(TEForm& source, QWidget* parent = nullptr);
  ~TKelvoAsociarTeclasForm() override;

  QListWidget* ListBotones;  // the buttons offered (drag source)
  QListWidget* CheckStatus;  // F2 … F12 (drop target)
  QPushButton* B_Grabar;
  QPushButton* B_Cancelar;

  // Collects the container's buttons: mode 0 tool buttons, modes 1 and 2
  // push buttons; mode 1 ends with InitBotones. Answers whether the list
  // holds any entry.
  bool LoadBotones(QWidget* container, int mode);
  // The keys from the file, marked for the source window.
  void InitBotones();
  // The ListBotones entry `row` dropped on the CheckStatus item `key_row`
  // (-1: outside the items). The drop event calls it.
  void DropOnKey(int row, int key_row);
  // "&Guardar": writes the file (message 41 when it cannot) and closes.
  void B_GrabarClick();

  bool OkLoad = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Refresh();
  void KeyChanged(QListWidgetItem* item);
  int AddComponent(QObject* component, const QString& caption, bool offered);

  QPointer<TEForm> SourceForm;
  std::vector<TKeyButton> components_;
  std::vector<QObject*> objects_;
  std::vector<int> offered_rows_;  // ListBotones row → component index
  std::vector<std::string> other_lines_;
  std::optional<TKeyAssignment> keys_;
  bool refreshing_ = false;
};

// Command 240 of a window: the dialog for `owner`, shown when it has a
// button to offer.
void AsociarTeclas(TEForm& owner);
