// The shell's small windows: the wait panel, the about box and the
// working-date window.
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "core/widgets/about_form.h"
#include "core/widgets/cambio_fecha_form.h"
#include "core/widgets/kelvo_date_edit.h"
#include "core/widgets/wait_form.h"
#include "tests/core_widgets/widget_fixture.h"

namespace {

using ShellDialogsTest = WidgetTest;

TEST_F(ShellDialogsTest, WaitWindowRefusesToCloseBeforeItsFirstDeactivation) {
  TKelvoWaitForm wait;
  EXPECT_EQ(wait.Label1->text(), "Espere cargando ...");
  wait.ActivateMenuItem("&Facturas");
  EXPECT_TRUE(wait.isVisible());
  EXPECT_TRUE(wait.MasterTimer->isActive());
  // The menu's ampersand is dropped, and two spaces stand before the dots where the loading and
  // tool button texts have one.
  EXPECT_EQ(wait.Label1->text(), "Espere ejecutando, Facturas  ...");
  // Both ways out, close() and Escape, are refused while CloseFormProgress is false.
  wait.close();
  QTest::keyClick(&wait, Qt::Key_Escape);
  EXPECT_TRUE(wait.isVisible());
  EXPECT_FALSE(wait.CloseFormProgress);

  // The tick is run by hand, so the test does not wait for MasterTimer; it sets the flag and hides
  // the window.
  wait.MasterTimerTimer();
  EXPECT_TRUE(wait.CloseFormProgress);
  EXPECT_FALSE(wait.isVisible());
  // Shown again, it closes at the next tick; the user may close it now.
  wait.ActivateLoading("Cuentas x Cobrar");
  EXPECT_EQ(wait.Label1->text(), "Espere cargando, Cuentas x Cobrar ...");
  // CloseFormProgress is still true from the earlier tick, as showing the window again does not
  // clear it.
  wait.close();
  EXPECT_FALSE(wait.isVisible());
  wait.ActivateToolButton("Salir");
  EXPECT_EQ(wait.Label1->text(), "Espere ejecutando, Salir ...");
  wait.Deactivate();
}

TEST_F(ShellDialogsTest, AboutBoxShowsVersionCompanyAndNotices) {
  TKelvoSettings& s = Settings();
  s.ProgramHigVersion = 10.1;
  s.ProgramLowVersion = 0;
  s.ProgramRevision = "XE2CV";
  s.Nombre_Empresa = "Comercial Demostración, C.A.";
  s.InTraining = true;
  s.TipoSucursal = 2;
  TKelvoAboutForm about;
  about.FormCreate();
  EXPECT_EQ(about.windowTitle(), "Acerca de ...");
  // The high version is written with two decimals, then a dot, the low version and the revision
  // with nothing between: 10.1, 0 and "XE2CV" give "10.10.0XE2CV".
  EXPECT_EQ(about.Label_Version->text(), "Versión  : 10.10.0XE2CV");
  EXPECT_EQ(about.Label_Empresa->text(), "Comercial Demostración, C.A.");
  EXPECT_EQ(about.Label_Modulo->text(), "Módulo Administrativo.");
  // The box is never shown, so isVisible() would be false for every label; isVisibleTo() tells
  // whether it would appear along with its window.
  EXPECT_TRUE(about.LabelEntrenamiento->isVisibleTo(&about));
  EXPECT_TRUE(about.ShapeEducativa->isVisibleTo(&about));
  EXPECT_EQ(about.LabelEducativa->text(), "Módulo de Sucursales (Oficina).");
  EXPECT_FALSE(about.Label_Site->isVisibleTo(&about));
  EXPECT_FALSE(about.Label_Email->isVisibleTo(&about));
  EXPECT_EQ(VersionText(2.2, 13, "R"), "Versión  : 2.20.13R");

  s.InTraining = false;
  s.TipoSucursal = 3;
  TKelvoAboutForm plain;
  plain.FormCreate();
  EXPECT_FALSE(plain.LabelEntrenamiento->isVisibleTo(&plain));
  EXPECT_FALSE(plain.ShapeEducativa->isVisibleTo(&plain));
}

TEST_F(ShellDialogsTest, WorkingDateTakesOnlyAFullDate) {
  Settings().FechaSistema = "15/12/2026";
  TCambio_Fecha window;
  struct Case {
    const char* typed;
    bool taken;
  };
  // A two-digit year, a day February lacks and a blank are refused. The good date comes last
  // because it changes FechaSistema, which the refused cases expect to find at 15/12/2026.
  for (const Case c : {Case{"15/12/26", false}, Case{"31/02/2026", false}, Case{"  ", false},
                       Case{"01/03/2027", true}}) {
    shown.clear();
    window.FormActivate();
    window.Fecha_Sistema->setText(c.typed);
    // The window is not run with exec(), so the button's handler is called directly and the
    // outcome read from result().
    window.B_Aceptar001Click();
    if (c.taken) {
      EXPECT_EQ(window.result(), mrOk);
      EXPECT_EQ(Settings().FechaSistema, c.typed);
      EXPECT_TRUE(shown.empty());
    } else {
      EXPECT_EQ(Settings().FechaSistema, "15/12/2026") << c.typed;
      // A refusal also puts the working date back in the field, in place of what was typed.
      EXPECT_EQ(window.Fecha_Sistema->text(), "15/12/2026") << c.typed;
      ASSERT_EQ(shown.size(), 1u) << c.typed;
      EXPECT_EQ(shown[0].text, "Fecha no válida.");
    }
  }
}

TEST_F(ShellDialogsTest, CancellingKeepsTheWorkingDate) {
  Settings().FechaSistema = "15/12/2026";
  TCambio_Fecha window;
  QTimer::singleShot(0, &window, [&window] {
    EXPECT_EQ(window.Fecha_Sistema->text(), "15/12/2026");
    // A valid date, so that only the cancelling can be what keeps it out of the settings.
    window.Fecha_Sistema->setText("01/01/2027");
    QTest::mouseClick(window.B_Cancelar002, Qt::LeftButton);
  });
  EXPECT_EQ(window.exec(), mrCancel);
  EXPECT_EQ(Settings().FechaSistema, "15/12/2026");
}

}  // namespace
