// The menu files of a company's folders are written by other programs and
// edited by hand: the add-on options ("SMenuTerceros" + user + ".CFG",
// "caption,position,program,parameters" a line) and the report generator's
// index of custom reports ("GENMENU" + ".GEN", report names above section
// headers "[nn]"). Whatever their bytes, each line is read, an option lands
// where its position leads in the designed admin menu or is dropped with
// nothing left over, and a report menu gets at most 15 reports of its own
// section, none of them a header.
// Input: one byte choosing the file (even: the add-on options, odd: the
// report index), then its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

#include "core/shell/custom_menus.h"
#include "core/shell/menu_data_module.h"
#include "tests/fuzz/fuzz_file.h"

namespace {

int CountActions(const QMenu* menu) {
  int count = 0;
  for (const QAction* action : menu->actions()) {
    ++count;
    if (action->menu() != nullptr) count += CountActions(action->menu());
  }
  return count;
}

void AddOnOptions(const QStringList& lines) {
  QWidget owner;
  TMenuDataModule menus;
  QMenu* admin = menus.AdminMenu();
  const int before = CountActions(admin);
  int placed = 0;
  for (const QString& line : lines) {
    const std::optional<TAddOnOption> option = ParseAddOnOption(line);
    if (!option) continue;
    if (option->Caption.empty() || option->Position.empty()) std::abort();
    if (PlaceAddOnOption(admin, &owner, *option) != nullptr) ++placed;
  }
  // Each option placed is one item more; a dropped one leaves none.
  if (CountActions(admin) != before + placed) std::abort();
}

void ReportIndex(const QStringList& index) {
  for (int section = 0; section <= 100; ++section) {
    const QStringList reports =
        ReportesDeSeccion(index, section, [](const QString& name) { return name.size() % 3 != 0; });
    if (reports.size() > kMaxCustomReports) std::abort();
    for (const QString& name : reports) {
      if (name.startsWith(QLatin1Char('['))) std::abort();
      if (CustomReportCaption(name).isEmpty() && !name.isEmpty()) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QApplication* application = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "menu_files_fuzz";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  (void)application;
  if (size < 1 || size > 1 << 16) return 0;
  const bool add_ons = data[0] % 2 == 0;
  const TFuzzFile file(data + 1, size - 1, add_ons ? "SMenuTerceros.CFG" : "GENMENU.GEN");
  if (file.Path().empty()) return 0;
  const QStringList lines = ReadMenuFile(file.Path());
  if (add_ons) {
    AddOnOptions(lines);
  } else {
    ReportIndex(lines);
  }
  return 0;
}
