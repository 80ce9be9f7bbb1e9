// The master-file window on a copied demo company, offscreen, with a test
// leaf over the customers: the screen built from its layout file, the tool
// bar and menus, the refused layouts, and the inactivity guard.
#include "masters/main_form_files.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/path_mapper.h"
#include "core/shell/app_exception.h"
#include "core/shell/shell_services.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_prop.h"
#include "core/widgets/kelvo_shape.h"
#include "engine/storage/engine_error.h"
#include "core/tools/time_out_form.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/support/scenario.h"

namespace {

// Twenty user keys: the nine standard ones, then the customer's own.
const char* const kKeys[] = {"Anterior", "Siguiente", "Cancelar", "Imprimir", "Búsqueda", "Incluir", "Modificar",
                             "Borrar", "Grabar", "Autorizados", "Precios", "Descuentos", "Formas de pago",
                             "Estadísticas", "Mensajes", "Fotos", "Correo", "Histórico de Precios", "Saldos",
                             "Notas"};

// The screen: a scroll box, the code, the name, a currency lookup, the zone
// (Enter order code, name, currency, zone), an object of an unknown class
// whose lines are skipped, and a memo.
std::string CustomerLayout(const std::string& extra_code_line = "", const std::string& extra_objects = "") {
  // The bytes are Latin-1 with CRLF line ends. Literals such as "C\xf3" "digo" are split because
  // 'd' is a hexadecimal digit and would otherwise be read as part of the escape.
  // `extra_code_line` lands among the properties of EditCode, `extra_objects` after the last
  // object, so a test can spoil or extend one place and keep the rest valid.
  std::string text =
      "[Sombra]\r\n#Sombra=1\r\n"
      "[Ventana]\r\n6Caption=Archivo de Clientes\r\n1Width=760\r\n1Height=420\r\n"
      "[Objetos]\r\nobject Plantilla: TScrollBox\r\n@VertScrollBar=600\r\n"
      "object EditCode: TKelvoEdit, 120, 20, 100, 21, 0, 0, Plantilla, EditCode, FC_CODIGO,\r\n"
      "1HelpContext=0\r\n2MaxLength=30\r\nPTag=1\r\n9LabelInfo=C\xf3" "digo:\r\n" +
      extra_code_line +
      "QInfo=C\xf3" "digo del cliente\r\n"
      "object EditName: TKelvoEdit, 120, 50, 300, 21, 0, 0, Plantilla, EditName, FC_DESCRIPCION,\r\n"
      "1HelpContext=1\r\nPTag=1\r\n9LabelInfo=Nombre:\r\n"
      "object EditZona: TKelvoEdit, 120, 110, 100, 21, 0, 0, Plantilla, EditZona, FC_ZONA,\r\n"
      "1HelpContext=3\r\nPTag=1\r\n9LabelInfo=Zona:\r\n"
      "object Rara: TMiClase, 1, 2, 3, 4, 0, 0, Plantilla, Rara, None,\r\n1Widht=5\r\n"
      "object ComboMoneda: TKelvoEdit, 120, 80, 200, 21, 0, 0, Plantilla, ComboMoneda, FC_MONEDA,\r\n"
      "1HelpContext=2\r\nPTag=1\r\nA=-100\r\nB=15\r\nC=1\r\n9LabelInfo=Moneda:\r\n6Text=\r\n"
      "object Notas: TMemo, 120, 140, 300, 60, 0, 0, Plantilla, Notas, None,\r\n1HelpContext=4\r\n" +
      extra_objects + "[Controles]\r\n[Teclas]\r\n";
  // Writes one line per key, with the flag before the caption set to 1 for key 8 alone: i = 0
  // gives "0=1,0Anterior" and i = 8 gives "8=1,1Grabar". The captions are UTF-8 in this source and
  // are converted to Latin-1 like the rest of the layout.
  for (int i = 0; i < 20; ++i)
    text += std::to_string(i) + "=1," + (i == 8 ? "1" : "0") +
            QString::fromUtf8(kKeys[i]).toLatin1().toStdString() + "\r\n";
  return text;
}

// The smallest leaf that makes the base window usable: it names the table, the dictionary, the
// layout and the key field, and records the clicks that reach it instead of acting on them.
class TTestClientesFile : public TKelvoMainFormFiles {
 public:
  // Called from a constructor, FormCreate resolves to this class's version, which runs the base's
  // first. An override in a class derived from this one would not be reached here.
  explicit TTestClientesFile(TKelvoDataModules& modules) : TKelvoMainFormFiles(modules) { FormCreate(); }

  void FormCreate() override {
    TKelvoMainFormFiles::FormCreate();
    PrefixImagen = "CLIENTES";
    LocalCaption = "Clientes";
    // Tags 9 to 19 take the icon positions 39 to 49; entry 20 is set apart to 27.
    for (int i = 9; i <= 19; ++i) IConosPos[static_cast<size_t>(i)] = 30 + i;
    IConosPos[20] = 27;
    AddCommonImages(Image16x16, 20, NormalImages);
    // Opens the dictionary table that F_ConfigSource points to two lines below.
    modules_.ClientesFiles.ClientesConfigOpenFiles();
    OpenSource("Sclientes");
    F_ConfigSource = &modules_.ClientesFiles.FC_CLIENTECONFIG;
    KeyFixed = '9';
    // The layout's name is settled while the window is being constructed, so a test must set the
    // active user and write its layout files before creating the window.
    NameFormFile = LayoutFileName("04");
    KeyFieldName = LocalMasterKey = "FC_CODIGO";
  }
  void ToolButton1Click(QObject* sender) override { leaf_clicks.push_back(ComponentTag(sender)); }
  int GetOrigenMensaje(std::string&) override { return 0; }

  std::vector<int> leaf_clicks;
};

class MainFormFilesTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    // Rethrowing is the way to reach the message of an exception held in an exception_ptr. The
    // tests then compare `errors` with exact texts.
    SetApplicationExceptionHandler([this](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const std::exception& e) {
        errors.push_back(e.what());
      }
    });
    WriteLayout("FMASTER04.SYS", CustomerLayout());
    // FC_CODIGO only carries the title flag; FC_MONEDA carries a lookup, which turns the plain
    // edit of the layout into a lookup combo.
    AddDictionaryRow("FC_CODIGO", false, true, {});
    AddDictionaryRow("FC_MONEDA", true, false, {"Smoneda", "FM_CODE", "FM_DESCRIPCION;", "", "FM_KEYDESCRIPCION"});
  }
  void TearDown() override {
    // The handler refers to this fixture and must not outlast it.
    SetApplicationExceptionHandler(nullptr);
    // A test may have installed a callback that refers to one of its local variables.
    ShellServices().CloseProgram = nullptr;
    // Runs the pending deleteLater calls while the data modules that the windows refer to still
    // exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    PostingTest::TearDown();
  }

  void WriteLayout(const std::string& name, const std::string& bytes) {
    const TKelvoSettings& s = Settings();
    std::ofstream(ResolvePath(s.DATABASEPATH + s.SYSTEMPATH) + "/" + name, std::ios::binary) << bytes;
  }
  void AddDictionaryRow(const std::string& field, bool edit, bool title, const TLookupSettings& lookup) {
    modules->ClientesFiles.ClientesConfigOpenFiles();
    nuxtor::TNUXTORTable& table = modules->ClientesFiles.FC_CLIENTECONFIG;
    // Keeps one row per field: an existing row is edited in place, and FS_CAMPO is written only
    // when the row is new. The other columns are all overwritten, so nothing remains of an earlier
    // lookup.
    if (table.FindKey({nuxtor::Variant(field)})) {
      table.Edit();
    } else {
      table.Append();
      table.FieldByName("FS_CAMPO")->SetAsString(field);
    }
    table.FieldByName("FS_EDIT")->SetAsBoolean(edit);
    table.FieldByName("FS_INFOTITLE")->SetAsBoolean(title);
    table.FieldByName("FS_LOOKUPFILE")->SetAsString(lookup.File);
    table.FieldByName("FS_LOOKUPFIELD")->SetAsString(lookup.Field);
    table.FieldByName("FS_LOOKUPORDER")->SetAsString(lookup.Order);
    table.FieldByName("FS_LOOKUPFILTER")->SetAsString(lookup.Filter);
    table.FieldByName("FS_LOOKUPINDEX")->SetAsString(lookup.Index);
    table.Post();
  }
  // Creates the window and completes it with AfterCreate, without showing it. A test that must set
  // a property between these two steps does both itself.
  std::unique_ptr<TTestClientesFile> Open() {
    auto window = std::make_unique<TTestClientesFile>(*modules);
    window->AfterCreate();
    return window;
  }

  std::vector<std::string> errors;
};

template <typename T>
T* Child(QWidget& window, const char* name) {
  // A missing child is recorded as a failure under its name, but the test is not ended and null is
  // returned.
  T* child = window.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

TEST_F(MainFormFilesTest, TheLayoutOfTheUserOrTheCommonOne) {
  Settings().ActiveUser = "7";
  // The name is made of "SCUSER", the form's "04", the user's "7" and the extension. User 7 has
  // such a file and gets it; user 8 has none and falls back to the common layout. The answer is
  // the path as the settings spell it, not passed through ResolvePath.
  WriteLayout("SCUSER047.SYS", CustomerLayout());
  const TKelvoSettings& s = Settings();
  EXPECT_EQ(TKelvoMainFormFiles::LayoutFileName("04"), s.DATABASEPATH + s.SYSTEMPATH + "SCUSER047.SYS");
  Settings().ActiveUser = "8";
  EXPECT_EQ(TKelvoMainFormFiles::LayoutFileName("04"), s.DATABASEPATH + s.SYSTEMPATH + "FMASTER04.SYS");
}

TEST_F(MainFormFilesTest, ScreenBuiltFromTheLayout) {
  // Switched on so that finding no TShape further down proves something; it must be set before the
  // window is built.
  Settings().ShowShadow = true;
  auto window = Open();
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_FALSE(window->NoShowForm);
  EXPECT_EQ(window->windowTitle(), "Archivo de Clientes");
  // The layout's size, taller by the tool bar's second row.
  EXPECT_EQ(window->width(), 760);
  EXPECT_GT(window->height(), 420);
  // The unknown class: its message, no control, its lines not read.
  EXPECT_EQ(prompts, (std::vector<std::string>{"Clase no registrada."}));
  EXPECT_EQ(window->findChild<QWidget*>("Rara"), nullptr);

  auto* box = Child<QScrollArea>(*window, "Plantilla");
  EXPECT_EQ(window->Plantilla, box);
  // The scroll range given in the layout becomes the minimum height of the box's inner widget,
  // which is also the parent of the controls.
  EXPECT_EQ(box->widget()->minimumHeight(), 600);
  auto* code = Child<QLineEdit>(*window, "EditCode");
  EXPECT_EQ(code->parentWidget(), box->widget());
  EXPECT_EQ(code->geometry(), QRect(120, 20, 100, 21));
  EXPECT_EQ(code->maxLength(), 30);
  EXPECT_FALSE(code->isEnabled());
  // Read-only while browsing, yet in the normal text colour, not greyed.
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::Base})
    EXPECT_EQ(code->palette().color(QPalette::Disabled, role), code->palette().color(QPalette::Active, role));
  // Labels: an edit's at −(width of "Etiqueta" + 1), its text on the edit's
  // text line (both in the window's font: centred on the edit); the combo's
  // left edge where 'A' puts it.
  auto* code_label = Child<QLabel>(*window, "EditCodeLabel");
  const QFontMetrics metrics(code_label->font());
  EXPECT_EQ(code_label->text(), "Código:");
  // Centres the text line on an edit 21 pixels high, rounding a half up: a font 16 pixels high
  // gives (21 - 16 + 1) / 2 = 3, so the code's label stands at y = 23 and the currency's at y =
  // 83.
  const int line = (21 - metrics.height() + 1) / 2;
  EXPECT_EQ(code_label->pos(), QPoint(120 - (metrics.horizontalAdvance("Etiqueta") + 1), 20 + line));
  EXPECT_EQ(code_label->width(), metrics.horizontalAdvance("Código:") + 5);
  auto* currency_label = Child<QLabel>(*window, "ComboMonedaLabel");
  EXPECT_EQ(currency_label->text(), "Moneda:");
  // The 'A' of this object is -100, measured from the control's left edge: 120 - 100 = 20.
  EXPECT_EQ(currency_label->pos(), QPoint(20, 80 + line));
  // Edits keep the style's frame: no drawn shadow, whatever the setting.
  EXPECT_TRUE(window->findChildren<TShape*>().isEmpty());

  // The list follows the layout's order: 0 the box, 1 code, 2 name, 3 zone, 4 currency, 5 memo.
  // The object of the unknown class leaves no entry, which is why the zone and the currency are
  // found at 3 and 4.
  ASSERT_EQ(window->ListComponent.size(), 6u);  // the box and five controls
  const TNewControl& entry = window->ListComponent[1];
  EXPECT_EQ(entry.NameCampo, "FC_CODIGO");
  EXPECT_EQ(entry.LabelCapt, "Código:");
  EXPECT_EQ(entry.InfoName, "Código del cliente");
  EXPECT_TRUE(entry.IncludeInfo);  // FS_INFOTITLE
  const TNewControl& currency = window->ListComponent[4];
  EXPECT_EQ(currency._Tipo, kControlLookup);
  EXPECT_EQ(currency.LookUpFile, "Smoneda");
  // The zone has no dictionary row: no lookup, whatever came before it.
  EXPECT_EQ(window->ListComponent[3]._Tipo, kControlText);
  EXPECT_EQ(window->ListComponent[3].LookUpFile, "");
  EXPECT_EQ(currency.InitValor, "Bolívares");  // no local currency code: the first row

  // Tool bar: tags 0-19 by image, the exit last, the browse state.
  auto* last = Child<QToolButton>(*window, "Button00");
  EXPECT_EQ(ComponentTag(last), 19);
  EXPECT_EQ(last->text(), "Notas");
  EXPECT_NE(window->findChild<QToolButton*>("Button111"), nullptr);  // save, C = 1
  // EnabledGrabar is true although the save button below is disabled: the flag and the button's
  // present state are separate things.
  EXPECT_TRUE(window->EnabledGrabar);
  // Tags are indexes into kKeys, so 4 is "Búsqueda", 5 "Incluir", 7 "Borrar", 8 "Grabar" and 12
  // "Formas de pago".
  EXPECT_TRUE(window->ToolButton(4)->isEnabled());
  EXPECT_TRUE(window->ToolButton(5)->isEnabled());
  EXPECT_TRUE(window->ToolButton(7)->isEnabled());
  EXPECT_FALSE(window->ToolButton(8)->isEnabled());
  EXPECT_FALSE(window->ToolButton(12)->isEnabled());
  EXPECT_EQ(window->Panels[2]->text(), "   3 Registros.");
  // Twenty buttons do not fit in 760 pixels: the bar wraps, every button
  // inside the window.
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  int rows = 0;
  int last_top = -1;
  for (QToolButton* button : window->ToolBar1->findChildren<QToolButton*>()) {
    // Child widgets report themselves visible only once their window is shown, hence the show
    // above.
    if (!button->isVisible()) continue;
    const QRect where(button->mapTo(window.get(), QPoint(0, 0)), button->size());
    EXPECT_TRUE(window->rect().contains(where)) << button->objectName().toStdString();
    // A row is counted when a button stands lower than all those before it: tops of 2, 2, 30, 30
    // give two rows. This relies on the buttons being found in the order they were created.
    if (where.top() > last_top) ++rows;
    last_top = std::max(last_top, where.top());
  }
  EXPECT_GE(rows, 2);
  // Menus: standard captions with their accelerators, the leaf's under
  // "&Detalle", then "Salir".
  QStringList files;
  // Separate checks on the first three captions and the last one leave the entries in between free
  // to change.
  for (QAction* item : window->MenuArchivos->actions()) files << item->text();
  EXPECT_EQ(files.mid(0, 3), (QStringList{"&Anterior", "&Siguiente", "&Cancelar"}));
  EXPECT_EQ(files.last(), "Sa&lir");
  // Eleven entries, for the tags 9 to 19; the first one belongs to tag 9.
  EXPECT_EQ(window->MenuDetalles->actions().size(), 11);
  EXPECT_EQ(window->MenuDetalles->actions()[0]->objectName(), "CButton100");
  EXPECT_TRUE(window->ExisteDetalle(9));
  // A leaf button reaches the leaf; a standard one its record operation.
  window->ToolButton(9)->setEnabled(true);
  window->ToolButton(9)->click();
  EXPECT_EQ(window->leaf_clicks, (std::vector<int>{9}));
  window->ToolButton(5)->click();
  EXPECT_EQ(window->Operacion, 1);
  EXPECT_EQ(window->Panels[1]->text(), "INCLUIR");
  // Still only the message about the unknown class: neither click asked anything.
  EXPECT_EQ(prompts.size(), 1u);

  // Include: the controls tagged 1 open, defaults go in, and Enter follows
  // the help contexts.
  window->Operacion = 1;
  window->ActiveForm(true, true);
  EXPECT_TRUE(code->isEnabled());
  EXPECT_FALSE(Child<QPlainTextEdit>(*window, "Notas")->isEnabled());  // no 'P' 1
  auto* combo = Child<TKelvoLookupCombo>(*window, "ComboMoneda");
  EXPECT_EQ(combo->text(), "Bolívares");
  window->show();
  window->activateWindow();
  // Qt gives the keyboard focus only to widgets of an active window; without this wait,
  // focusWidget() could still be null.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  code->setFocus();
  QTest::keyClick(code, Qt::Key_Return);
  // The help contexts run 0 code, 1 name, 2 currency, 3 zone. The layout creates the zone before
  // the currency, so this order cannot come from the order of creation.
  EXPECT_EQ(QApplication::focusWidget(), Child<QLineEdit>(*window, "EditName"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), combo);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), Child<QLineEdit>(*window, "EditZona"));
  EXPECT_EQ(window->Panels[1]->width(), 80);
  EXPECT_EQ(window->Panels[2]->width(), 100);
  window->grab().save(QStringLiteral(KELVO_SCREENSHOT_DIR "/masters_main_form_files.png"));
  // Closing while including asks first.
  SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    prompts.push_back(text);
    return mrYes;
  });
  window->close();
  EXPECT_EQ(prompts.back(), "Abandonar Incluir ? ");
  EXPECT_EQ(window->F_Source, nullptr);  // closing closes the window's own table
}

TEST_F(MainFormFilesTest, ASlowLoadMayBeCancelled) {
  auto window = Open();
  window->show();
  SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    prompts.push_back(text);
    return mrNo;
  });
  // The timer's slot is called directly, so the test need not wait. Answering "no" leaves the
  // window open; the same call answered "yes" closes it.
  window->TimerLoadTimer();
  EXPECT_TRUE(window->isVisible());
  SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    prompts.push_back(text);
    return mrYes;
  });
  window->TimerLoadTimer();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(prompts.back(), "La configuración no puede ser leida o necesita más tiempo\rCancelar la operación ?");
}

TEST_F(MainFormFilesTest, CurrencyLookupDefaultsToTheLocalCurrency) {
  // Set before the window is opened, because the default of the lookup is worked out while the
  // screen is being built.
  Settings().CodigoMonedaLocal = "2";
  Settings().MonedaLocal = "Dólares";
  auto window = Open();
  ASSERT_TRUE(errors.empty()) << errors[0];
  EXPECT_EQ(window->ListComponent[4].InitValor, "Dólares");
  window->Operacion = 1;
  // InitValor only holds the default; ActiveForm puts it into the combo. The combo then shows the
  // description, while Value() gives the code, "2".
  window->ActiveForm(true, true);
  auto* combo = Child<TKelvoLookupCombo>(*window, "ComboMoneda");
  EXPECT_EQ(combo->text(), "Dólares");
  EXPECT_EQ(combo->Value(), "2");
}

TEST_F(MainFormFilesTest, EditsKeepTheirTextUnselectedAndEmptyCombosTakeTheirFirstRow) {
  // Adds a number edit and a combo with a fixed list, neither bound to a field. "Cr\xe9" "dito" is
  // split for the same reason as the literals in CustomerLayout.
  WriteLayout("FMASTER04.SYS",
              CustomerLayout("", "object Limite: TKelvoNumberEdit, 500, 20, 100, 21, 0, 0, Plantilla, Limite, None,\r\n"
                                 "1HelpContext=5\r\nPTag=1\r\n"
                                 "object Tipo: TKelvoEdit, 500, 50, 100, 21, 1, 2, Plantilla, Tipo, None,\r\n"
                                 "1HelpContext=6\r\nPTag=1\r\nC=1\r\nHItems=(\r\nContado\r\nCr\xe9" "dito\r\n)\r\n"));
  auto window = Open();
  ASSERT_TRUE(errors.empty()) << errors[0];
  window->Operacion = 1;
  window->ActiveForm(true, true);
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  auto* name = Child<QLineEdit>(*window, "EditName");
  auto* limit = Child<QLineEdit>(*window, "Limite");
  name->setText("Bodega El Sol");
  // With the cursor at the start, both a selection and a jump to the end of the text would be
  // noticed after Enter.
  name->setCursorPosition(0);
  limit->setText("150");
  // Enter (and Tab) into an edit leaves its text unselected.
  Child<QLineEdit>(*window, "EditCode")->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_EQ(QApplication::focusWidget(), name);
  EXPECT_FALSE(name->hasSelectedText());
  EXPECT_EQ(name->cursorPosition(), 0);
  // A QLineEdit normally selects its whole text when it gets the focus for this reason, so the
  // window has to prevent or undo it.
  limit->setFocus(Qt::TabFocusReason);
  EXPECT_FALSE(limit->hasSelectedText());

  // A list combo left without a choice takes its first item; one with a
  // choice keeps it.
  auto* kind = Child<QComboBox>(*window, "Tipo");
  ASSERT_EQ(kind->count(), 2);
  // Index -1 is Qt's "no choice". Leaving by Tab must turn it into 0, whereas index 1, set below,
  // must survive gaining and losing the focus.
  kind->setCurrentIndex(-1);
  kind->setFocus();
  QTest::keyClick(kind, Qt::Key_Tab);
  EXPECT_EQ(kind->currentIndex(), 0);
  kind->setCurrentIndex(1);
  kind->setFocus();
  name->setFocus();
  EXPECT_EQ(kind->currentIndex(), 1);
  // A lookup combo left empty takes its table's first row, though its
  // text did not change while it had the focus.
  auto* combo = Child<TKelvoLookupCombo>(*window, "ComboMoneda");
  // Cleared before the combo gets the focus, so nothing is edited while it holds it and the
  // default can come only from the loss of focus.
  combo->Clear();
  combo->setFocus();
  name->setFocus();
  EXPECT_EQ(combo->text(), "Bolívares");
  EXPECT_EQ(combo->Value(), "1");
  window->close();
}

TEST_F(MainFormFilesTest, OpenedFromADocumentNeverOffersDelete) {
  auto window = std::make_unique<TTestClientesFile>(*modules);
  // Must be set between construction and AfterCreate, where the buttons get their state; this is
  // why Open() is not used. Modify, tag 6, stays available while delete, tag 7, does not.
  window->InsideComprasVenta = true;
  window->AfterCreate();
  EXPECT_TRUE(window->ToolButton(6)->isEnabled());
  EXPECT_FALSE(window->ToolButton(7)->isEnabled());
}

TEST_F(MainFormFilesTest, RefusedLayoutsAreNotShown) {
  // Each case fills in either `error` or `prompt`, never both; the check in the loop branches on
  // which one is empty.
  struct Case {
    std::string layout;
    std::string error;
    std::string prompt;
  };
  const std::string no_name = [] {
    std::string text = CustomerLayout();
    // Cuts from the object line of EditName up to that of EditZona, so its property lines go too
    // and do not fall to the object before it.
    const auto from = text.find("object EditName");
    return text.erase(from, text.find("object EditZona") - from);
  }();
  // The first two cases spoil one property line of the code edit and both end in ": 2"; the third
  // drops the object of a field that must be present; the last cuts the text off before "[Teclas]"
  // and ends in ": 1". The errors begin with the caption read from the layout itself.
  const Case cases[] = {
      {CustomerLayout("1Widht=5\r\n"), "Archivo de Clientes : 2", ""},
      {CustomerLayout("EMinimo=5\r\n"), "Archivo de Clientes : 2", ""},  // not a number edit
      {no_name, "", "El campo FC_DESCRIPCION debe ser incluido en la forma."},
      {CustomerLayout().substr(0, CustomerLayout().find("[Teclas]")), "Archivo de Clientes : 1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error + c.prompt);
    // The cases share one fixture, so both records are emptied before each window is opened.
    errors.clear();
    prompts.clear();
    WriteLayout("FMASTER04.SYS", c.layout);
    auto window = Open();
    EXPECT_TRUE(window->NoShowForm);
    if (!c.error.empty()) {
      EXPECT_EQ(errors, (std::vector<std::string>{c.error}));
    } else {
      ASSERT_FALSE(prompts.empty());
      // rfind with position 0 tests for a beginning: the prompt may go on after the expected text.
      EXPECT_EQ(prompts.back().rfind(c.prompt, 0), 0u) << prompts.back();
    }
  }
  // A company without the layout names the common file it looked for.
  errors.clear();
  // The loop leaves the file of the last case behind, so it must be removed to reach this branch.
  // The message shows the path as the settings spell it, before ResolvePath.
  std::filesystem::remove(ResolvePath(Settings().DATABASEPATH + Settings().SYSTEMPATH + "FMASTER04.SYS"));
  auto window = Open();
  EXPECT_TRUE(window->NoShowForm);
  EXPECT_EQ(errors, (std::vector<std::string>{"No existe el archivo " + Settings().DATABASEPATH +
                                              Settings().SYSTEMPATH + "FMASTER04.SYS"}));
}

// Plays the other station in a process of its own, started by the inactivity test on the same
// company folder. For each customer code it receives it answers "locked" or "busy"; an empty line
// ends it with exit code 0.
KELVO_SCENARIO(lock_customer) {
  ResetSettings();
  UseCompany(args.at(0));
  Settings()._MAXRETRYCOUNT = 2;
  Settings()._MAXWAITTIME = 5;
  TRecordingTerminator terminator;
  auto modules = std::make_unique<TKelvoDataModules>(terminator);
  ConnectCompany(*modules);
  nuxtor::TNUXTORTable table;
  const TKelvoSettings& s = Settings();
  modules->SistemaFiles.Openfiles(table, "Sclientes" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                  &modules->SistemaFiles.qzDataBaseI, true);
  for (std::string line = kelvo_test::ScenarioWait(); !line.empty(); line = kelvo_test::ScenarioWait()) {
    // The result is not examined, so the code sent must belong to an existing customer.
    table.FindKey({nuxtor::Variant(line)});
    try {
      // Edit takes the row's lock and Cancel gives it back at once, so this process holds nothing
      // between two questions. When the row is held elsewhere, Edit throws and the answer is
      // "busy".
      table.Edit();
      table.Cancel();
      kelvo_test::ScenarioSay("locked");
    } catch (const nuxtor::EDatabaseError&) {
      kelvo_test::ScenarioSay("busy");
    }
  }
  return 0;
}

TEST_F(MainFormFilesTest, InactivityEndsTheEditAndThenTheProgram) {
  auto window = Open();
  ASSERT_TRUE(errors.empty()) << errors[0];
  kelvo_test::ScenarioProcess other("lock_customer", {folder});
  // The window's own table takes the lock on C0002, and Operacion 2 puts the window into modify,
  // as if a user had left a record half edited.
  window->F_Source->FindKey({nuxtor::Variant("C0002")});
  window->F_Source->Edit();
  window->Operacion = 2;
  other.SendLine("C0002");
  // Proves that the lock is really held and seen from another process; without this, the "locked"
  // at the end would prove nothing.
  EXPECT_EQ(other.ReadLine(), "busy");

  window->ActiveMessages();
  ASSERT_TRUE(window->TimerLoad->isActive());
  // Compared relative to this value, since the guard may already have been restarted by now.
  const int restarts = window->GuardRestarts;
  QTest::keyClick(window.get(), Qt::Key_A);
  EXPECT_EQ(window->GuardRestarts, restarts + 1);

  // Called directly instead of waiting for the inactivity to run out. The countdown it opens is
  // reached through the global TimeOutForm, and a second call must leave that same window in
  // place.
  window->NetTimerTimer();
  TTimeOutForm* countdown = TimeOutForm;
  ASSERT_NE(countdown, nullptr);
  window->NetTimerTimer();
  EXPECT_EQ(TimeOutForm, countdown);  // one countdown
  int closes = 0;
  // Installed before the countdown runs, so that reaching its end is counted here.
  ShellServices().CloseProgram = [&closes] { ++closes; };
  // Fourteen ticks of a countdown of fifteen leave 15 - 14 = 1, shown padded as "  1", with the
  // program still open. The fifteenth tick, below, closes it, and exactly once.
  for (int tick = 1; tick < 15; ++tick) countdown->Tick();
  EXPECT_EQ(countdown->LabelRemain->text(), "  1");
  EXPECT_EQ(closes, 0);
  countdown->Tick();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(window->F_Source->State(), nuxtor::dsBrowse);  // nothing saved, the lock let go
  EXPECT_FALSE(window->TimerLoad->isActive());
  other.SendLine("C0002");
  // The same question as before now gets the other answer: the row was let go for other processes
  // too, not just in this table's state.
  EXPECT_EQ(other.ReadLine(), "locked");
  // The empty line ends the scenario's loop; Wait then collects its exit code.
  other.SendLine("");
  EXPECT_EQ(other.Wait(), 0);
}

}  // namespace
