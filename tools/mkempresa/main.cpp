// mkempresa <carpeta del programa> [--demo]
//
// Installs a company: the companies table in the program folder, the
// "Empre001" tree with every table of the schema registry, empty, the
// shipped print formats, and with --demo the demo company. A folder that already holds a company is refused
// and left as it was; a failed run leaves nothing behind.
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "core/schema/company_installer.h"
#include "tools/mkempresa/shipped_formats.h"

int main(int argc, char** argv) {
  std::string folder;
  bool demo = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--demo") {
      demo = true;
    } else if (folder.empty() && !argument.starts_with("--")) {
      folder = argument;
    } else {
      folder.clear();
      break;
    }
  }
  if (folder.empty()) {
    std::cerr << "Uso: mkempresa <carpeta del programa> [--demo]\n";
    return 2;
  }
  try {
    const TInstallSummary summary = InstallCompany(folder, demo, ShippedFormats());
    std::cout << "Empresa instalada en " << folder << ": " << summary.Tables << " tablas, " << summary.Folders
              << " carpetas, " << summary.Records << (summary.Records == 1 ? " registro" : " registros")
              << (demo ? " (empresa de demostración)" : "") << ".\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "mkempresa: " << error.what() << "\n";
    return 1;
  }
}
