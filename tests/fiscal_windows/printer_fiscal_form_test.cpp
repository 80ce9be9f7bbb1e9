// The fiscal printer window driven offscreen with a clerk's keys, on the
// simulated printers: the set-up saved and read back byte for byte, the
// header lines, the clock, the status page and the query list by family.
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <random>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>

#include "core/environment.h"
#include "core/shell/app_exception.h"
#include "core/shell/window_factory.h"
#include "core/widgets/kelvo_date_edit.h"
#include "fiscal/qz_printer_fiscal.h"
#include "fiscal/station_record.h"
#include "fiscal/windows/header_lines.h"
#include "fiscal/windows/printer_fiscal_form.h"
#include "fiscal/windows/station_setup.h"
#include "tests/core_widgets/widget_fixture.h"
#include "tests/fiscal/printer_simulator.h"
#include "tests/fiscal/printer_simulator_bematech.h"
#include "tests/fiscal/printer_simulator_bmc.h"
#include "tests/fiscal/printer_simulator_vmax.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace fiscal_test;

// The facade of this station, its port on the simulator's pseudo-terminal
// through the COM mapping of the station's port.
template <class Simulator>
struct Line {
  // Members are destroyed from the last to the first: the facade goes before the clock it was
  // given, and the clock before the printer it drives.
  Simulator printer;
  std::unique_ptr<TSimulatedClock> clock;
  std::unique_ptr<TqzPrinterFiscal> facade;

  // The COM number is the station's PortFiscal plus one: port 0 pairs with the default COM1, and
  // port 2 with Line(3). Station() has to be called earlier, because the facade takes its model
  // and port from the station's record.
  explicit Line(int com = 1) {
    // The device path is mapped before the facade exists, so the port it opens is already the
    // simulator's.
    SetComDevicePath(com, printer.SlavePath());
    // The facade asks for its clock through this callback and gets a reference to one owned by
    // this Line, so the Line must stay in place as long as the facade is used.
    facade = std::make_unique<TqzPrinterFiscal>([this](TSerialPort& port) -> TTickClock& {
      clock = std::make_unique<TSimulatedClock>(printer, port);
      return *clock;
    });
  }
  TPrinter_Fiscal& driver() { return *facade->LocalPrinter_Fiscal; }
};

// A frame becomes a readable line: the command byte in hex, then each field after a bar. Command
// 0x5D with fields 1 and Uno gives 5D|1|Uno.
std::string Classic(const TFrame& f) {
  // The cast through unsigned char keeps a byte of 0x80 or more from turning negative.
  std::string line = Format("%2.2X", {static_cast<int>(static_cast<unsigned char>(f.Command[0]))});
  for (std::string field : f.Fields) {
    // For a field of blanks alone the search finds nothing, and npos + 1 wraps to 0, so the whole
    // field is erased. That is how a frame can show as "48|".
    field.erase(field.find_last_not_of(' ') + 1);  // the driver pads texts to the printer's width
    line += "|" + field;
  }
  return line;
}

// Each test gets its own folder for the station file, a simulated printer where it needs one, and
// the window driven by keys. What was saved is judged from the bytes on disk, not from the
// controls.
class PrinterFiscalFormTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    RegEstacion = RegNodoEstacion();
    PathMapper().SetBaseDirectory(dir.path());
    // Parents are listed first, since mkdir makes one level at a time.
    for (const char* folder : {"Empre001", "Empre001/Data", "Empre001/Data/FISCAL"})
      ASSERT_EQ(::mkdir(dir.File(folder).c_str(), 0755), 0);
    SetNombreEstacion("CAJA1");
    // The station's name is part of the file's name, so it is set before the path is used.
    native = dir.File("Empre001/Data/FISCAL/CFGFISCALCAJA1.CFG");
    // Time stands still at 10:00 on 14 March 2025. The default dates of the queries and the clock
    // page of model 4 are checked against it.
    Environment().Now = [] { return EncodeDate(2025, 3, 14) + EncodeTime(10, 0, 0, 0); };
  }
  void TearDown() override {
    // A test's handler may hold references to its local variables, so it must not outlive the
    // test.
    SetInputQueryHandler({});
    RegEstacion = RegNodoEstacion();
    WidgetTest::TearDown();
  }

  // Saves a station file and empties the record in memory, so whatever opens next has to read the
  // file.
  void Station(int model, int port = 0, const std::string& serial = "") {
    RegNodoEstacion r;
    r.ModeloImpresoraFiscal = static_cast<std::uint8_t>(model);
    r.PortFiscal = static_cast<std::uint8_t>(port);
    r.SerialPrinterFiscal = serial;
    // A starting value of 7 makes a Z close visible: the counter reads 8 after one and 7 without.
    r.ProximoReporteZ = 7;
    GrabarRegistroEstacion(ArchivoEstacion(), r);
    RegEstacion = RegNodoEstacion();
  }
  // The raw file, for comparisons byte by byte. If it cannot be opened the vector is empty.
  std::vector<std::uint8_t> Bytes() const {
    std::ifstream in(native, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Decoded from the disk, so a change that reached only RegEstacion is not taken for a saved one.
  RegNodoEstacion Stored() const { return DecodificarRegistroEstacion(Bytes()); }

  // Opens the window in `mode` on `driver` and runs its load step.
  void Open(TUPrinterFiscalForm& form, int mode, TqzPrinterFiscal* facade = nullptr) {
    // Without a facade both pointers stay as the window made them, which is how the tests stand
    // for a station with no printer.
    if (facade != nullptr) {
      form.Facade = facade;
      form.Printer_Fiscal = facade->LocalPrinter_Fiscal.get();
    }
    // The mode is set before the window is shown, because the load step acts on it.
    form.setProperty("ActivarTipo", mode);
    // The load step runs once the window is active, as a second later.
    form.TimerLoad->setInterval(3600000);
    // The hour-long interval keeps the load step from running while the window is being activated.
    // Setting it to 0 afterwards restarts a running timer, and the loop waits until it has fired.
    Activate(form);
    if (form.TimerLoad->isActive()) form.TimerLoad->setInterval(0);
    while (form.TimerLoad->isActive()) QCoreApplication::processEvents();
  }
  // In a line edit the old text is selected first, so the typing replaces it. Other controls, such
  // as the memos, get the text at the cursor.
  static void Keys(QWidget* control, const QString& text) {
    control->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
    QTest::keyClicks(control, text);
  }
  static void Alt(QWidget& form, Qt::Key key) {
    // With no control in focus the key goes to the window itself.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : &form, key, Qt::AltModifier);
    // A button's letter presses it once the key has been delivered.
    QCoreApplication::processEvents();
  }
  // Clicking a query picks it and changes the fields on show; it is run by the letter of the
  // accept button.
  static void Choose(TUPrinterFiscalForm& form, int item) {
    form.ConsultaBotones->button(item)->click();
  }

  kelvo_test::TempDir dir;
  std::string native;
};

// ---- Mode 0: the set-up -------------------------------------------------------------

TEST_F(PrinterFiscalFormTest, SetUpTypedSavedReadBackAndSavedAgainByteIdentical) {
  // Bytes of the point-of-sale program outside the window's fields.
  RegNodoEstacion ajeno;
  ajeno.PassWordUsuario1 = "clave";
  ajeno.ClienteDefecto = "C0001";
  ajeno.No_Monetaria[1] = "Vale";
  ajeno.MenuPrincipal[3].NameTecla = "F3";
  ajeno.ModeloImpresoraFiscal = 1;
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (std::uint8_t& byte : ajeno.Dummy1) byte = static_cast<std::uint8_t>(random());
  ajeno.RandomPassword = 0.123456789;
  // These values belong to another program and the window has no control for them. A byte among
  // them that a save altered would show in the comparison further down.
  const std::vector<std::uint8_t> inicial = CodificarRegistroEstacion(ajeno);
  {
    // The stream closes at the end of this block, so the file is complete before the window reads
    // it.
    std::ofstream out(native, std::ios::binary);
    out.write(reinterpret_cast<const char*>(inicial.data()), static_cast<std::streamsize>(inicial.size()));
  }

  TUPrinterFiscalForm form;
  Open(form, 0);
  EXPECT_EQ(form.Pages->currentWidget(), form.TabConfiguracion);
  EXPECT_TRUE(form.GroupPassword->isVisible());
  EXPECT_TRUE(form.B_Grabar012->isVisible());
  EXPECT_FALSE(form.B_Aceptar001->isVisible());
  EXPECT_EQ(form.Edit_ModeloFiscal->currentIndex(), 1);
  EXPECT_TRUE(form.B_Cheque025->isEnabled());  // model 1 has a cheque tray

  // Model 1 has the cheque tray: the cheque page first.
  Alt(form, Qt::Key_C);  // "&Conf. Cheque"
  ASSERT_EQ(form.Pages->currentWidget(), form.TabCheques);
  EXPECT_TRUE(form.B_Back016->isVisible());
  EXPECT_FALSE(form.B_Grabar012->isVisible());
  // The tick and the list positions 2, 5, 1 and 3 are looked for later, in this order, in
  // StringCheques: 1020513.
  form.CheckImpCheque->setChecked(true);
  form.DbBeneficiario->setCurrentIndex(2);
  form.DbEndosos->setCurrentIndex(5);
  form.DbMonto->setCurrentIndex(1);
  form.DbCantFecha->setCurrentIndex(3);
  Keys(form.EditCiudad, "Caracas");
  Alt(form, Qt::Key_A);  // "&Atrás"
  ASSERT_EQ(form.Pages->currentWidget(), form.TabConfiguracion);
  // The model changes after the cheque page was filled in, and the choices made there are still
  // expected in the file.
  form.Edit_ModeloFiscal->setCurrentIndex(7);
  // Button 1 is stored as PortFiscal 1, the port the facade at the end of this test reaches as
  // COM2.
  form.PortButtons->button(1)->click();  // "Serie B"
  Keys(form.Edit_NumeroFiscal, "100");
  Keys(form.Edit_ReporteZ, "7");
  Keys(form.EditCaracteres, "40");
  // Nineteen characters are typed and fifteen are kept, the length of the serial number in the
  // record.
  Keys(form.EditSerialPrinter, "ZPA1234567890123456");
  form.CheckGaveta->setChecked(true);
  form.CheckCorrelativo->setChecked(true);
  form.CheckPasswordCorteZ->setChecked(true);
  Alt(form, Qt::Key_G);
  form.grab().save(KELVO_SCREENSHOT_DIR "/fiscal_printer_setup.png");
  EXPECT_EQ(form.StatusText(), "Registro grabado con éxito.");

  // Starting from a copy of the original record means that whatever is not assigned below must
  // come back exactly as it was.
  RegNodoEstacion esperado = ajeno;
  esperado.ModeloImpresoraFiscal = 7;
  esperado.PortFiscal = 1;
  esperado.SerialPrinterFiscal = "ZPA123456789012";
  esperado.ProximoNumeroFiscal = 100;
  esperado.ProximoReporteZ = 7;
  esperado.AnchoPrinter = 40;
  // The three boxes ticked above are expected as these three flags.
  esperado.GavetaFiscal = true;
  esperado.ActivarNoDctoFiscal = true;
  esperado.ModifyRifName = true;
  esperado.StringCheques = "1020513";
  esperado.StringCiudad = "Caracas";
  const std::vector<std::uint8_t> guardado = Bytes();
  // The whole file is compared, not just the fields of the window.
  EXPECT_EQ(guardado, CodificarRegistroEstacion(esperado));

  // Opened again: the controls show what was saved, and a save changes nothing.
  TUPrinterFiscalForm otra;
  Open(otra, 0);
  EXPECT_EQ(otra.Edit_ModeloFiscal->currentIndex(), 7);
  EXPECT_TRUE(otra.PortButtons->button(1)->isChecked());
  EXPECT_EQ(otra.Edit_NumeroFiscal->text(), "100");
  EXPECT_EQ(otra.EditSerialPrinter->text(), "ZPA123456789012");
  EXPECT_EQ(otra.DbEndosos->currentIndex(), 5);
  EXPECT_EQ(otra.EditCiudad->text(), "Caracas");
  EXPECT_TRUE(otra.CheckPasswordCorteZ->isChecked());
  Alt(otra, Qt::Key_G);
  // Loading and saving with no change in between must give the same file, so no value may be
  // rounded, padded or reset on its way through the controls.
  EXPECT_EQ(Bytes(), guardado);

  // A facade built from the saved file prints on COM2.
  Line<TClassicPrinterSimulator> line(2);
  // No one passes the facade a port: it finds it in the file the window has just saved.
  ASSERT_TRUE(line.facade->OkPrinterFiscal);
  line.facade->AgregarTexto("Prueba de impresora");
  line.facade->AgregarTexto("Segunda linea");
  EXPECT_TRUE(line.facade->ElaborarComprobanteNoFiscal(""));
  std::vector<std::string> frames;
  for (const TFrame& f : line.printer.Frames) frames.push_back(Classic(f));
  // The two texts travel in one frame each, between a single opening frame and a single closing
  // one.
  EXPECT_EQ(frames, (std::vector<std::string>{"48|", "49|Prueba de impresora", "49|Segunda linea", "4A|"}));
}

// The model chosen by keyboard as by mouse: its label's letter, the
// arrows, Home and End; "Grabar" saves the model shown.
TEST_F(PrinterFiscalFormTest, TheModelIsChosenByKeyboardAndSavedAsShown) {
  TUPrinterFiscalForm form;
  Open(form, 0);
  // The focus starts elsewhere, so the letter of the label has to bring it to the list.
  form.EditCaracteres->setFocus();
  Alt(form, Qt::Key_M);
  ASSERT_EQ(QApplication::focusWidget(), form.Edit_ModeloFiscal);
  ASSERT_EQ(form.Edit_ModeloFiscal->currentIndex(), 0);  // "<Ninguna>"
  struct {
    Qt::Key key;
    int model;
  } steps[] = {{Qt::Key_End, 13}, {Qt::Key_Down, 13}, {Qt::Key_Home, 0}, {Qt::Key_Up, 0}};
  // Each key starts where the last one stopped. Down on the last model and Up on the first one
  // change nothing, so the list does not wrap round.
  for (const auto& step : steps) {
    QTest::keyClick(QApplication::focusWidget(), step.key);
    EXPECT_EQ(form.Edit_ModeloFiscal->currentIndex(), step.model) << step.key;
  }
  // Seven steps down from "<Ninguna>" at 0 reach model 7.
  for (int i = 0; i < 7; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), form.Edit_ModeloFiscal) << "the arrows stay in the list";
  EXPECT_EQ(form.Edit_ModeloFiscal->currentText(), "Epson PF-220");
  // The button is compared with the rules of the model, so it must have been updated by the keys
  // and not only by a mouse choice.
  EXPECT_EQ(form.B_Cheque025->isEnabled(), TConfiguracionEstacion::Reglas(7).ConfCheque) << "the model's options follow it";
  Alt(form, Qt::Key_G);
  EXPECT_EQ(form.StatusText(), "Registro grabado con éxito.");
  EXPECT_EQ(Stored().ModeloImpresoraFiscal, 7);
}

TEST_F(PrinterFiscalFormTest, ANumberAboveItsFieldCannotBeTypedSoWhatIsShownIsSaved) {
  TUPrinterFiscalForm form;
  Open(form, 0);
  // The key that would go past the field's range is refused.
  const struct {
    QLineEdit* edit;
    const char* typed;
    const char* shown;
  } cases[] = {{form.Edit_NumeroFiscal, "9999999999", "999999999"},
               {form.Edit_ReporteZ, "2147483648", "214748364"},
               {form.EditCaracteres, "12a-3", "123"},
               {form.EditMaxDescripcion, "999", "99"}};
  // Each key is judged by the number it would make. After 214748364 an 8 would pass the largest
  // 32-bit integer, so it is dropped and the digits before it stay. A letter or a minus sign is
  // dropped the same way, and 12a-3 leaves 123.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Keys(c.edit, c.typed);
    EXPECT_EQ(c.edit->text().toStdString(), c.shown);
  }
  Keys(form.Edit_ReporteZ, "2147483647");  // the largest still fits
  Alt(form, Qt::Key_G);
  EXPECT_EQ(form.StatusText(), "Registro grabado con éxito.");
  const RegNodoEstacion r = Stored();
  // The other fields still hold what the loop left in them, so this one save covers all four.
  EXPECT_EQ(r.ProximoNumeroFiscal, 999999999);
  EXPECT_EQ(r.ProximoReporteZ, 2147483647);
  EXPECT_EQ(r.AnchoPrinter, 123);
  EXPECT_EQ(r.AnchoDescripcion, 99);
}

TEST_F(PrinterFiscalFormTest, NoFileStartsFromTheDefaultsAndModelsChangeWhatIsOffered) {
  TUPrinterFiscalForm form;
  Open(form, 0);
  // The counters start at 1 and the sizes at 0 when the station has no file.
  EXPECT_EQ(form.Edit_NumeroFiscal->text(), "1");
  EXPECT_EQ(form.Edit_ReporteZ->text(), "1");
  EXPECT_EQ(form.EditItems->text(), "0");
  EXPECT_EQ(form.EditCaracteres->text(), "0");
  EXPECT_FALSE(form.EditItems->isEnabled());
  EXPECT_FALSE(form.B_Cheque025->isEnabled());

  // The cheque lists hold entries before their page opens: none saves "-1".
  Alt(form, Qt::Key_G);
  // Saving with no model chosen is allowed and stores model 0.
  EXPECT_EQ(Stored().ModeloImpresoraFiscal, 0);
  EXPECT_EQ(Stored().StringCheques, "0000000");

  form.Edit_ModeloFiscal->setCurrentIndex(11);
  EXPECT_TRUE(form.ComboFlag21->isEnabled());
  EXPECT_TRUE(form.CheckBMCDirect->isEnabled());
  Alt(form, Qt::Key_C);
  EXPECT_EQ(form.DbBeneficiario->count(), 10);
  EXPECT_EQ(form.Label68->text(), "Cantidad y Fecha :");
  EXPECT_TRUE(form.DbCantFecha->isVisible());
  EXPECT_FALSE(form.EditCiudad->isVisible());
  EXPECT_FALSE(form.CheckEndoso->isEnabled());
  // The last of this model's ten entries is chosen on purpose: model 7 offers six, so position 9
  // cannot survive the change.
  form.DbBeneficiario->setCurrentIndex(9);
  Alt(form, Qt::Key_A);
  form.Edit_ModeloFiscal->setCurrentIndex(7);
  EXPECT_EQ(form.DbBeneficiario->count(), 6);
  EXPECT_EQ(form.DbBeneficiario->currentIndex(), 0);  // 9 no longer exists
  EXPECT_FALSE(form.ComboFlag21->isEnabled());
}

// ---- Mode 2: header and footer lines -------------------------------------------------

TEST_F(PrinterFiscalFormTest, HeaderLinesGoToTheClassicPrinterWithCharNullForEmptyOnes) {
  // The station is saved before the Line is built, since the Line's facade takes its model from
  // that file.
  Station(7);
  Line<TClassicPrinterSimulator> line;
  TUPrinterFiscalForm form;
  Open(form, 2, line.facade.get());
  EXPECT_EQ(form.Pages->currentWidget(), form.TabEncabezados);
  Keys(form.MemoEncabezado, "Uno");
  // The first text goes in through Keys(), which sets the focus. The later ones are typed
  // directly, at the cursor after the new line.
  QTest::keyClick(form.MemoEncabezado, Qt::Key_Return);
  QTest::keyClicks(form.MemoEncabezado, "Dos");
  QTest::keyClick(form.MemoEncabezado, Qt::Key_Return);
  QTest::keyClicks(form.MemoEncabezado, "Tres");
  Alt(form, Qt::Key_G);
  EXPECT_EQ(form.StatusText(), "Encabezados y pie de página establecidos con éxito.");
  std::vector<std::string> frames;
  for (const TFrame& f : line.printer.Frames) frames.push_back(Classic(f));
  // A line left empty is sent as this one character, not skipped.
  const std::string null(1, '\x7F');
  // Eleven frames: one to start, five header lines and five footer lines. Three header lines were
  // typed, and the other seven carry the filler.
  EXPECT_EQ(frames, (std::vector<std::string>{"59", "5D|1|Uno", "5D|2|Dos", "5D|3|Tres",
                                               "5D|4|" + null, "5D|5|" + null, "5E|1|" + null, "5E|2|" + null,
                                               "5E|3|" + null, "5E|4|" + null, "5E|5|" + null}));
}

TEST_F(PrinterFiscalFormTest, FactoryHeaderLinesStopAtTheFirstRefusal) {
  Station(5);
  Line<TBMCPrinterSimulator> line;
  TUPrinterFiscalForm form;
  Open(form, 2, line.facade.get());
  form.MemoEncabezado->setPlainText("Tienda");
  Alt(form, Qt::Key_G);
  std::vector<std::string> sent;
  // The simulator records enquiries as well; they are dropped here so that only commands are
  // counted. The trailing blanks of each line are cut.
  for (const TBMCFrame& f : line.printer.Frames)
    if (!f.Enquiry) sent.push_back(f.Text.substr(0, f.Text.find_last_not_of(' ') + 1));
  // PH01 to PH13 make thirteen lines and PH91 to PH99 nine more. Empty ones are sent too, as PH02
  // shows.
  ASSERT_EQ(sent.size(), 22u);
  EXPECT_EQ(sent.front(), "PH01Tienda");
  EXPECT_EQ(sent[1], "PH02");
  EXPECT_EQ(sent[12], "PH13");
  EXPECT_EQ(sent[13], "PH91");
  EXPECT_EQ(sent.back(), "PH99");

  // The frames of the first save are cleared so that the count below belongs to the second one.
  line.printer.Frames.clear();
  TBMCScript ok, refused;
  refused.Refuse = true;
  // The first line is accepted and the second refused.
  line.printer.Script = {ok, refused};
  Alt(form, Qt::Key_G);
  EXPECT_NE(form.StatusText(), "Encabezados y pie de página establecidos con éxito.");
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().text.rfind("La operación no se puede ejecutar en el dispositivo fiscal.", 0), 0u);
  std::size_t frames = 0;
  for (const TBMCFrame& f : line.printer.Frames) frames += f.Enquiry ? 0 : 1;
  // The bound leaves room for the refused line to be repeated, yet is far below the 22 of a full
  // save.
  EXPECT_LT(frames, 6u);  // the third line is never sent
}

TEST_F(PrinterFiscalFormTest, BematechAndVMaxKeepTheirLinesInFiles) {
  // Both models save the header memo to the same file, and the footer memo is offered for model 9
  // alone.
  for (int model : {3, 9}) {
    SCOPED_TRACE(model);
    Station(model);
    TUPrinterFiscalForm form;
    Open(form, 2);  // no printer: nothing is sent anyway
    EXPECT_EQ(form.MemoPiePagina->isVisible(), model == 9);
    form.MemoEncabezado->setPlainText("Gracias por su compra\nVuelva pronto");
    form.MemoPiePagina->setPlainText("Pie");
    Alt(form, Qt::Key_G);
    // Here saving closes the window, unlike the models that send their lines to the printer.
    EXPECT_FALSE(form.isVisible());
    std::ifstream in(dir.File("Empre001/Data/FISCAL/SEncabezados.CFG"), std::ios::binary);
    // Each line ends in CR LF, the last one included.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Gracias por su compra\r\nVuelva pronto\r\n");
  }
  // Read back into the memo, accents in Windows-1252 on disk.
  GrabarLineasFiscales(FILEPIEPAGINA, {"Café", "Niño"});
  std::ifstream in(dir.File("Empre001/Data/FISCAL/SEncabezados.CFG"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Caf\xE9\r\nNi\xF1o\r\n");
  TUPrinterFiscalForm form;
  Open(form, 2);
  EXPECT_EQ(form.MemoEncabezado->toPlainText(), "Café\nNiño");
  // A character the printer cannot print leaves the file as it was.
  try {
    // The omega has no place in Windows-1252. The refusal must come before the file is touched,
    // even though another line stands ahead of it, because the old lines are read back below.
    GrabarLineasFiscales(FILEPIEPAGINA, {"Precio €", "Ω"});
    ADD_FAILURE() << "accepted";
  } catch (const ErrorMessages& error) {
    EXPECT_STREQ(error.what(), "El texto tiene caracteres que la impresora fiscal no puede imprimir.");
  }
  std::vector<std::string> lines;
  ASSERT_TRUE(LeerLineasFiscales(FILEPIEPAGINA, lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"Café", "Niño"}));
}

// ---- Mode 5: the printer's clock -------------------------------------------------------

TEST_F(PrinterFiscalFormTest, ClockIsReadInTwelveHoursAndSetFromThem) {
  Station(7);
  Line<TClassicPrinterSimulator> line;
  // The printer gives its date as year, month and day, and its time as six digits: 230500 is 11:05
  // at night.
  line.printer.DateField = "250314";
  line.printer.TimeField = "230500";
  TUPrinterFiscalForm form;
  Open(form, 5, line.facade.get());
  EXPECT_EQ(form.L_Hora->text(), "11:05");
  EXPECT_EQ(form.LabelAM->currentText(), "P.M.");

  // A time with blanks is refused before anything is sent.
  const std::size_t before = line.printer.Frames.size();
  form.L_Hora->setText("  :30");
  // The method is called directly, so the exception reaches the test instead of a message window.
  EXPECT_THROW(form.GrabarFechaHora(), ErrorMessages);
  EXPECT_EQ(line.printer.Frames.size(), before);

  // The digits are typed without the colon, which the field puts in itself.
  Keys(form.L_Hora, "0115");
  // Position 1 is P.M.
  form.LabelAM->setCurrentIndex(1);
  Alt(form, Qt::Key_G);
  EXPECT_EQ(form.StatusText(), "Fecha establecida con éxito.");
  // 01:15 P.M. goes out as 131500, with the seconds at zero, and the date is the one read from the
  // printer.
  EXPECT_EQ(Classic(line.printer.Frames.back()), "58|250314|131500");

  TScript silent;
  silent.Silent = true;
  // Twenty silent replies in a row, so that trying again gets no answer either.
  line.printer.Script.assign(20, silent);
  TUPrinterFiscalForm mute;
  Open(mute, 5, line.facade.get());
  EXPECT_EQ(mute.StatusText(), "Dispositivo fiscal fuera de linea.");
  // The mute printer gave no date, so the test supplies one before saving.
  mute.Edit_Desde->SetDate(EncodeDate(2025, 3, 14));
  Keys(mute.L_Hora, "0930");
  // Opening the window used up some of the silent replies, so the script is filled again before
  // the save.
  line.printer.Script.assign(20, silent);
  Alt(mute, Qt::Key_G);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().text.rfind("La operación no se puede ejecutar en el dispositivo fiscal.", 0), 0u);
}

TEST_F(PrinterFiscalFormTest, BMCClockIsTheComputersAndSetWithItsOwnCommands) {
  Station(4);
  Line<TBMCPrinterSimulator> line;
  TUPrinterFiscalForm form;
  Open(form, 5, line.facade.get());
  EXPECT_TRUE(line.printer.Frames.empty());  // the printer is not asked
  // The hour comes from Environment().Now, fixed at 10:00 by the fixture.
  EXPECT_EQ(form.L_Hora->text(), "10:00");
  EXPECT_EQ(form.LabelAM->currentText(), "A.M.");
  Keys(form.L_Hora, "0115");
  form.LabelAM->setCurrentIndex(1);
  Alt(form, Qt::Key_G);
  EXPECT_EQ(form.StatusText(), "Fecha establecida con éxito.");
  std::vector<std::string> sent;
  for (const TBMCFrame& f : line.printer.Frames)
    if (!f.Enquiry) sent.push_back(f.Text);
  // Date and time are two commands here. The date goes as day, month and year, and the time as
  // 1315 followed by four zeros.
  EXPECT_EQ(sent, (std::vector<std::string>{"PG140325", "PF13150000"}));
}

// ---- Mode 4: status -------------------------------------------------------------------

TEST_F(PrinterFiscalFormTest, StatusPageByFamily) {
  {
    // Port 2 is the third one: it shows as "Puerto Serie C" and its simulator is mapped to COM3.
    Station(7, 2);
    Line<TClassicPrinterSimulator> line(3);
    TUPrinterFiscalForm form;
    Open(form, 4, line.facade.get());
    EXPECT_EQ(form.Label_Puerto->text(), "Puerto Serie C");
    EXPECT_EQ(form.L_Serial->text(), "No Disponible.");
    EXPECT_EQ(form.L_MemoriaFiscal->text(), "Memoria Fiscal Ok.");
    EXPECT_EQ(form.L_MemoriaOperacion->text(), "Memoria de Operaciones Ok.");
    EXPECT_FALSE(form.B_Grabar012->isVisible());
    EXPECT_TRUE(form.B_Salir016->isVisible());

    TScript silent;
    silent.Silent = true;
    line.printer.Script.assign(20, silent);
    TUPrinterFiscalForm mute;
    Open(mute, 4, line.facade.get());
    EXPECT_EQ(mute.L_MemoriaFiscal->text(), "Dispositivo fiscal fuera de Linea.");
    // On this page a printer that does not answer is told by the labels; the status line stays
    // empty.
    EXPECT_EQ(mute.StatusText(), "");
  }
  {
    Station(7, 0, "ZPA99");
    TUPrinterFiscalForm none;  // no facade: no printer
    Open(none, 4);
    // The serial number comes from the station file, so it can be shown with no printer at all.
    EXPECT_EQ(none.L_Serial->text(), "ZPA99");
    EXPECT_EQ(none.L_MemoriaFiscal->text(), "Dispositivo fiscal fuera de Linea.");
    QCoreApplication::processEvents();
    none.grab().save(KELVO_SCREENSHOT_DIR "/fiscal_printer_status.png");
  }
  {
    // A device that cannot be opened raises inside the reading.
    Station(7);
    // The path is mapped before the facade is made and leads to nothing, so opening the port has
    // to fail.
    SetComDevicePath(1, dir.File("no-such-device"));
    TqzPrinterFiscal facade;
    TUPrinterFiscalForm form;
    Open(form, 4, &facade);
    // One sentence is split over two labels, and its wording differs from that of a printer that
    // stays silent.
    EXPECT_EQ(form.L_MemoriaFiscal->text(), "Dispositivo fiscal fuera de Linea o");
    EXPECT_EQ(form.L_MemoriaOperacion->text(), "error en la configuración.");
  }
  {
    Station(3);
    Line<TBematechPrinterSimulator> line;
    TUPrinterFiscalForm form;
    Open(form, 4, line.facade.get());
    EXPECT_EQ(form.Label6->text(), "Próximo ticket Fiscal  :");
    EXPECT_EQ(form.L_MemoriaFiscal->text(), "Impresora Ok ");
    EXPECT_EQ(form.L_Serial->text(), "001235");
    EXPECT_TRUE(form.L_Fecha->text().contains("23:05")) << form.L_Fecha->text().toStdString();
    EXPECT_TRUE(form.Label8->text().contains("22:00")) << form.Label8->text().toStdString();
  }
  {
    Station(9);
    Line<TVMaxPrinterSimulator> line;
    TVMaxScript short_reply;
    short_reply.OwnText = true;
    short_reply.Text = "10";
    // A reply of two characters is given to the first request only; later ones get the simulator's
    // usual answers.
    line.printer.Script = {short_reply};
    TUPrinterFiscalForm form;
    Open(form, 4, line.facade.get());
    EXPECT_EQ(form.L_MemoriaFiscal->text(), "Sin Inicializar.");
    EXPECT_EQ(form.L_MemoriaOperacion->text(), "Memoria ROM Disponible.");
    // The printer did answer, so it counts as on line even though its fiscal memory is shown as
    // not initialised.
    EXPECT_EQ(form.Label8->text(), "Impresora en Linea.");
  }
}

// ---- Mode 6: queries ----------------------------------------------------------------------

TEST_F(PrinterFiscalFormTest, ClassicQueriesAndAZCloseThatAdvancesTheCounter) {
  Station(7);
  Line<TClassicPrinterSimulator> line;
  TUPrinterFiscalForm form;
  Open(form, 6, line.facade.get());
  EXPECT_TRUE(form.B_Aceptar001->isVisible());
  EXPECT_EQ(form.Label_Desde->text(), "Fecha Desde :");
  EXPECT_EQ(form.ConsultaBotones->buttons().size(), 7);
  TDateTime today = 0;
  ASSERT_TRUE(form.Edit_Hasta->Date(today));
  // The end date starts at today, which the fixture has fixed.
  EXPECT_EQ(today, EncodeDate(2025, 3, 14));

  // Item 4 asks by Z numbers for this model, so the date fields give way to the number fields and
  // the labels change with them.
  Choose(form, 4);
  EXPECT_TRUE(form.Edit_InitZ->isVisible());
  EXPECT_FALSE(form.Edit_Desde->isVisible());
  EXPECT_EQ(form.LabelHoraActual->text(), "No. Z Final     :");
  form.Edit_InitZ->setValue(5);
  form.Edit_FinZ->setValue(12);
  Alt(form, Qt::Key_A);
  // Going back to item 0 must restore the dates and their label.
  Choose(form, 0);
  EXPECT_EQ(form.LabelHoraActual->text(), "Fecha Hasta :");
  form.Edit_Desde->SetDate(EncodeDate(2025, 3, 1));
  Alt(form, Qt::Key_A);
  form.grab().save(KELVO_SCREENSHOT_DIR "/fiscal_printer_queries.png");
  Choose(form, 5);
  Alt(form, Qt::Key_A);
  // The panel has to be usable again once a query is over.
  EXPECT_TRUE(form.PanelBack->isEnabled());
  EXPECT_EQ(form.StatusText(), "");
  ASSERT_GE(line.printer.Frames.size(), 3u);
  // The two reports leave the counter alone and the close at item 5 raises it from 7 to 8, in the
  // file and not just in memory.
  EXPECT_EQ(Stored().ProximoReporteZ, 8);

  Choose(form, 6);  // the audit opens its page
  Alt(form, Qt::Key_A);
  EXPECT_EQ(form.Pages->currentWidget(), form.TabAuditoria);
  EXPECT_FALSE(form.PanelBack->isVisible());
}

TEST_F(PrinterFiscalFormTest, BematechQueriesAndRatePages) {
  Station(3);
  Line<TBematechPrinterSimulator> line;
  // A rate is a pair of whole part and hundredths, so {8, 5} is 8.05 and not 8.5.
  line.printer.Rates = {{8, 5}, {16, 0}};
  TUPrinterFiscalForm form;
  Open(form, 6, line.facade.get());
  form.Edit_Desde->SetDate(EncodeDate(2025, 3, 1));
  Alt(form, Qt::Key_A);
  Choose(form, 1);
  form.Edit_InitZ->setValue(5);
  form.Edit_FinZ->setValue(12);
  Alt(form, Qt::Key_A);
  // The dates and the Z numbers share one form of parameter, six digits and six digits, then I.
  // The end date is the fixed today.
  EXPECT_EQ(line.printer.Reports, (std::vector<std::string>{"010325140325I", "000005000012I"}));
  Choose(form, 2);
  Alt(form, Qt::Key_A);
  EXPECT_EQ(line.printer.ZCloses, 1);
  // Item 2 closes the day in this family, and the saved counter goes up here too.
  EXPECT_EQ(Stored().ProximoReporteZ, 8);
  Choose(form, 3);
  Alt(form, Qt::Key_A);
  EXPECT_EQ(line.printer.Resets, 1);

  Choose(form, 7);
  Alt(form, Qt::Key_A);
  ASSERT_EQ(form.Pages->currentWidget(), form.TabIvas);
  ASSERT_EQ(form.ListaIVAS->count(), 2);
  EXPECT_EQ(form.ListaIVAS->item(0)->text(), "8.05");
  form.B_AceptAli001->click();
  EXPECT_EQ(form.Pages->currentWidget(), form.TabConsultas);
  // A printer that does not answer is reported, not taken for one without rates.
  TBematechScript silent;
  silent.Silent = true;
  // Enough silent replies to cover repeated tries.
  line.printer.Script.assign(10, silent);
  Choose(form, 7);
  Alt(form, Qt::Key_A);
  EXPECT_EQ(form.Pages->currentWidget(), form.TabConsultas);
  // The window stays on the queries and shows the failure; an empty list of rates would look like
  // a printer with none set.
  EXPECT_EQ(shown.back().text.rfind("La operación no se puede ejecutar en el dispositivo fiscal.", 0), 0u)
      << shown.back().text;
  // Replies left in the script would otherwise silence the steps that follow.
  line.printer.Script.clear();

  Choose(form, 6);
  Alt(form, Qt::Key_A);
  ASSERT_EQ(form.Pages->currentWidget(), form.TabAlicuotas);
  form.B_Alicuota001->click();  // all at zero
  EXPECT_EQ(shown.back().text, "Indique las alicuotas a inicializar");
  Alt(form, Qt::Key_A);
  form.EditAlicuotas[0]->setText("12.5");
  form.EditAlicuotas[1]->setText("16");
  form.B_Alicuota001->click();
  EXPECT_EQ(shown.back().text, "La Alicuota ya ha sido previamente configurada.");
  // 12.5 is new and is stored as 12 and 50. 16 is already in the printer, so it draws the message
  // and is not sent; the rate before it stays stored.
  EXPECT_EQ(line.printer.Rates.back(), std::make_pair(12, 50));
  Alt(form, Qt::Key_A);
  form.EditAlicuotas[0]->setText("7");
  TBematechScript ok, refused;
  refused.St2 = 0x04;
  // The first command is answered normally and the next one comes back with the status that marks
  // a refusal.
  line.printer.Script = {ok, refused};
  form.B_Alicuota001->click();
  EXPECT_EQ(shown.back().text.rfind("La operación no se puede ejecutar en el dispositivo fiscal.", 0), 0u);
}

TEST_F(PrinterFiscalFormTest, BMCTitlesCommandsAndAZClose) {
  Station(4);
  Line<TBMCPrinterSimulator> line;
  TUPrinterFiscalForm form;
  Open(form, 6, line.facade.get());
  // Returns the commands sent since the last call and empties the record, so each check sees its
  // own step alone.
  auto texts = [&line] {
    std::vector<std::string> sent;
    for (const TBMCFrame& f : line.printer.Frames)
      if (!f.Enquiry) sent.push_back(f.Text);
    line.printer.Frames.clear();
    return sent;
  };
  Choose(form, 4);
  TBMCScript ok, refused;
  refused.Refuse = true;
  // The third title is refused and nothing follows it, although the list for this model has
  // twenty.
  line.printer.Script = {ok, ok, refused};
  Alt(form, Qt::Key_A);
  const auto titles = texts();
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[0].substr(0, 5), "PK000");
  EXPECT_EQ(titles[2].substr(0, 5), "PK004");
  EXPECT_EQ(shown.back().text, "La operación no pudo ser realizada.");

  // The rate of 12 appears in the command as 1200.
  Settings().MtoIva1 = Currency::FromInteger(12);
  Choose(form, 5);
  Alt(form, Qt::Key_A);
  // The rates go first, and a second command without parameters follows them.
  EXPECT_EQ(texts(), (std::vector<std::string>{"PT112001000010000", "Pt"}));
  EXPECT_EQ(shown.back().text, "Operación concluida con éxito.");

  Choose(form, 6);
  // Three runs of the same query: a command, a blank answer and a cancelled box. Only the first
  // may send anything or change LastComando.
  std::vector<std::string> answers = {"S1", "", "<cancel>"};
  SetInputQueryHandler([&answers](const std::string& caption, const std::string&, std::string& value) {
    EXPECT_EQ(caption, "Comando BMC");
    // The answer is copied because erasing the first element would end the life of a reference to
    // it.
    const std::string answer = answers.front();
    answers.erase(answers.begin());
    if (answer == "<cancel>") return false;
    value = answer;
    return true;
  });
  for (int i = 0; i < 3; ++i) Alt(form, Qt::Key_A);
  EXPECT_EQ(texts(), (std::vector<std::string>{"S1"}));
  EXPECT_EQ(form.LastComando, "S1");

  Choose(form, 3);
  Alt(form, Qt::Key_A);
  EXPECT_EQ(texts(), (std::vector<std::string>{"I0Z"}));
  // For this model the Z close is the single command I0Z, and it advances the saved counter like
  // the others.
  EXPECT_EQ(Stored().ProximoReporteZ, 8);
}

TEST_F(PrinterFiscalFormTest, NewEpsonClosesByRawCommands) {
  Station(13);
  Line<TEpsonPrinterSimulator> line;
  TUPrinterFiscalForm form;
  Open(form, 6, line.facade.get());
  ASSERT_EQ(form.ConsultaBotones->buttons().size(), 8);
  EXPECT_EQ(form.ConsultaBotones->button(2)->text(), "Corte X");
  Choose(form, 2);
  Alt(form, Qt::Key_A);
  ASSERT_FALSE(line.printer.Frames.empty());
  // 0x08 ESC 0x02 on the line: the X close 0x08 0x02, its STX byte escaped.
  EXPECT_EQ(line.printer.Frames.back().Command, std::string("\x08\x02"));
  // An X close does not end the fiscal day, so the counter stays at 7.
  EXPECT_EQ(Stored().ProximoReporteZ, 7);
  Choose(form, 5);
  Alt(form, Qt::Key_A);
  EXPECT_EQ(line.printer.Frames.back().Command, std::string("\x08\x01"));
  // The Z close differs from the X close in its second byte, 0x01 for 0x02, and it alone raises
  // the counter.
  EXPECT_EQ(Stored().ProximoReporteZ, 8);
}

TEST_F(PrinterFiscalFormTest, VMaxPeriodsAndNoPrinter) {
  Station(9);
  {
    // The simulator lives in this block only; the window opened after it has no printer.
    Line<TVMaxPrinterSimulator> line;
    TUPrinterFiscalForm form;
    Open(form, 6, line.facade.get());
    EXPECT_EQ(form.ConsultaBotones->buttons().size(), 4);
    form.Edit_Desde->SetDate(EncodeDate(2025, 3, 1));
    Choose(form, 1);
    Alt(form, Qt::Key_A);
    Choose(form, 2);
    Alt(form, Qt::Key_A);
    EXPECT_EQ(line.printer.Reports.size(), 1u);
    // The start date is checked on its own: W1, then 01032025 with the four-digit year.
    EXPECT_EQ(line.printer.Reports[0].substr(0, 10), "W101032025");
    EXPECT_EQ(line.printer.Resets, 1);
  }
  TUPrinterFiscalForm form;
  Open(form, 6);
  Alt(form, Qt::Key_A);
  // With no driver the query ends in a message on the status line, before anything could be sent.
  EXPECT_EQ(form.StatusText(), "Dispositivo fiscal fuera de linea.");
}

TEST_F(PrinterFiscalFormTest, TheFactoryOpensItWithTheProgramsDriver) {
  // Registration changes a table shared by the whole program, so the class is taken out again at
  // the end.
  RegisterFiscalWindows();
  const TWindowClass* window_class = FindWindowClass("TUPrinterFiscalForm");
  ASSERT_NE(window_class, nullptr);
  EXPECT_EQ(window_class->Subsystem, 10);
  TWindowRequest request;
  request.ClassName = "TUPrinterFiscalForm";
  // Create returns a plain pointer, and the window is the caller's to delete.
  std::unique_ptr<QDialog> window(window_class->Create(request));
  auto* form = qobject_cast<TUPrinterFiscalForm*>(window.get());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Printer_Fiscal, nullptr);  // the program has no facade
  // The value is set by the property's name, as code that knows only the base dialog would do it,
  // and must arrive in the member.
  form->setProperty("GroupTipo", 1);
  EXPECT_EQ(form->GroupTipo, 1);
  UnregisterWindowClass("TUPrinterFiscalForm");
}

}  // namespace
