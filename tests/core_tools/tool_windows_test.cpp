/*
 * Drives the calculator, calendar and system information windows with real key presses and clicks,
 * and calls the helpers for report export and e-mail lists directly. The settings and the table of
 * tool windows are global, so the fixture resets them around each test and a test sets just what
 * it needs. System information comes through a provider, which lets fixed facts stand in for the
 * machine. The modal case needs its key presses queued before the window opens.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/widgets/eform.h"
#include "core/widgets/kelvo_number_edit.h"
#include "core/widgets/tool_windows.h"
#include "core/tools/calculator_form.h"
#include "core/tools/calendario_form.h"
#include "core/browser/info_form.h"
#include "core/tools/info_system_form.h"
#include "printing/windows/report_library.h"

namespace {

class ToolWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettings();
    // Must follow the reset, which would undo it. The texts expected below, such as "36.00", rely
    // on two decimals.
    Settings().DecimalAllowMto = 2;
  }
  void TearDown() override {
    // Some tests register the tool windows, and the table would otherwise carry over into the next
    // test.
    ResetToolWindows();
    ResetSettings();
  }
};

// Sends each character to the window itself and not to a child, so the window has to handle the
// keys wherever the focus is.
void Type(QWidget* window, const char* keys) {
  for (const char* k = keys; *k != '\0'; ++k) QTest::keyClick(window, *k);
}

TEST_F(ToolWindowsTest, CalculatorConvertsBetweenTheTwoCurrencies) {
  // Having a factor is what brings up the currency panel and the larger window; the test after
  // this one covers its absence.
  Settings().FactorAplicar = 4.30;
  Settings().SimboloMonedaLocal = "Bs";
  Settings().SimboloMonAplicar = "$";
  TKelvoCalculator calculator;
  calculator.show();
  EXPECT_EQ(calculator.size(), QSize(491, 381));
  EXPECT_TRUE(calculator.PanelDivisas->isVisible());
  EXPECT_EQ(calculator.LabelResultado->text(), "0.00");
  EXPECT_EQ(calculator.B_DeLocal->text(), "De Bs a $");
  EXPECT_EQ(calculator.B_ALocal->text(), "De $ a Bs");
  Type(&calculator, "100");
  calculator.B_DeLocal->click();
  // 100 / 4.30 = 23.2558, rounded to 23.26.
  EXPECT_EQ(calculator.LabelResultado->text(), "$ 23.26");
  calculator.B_ALocal->click();
  // Both buttons convert the number typed: 100 * 4.30 = 430.00. Starting from the 23.26 just shown
  // would give 100.02.
  EXPECT_EQ(calculator.LabelResultado->text(), "Bs 430.00");

  // Keys: "12*3" and Enter.
  QTest::keyClick(&calculator, Qt::Key_Delete);
  Type(&calculator, "12*3");
  QTest::keyClick(&calculator, Qt::Key_Return);
  EXPECT_EQ(calculator.Display->text(), "36.00");
  EXPECT_TRUE(calculator.isVisible());  // Enter is "=", not a default button

  // The result label steps by 2 points within 6 to 20.
  QFont font = calculator.LabelResultado->font();
  // 20 is the upper limit, so the right click, which enlarges, changes nothing, and the left click
  // goes down to 18.
  font.setPointSize(20);
  calculator.LabelResultado->setFont(font);
  QTest::mouseClick(calculator.LabelResultado, Qt::RightButton);
  EXPECT_EQ(calculator.LabelResultado->font().pointSize(), 20);
  QTest::mouseClick(calculator.LabelResultado, Qt::LeftButton);
  EXPECT_EQ(calculator.LabelResultado->font().pointSize(), 18);
}

TEST_F(ToolWindowsTest, CalculatorWithoutAFactorHasNoCurrencyPanel) {
  TKelvoCalculator calculator;
  calculator.show();
  EXPECT_EQ(calculator.size(), QSize(280, 260));
  EXPECT_FALSE(calculator.PanelDivisas->isVisible());
  QTest::keyClick(&calculator, Qt::Key_Escape);
  EXPECT_FALSE(calculator.isVisible());
}

TEST_F(ToolWindowsTest, PasarWritesOnlyAPositiveValueIntoAWritableControl) {
  QWidget window;
  auto* number = new TKelvoNumberEdit(&window);
  int pasted = 0;
  // Counts the paste hook, which must run for a value that is written and stay silent for one that
  // is refused.
  number->OnPaste = [&](QObject*) { ++pasted; };
  auto* read_only = new QLineEdit(QStringLiteral("7"), &window);
  read_only->setReadOnly(true);
  auto* edit = new QLineEdit(&window);
  auto* label = new QLabel(&window);

  EXPECT_TRUE(TKelvoCalculator::PasarValor(number, Curr("36")));
  EXPECT_EQ(number->Value(), Curr("36"));
  EXPECT_EQ(pasted, 1);
  // Zero and negative results are refused and the field keeps its 36, so an unused calculator
  // cannot wipe a quantity.
  EXPECT_FALSE(TKelvoCalculator::PasarValor(number, Currency()));
  EXPECT_FALSE(TKelvoCalculator::PasarValor(number, Curr("-5")));
  EXPECT_EQ(number->Value(), Curr("36"));
  EXPECT_EQ(pasted, 1);
  EXPECT_FALSE(TKelvoCalculator::PasarValor(read_only, Curr("3")));
  EXPECT_EQ(read_only->text(), "7");
  EXPECT_TRUE(TKelvoCalculator::PasarValor(edit, Curr("0.3333")));
  EXPECT_EQ(edit->text(), "0.3333");  // as kept: four decimals at most
  EXPECT_TRUE(TKelvoCalculator::PasarValor(edit, Curr("2.5")));
  EXPECT_EQ(edit->text(), "2.5");  // no trailing zeros
  // A label is no edit control and there may be no control at all; both give false.
  EXPECT_FALSE(TKelvoCalculator::PasarValor(label, Curr("3")));
  EXPECT_FALSE(TKelvoCalculator::PasarValor(nullptr, Curr("3")));
}

// Ctrl+T in a window's number field, "12*3", Enter, Alt+P: the field takes 36
// as a paste.
TEST_F(ToolWindowsTest, CtrlTPastesTheResultIntoTheCallingField) {
  RegisterInquiryWindows();
  TEForm form;
  auto* quantity = new TKelvoNumberEdit(&form);
  quantity->setObjectName("Cantidad");
  int pasted = 0;
  quantity->OnPaste = [&](QObject*) { ++pasted; };
  form.show();
  quantity->setFocus();
  // The shortcut starts from the focused field, so its window has to be the active one.
  QApplication::setActiveWindow(&form);
  bool typed = false;
  // The Ctrl+T below does not return until the modal calculator closes. The typing is therefore
  // queued first, and the timer fires inside the calculator's own event loop.
  QTimer::singleShot(0, [&] {
    auto* calculator = qobject_cast<TKelvoCalculator*>(QApplication::activeModalWidget());
    // A failed ASSERT leaves only this lambda; typed then stays false and the check after the key
    // press fails as well.
    ASSERT_NE(calculator, nullptr);
    calculator->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(calculator));
    Type(calculator, "12*3");
    QTest::keyClick(calculator, Qt::Key_Return);
    // The mnemonic clicks once its press is shown (animateClick).
    QTest::keyClick(calculator, Qt::Key_P, Qt::AltModifier);
    typed = QTest::qWaitFor([&] { return !calculator->isVisible(); }, 2000);
    // Closes a calculator that ignored Alt+P, so the test fails instead of hanging in the modal
    // loop.
    if (!typed) calculator->reject();
  });
  QTest::keyClick(quantity, Qt::Key_T, Qt::ControlModifier);
  EXPECT_TRUE(typed);
  EXPECT_EQ(quantity->Value(), Curr("36"));
  EXPECT_EQ(pasted, 1);
  // KelvoCalculator hands out a reference to a heap object, which the test has to delete itself.
  delete &KelvoCalculator(nullptr);
}

TEST_F(ToolWindowsTest, CalendarOpensOnTheWorkingDate) {
  // The date is text in day/month/year order; 20 cannot be a month, so swapped parts would show
  // up.
  Settings().FechaSistema = "20/12/2026";
  TKelvoCalendarioForm calendar;
  calendar.show();
  EXPECT_EQ(calendar.Calendario->selectedDate(), QDate(2026, 12, 20));
  EXPECT_EQ(calendar.windowTitle(), "Calendario");
  EXPECT_EQ(calendar.Calendario->locale().language(), QLocale::Spanish);  // "diciembre", not "December"
  QTest::keyClick(&calendar, Qt::Key_Escape);
  EXPECT_FALSE(calendar.isVisible());
}

TEST_F(ToolWindowsTest, EveryToolIsRegistered) {
  RegisterInquiryWindows();
  EXPECT_TRUE(ToolWindows().Calculator);
  EXPECT_TRUE(ToolWindows().Calendar);
  EXPECT_TRUE(ToolWindows().SystemInformation);
  EXPECT_TRUE(ToolWindows().KeyAssignment);
  EXPECT_TRUE(ToolWindows().TaxpayerLookup);
}

// ---- System information -------------------------------------------------------

class FakeSystem : public TSystemInfoProvider {
 public:
  // Lets the form test tell a fresh disk query from lines taken out of the cache.
  int disk_reads = 0;
  TMemoryFacts Memory() override {
    // Fields left unset keep their defaults and show up as 0 in the lines, as for the available
    // pages.
    TMemoryFacts m;
    m.LoadPercent = 42;
    m.TotalPhys = 8ull * 1024 * 1024 * 1024;
    m.AvailPhys = 2048ull * 1024;
    m.HeapAllocated = 10 * 1024;
    return m;
  }
  // The build number carries extra high bits: only the low 16 count, so 0x10000 + 7601 must read
  // as revision 7601.
  TOsFacts Os() override { return {6, 1, 0x10000 + 7601, 5}; }
  TProcessorFacts Processor() override {
    TProcessorFacts p;
    p.Architecture = "x86_64";
    p.PageSize = 4096;
    p.Granularity = 65536;
    p.MinAddress = 0x10000;
    p.Processors = 2;
    p.Level = 15;
    return p;
  }
  std::vector<TDiskFacts> Disks() override {
    ++disk_reads;
    TDiskFacts fixed;
    fixed.Root = "/";
    // Cluster lines appear only for a disk with this set. The network disk below leaves it alone
    // and gets nothing but its heading.
    fixed.ClustersKnown = true;
    fixed.SectorsPerCluster = 8;
    fixed.BytesPerSector = 512;
    fixed.FreeClusters = 1000;
    fixed.TotalClusters = 4000;
    // A cluster is 8 * 512 = 4096 bytes, so the byte sizes agree with the cluster counts.
    fixed.FreeBytes = 1000ull * 4096;
    fixed.SizeBytes = 4000ull * 4096;
    TDiskFacts network;
    network.Root = "/mnt/red";
    network.Kind = TDiskKind::Network;  // its free-space query failed
    return {fixed, network};
  }
  // Odd entries on purpose: one with no name before the equals sign and one with a second equals
  // sign in its value.
  std::vector<std::string> Environment() override { return {"HOME=/root", "=X", "A=b=c"}; }
  std::string CurrentFolder() override { return "/tmp"; }
};

TEST_F(ToolWindowsTest, SystemInformationLinesPerTab) {
  FakeSystem fake;
  // Each line is a label and a value with a slash between them. Numbers are right-aligned in eight
  // characters, as in "   2,048"; a longer one such as 8,388,608 (8 GB in Kbytes) takes the room
  // it needs.
  const auto memory = SystemInfoLines(TSystemTab::Memoria, fake);
  ASSERT_EQ(memory.size(), 9u);
  EXPECT_EQ(memory[0], "Memoria en uso/42%");
  EXPECT_EQ(memory[1], "Memoria fisica total/8,388,608 Kbytes.");
  EXPECT_EQ(memory[2], "Memoria fisica disponible/   2,048 Kbytes.");
  EXPECT_EQ(memory[4], "Total páginas disponibles de memoria/       0 Kytes.");
  EXPECT_EQ(memory[7], "Total memoria utilizada por la Aplicación/      10 Kbytes.");

  // Platform 5 is unknown: no line.
  EXPECT_EQ(SystemInfoLines(TSystemTab::SistemaOperativo, fake),
            (std::vector<std::string>{"Versión sistema operativo/6.1", "Revisión No./7601"}));

  const auto system = SystemInfoLines(TSystemTab::Sistema, fake);
  EXPECT_EQ(system[0], "Arquitectura del procesador/x86_64");
  EXPECT_EQ(system[1], "Tamaño de página/       4 Kbytes.");
  EXPECT_EQ(system[2], "Dirección Mínima de la aplicación/$0000000000010000");
  EXPECT_EQ(system[4], "Cantidad de procesadores/2");
  EXPECT_EQ(system[5], "Asignación Glanular/      64 KBytes");
  EXPECT_EQ(system[6], "Nivel del procesador/15");

  // Free space is 4,096,000 bytes, or 3.91 MB of 1,048,576 bytes, and the whole is 16,384,000, or
  // 15.63 MB. The difference is 11.72 MB, hence 75% used and 25% free.
  const auto disks = SystemInfoLines(TSystemTab::Disco, fake);
  EXPECT_EQ(disks, (std::vector<std::string>{
                       "/ Unidad de disco fija/",
                       "    Sectores por cluster/8",
                       "    Bytes por sectores/512 Bytes.",
                       "    Clustes libres/1,000",
                       "    Total de clusters/4,000",
                       "    Espacio ocupado unidad/11.72 MBytes    75%",
                       "    Total espacio disponible/3.91 MBytes    25%",
                       "    Capacidad de la Unidad  /15.63 MBytes.",
                       "/mnt/red Unidad de Red./",
                   }));

  EXPECT_EQ(SystemInfoLines(TSystemTab::Ambiente, fake),
            (std::vector<std::string>{"HOME//root", "/X", "A/b=c"}));
  std::string label, value;
  // The nameless entry "=X" became "/X", which must split into an empty label and the value X.
  SplitSystemInfoLine("/X", label, value);
  EXPECT_EQ(label, "");
  EXPECT_EQ(value, "X");

  const auto folders = SystemInfoLines(TSystemTab::Directorios, fake);
  ASSERT_EQ(folders.size(), 7u);
  EXPECT_EQ(folders[0], "Directorio Actual//tmp");
  // Finding the text at position 0 means the line starts with it; the folder after it is left
  // open.
  EXPECT_EQ(folders[6].rfind("Directorio contabilidad qz/", 0), 0u);
}

TEST_F(ToolWindowsTest, TheDiskTabKeepsItsLinesUntilAceptar) {
  auto fake = std::make_unique<FakeSystem>();
  // The form takes over the provider, so this plain pointer is valid only while the form lives.
  FakeSystem* counter = fake.get();
  TKelvoInfoSystemForm form(nullptr, std::move(fake));
  form.show();
  EXPECT_EQ(form.windowTitle(), "Información de sistema");
  EXPECT_EQ(form.TabSystem->currentIndex(), 0);
  EXPECT_EQ(form.ListStatus->item(0)->text(), "Memoria en uso/42%");
  form.TabSystem->setCurrentIndex(4);
  EXPECT_EQ(counter->disk_reads, 1);
  // The lines have just been read, so there is nothing to reload; the button appears once they
  // come from the cache.
  EXPECT_FALSE(form.B_Reload->isVisible());
  form.TabSystem->setCurrentIndex(5);
  form.TabSystem->setCurrentIndex(4);
  EXPECT_EQ(counter->disk_reads, 1);  // the cache
  EXPECT_TRUE(form.B_Reload->isVisible());
  // Eight lines for the fixed disk and one for the network disk.
  EXPECT_EQ(form.ListStatus->count(), 9);
  form.B_Reload->click();
  EXPECT_EQ(counter->disk_reads, 2);
  form.B_Aceptar->click();
  EXPECT_FALSE(form.isVisible());
  form.show();
  EXPECT_EQ(form.TabSystem->currentIndex(), 0);
  form.TabSystem->setCurrentIndex(4);
  EXPECT_EQ(counter->disk_reads, 3);  // "&Aceptar" dropped the cache
  EXPECT_FALSE(form.B_Reload->isVisible());
}

TEST_F(ToolWindowsTest, TheMachinesOwnFactsAnswer) {
  TLinuxSystemInfo machine;
  // Real values differ between machines, so the test asks only that each tab can be filled and
  // that processors and memory are above zero.
  for (TSystemTab tab : {TSystemTab::Memoria, TSystemTab::SistemaOperativo, TSystemTab::Directorios,
                         TSystemTab::Sistema, TSystemTab::Disco, TSystemTab::Ambiente}) {
    EXPECT_NO_THROW(SystemInfoLines(tab, machine));
  }
  EXPECT_GT(machine.Processor().Processors, 0);
  EXPECT_GT(machine.Memory().TotalPhys, 0u);
}

// ---- Report utilities -----------------------------------------------------------

TEST_F(ToolWindowsTest, ExportExtensions) {
  // Formats 5 and 6 give TXT as 0 does, and 7 adds nothing. A name that already has an extension
  // keeps it even if the format differs, but a dot in a folder name, as in "/tmp/a.b/ventas", does
  // not count as one.
  struct Case {
    const char* name;
    int format;
    const char* expected;
  } const cases[] = {
      {"ventas", 0, "ventas.TXT"}, {"ventas", 1, "ventas.Doc"}, {"ventas", 2, "ventas.Xml"},
      {"ventas", 3, "ventas.Html"}, {"ventas", 4, "ventas.Pdf"}, {"v", 5, "v.TXT"},
      {"v", 6, "v.TXT"},           {"v", 7, "v"},                {"ventas.txt", 4, "ventas.txt"},
      {"/tmp/a.b/ventas", 2, "/tmp/a.b/ventas.Xml"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetExtension(c.name, c.format), c.expected) << c.name << " " << c.format;
}

TEST_F(ToolWindowsTest, EmailListsAreKeptPerUser) {
  const auto folder = std::filesystem::temp_directory_path() / "kelvo_email_lists";
  // A list left by an earlier run would make the first lookup succeed. The folder is not created
  // again here, so the calls under test have to do it.
  std::filesystem::remove_all(folder);
  Settings().EXECPATH = folder.string() + "/";
  Settings().METRICSPATH = "Metrics/";
  Settings().ActiveUser = "7";
  const std::string file = EmailListFile(1);
  // The list number 1 and the user 7 both go into the name, so two users never share this list.
  EXPECT_EQ(std::filesystem::path(file).filename(), "EmailList0017.qz");

  QComboBox combo;
  combo.addItem("diseño");
  EXPECT_FALSE(ExisteListaEmail(1, combo));
  EXPECT_EQ(combo.count(), 1);  // the design-time items stay

  // The first entry is a heading, not an address. Loading replaces the old item, so the combo ends
  // with three entries and not four.
  SaveEmailLista({"<Todas las direcciones>", "a@x.com", "b@y.com"}, 1);
  EXPECT_TRUE(ExisteListaEmail(1, combo));
  ASSERT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.itemText(0), "<Todas las direcciones>");
  EXPECT_EQ(combo.currentIndex(), 0);
  EXPECT_EQ(combo.itemText(2), "b@y.com");

  // Only the heading: the file stays byte for byte.
  std::ifstream before(file, std::ios::binary);
  // Read before the second save, so that an overwritten or emptied file would show as a
  // difference.
  const std::string bytes((std::istreambuf_iterator<char>(before)), {});
  SaveEmailLista({"<Todas las direcciones>"}, 1);
  std::ifstream after(file, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), bytes);
  std::filesystem::remove_all(folder);
}

TEST_F(ToolWindowsTest, WithoutMailTheTwoButtonsAreCentred) {
  QWidget dialog;
  auto* label = new QLabel(&dialog);
  auto* combo = new QComboBox(&dialog);
  auto* first = new QPushButton(&dialog);
  auto* second = new QPushButton(&dialog);
  auto* mail = new QPushButton(&dialog);
  first->setGeometry(10, 50, 75, 25);
  second->setGeometry(90, 50, 75, 25);
  // Children of a hidden window never count as visible, so the checks below need the dialog on
  // screen.
  dialog.show();
  Settings().AllowEnvioEmail = true;
  LoadImagenActivarEmails(label, combo, nullptr, first, second, mail, 300);
  EXPECT_TRUE(mail->isVisible());
  EXPECT_EQ(first->x(), 10);
  Settings().AllowEnvioEmail = false;
  LoadImagenActivarEmails(label, combo, nullptr, first, second, mail, 300);
  EXPECT_FALSE(label->isVisible());
  EXPECT_FALSE(combo->isVisible());
  EXPECT_FALSE(mail->isVisible());
  // The second button starts at the middle, 300 / 2 = 150, and the first ends three pixels before
  // it: 150 - 75 - 3 = 72.
  EXPECT_EQ(first->x(), 72);
  EXPECT_EQ(second->x(), 150);
}

}  // namespace
