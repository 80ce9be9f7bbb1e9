// What the backup dialog TRespaldoDatos and the restore dialog
// TRecupera_Datos share: the date edit, the source and target edits (upper
// case) with their browse buttons (tags 1 and 2), "&Iniciar", "&Salir", and
// OriginPath, the working directory at activation, from which relative
// texts are taken (the working directory itself is never changed).
#pragma once

#include <string>

#include <QString>

#include "core/widgets/eform.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TKelvoDateEdit;

class TCopyDialog : public TEForm {
  Q_OBJECT
 public:
  TCopyDialog(const QString& caption, const QString& date_caption, const QString& source_caption,
              const QString& target_caption, QWidget* parent);

  // The date edit gets FechaSistema; OriginPath the working directory.
  virtual void FormActivate();
  // Leaving a directory edit: a text that names no existing directory is
  // cleared, the focus goes back and "Directorio especificado no existe"
  // is shown. False when the text was refused.
  virtual bool Directorio_TargetExit(QLineEdit* edit);
  // A browse button: the chooser (597 wide, path edit 553, marking buttons
  // hidden, file list disabled) starts at the edit's directory; the edit
  // takes its Original. True when the edit's text changed.
  bool Help_SourceClick(QPushButton* sender);
  // The source browse button chose another directory.
  virtual void SourceChosen() {}
  virtual void Iniciar015Click() = 0;

  // The date text, FechaSistema when empty.
  QString FechaText() const;
  // What "&Iniciar" starts from: the date (FechaSistema when empty, written
  // back into its edit), the two directories and OriginPath.
  struct TChosen {
    QString fecha;
    std::string source, target, origin;
  };
  TChosen Chosen();
  // The company's data directory, DATABASEPATH + DATAPATH (stored form).
  static std::string DataDirectory();

  TKelvoDateEdit* Fecha_Respaldo = nullptr;
  QLineEdit* Directorio_Source = nullptr;
  QLineEdit* Directorio_Target = nullptr;
  QPushButton* Help_Source = nullptr;
  QPushButton* Help_Target = nullptr;
  QPushButton* Iniciar015 = nullptr;
  QPushButton* Salir = nullptr;
  QString OriginPath;

 protected:
  void showEvent(QShowEvent* event) override;
  bool FormEventFilter(QObject* watched, QEvent* event) override;
  // Where derived dialogs add their own controls.
  QVBoxLayout* Extras = nullptr;

 private:
  bool activated_ = false;
};
