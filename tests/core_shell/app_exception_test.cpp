// The application's exception handler: the box each kind of exception gets,
// the cases that show nothing, and exceptions thrown by an event handler
// reaching it through the application object.
#include <stdexcept>

#include <QCoreApplication>
#include <QFileInfo>
#include <QEvent>

#include "engine/storage/engine_error.h"
#include "tests/core_shell/shell_fixture.h"

namespace {

class AppExceptionTest : public ShellTest {
 protected:
  // The file name only: no folder reaches the screen.
  std::string Program() const { return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString(); }
};

TEST_F(AppExceptionTest, EachKindOfErrorGetsItsBox) {
  const std::string general = "Se ha presentado un error durante la ejecución del programa : " + Program() + "\r";
  const struct {
    std::exception_ptr error;
    std::string text;
  } cases[] = {
      {std::make_exception_ptr(ErrorMessages("QZDll00.Dll No puede ser Cargado")), "QZDll00.Dll No puede ser Cargado"},
      {std::make_exception_ptr(DebugMessages("Facturas : 12")), general + "Error : Facturas : 12"},
      {std::make_exception_ptr(std::runtime_error("QZDLL08.DLL No puede ser Cargado")),
       general + "Error : QZDLL08.DLL No puede ser Cargado"},
  };
  for (const auto& c : cases) {
    shown.clear();
    AppOnException(c.error);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.text);
    EXPECT_EQ(shown[0].type, mtError);
  }

  shown.clear();
  AppOnException(std::make_exception_ptr(nuxtor::ENUXTOREngineError(8708)));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Error de base de datos en programa : " + Program() + ".Error:# 8708");
  EXPECT_EQ(EngineErrorNumberText("NUXTOR Engine Error # 10241 Table is locked"), "Error:# 10241");
  EXPECT_EQ(EngineErrorNumberText("sin número"), "sin número");
}

TEST_F(AppExceptionTest, SomeErrorsShowNothing) {
  AppOnException(std::make_exception_ptr(nuxtor::EAbort()));
  // While a combo box is edited, other errors stay quiet.
  Settings().EditandoCombo = true;
  AppOnException(std::make_exception_ptr(std::runtime_error("falla")));
  Settings().EditandoCombo = false;
  // During a batch process the resources message is not shown, others are.
  Settings().InProcesandoLotes = true;
  AppOnException(std::make_exception_ptr(std::runtime_error("Out of system resources")));
  EXPECT_TRUE(shown.empty());
  AppOnException(std::make_exception_ptr(std::runtime_error("otra falla")));
  EXPECT_EQ(shown.size(), 1u);
}

class TThrowing : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw std::runtime_error("desde un evento");
    return QObject::event(event);
  }
};

TEST_F(AppExceptionTest, ExceptionsReachingTheEventLoopGoToTheInstalledHandler) {
  TThrowing receiver;
  QEvent event(QEvent::User);
  QCoreApplication::sendEvent(&receiver, &event);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find("Error : desde un evento"), std::string::npos);

  CreateMainWindow();
  std::vector<std::string> handled;
  SetApplicationExceptionHandler([&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      handled.push_back(e.what());
    }
  });
  QCoreApplication::sendEvent(&receiver, &event);
  EXPECT_EQ(handled, std::vector<std::string>{"desde un evento"});
  // The main window installs its own handler, AppOnException.
  window->InstallExceptionHandler();
  QCoreApplication::sendEvent(&receiver, &event);
  EXPECT_EQ(shown.size(), 2u);
}

}  // namespace
