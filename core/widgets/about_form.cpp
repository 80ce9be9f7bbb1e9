/*
 * Shows the program's version, company, module and notices in a single column with one button. The
 * constructor builds the widgets with fixed or empty texts, and FormCreate later fills them from
 * the settings. The branch notice starts hidden and appears only for two branch types, while the
 * training notice follows its setting. Nothing is written back to the settings.
 */
#include "core/widgets/about_form.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "core/widgets/kelvo_prop.h"

QString VersionText(double high, double low, const QString& revision) {
  // The width of 2 pads a single digit with a blank, which trimmed() removes: 7.5, 3 and "a" give
  // "Versión  : 7.50.3a".
  const QString minor = QString::fromStdString(Format("%2.0f", {low})).trimmed();
  return "Versión  : " + QString::fromStdString(Format("%4.2f", {high})) + "." + minor + revision;
}

TKelvoAboutForm::TKelvoAboutForm(QWidget* parent) : TEForm(parent) {
  setWindowTitle("Acerca de ...");
  auto label = [this](const char* name, const QString& text) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    return l;
  };
  LabelDescripcion = label("LabelDescripcion", "Sistema Administrativo para la gestión comercial");
  Label_Version = label("Label_Version", "");
  Label_Modulo = label("Label_Modulo", "");
  Label_Empresa = label("Label_Empresa", "");
  LabelEntrenamiento = label("LabelEntrenamiento", "Modo de Entrenamiento Activado.");
  ShapeEducativa = new QFrame(this);
  ShapeEducativa->setObjectName("ShapeEducativa");
  ShapeEducativa->setFrameShape(QFrame::Box);
  // A child of the frame, not of the form, so showing or hiding ShapeEducativa takes the text with
  // it.
  LabelEducativa = new QLabel(ShapeEducativa);
  LabelEducativa->setObjectName("LabelEducativa");
  (new QVBoxLayout(ShapeEducativa))->addWidget(LabelEducativa);
  ShapeEducativa->hide();
  LabelPais = label("LabelPais", "Venezuela");
  Label_Site = label("Label_Site", "");
  SetComponentTag(Label_Site, 1);
  // An explicitly hidden child stays hidden when the form is shown, and the layout gives it no
  // room.
  Label_Site->hide();
  Label_Email = label("Label_Email", "");
  SetComponentTag(Label_Email, 2);
  Label_Email->hide();
  B_Aceptar001 = new QPushButton("&Aceptar", this);
  B_Aceptar001->setObjectName("B_Aceptar001");
  B_Aceptar001->setAutoDefault(false);
  connect(B_Aceptar001, &QPushButton::clicked, this, [this] { done(mrOk); });

  auto* layout = new QVBoxLayout(this);
  // The order here is the order on screen, from top to bottom. The list's type is spelled out
  // because labels, frame and button have different pointer types, from which none could be
  // deduced.
  for (QWidget* widget : std::initializer_list<QWidget*>{LabelDescripcion, Label_Version, Label_Modulo, Label_Empresa,
                                                          LabelEntrenamiento, ShapeEducativa, LabelPais, Label_Site,
                                                          Label_Email, B_Aceptar001}) {
    layout->addWidget(widget);
  }
}

void TKelvoAboutForm::FormCreate() {
  // The base class's creation step runs first, before the labels are filled.
  TEForm::FormCreate();
  const TKelvoSettings& s = Settings();
  Label_Version->setText(VersionText(s.ProgramHigVersion, s.ProgramLowVersion,
                                     QString::fromStdString(s.ProgramRevision)));
  Label_Empresa->setText(QString::fromStdString(s.Nombre_Empresa));
  Label_Modulo->setText(QString::fromStdString(s.ModuloName) + ".");
  LabelEntrenamiento->setVisible(s.InTraining);
  // Type 1 is announced as the head office and type 2 as a branch office; with other values the
  // frame stays hidden.
  if (s.TipoSucursal == 1 || s.TipoSucursal == 2) {
    LabelEducativa->setText(s.TipoSucursal == 1 ? "Módulo de Sucursales (Casa Matriz)."
                                                : "Módulo de Sucursales (Oficina).");
    ShapeEducativa->show();
  }
}
