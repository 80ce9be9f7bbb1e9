// TKelvoInfoForm, the generic browser over one table, in the part the
// company file window needs: the rows of an open table in a list titled
// SourceName; the key of the row the user picks comes back in RecFile.
#pragma once

#include <string>

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTableWidget;
namespace nuxtor {
class TNUXTORTable;
}

class TKelvoInfoForm : public QDialog {
  Q_OBJECT

 public:
  explicit TKelvoInfoForm(QWidget* parent = nullptr);

  QString SourceName;                          // the title over the list
  nuxtor::TNUXTORTable* TableSource = nullptr;  // an open table
  int ActiveMinWidth = 100;                    // narrowest column, pixels
  std::string KeyField;                        // the key column; empty: the first field
  std::string RecFile;                         // the chosen row's key; empty: none chosen

  // Fills the list with every row of TableSource (from the first when
  // `from_first`), its fields as columns.
  void LoadRegister(bool from_first);
  // Chooses row `row` and closes with OK.
  void Choose(int row);

  QLabel* Titulo = nullptr;
  QTableWidget* Lista = nullptr;
  QPushButton *B_Aceptar = nullptr, *B_Cancelar = nullptr;
};
