// The module-library bridge: the parameter block's stored layout, a shared
// object found in the program folder without regard to case, loaded and
// unloaded once per call, fed the program's settings, and the custom-report
// tags it hands back; the failures of a missing library or entry point.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/modules/module_block.h"
#include "core/record_bytes.h"
#include "core/menu_tables.h"
#include "core/widgets/kelvo_prop.h"
#include "engine/storage/byte_order.h"
#include "tests/core_shell/shell_fixture.h"

namespace {

using namespace dll_block;

TEST(ModuleBlockTest, FillWritesTheBridgeFieldsAtTheirOffsetsOnly) {
  TKelvoSettings s;
  s.PREFIJOEMPRESA = "Empre";
  s.DATAPATH = "Empre001\\Data\\";
  s.Nombre_Empresa = "Comercial Ñandú, C.A.";
  s.Direccion03 = "Tercera línea";
  s.DecimalAllowMto = 3;
  s.ManageMonedas = true;
  s.ActiveUser = "ADMIN";
  s.ActiveUserName = "Administrador";
  s.REPORTPATH = std::string(300, 'r');
  // Every byte starts as 0xEE, so a field the fill skips can be told apart from one it wrote as
  // zero or as empty text.
  std::vector<uint8_t> block(kSize, 0xEE);
  TModuleBlockTitles titles{"C&lientes", "&Proveedores", "&Bancos", "C&onceptos", "B&eneficiarios"};
  FillModuleBlock(block, s, titles, "Ventas por zona", "0100000000");

  EXPECT_EQ(ReadBlockText(block, Dll_PREFIJOEMPRESA), "Empre");
  EXPECT_EQ(ReadBlockText(block, Dll_DATAPATH), "Empre001\\Data\\");
  // The first byte of a text field is its length. "Comercial Ñandú, C.A." has 21 characters but
  // takes 23 bytes in UTF-8, so 21 here proves the text was converted before it was counted.
  EXPECT_EQ(block[Dll_Nombre_Empresa], 21) << "one byte per character in the stored code page";
  EXPECT_EQ(ReadBlockText(block, Dll_Nombre_Empresa), "Comercial Ñandú, C.A.");
  EXPECT_EQ(ReadBlockText(block, Dll_Direccion3), "Tercera línea");
  EXPECT_EQ(ReadBlockText(block, Dll_REPORTPATH), std::string(255, 'r')) << "cut to 255 characters";
  EXPECT_EQ(nuxtor::ReadI32(block, Dll_DecimalAllowMto), 3);
  EXPECT_EQ(block[Dll_ManageMonedas], 1);
  EXPECT_EQ(ReadBlockText(block, Dll_ActiveUser), "ADMIN");
  EXPECT_EQ(ReadBlockText(block, Dll_ActiveUserName), "Administrador");
  EXPECT_EQ(ReadBlockText(block, Dll_TitleCode), "C&lientes");
  EXPECT_EQ(ReadBlockText(block, Dll_TitleDescripcion), "&Proveedores");
  EXPECT_EQ(ReadBlockText(block, Dll_TitleProveedor), "&Proveedores");
  EXPECT_EQ(ReadBlockText(block, Dll_TitleVendedor), "B&eneficiarios");
  EXPECT_EQ(ReadBlockText(block, Dll_Field0), "Ventas por zona");
  // The one digits argument lands in both Dll_Field1 and Dll_Field2. A module may overwrite the
  // first with its reply.
  EXPECT_EQ(ReadBlockText(block, Dll_Field1), "0100000000");
  EXPECT_EQ(ReadBlockText(block, Dll_Field2), "0100000000");
  // Fields the bridge does not write keep what the library holds.
  for (std::size_t offset : {Dll_UsuarioActivo, Dll_CONTABILIDADPATH, Dll_IdentFiscal1, Dll_TitleReport,
                             Dll_ActualCostoActivo, Dll_TitleActivo, Dll_Field3, Dll_Field7 + 255}) {
    // A text field's first byte is its length, so even an empty text written there would replace
    // the 0xEE. The offset Dll_Field7 + 255 also catches a fill that clears the block to its end.
    EXPECT_EQ(block[offset], 0xEE) << offset;
  }

  // No user: the code is emptied, the name left as the library had it.
  s.ActiveUser.clear();
  // The second fill goes over the same block. If the name were written without a user, "otro"
  // would replace the "Administrador" left by the first fill.
  s.ActiveUserName = "otro";
  FillModuleBlock(block, s, titles, "", "");
  EXPECT_EQ(ReadBlockText(block, Dll_ActiveUser), "");
  EXPECT_EQ(ReadBlockText(block, Dll_ActiveUserName), "Administrador");
}

TEST(ModuleBlockTest, ReportTagsComeBackOnlyAsTenDigits) {
  const struct {
    const char* text;
    bool read;
  } cases[] = {{"0100000000", true}, {"01000000001", true}, {"010000000", false}, {"01000x0000", false},
               {"", false}, {" 100000000", false}};
  std::vector<uint8_t> block(kSize, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // All cases share one block, so the nine-digit text follows an eleven-character one in the
    // same field and must be judged by its own length, not by digits left behind it.
    WriteShortText(block, Dll_Field1, kShortTextCapacity, c.text);
    const auto tags = ReadReportTags(block);
    ASSERT_EQ(tags.has_value(), c.read);
    if (c.read) {
      EXPECT_EQ((*tags)[1], 1);
      // For "01000000001" tag 9 comes from the tenth character, a 0. The eleventh character, a 1,
      // is accepted but ignored.
      EXPECT_EQ((*tags)[0] + (*tags)[2] + (*tags)[9], 0);
    }
  }
  // The way back: tag i becomes character i, so the ones at 0, 2, 3 and 9 give "1011000001".
  const int32_t tags[] = {1, 0, 1, 1, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(ReportTagDigits(tags), "1011000001");
}

class ModuleBridgeTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(folder.isValid());
    log_path = folder.filePath("module.log");
    // The module runs inside this process and reads the variable with getenv. It must be set
    // before any load, because the module logs "load" from its constructor.
    qputenv("KELVO_TEST_MODULE_LOG", log_path.toLocal8Bit());
    // The module replies whenever this variable exists, so a value left in the environment would
    // change the tags.
    qunsetenv("KELVO_TEST_MODULE_REPLY");
    SetModuleSearchFolders({folder.path()});
  }
  void TearDown() override {
    // The environment belongs to the whole process, so these variables would otherwise reach the
    // tests that run later.
    qunsetenv("KELVO_TEST_MODULE_LOG");
    qunsetenv("KELVO_TEST_MODULE_REPLY");
    ShellTest::TearDown();
  }

  // Puts a built module into the program folder under `file_name`.
  void Install(const char* built, const char* file_name) {
    // QFile::copy refuses to overwrite, so each file name can be installed once per test. A failed
    // ASSERT here leaves only this helper; the test body goes on.
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(built), folder.filePath(QString::fromUtf8(file_name))));
  }

  QStringList Log() const {
    QFile file(log_path);
    // No log file means that no test module was ever mapped, which reads as an empty list.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  QTemporaryDir folder;
  QString log_path;
};

TEST_F(ModuleBridgeTest, EachCallLoadsFillsRunsAndUnloadsTheLibrary) {
  // The lower-case name is deliberate: the menu option asks for QZDLL08, and the search has to
  // match it regardless of case.
  Install(KELVO_TEST_MODULE, "qzdll08.so");
  Settings().DATAPATH = "Empre001\\Data\\";
  Settings().ActiveUser = "ADMIN";
  Settings().ActiveUserName = "Administrador";
  CreateMainWindow();
  Trigger("Menu_IGTF");
  Trigger("Menu_IGTF");
  // FIELD3 is the proof of unloading. The module writes "marca" there after each run, so a library
  // still mapped at the second call would log FIELD3=marca instead of an empty field.
  const QStringList expected_run = {
      "run 19 DATAPATH=Empre001\\Data\\ USER=ADMIN USERNAME=Administrador FIELD1=0000000000 FIELD3="};
  EXPECT_EQ(Log(), (QStringList{"load", expected_run[0], "unload", "load", expected_run[0], "unload"}))
      << "the second call sees nothing of the first call's block but what the bridge writes\n"
      << Log().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(waits.front(), "Espere cargando, Impuesto a las transacciones Financieras ...");
}

TEST_F(ModuleBridgeTest, TheGeneratorSetsTheReportTagsItHandsBack) {
  Install(KELVO_TEST_MODULE, "QZDLL11.so");
  CreateMainWindow();
  // Joins the tags in kReportMenus order, so character i of the result belongs to menu item i, as
  // in the block's digits.
  const auto tags = [this] {
    std::string digits;
    for (const char* name : kReportMenus) digits += std::to_string(ComponentTag(window->Item(name)));
    return digits;
  };
  // With all tags at 1, the reply "0100000000" has to clear nine of them and keep one, so a reply
  // that was never applied cannot pass.
  for (const char* name : kReportMenus) SetComponentTag(window->Item(name), 1);

  qputenv("KELVO_TEST_MODULE_REPLY", "0100000000");
  Trigger("Menu_Generador");
  EXPECT_EQ(tags(), "0100000000") << (shown.empty() ? std::string() : shown[0].text);
  EXPECT_TRUE(Log().contains("run 1 DATAPATH=Empre001\\Data\\ USER= USERNAME= FIELD1=1111111111 FIELD3="));

  // A reply that is not ten digits leaves the tags as they were.
  qputenv("KELVO_TEST_MODULE_REPLY", "01x0000000");
  // The reply is taken whole or not at all: its first two digits are valid, but the x at the third
  // place rejects all ten.
  Trigger("Menu_Generador");
  EXPECT_EQ(tags(), "0100000000");
  EXPECT_TRUE(shown.empty());
}

TEST_F(ModuleBridgeTest, AMissingLibraryOrEntryPointIsReportedAndNothingStaysLoaded) {
  Install(KELVO_TEST_MODULE_PARTIAL, "qzdll16.so");
  CreateMainWindow();
  Trigger("Menu_CuentasxCobrar");  // no QZDLL08 anywhere
  ASSERT_EQ(shown.size(), 1u);
  // The option's caption, never the library's file name.
  EXPECT_EQ(shown[0].text, "Opción no disponible en esta versión: Cuentas x Cobrar");
  EXPECT_EQ(shown[0].type, mtInformation);

  Trigger("Menu_ManejoComisiones");  // QZDLL16 without RunReport
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].text, "Opción no disponible en esta versión: Manejo de Comisiones");
  // The missing library leaves no lines. The partial one is mapped before its entry point is
  // looked up, so "unload" shows it was released after that lookup failed.
  EXPECT_EQ(Log(), (QStringList{"load", "unload"}));
}

}  // namespace
