// TKelvoAboutForm, "Acerca de ...": version, company, module, training and
// branch notices. No web or mail address is configured, so their labels
// stay hidden.
#pragma once

#include "core/widgets/eform.h"

class QFrame;
class QLabel;
class QPushButton;

// "Versión  : " + the major version with two decimals + "." + the minor
// version without decimals, trimmed + the revision.
QString VersionText(double high, double low, const QString& revision);

class TKelvoAboutForm : public TEForm {
  Q_OBJECT
 public:
  explicit TKelvoAboutForm(QWidget* parent = nullptr);

  // Fills the labels from the settings (runs once, as TEForm's creation).
  void FormCreate() override;

  QLabel* LabelDescripcion = nullptr;
  QLabel* Label_Version = nullptr;
  QLabel* Label_Modulo = nullptr;
  QLabel* Label_Empresa = nullptr;
  QLabel* LabelEntrenamiento = nullptr;
  QLabel* LabelEducativa = nullptr;
  QFrame* ShapeEducativa = nullptr;
  QLabel* LabelPais = nullptr;
  QLabel* Label_Site = nullptr;   // tag 1
  QLabel* Label_Email = nullptr;  // tag 2
  QPushButton* B_Aceptar001 = nullptr;
};
