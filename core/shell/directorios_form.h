// TDirectorios, the directory picker ("Directorios"): the user types or
// picks a directory; one that does not exist is offered for creation with
// all its missing levels. A relative text is taken from SourcePath (else
// from the path mapper's base directory); the process's working directory
// is never changed.
//
// Use: set Data's text (Start), IsOnlyDirectory, show modally; on OK read
// Data's text (callers add a trailing delimiter).
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class TDirectoryLists;

class TDirectorios : public QDialog {
  Q_OBJECT

 public:
  explicit TDirectorios(QWidget* parent = nullptr);

  QString SourcePath;          // stored folder relative texts start from; "" none
  QString ExtraDir;            // appended to a directory chosen in the list
  QString _FileTarget;         // the file chosen, after OK
  bool IsOnlyDirectory = false;  // directory-only mode: no file list

  // Data takes `text`; the lists move to it when it names a directory.
  void Start(const QString& text);
  // The native directory a text of Data names.
  QString NativeOf(const QString& text) const;

  QLineEdit* Data = nullptr;  // "Nombre del directorio"
  TDirectoryLists* Lists = nullptr;
  QPushButton* B_Aceptar = nullptr;
  QPushButton* B_Cancelar = nullptr;

  // "&Aceptar": the existence check and creation offer, then OK. Raises
  // "El directorio propuesto no pudo ser creado" (the dialog stays open).
  void AceptarClick();

 protected:
  void showEvent(QShowEvent* event) override;
};

// The text of a directory as the company window stores it: ends in "\".
QString ConDelimitador(const QString& directory);
