/*
 * Asks the user to pick one of two operations and lets the window go only once the same one has
 * been taken twice in a row. Keys and clicks both arrive at F3Execute, which hands the tag to
 * TSeleccionTipo and then moves the mark. That class alone decides when a choice is confirmed;
 * reject and closeEvent consult its CloseForm. Showing the window resets the state, so a caller
 * reads the answer after exec.
 */
#include "fiscal/windows/select_tipo_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QShowEvent>
#include <QToolButton>

#include "core/kelvo_library.h"
#include "core/menu_tables.h"
#include "core/widgets/kelvo_icons.h"

void TSeleccionTipo::Iniciar() {
  NFactura = 0;
  NApartado = 0;
  CloseForm = false;
  Marcado = false;
  ActiveOperacion = _Ventas;
}

// Taking one choice zeroes the other's counter: F2, F3, F2 leaves NFactura at 1 and the window
// open, while F2, F3, F3 brings NApartado to 2 and confirms. Any tag but 0 counts as the second
// choice.
void TSeleccionTipo::Elegir(int tag) {
  Marcado = true;
  if (tag == 0) {
    ++NFactura;
    NApartado = 0;
    ActiveOperacion = _Ventas;
  } else {
    ++NApartado;
    NFactura = 0;
    ActiveOperacion = _Apartados;
  }
  CloseForm = NFactura == 2 || NApartado == 2;
}

namespace {

// The designed caption of a menu item, without its mark.
QString CaptionDelMenu(const char* name) {
  for (const TMenuItemDef& item : AdminMenuItems()) {
    // The null test comes first because building a std::string from a null pointer is undefined. A
    // name that is not in the table gives an empty caption.
    if (item.Name != nullptr && std::string(item.Name) == name) {
      return QString::fromStdString(SinAmpersand(item.Caption, false));
    }
  }
  return {};
}

QToolButton* Imagen(QWidget* parent, const char* name, int glyph) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setIcon(ButtonGlyph(glyph));
  button->setIconSize(QSize(48, 48));
  button->setFixedSize(64, 64);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

TKelvoSelectTipoForm::TKelvoSelectTipoForm(QWidget* parent) : TEForm(parent) {
  setObjectName(QStringLiteral("KelvoSelectTipoForm"));
  setWindowTitle(QStringLiteral("Tipo de Operación"));
  auto* grid = new QGridLayout(this);
  Label2 = new QLabel(QStringLiteral("Seleccione el tipo de operación a realizar"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  grid->addWidget(Label2, 0, 0, 1, 4, Qt::AlignHCenter);
  B_Factura = Imagen(this, "B_Factura", 7);
  B_Apartado = Imagen(this, "B_Apartado", 10);
  ImagenPreliminar = Imagen(this, "ImagenPreliminar", 7);
  ImagenFiscal = Imagen(this, "ImagenFiscal", 11);
  // These two sit in no grid cell; left visible they would be drawn in the window's top left
  // corner.
  ImagenPreliminar->setVisible(false);
  ImagenFiscal->setVisible(false);
  LabelFacturas = new QLabel(CaptionDelMenu("Menu_Facturas"), this);
  LabelFacturas->setObjectName(QStringLiteral("LabelFacturas"));
  LabelApartados = new QLabel(CaptionDelMenu("Menu_Apartados"), this);
  LabelApartados->setObjectName(QStringLiteral("LabelApartados"));
  grid->addWidget(new QLabel(QStringLiteral("F2"), this), 1, 0, Qt::AlignRight);
  grid->addWidget(B_Factura, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("F3"), this), 1, 2, Qt::AlignRight);
  grid->addWidget(B_Apartado, 1, 3);
  grid->addWidget(LabelFacturas, 2, 1, Qt::AlignHCenter);
  grid->addWidget(LabelApartados, 2, 3, Qt::AlignHCenter);
  LabelActual = new QLabel(LabelFacturas->text(), this);
  LabelActual->setObjectName(QStringLiteral("LabelActual"));
  grid->addWidget(LabelActual, 3, 0, 1, 4, Qt::AlignHCenter);
  // The red frame is placed by hand beside the chosen button.
  ShapeSelect = new QFrame(this);
  ShapeSelect->setObjectName(QStringLiteral("ShapeSelect"));
  ShapeSelect->setStyleSheet(QStringLiteral("QFrame#ShapeSelect { border: 2px solid red; }"));
  ShapeSelect->setVisible(false);
  for (int tag : {0, 1}) {
    QAction* action = FunctionKeyAction(2 + tag);
    action->setProperty("Tag", tag);
    action->setEnabled(true);
    connect(action, &QAction::triggered, this, [this, tag] { F3Execute(tag); });
  }
  connect(B_Factura, &QToolButton::clicked, this, [this] { F3Execute(0); });
  connect(B_Apartado, &QToolButton::clicked, this, [this] { F3Execute(1); });
  FormCreate();
  layout()->setSizeConstraint(QLayout::SetFixedSize);  // a fixed border
}

void TKelvoSelectTipoForm::showEvent(QShowEvent* event) {
  TEForm::showEvent(event);
  Seleccion.Iniciar();
  ShapeSelect->setVisible(false);
  LabelActual->setText(QStringLiteral("Seleccione"));
  // Centres on the owner's window: an owner centred at (500, 400) and a dialog of 300 by 200,
  // whose own centre is (149, 99), give the position (351, 301).
  if (QWidget* owner = parentWidget()) move(owner->window()->geometry().center() - rect().center());
}

void TKelvoSelectTipoForm::F3Execute(int tag) {
  Seleccion.Elegir(tag);
  QToolButton* boton = tag == 0 ? B_Factura : B_Apartado;
  LabelActual->setText((tag == 0 ? LabelFacturas : LabelApartados)->text());
  // A 64 by 64 button gets a frame of 78 by 72. The button's position is read at each choice
  // because the layout sets it.
  ShapeSelect->setGeometry(boton->x() - 7, boton->y() - 4, boton->width() + 14, boton->height() + 8);
  ShapeSelect->setVisible(true);
  // Kept below its siblings, or the frame would cover the button and take its clicks.
  ShapeSelect->lower();
  if (Seleccion.CloseForm) done(mrOk);
}

// Qt dialogs send Esc here and the border button to closeEvent, so both need the same test.
void TKelvoSelectTipoForm::reject() {
  if (Seleccion.CloseForm) TEForm::reject();
}

void TKelvoSelectTipoForm::closeEvent(QCloseEvent* event) {
  if (!Seleccion.CloseForm) {
    event->ignore();
    return;
  }
  TEForm::closeEvent(event);
}

TOpInventario PreguntarPreliminarFiscal(QWidget* owner) {
  TKelvoSelectTipoForm dialogo(owner);
  dialogo.B_Factura->setIcon(dialogo.ImagenPreliminar->icon());
  dialogo.B_Apartado->setIcon(dialogo.ImagenFiscal->icon());
  dialogo.setWindowTitle(QStringLiteral("Preliminar Fiscal"));
  // Relabelling must come before exec, since F3Execute copies the text of these labels into
  // LabelActual at each choice.
  dialogo.LabelFacturas->setText(QStringLiteral("Pantalla"));
  dialogo.LabelApartados->setText(QStringLiteral("Imp.Fiscal"));
  dialogo.exec();
  return dialogo.ActiveOperacion();
}
