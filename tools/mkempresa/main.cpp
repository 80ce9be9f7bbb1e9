// mkempresa <carpeta del programa> [--demo] [--sucursales matriz|oficina]
// mkempresa --upgrade <carpeta del programa> [--dry-run]
//
// Installs a company: the companies table in the program folder, the
// "Empre001" tree with every table of the schema registry, empty, the
// shipped print formats and master screens (layouts and field
// dictionaries), and with --demo the demo company. A folder that already
// holds a company is refused and left as it was; --sucursales makes the
// company a head office ("matriz") or a branch ("oficina"); a failed run leaves nothing
// behind, and one that was killed is undone by the next run.
// --upgrade brings every company of the folder up to the schema registry
// (core/schema/schema_upgrade.h), a line per table, then adds the
// master-screen layouts and dictionary rows it lacks, overwriting nothing;
// --dry-run lists what it would do. --layouts is the same as --upgrade.
#include <exception>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>

#include "core/schema/company_installer.h"
#include "core/schema/master_screens_installer.h"
#include "core/schema/schema_upgrade.h"
#include "masters/shipped_screens.h"
#include "tools/mkempresa/shipped_formats.h"

namespace {

constexpr const char* kUsage =
    "Uso: mkempresa <carpeta del programa> [--demo] [--sucursales matriz|oficina]\n"
    "     mkempresa --upgrade <carpeta del programa> [--dry-run]\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "help" || std::string_view(argv[1]) == "-h" ||
                    std::string_view(argv[1]) == "--help")) {
    std::cout << kUsage;
    return 0;
  }
  std::string folder;
  bool demo = false;
  bool upgrade = false;
  bool dry_run = false;
  int16_t role = 0;
  bool bad_role = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--demo") {
      demo = true;
    } else if (argument == "--sucursales" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      role = value == "matriz" ? 1 : value == "oficina" ? 2 : 0;
      bad_role = role == 0;
    } else if (argument == "--upgrade" || argument == "--layouts") {
      upgrade = true;
    } else if (argument == "--dry-run") {
      dry_run = true;
    } else if (folder.empty() && !argument.starts_with("-")) {
      // An option-like word is never taken for a folder.
      folder = argument;
    } else {
      folder.clear();
      break;
    }
  }
  if (folder.empty() || bad_role || (upgrade && (demo || role != 0)) || (dry_run && !upgrade)) {
    std::cerr << kUsage;
    return 2;
  }
  const TMasterScreens screens = ShippedMasterScreens();
  if (upgrade) {
    try {
      const TSchemaUpgrade schema;
      for (const TUpgradeCompany& company : schema.Companies(folder)) {
        if (dry_run) {
          std::cout << company.Name << ":\n";
          for (const std::string& line : schema.Plan(company).Lines()) std::cout << "  " << line << "\n";
          continue;
        }
        schema.Run(company, [](const std::string& line) { std::cout << line << std::endl; });
      }
      if (dry_run) return 0;
      const TInstallSummary summary = AddMasterScreens(folder, screens);
      std::cout << "Formas de maestros en " << folder << ": " << summary.Layouts << " formas y "
                << summary.DictionaryRows << " campos de diccionario agregados.\n";
      return 0;
    } catch (const std::exception& error) {
      std::cerr << "mkempresa: " << error.what() << "\n";
      return 1;
    }
  }
  try {
    // The demo's administrator is its supervisor: its key authorises, and it
    // may delete stored documents and void open ones.
    // The demo a user tries also holds a composite product with its parts,
    // lots, a size and colour matrix and offers: part of the one run, so a
    // failure or an interruption there undoes the company too.
    // The demo is a head office without branches unless told otherwise,
    // so its exchange menu can be tried at once.
    const auto demo_additions = [&folder, role] {
      if (role == 0 || role == 1) {
        StoreDemoHeadOffice(folder);
      } else {
        SetBranchRole(folder, role);
      }
      int records = AddDemoComposite(folder);
      records += SeedDemoLotsAndMatrix(folder);
      records += SeedDemoSupplierLinks(folder);
      AllowDemoOffers(folder);
      return records;
    };
    const auto role_only = [&folder, role] {
      SetBranchRole(folder, role);
      return 0;
    };
    std::function<int()> finish;
    if (demo) {
      finish = demo_additions;
    } else if (role != 0) {
      finish = role_only;
    }
    const TInstallSummary summary = InstallCompany(folder, demo, ShippedFormats(), &screens, demo, finish);
    std::cout << "Empresa instalada en " << folder << ": " << summary.Tables << " tablas, " << summary.Folders
              << " carpetas, " << summary.Records << (summary.Records == 1 ? " registro" : " registros")
              << (demo ? " (empresa de demostración)" : "") << ".\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "mkempresa: " << error.what() << "\n";
    return 1;
  }
}
