// Custom-report and add-on menu items: the report index turned into menu
// items (nearest 15, cut captions, built once), the report run and its
// refusal in a past period, add-on lines placed along their position path,
// and add-on programs and libraries as a click runs them.
#include <filesystem>
#include <fstream>

#include <QFile>
#include <QMenu>

#include "core/shell/custom_menus.h"
#include "core/widgets/kelvo_prop.h"
#include "tests/core_shell/shell_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Makes the missing folders above the path first, since an output stream creates the file but not
// its folder. Binary mode keeps "\n" and "\r\n" on disk exactly as the test wrote them.
void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class CustomMenusTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The paths are set before the window exists. The three folders below end in a backslash,
    // while the tests write their files with forward slashes, so the code under test has to join
    // and translate them.
    Settings().DATABASEPATH = dir.path() + "/";
    Settings().REPORTPATH = "Reports\\";
    Settings().REPORTCONFIGPATH = "ConfigR\\";
    Settings().DATAPATH = "Data\\";
    CreateMainWindow();
  }

  // Answers null both when the window has no such item and when the item opens no submenu.
  QMenu* Menu(const char* name) {
    QAction* item = window->Item(name);
    return item != nullptr ? item->menu() : nullptr;
  }
  // Separators become "-", so a comparison also checks where they stand. Captions are raw, with
  // "&" still doubled.
  static std::vector<std::string> Texts(const QMenu* menu) {
    std::vector<std::string> texts;
    for (QAction* action : menu->actions()) texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return texts;
  }

  kelvo_test::TempDir dir;
};

// A "[nn]" line closes the names above it: "Otro" belongs to section 1, and the 22 names up to
// "[02]" to section 2, which fills the inventory menu. Reading goes back from that mark, so the
// long name comes first, then Informe 20 down to 7: 1 + 14 = 15. Informe 6 to 1 fall outside.
TEST_F(CustomMenusTest, ReportMenuListsTheFifteenNearestExistingReportsOnce) {
  std::string index = "Otro\n[01]\n";
  for (int i = 1; i <= 20; ++i) {
    const std::string name = "Informe " + std::to_string(i);
    index += name + "\n";
    WriteFile(dir.File("Reports/" + name + ".RPR"), "x");
  }
  // This name gets no .RPR file. It is skipped without using up one of the fifteen places.
  index += "Sin archivo\n";
  const std::string long_name = "Ventas & compras por producto";  // 29 characters
  index += long_name + "\n[02]\n";
  WriteFile(dir.File("Reports/" + long_name + ".RPR"), "x");
  WriteFile(dir.File("ConfigR/GENMENU.MFR"), index);

  window->LoadReportesConfigurados();
  QMenu* inventario = Menu("Informes_Inventario");
  ASSERT_NE(inventario, nullptr);
  const std::vector<std::string> designed = Texts(inventario);
  // The items are built when the menu is about to open. Emitting the signal does that without a
  // popup, so the designed items had to be read before it.
  emit inventario->aboutToShow();
  std::vector<std::string> expected = designed;
  expected.push_back("-");
  // The caption keeps the first 25 characters, counted with a single "&", and adds three dots. The
  // "&" is doubled because Qt would otherwise take it as a shortcut mark.
  expected.push_back("Ventas && compras por prod...");
  for (int i = 20; i >= 7; --i) expected.push_back("Informe " + std::to_string(i));
  EXPECT_EQ(Texts(inventario), expected);
  EXPECT_EQ(ComponentTag(inventario->menuAction()), 1);
  // The separator stands at index designed.size(), so the first report is one further. Its tool
  // tip carries the uncut name.
  QAction* first = inventario->actions()[static_cast<qsizetype>(designed.size()) + 1];
  EXPECT_EQ(first->toolTip().toStdString(), long_name);
  EXPECT_EQ(ComponentHelpContext(first), kCustomReportHelpContext);

  // A second opening must leave the list as it is instead of adding the reports again.
  emit inventario->aboutToShow();
  EXPECT_EQ(Texts(inventario), expected);
  // A later login frees them and builds them again on the next opening.
  window->DisposeMenuConfigurados();
  EXPECT_EQ(Texts(inventario), designed);
  window->LoadReportesConfigurados();
  emit inventario->aboutToShow();
  EXPECT_EQ(Texts(inventario), expected);

  // Section 1 holds one report without a file: nothing is added.
  QMenu* categorias = Menu("Informes_Categorias");
  const std::vector<std::string> categorias_designed = Texts(categorias);
  emit categorias->aboutToShow();
  EXPECT_EQ(Texts(categorias), categorias_designed);
}

TEST_F(CustomMenusTest, ReportRunsThroughTheGeneratorLibraryExceptInAPastPeriod) {
  WriteFile(dir.File("Reports/Mensual.RPR"), "x");
  // The index has "\r\n" line ends here. The "\r" must not stay in the name, or neither the
  // caption nor "Mensual.RPR" would match.
  WriteFile(dir.File("ConfigR/GENMENU.MFR"), "Mensual\r\n[06]\r\n");
  RecordModules({"QZDLL11.DLL"});
  window->LoadReportesConfigurados();
  QMenu* ventas = Menu("Informes_Ventas");
  emit ventas->aboutToShow();
  QAction* report = ventas->actions().back();
  ASSERT_EQ(report->text().toStdString(), "Mensual");

  // With the flag up, the click ends in the message and the library is not called. The exact list
  // compared further down then shows a single call, made by the second click.
  window->AntActivadoFlag = true;
  report->trigger();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Opción no disponible en períodos Anteriores.");
  EXPECT_EQ(shown[0].type, mtConfirmation);
  EXPECT_TRUE(module_calls.empty());

  window->AntActivadoFlag = false;
  report->trigger();
  EXPECT_EQ(module_calls, (std::vector<TModuleCall>{{"QZDLL11.DLL", 1}}));
}

TEST_F(CustomMenusTest, GetStringOpcionKeepsOnlyDigitsWhenAsked) {
  // Parts count from 1: part 2 of "x,1/a2,y" is "1/a2", and keeping its digits gives "12".
  EXPECT_EQ(GetStringOpcion(true, ',', 2, "x,1/a2,y"), "12");
  EXPECT_EQ(GetStringOpcion(false, ',', 2, "x,1/a2,y"), "1/a2");
  // Asking for part 5 of a two-part text still gives "7", not an empty text.
  EXPECT_EQ(GetStringOpcion(true, ',', 5, "x,7"), "7");
}

TEST_F(CustomMenusTest, AddOnLinesArePlacedAlongTheirPositionPath) {
  QMenu* second = window->Menus().AdminMenu()->actions()[1]->menu();
  ASSERT_NE(second, nullptr);
  // Position "2/1" must mean "before the first item". If that item had a submenu, the path could
  // lead into it instead.
  ASSERT_EQ(second->actions()[0]->menu(), nullptr) << "the first item must be a plain item";
  const std::vector<std::string> designed = Texts(second);
  WriteFile(dir.File("Data/SMenuTerceros.CFG"), "Compartido,2,/bin/true,\n");
  // Lines are placed in file order, so later positions count earlier additions. With n designed
  // items, "Al final" makes n + 1, "Al principio" n + 2, and "Herramientas", which names no
  // program and so becomes a submenu, stands at n + 3; "Dentro" uses that number to get inside it.
  // The lines with no position, a blank caption or position 99 add nothing to this menu.
  WriteFile(dir.File("Data/SMenuTercerosANA.CFG"),
            "Al final,2,/bin/true,\n"
            "\n"
            "Al principio,2/1,/bin/true,\n"
            "Sin posicion,,/bin/true,\n"
            " ,2,/bin/true,\n"
            "Lejos,99,/bin/true,\n"
            "Herramientas,2,,\n"
            "Dentro,2/" + std::to_string(designed.size() + 3) + "/1,/bin/true,x\n");
  // The user's name picks SMenuTercerosANA.CFG. It replaces the shared file, so "Compartido" is
  // absent from the expected list.
  Settings().ActiveUser = "ANA";
  window->LoadOpcionesAdicionales();
  std::vector<std::string> expected = {"Al principio"};
  expected.insert(expected.end(), designed.begin(), designed.end());
  expected.push_back("Al final");
  expected.push_back("Herramientas");
  EXPECT_EQ(Texts(second), expected);
  QMenu* herramientas = second->actions().back()->menu();
  ASSERT_NE(herramientas, nullptr);
  EXPECT_EQ(Texts(herramientas), std::vector<std::string>{"Dentro"});
  // The tool tip holds the program, its arguments and a last, here empty, part, separated by tabs.
  // NewOpcionClick is given the same layout in the tests below.
  EXPECT_EQ(herramientas->actions()[0]->toolTip().toStdString(), "/bin/true\tx\t");
  EXPECT_EQ(ComponentHelpContext(herramientas->menuAction()), kAddOnMenuHelpContext);
  EXPECT_EQ(ComponentHelpContext(second->actions()[0]), kAddOnOptionHelpContext);

  // The next login drops them all; the shared file serves users without one.
  window->DisposeOpcionesDeTerceros();
  EXPECT_EQ(Texts(second), designed);
  Settings().ActiveUser = "LUIS";
  window->LoadOpcionesAdicionales();
  expected = designed;
  expected.push_back("Compartido");
  EXPECT_EQ(Texts(second), expected);
}

TEST_F(CustomMenusTest, AddOnProgramGetsItsArgumentsAndFolderWithoutAShell) {
  const std::string folder = dir.File("Terceros");
  const std::string program = folder + "/prog.EXE";
  // The script writes to salida.tmp and then renames it, so salida.txt appears complete. The wait
  // below checks just that the file exists.
  WriteFile(program,
            "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > salida.tmp && mv salida.tmp salida.txt\n");
  fs::permissions(program, fs::perms::owner_all);
  QAction item;
  // Three arguments are expected: the quotes hold "dos tres" together, and ";rm" arrives as plain
  // text where a shell would have ended the command.
  item.setToolTip(QString::fromStdString(program + "\tuno \"dos tres\" ;rm\t"));
  NewOpcionClick(window.get(), &item);
  const QString output = QString::fromStdString(folder + "/salida.txt");
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output), 10000);
  QFile file(output);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(),
            fs::canonical(folder).string() + "\n[uno]\n[dos tres]\n[;rm]\n");

  // A program that is not there: nothing happens.
  item.setToolTip(QString::fromStdString(folder + "/falta.EXE\t\t"));
  NewOpcionClick(window.get(), &item);
  EXPECT_TRUE(shown.empty());
}

TEST_F(CustomMenusTest, AddOnLibraryEntryPointReceivesTheMainWindow) {
  const std::string library = dir.File("Terceros/ADDON.DLL");
  fs::create_directories(dir.File("Terceros"));
  // The Linux test library is copied under a .DLL name and is loaded as it stands, having no .so
  // beside it.
  fs::copy_file(KELVO_TEST_ADDON, library);
  QAction item;
  item.setToolTip(QString::fromStdString(library + "\tKelvoAddOnEntry\t"));
  NewOpcionClick(window.get(), &item);
  // The property holds the window's own name, which shows that the entry point ran and received
  // this window.
  EXPECT_EQ(window->property("AddOnVentana").toString(), window->objectName());

  item.setToolTip(QString::fromStdString(library + "\tNoExiste\t"));
  item.setText(QStringLiteral("&Etiquetas"));
  // Caught by hand because the text matters too: the message names the option without the "&" of
  // its caption.
  try {
    NewOpcionClick(window.get(), &item);
    ADD_FAILURE() << "a missing entry point ran";
  } catch (const ErrorMessages& error) {
    EXPECT_EQ(std::string(error.what()), "La opción Etiquetas no puede ser ejecutada.");
  }

  // The Linux build beside the named library, under its base name, is the
  // one loaded.
  window->setProperty("AddOnVentana", QVariant());
  // This file cannot be loaded, and the property was just cleared, so the check below passes only
  // if otro.so, in lower case, was used.
  WriteFile(dir.File("Terceros/OTRO.DLL"), "la biblioteca de otro sistema");
  fs::copy_file(KELVO_TEST_ADDON, dir.File("Terceros/otro.so"));
  item.setToolTip(QString::fromStdString(dir.File("Terceros/OTRO.DLL") + "\tKelvoAddOnEntry\t"));
  NewOpcionClick(window.get(), &item);
  EXPECT_EQ(window->property("AddOnVentana").toString(), window->objectName());

  // Neither a loadable file nor a .so beside it: the click must throw.
  WriteFile(dir.File("Terceros/ROTA.DLL"), "no es una biblioteca");
  item.setToolTip(QString::fromStdString(dir.File("Terceros/ROTA.DLL") + "\tKelvoAddOnEntry\t"));
  EXPECT_THROW(NewOpcionClick(window.get(), &item), ErrorMessages);
}

}  // namespace
