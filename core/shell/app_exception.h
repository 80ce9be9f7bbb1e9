// The application's handler for exceptions that reach the event loop
// (AppOnException) and the application object that routes them to it: an
// event handler that throws ends in TKelvoApplication::notify, which passes
// the exception on instead of letting it unwind through Qt.
//
// AppOnException, by class of exception:
//   the engine's error      "Error de base de datos en programa : " + the
//                           program file + "." + the engine's error number
//                           text (message up to "#", then "Error:" and the
//                           number); on a served company, a reconnection
//                           that failed (11280) says what to do instead
//   ErrorMessages           the message
//   DebugMessages and any   "Se ha presentado un error durante la ejecución
//   other exception         del programa : " + program file + CR + "Error : "
//                           + message; not while a combo box is being
//                           edited, nor "OUT OF SYSTEM RESOURCES" during a
//                           batch process
//   EAbort                  nothing (a quiet cancellation)
// Every box is an error box with OK through MessageDlg; a beep comes first
// unless a combo box is being edited. When _ENDAPPLICATION is set meanwhile
// the application ends.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include <QApplication>

// The program's own error whose message is shown as it is.
class ErrorMessages : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A served company's reconnection refused or not answered, after
// "Reintentar": the server is still down, or it was restarted and no
// longer holds the station's session (the two answer alike).
inline constexpr const char* kReconexionFallidaText =
    "No fue posible volver a conectar con el servidor de datos. Si el servidor no responde, intente de nuevo "
    "cuando esté activo; si el servidor fue reiniciado, ya no conserva la sesión de esta estación: salga del "
    "programa y vuelva a entrar. <Error:# 11280>";

void AppOnException(std::exception_ptr error);

// The handler notify passes exceptions to; until one is installed,
// AppOnException.
using TExceptionHandler = std::function<void(std::exception_ptr)>;
void SetApplicationExceptionHandler(TExceptionHandler handler);
void HandleApplicationException(std::exception_ptr error);
// Runs an event handler of a window; what it throws goes to
// HandleApplicationException (a slot must not throw into Qt).
void RunHandler(const std::function<void()>& handler);

// The engine error's number text: the message, or "Error:" and the run of
// blanks, "#" and digits from the first "#" on, trimmed.
std::string EngineErrorNumberText(const std::string& message);

class TKelvoApplication : public QApplication {
  Q_OBJECT

 public:
  TKelvoApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
