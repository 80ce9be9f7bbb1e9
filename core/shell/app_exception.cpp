/*
 * Turns exceptions that escape event handlers into message boxes, so that the program keeps
 * running. Both TKelvoApplication::notify and RunHandler catch everything and pass it to
 * HandleApplicationException, which calls the installed handler or, when there is none,
 * AppOnException. That default picks the box by exception type and by the switches in Settings().
 */
#include "core/shell/app_exception.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/system_messages.h"
#include "core/text_codec.h"
#include "core/widgets/keyboard_entry.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"

namespace {

// A function-local static is built on first use, so a handler can be installed even during static
// initialisation.
TExceptionHandler& InstalledHandler() {
  static TExceptionHandler handler;
  return handler;
}

// The program's file name without its folder: boxes never show a path.
std::string ProgramFile() {
  // Qt can give the executable's path only once an application object exists; before that the name
  // is left empty.
  if (QCoreApplication::instance() == nullptr) return {};
  return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
}

void ErrorBox(const std::string& text) { MessageDlg(text, mtError, mbOK); }

void ShowGeneral(const std::string& message) {
  ErrorBox("Se ha presentado un error durante la ejecución del programa : " + ProgramFile() + "\r" +
           "Error : " + message);
}

}  // namespace

// Keeps only the run of digits, spaces and '#' that starts at the first '#', then trims the outer
// spaces: "Fault #8961 in X" gives "Error:#8961". A message without '#' comes back whole.
std::string EngineErrorNumberText(const std::string& message) {
  const std::size_t mark = message.find('#');
  if (mark == std::string::npos) return message;
  std::string number;
  for (std::size_t i = mark; i < message.size(); ++i) {
    const char c = message[i];
    if (c != ' ' && c != '#' && (c < '0' || c > '9')) break;
    number += c;
  }
  const std::size_t first = number.find_first_not_of(' ');
  const std::size_t last = number.find_last_not_of(' ');
  return "Error:" + (first == std::string::npos ? std::string() : number.substr(first, last - first + 1));
}

void AppOnException(std::exception_ptr error) {
  TKelvoSettings& s = Settings();
  // Cleared on entry, so the exit at the end happens only if the flag is set while this error is
  // being handled, for instance while a box is open.
  s._ENDAPPLICATION = false;
  try {
    // Rethrowing lets the catch clauses sort the error by type. Specific types must stay ahead of
    // std::exception, which would otherwise take those derived from it.
    std::rethrow_exception(error);
  } catch (const nuxtor::EAbort&) {
    // An abort is silent and also skips the exit check at the end.
    return;
  } catch (const nuxtor::ENUXTOREngineError& e) {
    // For engine errors and the program's own messages, EditandoCombo mutes only the beep; in the
    // two general branches below it suppresses the box as well.
    if (!s.EditandoCombo) QApplication::beep();
    if (s.DB_TIPOSERVIDOR && e.ErrorCode == nuxtor::NUXTOR_REMOTECONNECT) {
      ErrorBox(kReconexionFallidaText);
    } else {
      ErrorBox("Error de base de datos en programa : " + ProgramFile() + "." + EngineErrorNumberText(e.what()));
    }
  } catch (const ErrorMessages& e) {
    if (!s.EditandoCombo) QApplication::beep();
    ErrorBox(e.what());
  } catch (const DebugMessages& e) {
    if (!s.EditandoCombo) QApplication::beep();
    ShowGeneral(e.what());
  } catch (const std::exception& e) {
    if (!s.EditandoCombo) {
      QApplication::beep();
      const bool resources = AnsiUpperCase(e.what()) == "OUT OF SYSTEM RESOURCES";
      // During batch processing this one error, compared without regard to case, gives a beep but
      // no box.
      if (!(s.InProcesandoLotes && resources)) ShowGeneral(e.what());
    }
  } catch (...) {
    if (!s.EditandoCombo) {
      QApplication::beep();
      ShowGeneral("Excepción desconocida");
    }
  }
  if (s._ENDAPPLICATION && QCoreApplication::instance() != nullptr) QCoreApplication::exit(0);
}

void SetApplicationExceptionHandler(TExceptionHandler handler) { InstalledHandler() = std::move(handler); }

void HandleApplicationException(std::exception_ptr error) {
  // Installing an empty handler therefore brings AppOnException back.
  if (InstalledHandler()) {
    InstalledHandler()(error);
  } else {
    AppOnException(error);
  }
}

// Gives code run outside notify the same treatment. Nothing is rethrown, so the caller carries on
// as if the handler had returned normally.
void RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    HandleApplicationException(std::current_exception());
  }
}

TKelvoApplication::TKelvoApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // Keys typed ahead reach the window that shows next (on X).
  InstallKeyRouting();
}

// Exceptions must not travel through Qt's event loop, so they stop here; false reports the event
// as not handled.
bool TKelvoApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    HandleApplicationException(std::current_exception());
    return false;
  }
}
