// kelvo: the program. Run it with the program folder (the one holding the
// companies table and the company's tree) as the working directory.
#include <exception>
#include <string>
#include <vector>

#include "app/kelvo_components.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/menu_principal.h"
#include "core/startup/startup.h"
#include "core/widgets/message_dialog.h"
#include "printing/report/font_setup.h"

int main(int argc, char** argv) {
  UseKelvoFonts(argc > 0 ? argv[0] : nullptr);
  TKelvoApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kelvo"));
  InstallMessageBoxHandler();
  InitializeKelvoLibrary();

  const std::vector<std::string> parameters(argv + 1, argv + argc);
  TKelvoComponents components;
  try {
    if (!KelvoMainBlock(components, parameters) || components.Terminator().Requested()) return 1;
  } catch (...) {
    // A failure while the components are created (the company-data library
    // missing) ends the start-up with its message.
    AppOnException(std::current_exception());
    components.DestroyAll();
    return 1;
  }

  TLoginSequence login(components);
  TMenuPrincipal& main_window = components.Main();
  main_window.SetLoginSequence(&login);
  QObject::connect(&main_window, &QDialog::finished, &application, [] { QCoreApplication::exit(0); });
  main_window.show();
  const int result = application.exec();
  main_window.SetLoginSequence(nullptr);
  components.DestroyAll();
  return result;
}
