// The head office's configuration, the checks of a new branch, creating one
// with its initialization package, the window's small texts, and the
// window's "Generar Sucursal" pages driven by keys.
#include "exchange/branch_register.h"

#include <csignal>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/cost_record.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/branch_creation_journal.h"
#include "exchange/exchange_error.h"
#include "exchange/exchange_folders.h"
#include "exchange/exchange_text.h"
#include "exchange/package_file.h"
#include "exchange/package_passphrase_dialog.h"
#include "exchange/sucursal_unit_form.h"
#include "tests/exchange/exchange_fixture.h"

namespace fs = std::filesystem;

namespace {

// Upper-cases byte by byte for comparing file names. The cast to unsigned char is needed because
// std::toupper is undefined for negative values, which a plain char above 127 can be.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Sets up a small head office: users, bank accounts, products, costs and an empty branch register.
// The tests pass that open register to GenerarSucursal and compare three things afterwards: the
// register's row, the branch's folder and the unpacked package.
class BranchRegisterTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    // The fixed working date. The date tests depend on it, as an invalid date falls back to
    // "05/03/2024" and the process date becomes "20240305".
    Settings().FechaSistema = "05/03/2024";
    fs::create_directories(SucursalesFolder());
    const std::string data = DataFolder();
    Create(data, "Susuarios.DAT", {{"Nombre", nuxtor::ftString, 30}, {"Clave", nuxtor::ftString, 30}}, "Nombre");
    Create(data, "Sbancos.DAT", {{"FB_NOCUENTA", nuxtor::ftString, 30}, {"FB_DESCRIPCION", nuxtor::ftString, 60}},
           "FB_NOCUENTA");
    Create(data, "Sinventario.DAT", {{"FI_CODIGO", nuxtor::ftString, 30}}, "FI_CODIGO");
    Create(data, "SFixed.DAT",
           {{"FX_TIPO", nuxtor::ftString, 1}, {"FX_CODIGO", nuxtor::ftString, 30}, {"FX_COSTOS", nuxtor::ftBlob, 0}},
           "FX_TIPO;FX_CODIGO");
    // The register of branches, keyed by code and with a second index on the series. FS_CLAVE
    // holds the branch's key as hex text and may be empty, which is how a branch without a key is
    // recognised.
    Create(SucursalesFolder(), "qzSucursales.DAT",
           {{"FS_CODE", nuxtor::ftString, 10},
            {"FS_NOMBRE", nuxtor::ftString, 60},
            {"FS_ABREVIATURA", nuxtor::ftString, 10},
            {"FS_RESPONSABLE", nuxtor::ftString, 60},
            {"FS_TELEFONOS", nuxtor::ftString, 60},
            {"FS_EMAIL", nuxtor::ftString, 100},
            {"FS_SERIE", nuxtor::ftString, 30},
            {"FS_DETALLE", nuxtor::ftMemo, 0},
            {"FS_DIRECCION", nuxtor::ftMemo, 0},
            {"FS_METODOENVIO", nuxtor::ftSmallint, 0},
            {"FS_CREACION", nuxtor::ftDate, 0},
            {"FS_CLAVE", nuxtor::ftString, 64},
            {"FS_SECENVIO", nuxtor::ftInteger, 0}},
           "FS_CODE", "FS_SERIE");
    // Two users and two accounts, so that ticking one of each can show that the other stays out of
    // the package.
    Rows(data, "Susuarios.DAT", {{"Nombre", "ANA"}, {"Clave", "clave-de-ana"}});
    Rows(data, "Susuarios.DAT", {{"Nombre", "LUIS"}, {"Clave", "clave-de-luis"}});
    Rows(data, "Sbancos.DAT", {{"FB_NOCUENTA", "0102-1"}});
    Rows(data, "Sbancos.DAT", {{"FB_NOCUENTA", "0134-9"}});
    Rows(data, "Sinventario.DAT", {{"FI_CODIGO", "P0001"}});
    // Costs exist for P0001 and P0002 although only P0001 is in the inventory table. The cost file
    // is therefore expected to hold two records.
    for (const char* code : {"P0001", "P0002"}) {
      nuxtor::TNUXTORTable fixed;
      Open(fixed, data, "SFixed.DAT");
      fixed.Append();
      fixed.FieldByName("FX_TIPO")->SetAsString("B");
      fixed.FieldByName("FX_CODIGO")->SetAsString(code);
      // The record's own product code is left unset here. The export test still expects "P0002" in
      // the second exported record, so the code has to come from the row's key.
      RegCostos cost;
      cost.CostoActualBs = Currency::FromInteger(12);
      const std::array<uint8_t, kRegCostosSize> image = FixedCostosImage(cost);
      fixed.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
      fixed.Post();
    }
    // The register stays open for the whole test because the functions under test work on this
    // same table object.
    Open(register_table, SucursalesFolder(), "qzSucursales.DAT");
  }
  void TearDown() override {
    // Closed before the base class clears up, so that no table is still open on the files by then.
    register_table.Close();
    ExchangeTest::TearDown();
  }

  // One column for Create(). The size matters for strings; types without a length of their own
  // pass 0.
  struct TField {
    const char* name;
    nuxtor::TFieldType type;
    int size;
  };
  // Creates an empty table with a unique primary key. Only a caller that names a series column
  // also gets the "FS_KEYSERIE" index.
  static void Create(const std::string& folder, const std::string& name, const std::vector<TField>& fields,
                     const std::string& key, const std::string& serie = {}) {
    nuxtor::TNUXTORTable t;
    t.SetSessionName("");
    t.SetDatabaseName(folder);
    t.SetTableName(name);
    for (const TField& f : fields) t.NUXTORFieldDefs().Add(f.name, f.type, f.size);
    t.IndexDefs().Add("", key, {nuxtor::ixPrimary, nuxtor::ixUnique});
    // This index is created without the unique option, so the table itself accepts two branches
    // with one series. Refusing that is the job of OkNewSucursal.
    if (!serie.empty()) t.IndexDefs().Add("FS_KEYSERIE", serie, {});
    t.CreateTable();
  }
  // Appends a single row and closes the table again. Columns not named in the list are left unset.
  static void Rows(const std::string& folder, const std::string& name,
                   const std::vector<std::pair<const char*, const char*>>& values) {
    nuxtor::TNUXTORTable t;
    Open(t, folder, name);
    t.Append();
    for (const auto& [field, value] : values) t.FieldByName(field)->SetAsString(value);
    t.Post();
    t.Close();
  }

  // Saves a configuration with every policy and transaction allowed and returns it as read back
  // from disk. Reading it back matters: the identity is missing from the record built here and is
  // only present in the stored one.
  TRegCasaMatriz Matriz() {
    TRegCasaMatriz r;
    r.DepositoMatriz = "1";
    r.PoliticasMaestras = Marcas(std::vector<bool>(36, true));
    r.TransaccionesAllow = Marcas(std::vector<bool>(19, true));
    // A plain EXPECT is used because the fatal ASSERT macros only compile in functions that return
    // nothing.
    EXPECT_EQ(GrabarConfiguracion(r), "");
    std::string error;
    return LeerConfiguracion(error);
  }
  // A valid branch that ticks only the second user and the second account. The tests change one or
  // two fields of it for the case they need.
  TBranchData Branch() {
    TBranchData b;
    b.Codigo = "7";
    b.Descripcion = "Sucursal Valencia";
    b.Abreviatura = "VAL";
    b.Serie = "B";
    b.MetodoEnvio = 2;
    b.EnviarInventario = true;
    b.Usuarios = {"LUIS"};
    b.Cuentas = {"0134-9"};
    return b;
  }
  nuxtor::TNUXTORTable register_table;
};

TEST_F(BranchRegisterTest, TheConfigurationKeepsItsIdentity) {
  const TRegCasaMatriz first = Matriz();
  EXPECT_EQ(fs::file_size(ConfiguracionMatrizPath()), kRegCasaMatrizSize);
  EXPECT_EQ(first.IdentidadMatriz.size(), 20u);
  EXPECT_EQ(first.PoliticasMaestras.size(), 36u);
  EXPECT_TRUE(fs::is_directory(SucursalesFolder(kRecibos)));
  // Saves again with the identity blanked. The stored identity must survive, since packages are
  // checked against it and a new one would no longer match those already made.
  TRegCasaMatriz changed = first;
  changed.IdentidadMatriz.clear();
  changed.DepositoMatriz = "2";
  ASSERT_EQ(GrabarConfiguracion(changed), "");
  std::string error;
  EXPECT_EQ(LeerConfiguracion(error).IdentidadMatriz, first.IdentidadMatriz);
}

TEST_F(BranchRegisterTest, CreatingABranchPacksItsChosenUsersUnderThePassphrase) {
  const TRegCasaMatriz matriz = Matriz();
  const std::string passphrase = "frase-de-paso";
  // The arguments after the configuration say that the branch is new, that it therefore has no
  // original code, and that a package is to be made under the passphrase. A modification passes
  // false and the code "7" instead.
  const TCreacionSucursal made = GenerarSucursal(Branch(), matriz, true, "", true, passphrase, register_table);
  ASSERT_TRUE(made.Ok) << made.Mensaje;
  for (std::string_view sub : {"REGISTRO\\", "ENVIOS\\", "RECIBOS\\", "PROCESOS\\", "DATALOCAL\\"}) {
    EXPECT_TRUE(fs::is_directory(OficinaFolder(7, sub))) << sub;
  }
  const std::string registro = OficinaFolder(7, "REGISTRO\\");
  EXPECT_EQ(made.Paquete, registro + "INITSUC7.ZIP");

  TPackageExpectation expected;
  expected.Passphrase = passphrase;
  expected.Matriz = matriz.IdentidadMatriz;
  const std::string staging = dir.File("staging/");
  const TPackageManifest m = UnpackPackage(made.Paquete, expected, staging);
  // Names as they lie on the disk; the engine writes ".dat".
  std::vector<std::string> data_files;
  // Tables may bring index and blob files along, so only the ".DAT" and ".CFG" names are compared.
  // They are compared in manifest order and in upper case.
  for (const TPackageEntry& e : m.Archivos) {
    const std::string upper = Upper(e.Nombre);
    if (upper.ends_with(".DAT") || upper.ends_with(".CFG")) data_files.push_back(upper);
  }
  EXPECT_EQ(data_files, (std::vector<std::string>{"SUSUARIOS.DAT", "SBANCOS.DAT", "SINVENTARIO.DAT", "EXPCOSTOS.DAT",
                                                  "QZMATCONFIG.CFG"}));
  // The records have a fixed size and no header, so two products give exactly twice kRegCostosSize
  // and the second record starts at that offset.
  EXPECT_EQ(fs::file_size(staging + "ExpCostos.Dat"), 2 * kRegCostosSize);
  const std::vector<uint8_t> costs = Bytes(staging + "ExpCostos.Dat");
  const RegCostos second = CostosFromImage(std::span<const uint8_t>(costs).subspan(kRegCostosSize));
  EXPECT_EQ(second.CodeCompra, "P0002");
  EXPECT_EQ(second.CostoActualBs, Currency::FromInteger(12));
  nuxtor::TNUXTORTable users;
  Open(users, staging, "Susuarios.DAT");
  // Only LUIS was ticked, so of the head office's two users one row may travel.
  EXPECT_EQ(users.RecordCount(), 1);
  users.Close();
  std::string error;
  const TRegCasaMatriz record = LeerRegCasaMatriz(staging + "qzMatConfig.CFG", error);
  EXPECT_EQ(record.DepositoSucursal, "7");
  EXPECT_EQ(record.SerieSucursal, "B");
  EXPECT_EQ(record.IdentidadMatriz, matriz.IdentidadMatriz);
  // The branch's new key goes with it, the register keeping the same one.
  ASSERT_TRUE(sealing::KeyFromHex(record.ClaveSucursal));
  register_table.Refresh();
  ASSERT_TRUE(register_table.FindKey({nuxtor::Variant("7")}));
  EXPECT_EQ(register_table.FieldByName("FS_CLAVE")->AsString(), record.ClaveSucursal);

  const std::vector<uint8_t> bytes = Bytes(made.Paquete);
  const std::string text(bytes.begin(), bytes.end());
  const std::optional<sealing::TKey> key = sealing::KeyFromHex(record.ClaveSucursal);
  // Looks for each value as plain bytes in the finished package: both users' names, a user's
  // password, the passphrase, and the branch key both as hex text and in raw form.
  for (const std::string& secret : {std::string("LUIS"), std::string("ANA"), std::string("clave-de-luis"),
                                    std::string("frase-de-paso"), record.ClaveSucursal,
                                    std::string(key->begin(), key->end())}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
  std::vector<std::string> kept;
  for (const auto& entry : fs::directory_iterator(registro)) {
    const std::string name = Upper(entry.path().filename().string());
    // Index, blob and lock files depend on the table engine, so they are left out of the
    // comparison.
    if (!name.ends_with(".IDX") && !name.ends_with(".BLB") && name != "NUXTOR.LCK") kept.push_back(name);
  }
  // A directory iterator gives its entries in no fixed order, so they are sorted before being
  // compared.
  std::sort(kept.begin(), kept.end());
  // The inventory and the costs were in the package but are not left loose in the folder. The
  // configuration, users and accounts are.
  EXPECT_EQ(kept, (std::vector<std::string>{"INITSUC7.ZIP", "QZMATCONFIG.CFG", "SBANCOS.DAT", "SUSUARIOS.DAT"}));
  register_table.Refresh();
  ASSERT_TRUE(register_table.FindKey({nuxtor::Variant("7")}));
  EXPECT_EQ(register_table.FieldByName("FS_SERIE")->AsString(), "B");

  // Modifying without a new package still updates the register.
  TBranchData changed = Branch();
  changed.Descripcion = "Valencia Centro";
  ASSERT_TRUE(GenerarSucursal(changed, matriz, false, "7", false, "", register_table).Ok);
  ASSERT_TRUE(register_table.FindKey({nuxtor::Variant("7")}));
  EXPECT_EQ(register_table.FieldByName("FS_NOMBRE")->AsString(), "Valencia Centro");

  // Deleting takes away both halves of the branch, the register's row and its whole folder.
  EliminarSucursal("7", register_table);
  EXPECT_FALSE(register_table.FindKey({nuxtor::Variant("7")}));
  EXPECT_FALSE(fs::exists(OficinaFolder(7)));
}

// A branch registered before keys is listed "sin clave" and gets one (and
// a new package carrying it) once "Generar Sucursal" makes its package
// again; a change that makes no package keeps the key.
TEST_F(BranchRegisterTest, ABranchWithoutAKeyGetsOneWithItsNewPackage) {
  const TRegCasaMatriz matriz = Matriz();
  ASSERT_TRUE(GenerarSucursal(Branch(), matriz, true, "", true, "frase-de-paso", register_table).Ok);
  ASSERT_TRUE(register_table.FindKey({nuxtor::Variant("7")}));
  // Blanks the stored key directly in the register, while the package made a moment ago still
  // carries the old one.
  register_table.Edit();
  register_table.FieldByName("FS_CLAVE")->SetAsString("");  // as the schema upgrade leaves it
  register_table.Post();
  ASSERT_EQ(ListarSucursales(register_table).size(), 1u);
  EXPECT_TRUE(ListarSucursales(register_table)[0].SinClave);
  // Without a key nothing can be sent to the branch, so taking the next send throws instead of
  // returning an empty key.
  EXPECT_THROW(TomarEnvioASucursal(7), EExchangeError);

  const TCreacionSucursal made = GenerarSucursal(Branch(), matriz, false, "7", true, "otra-frase-de-paso",
                                                 register_table);
  ASSERT_TRUE(made.Ok) << made.Mensaje;
  EXPECT_FALSE(ListarSucursales(register_table)[0].SinClave);
  TPackageExpectation expected;
  expected.Passphrase = "otra-frase-de-paso";
  UnpackPackage(made.Paquete, expected, dir.File("staging/"));
  std::string error;
  const std::string carried = LeerRegCasaMatriz(dir.File("staging/") + "qzMatConfig.CFG", error).ClaveSucursal;
  register_table.Refresh();
  ASSERT_TRUE(register_table.FindKey({nuxtor::Variant("7")}));
  // The key in the package and the one in the register must be identical, otherwise the branch
  // would hold a key the head office does not know.
  EXPECT_EQ(register_table.FieldByName("FS_CLAVE")->AsString(), carried);
  EXPECT_EQ(ClaveRegistrada(register_table, 7), sealing::KeyFromHex(carried));
  // The next package to it takes a higher sequence each time.
  const TEnvioASucursal first = TomarEnvioASucursal(7), second = TomarEnvioASucursal(7);
  EXPECT_EQ(first.Clave, *sealing::KeyFromHex(carried));
  EXPECT_GT(second.Secuencia, first.Secuencia);

  TBranchData renamed = Branch();
  renamed.Descripcion = "Sucursal Valencia Norte";
  // Without a new package the branch could not learn a new key, so this change must leave the
  // register's key alone.
  ASSERT_TRUE(GenerarSucursal(renamed, matriz, false, "7", false, "", register_table).Ok);
  register_table.Refresh();
  ASSERT_TRUE(register_table.FindKey({nuxtor::Variant("7")}));
  EXPECT_EQ(register_table.FieldByName("FS_CLAVE")->AsString(), carried);
}

// With no user, no account and no inventory chosen, the package shrinks to the configuration
// record. Leaving the tables out differs from sending them empty, hence the check on the number of
// files.
TEST_F(BranchRegisterTest, NoUserOrAccountTickedLeavesBothTablesOut) {
  TBranchData b = Branch();
  b.Usuarios.clear();
  b.Cuentas.clear();
  b.EnviarInventario = false;
  const TRegCasaMatriz matriz = Matriz();
  const TCreacionSucursal made = GenerarSucursal(b, matriz, true, "", true, "frase-de-paso", register_table);
  ASSERT_TRUE(made.Ok) << made.Mensaje;
  TPackageExpectation expected;
  expected.Passphrase = "frase-de-paso";
  const TPackageManifest m = CheckPackage(made.Paquete, expected);
  ASSERT_EQ(m.Archivos.size(), 1u);
  EXPECT_EQ(m.Archivos[0].Nombre, "qzMatConfig.CFG");
}

TEST_F(BranchRegisterTest, ANewBranchIsCheckedBeforeAnythingIsMade) {
  const TRegCasaMatriz matriz = Matriz();
  // Branch 7 with series "B" is registered first, so that the cases below have a code and a series
  // to collide with.
  ASSERT_TRUE(GenerarSucursal(Branch(), matriz, true, "", true, "frase-de-paso", register_table).Ok);
  TNewBranchCheck check;
  check.DepositoMatriz = "1";
  check.LocalNameDep = "Depósito";
  const auto with = [&](const std::string& code, const std::string& serie) {
    TBranchData b = Branch();
    b.Codigo = code;
    b.Serie = serie;
    return b;
  };
  struct TCase {
    TBranchData branch;
    TNewBranchCheck check;
    std::string message;
  };
  TNewBranchCheck no_series = check;
  no_series.HaySeries = false;
  TNewBranchCheck no_matriz = check;
  no_matriz.DepositoMatriz.clear();
  // Describes changing branch 7 itself. Its original code and series are given so that they do not
  // count as already taken by another branch.
  TNewBranchCheck modifying = check;
  modifying.Nuevo = false;
  modifying.CodigoOriginal = "7";
  modifying.SerieOriginal = "B";
  // Each case expects one message, and an empty one means accepted. Code "1" is refused because it
  // is the head office's own deposit, "7" because it is registered, and "10000" because it is just
  // past the limit of 9999.
  const std::vector<TCase> cases = {
      {with("8", "C"), no_series, "Debe crear una serie para asignarla a la sucursal"},
      {with("8", "C"), no_matriz, "Primero debe asignar en la configuración el Depósito para la casa matriz."},
      {with("1", "C"), check, "Este Depósito ya ha sido asignado."},
      {with("7", "C"), check, "Este Depósito ya ha sido asignado."},
      {with("8", "B"), check, "La serie <B> ya se encuentra asignada a una sucursal."},
      {with("10000", "C"), check, "El código del Depósito debe estar entre 1 y 9999 para identificar una sucursal."},
      {with("7", "B"), modifying, ""},
      {with("8", "C"), check, ""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(OkNewSucursal(c.branch, c.check, register_table), c.message) << c.branch.Codigo << c.branch.Serie;
  }
  // Eleven characters are too few, an accented letter counting once.
  EXPECT_EQ(ValidarContrasena("contraseña1", "contraseña1"), "La contraseña debe tener al menos 12 caracteres.");
  // Both texts have 12 characters, so the length passes and the differing last digit is what gets
  // reported.
  EXPECT_EQ(ValidarContrasena("123456789012", "123456789013"), "Las contraseñas no coinciden.");
  EXPECT_EQ(ValidarContrasena("contraseña12", "contraseña12"), "");
  TBranchData empty;
  EXPECT_EQ(OkPaginaGenerar(empty, "Depósito"), "Indique Depósito");
}

TEST_F(BranchRegisterTest, MemosKeepTwentyOneLinesAndExportRulesFollowTheTicks) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 25; ++i) lines.push_back("línea " + std::to_string(i));
  lines.insert(lines.begin() + 2, "");
  const std::array<std::string, 21> kept = LineasDeMemo(lines);
  EXPECT_EQ(kept[2], "línea 3");
  EXPECT_EQ(kept[20], "línea 21");
  TRegCasaMatriz r;
  // The document type is the index into this string. Places 9, 10 and 11 are on, so an invoice of
  // type 11 passes and type 12 does not.
  r.TransaccionesAllow = "0000000001110000000";  // quotations, orders, invoices
  EXPECT_TRUE(OkExportarOperacion(r, 11, 1));
  // 11 with the 0x80 bit set is 139, far beyond the 19 places. It is accepted because that bit is
  // ignored when the type is looked up.
  EXPECT_TRUE(OkExportarOperacion(r, 11 | 0x80, 1));
  // Type 9 is ticked, but a quotation also needs the right status: with 1 it stays, with 4 it
  // goes.
  EXPECT_FALSE(OkExportarOperacion(r, 9, 1));
  EXPECT_TRUE(OkExportarOperacion(r, 9, 4));
  EXPECT_FALSE(OkExportarOperacion(r, 12, 1));
  // Type 40 lies beyond the string's 19 places and must give a plain no instead of reading past
  // its end.
  EXPECT_FALSE(OkExportarOperacion(r, 40, 1));
}

TEST_F(BranchRegisterTest, TheWindowsSmallTexts) {
  FormatSettings().DecimalSeparator = ',';
  FormatSettings().ThousandSeparator = '.';
  // With the separators set above, 12.5 is written "12,50" since it has a fraction, while whole
  // figures such as 3 and 12 get no decimals. The slash and the second figure appear only if that
  // figure is not zero.
  EXPECT_EQ(FormatExistencia(true, Currency{}, Currency::Parse("12.5")), "Total Existencia : 12,50");
  EXPECT_EQ(FormatExistencia(false, Currency::FromInteger(3), Currency::Parse("12.5")), "12,50/3");
  EXPECT_EQ(FormatExistencia(false, Currency{}, Currency::FromInteger(12)), "12");
  // Fields are separated by tabs and counted from 1. An index past the end, such as 5 in a text of
  // two fields, returns the last field and not an empty text.
  EXPECT_EQ(GetIndex("7\tValencia\tAna\t", 2), "Valencia");
  EXPECT_EQ(GetIndex("7\tValencia", 5), "Valencia");
  // The code is read as a number, so "0007" loses its zeros. Text that is not wholly a number
  // gives "0", which lies outside the valid codes 1 to 9999.
  EXPECT_EQ(ConvertirCodigo("0007"), "7");
  EXPECT_EQ(ConvertirCodigo("7a"), "0");
  // The answer is the position of the first true entry, counted from 1, which leaves 0 free to
  // mean that none is active.
  EXPECT_EQ(GetOperacionActiva({false, true, true}), 2);
  EXPECT_EQ(GetOperacionActiva({false}), 0);
  // Mode 1 turns year, month and day into a date with slashes, and mode 0 takes the slashes out
  // again. 29 February is valid in 2024 but not in 2023, so the second call falls back.
  EXPECT_EQ(CodificarFecha(1, "20240229"), "29/02/2024");
  EXPECT_EQ(CodificarFecha(1, "20230229"), "05/03/2024");  // no date: the working date
  EXPECT_EQ(CodificarFecha(0, "29/02/2024"), "29022024");
  EXPECT_EQ(FormateaFechaProceso(), "20240305");
}


// A global because the step hook is a plain function that receives only the step number. It is set
// in the child after the fork, so the parent's copy stays 0.
int kill_at = 0;
void KillAt(int step) {
  if (step == kill_at) ::kill(::getpid(), SIGKILL);
}

TEST_F(BranchRegisterTest, ACreationKilledAtEachStepLeavesTheOldBranchOrTheWholeNewOne) {
  const auto FileBytes = [](const std::string& path) {
    const std::vector<uint8_t> bytes = Bytes(path);
    return std::string(bytes.begin(), bytes.end());
  };
  const TRegCasaMatriz matriz = Matriz();
  // The first creation runs in the parent, where no step hook is installed, so it always runs to
  // its end.
  ASSERT_TRUE(GenerarSucursal(Branch(), matriz, true, "", true, "primera-frase", register_table).Ok);
  const std::string package = OficinaFolder(7, "REGISTRO\\") + "INITSUC7.ZIP";
  const std::string old_package = FileBytes(package);
  TBranchData changed = Branch();
  changed.Serie = "C";
  // Steps 1 to 5 are points where the creation can be killed. Step 6 does not occur, so the child
  // of that round finishes normally and serves as the uninterrupted case.
  for (int step = 1; step <= 6; ++step) {
    SCOPED_TRACE(step);
    // The register is closed before the fork so that the child does not inherit an open table.
    // Child and parent each open it again for themselves.
    register_table.Close();
    const pid_t child = ::fork();
    if (child == 0) {
      kill_at = step;
      SetCreacionStepHook(KillAt);
      Open(register_table, SucursalesFolder(), "qzSucursales.DAT");
      const bool ok = GenerarSucursal(changed, matriz, false, "7", true, "segunda-frase", register_table).Ok;
      register_table.Close();
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only the first five rounds may end by the signal. In the sixth the child leaves through
    // _exit with its own code.
    EXPECT_EQ(WIFSIGNALED(status), step <= 5);
    Open(register_table, SucursalesFolder(), "qzSucursales.DAT");
    // What the next run of the window finds, once it finished what it could.
    CompletarCreacionesPendientes(register_table);
    // The search below is by branch code, so any index left active by the work before, such as the
    // one on the series, is cleared first.
    register_table.SetIndexName("");
    ASSERT_TRUE(register_table.FindKey({nuxtor::Variant(std::string("7"))}));
    const std::string serie = register_table.FieldByName("FS_SERIE")->AsString();
    // The record of the pending creation must be gone in either outcome, whether the creation was
    // completed or dropped. Otherwise the next start would take it up again.
    EXPECT_FALSE(fs::exists(CreacionPendientePath(7)));
    TPackageExpectation expected;
    expected.Matriz = matriz.IdentidadMatriz;
    {
      // The row's key is always the one of the package in place.
      expected.Passphrase = step == 1 ? "primera-frase" : "segunda-frase";
      UnpackPackage(package, expected, dir.File("clave/"));
      std::string error;
      EXPECT_EQ(LeerRegCasaMatriz(dir.File("clave/") + "qzMatConfig.CFG", error).ClaveSucursal,
                register_table.FieldByName("FS_CLAVE")->AsString());
    }
    if (step == 1) {
      EXPECT_EQ(serie, "B");
      // The old package must be the same byte for byte, not merely one that still opens.
      EXPECT_EQ(FileBytes(package), old_package);
    } else {
      EXPECT_EQ(serie, "C");
      expected.Passphrase = "segunda-frase";
      const TPackageManifest m = UnpackPackage(package, expected, dir.File("staging/"));
      std::string error;
      EXPECT_EQ(LeerRegCasaMatriz(dir.File("staging/") + "qzMatConfig.CFG", error).SerieSucursal, "C");
      EXPECT_TRUE(fs::exists(OficinaFolder(7, "REGISTRO\\") + "qzMatConfig.CFG"));
    }
    // Back to the first branch for the next step.
    register_table.Close();
    // Only the package and the series are put back, not the row's key. That is enough because step
    // 1, the only round that expects the old package's key, runs before anything has been
    // restored.
    Store(package, std::vector<uint8_t>(old_package.begin(), old_package.end()));
    Open(register_table, SucursalesFolder(), "qzSucursales.DAT");
    register_table.SetIndexName("");
    ASSERT_TRUE(register_table.FindKey({nuxtor::Variant(std::string("7"))}));
    register_table.Edit();
    register_table.FieldByName("FS_SERIE")->SetAsString("B");
    register_table.Post();
  }
}

}  // namespace

namespace {

// Types into the passphrase dialog once it is shown modally, then presses
// "&Aceptar" or "&Cancelar".
void WhenAsked(const QString& first, const QString& second, bool accept) {
  // The dialog is modal and blocks whoever opens it, so the typing has to be queued before the
  // button is pressed. The texts are captured by copy because this function has returned by the
  // time the timer fires.
  QTimer::singleShot(0, [=] {
    // The lookup gives null if no modal window is up, or if it is another kind of dialog. The
    // ASSERT then ends only this callback, not the test.
    auto* dialog = qobject_cast<TPackagePassphraseDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->Clave, first);
    QTest::keyClicks(dialog->Confirmacion, second);
    QTest::keyClick(accept ? dialog->Aceptar : dialog->Cancelar, Qt::Key_Space);
    // A refused passphrase keeps the dialog open: close it the clerk's way.
    if (dialog->isVisible()) QTest::keyClick(dialog->Cancelar, Qt::Key_Space);
  });
}

TEST_F(BranchRegisterTest, TheGenerarPagesCreateABranchByKeys) {
  const TRegCasaMatriz matriz = Matriz();
  Create(DataFolder(), "SSistema.DAT", {{"DUMMYKEY", nuxtor::ftString, 30}}, "DUMMYKEY");
  // Three settings records, of which the first, "0", is no series. The list of series is therefore
  // expected to offer just "A" and "B".
  for (const char* key : {"0", "A", "B"}) Rows(DataFolder(), "SSistema.DAT", {{"DUMMYKEY", key}});
  std::vector<std::string> messages;
  // Collects every message and answers OK, so that no real message box can stop the test.
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    messages.push_back(text);
    return mrOk;
  });

  TqzSucursalUnitForm form;
  ASSERT_EQ(form.OkLoadPagina(2), 2);
  form.show();
  EXPECT_EQ(form.MainPage->currentWidget()->objectName(), "TabGenerar");
  // The fields stay disabled until "Incluir" starts a new branch, and they are disabled again once
  // the branch has been made.
  EXPECT_FALSE(form.PanelDatos->isEnabled());
  QTest::keyClick(form.B_Incluir, Qt::Key_Space);
  ASSERT_TRUE(form.PanelDatos->isEnabled());
  QTest::keyClicks(form.KeyDepositoSucursal, "7");
  QTest::keyClicks(form.EditDescripcion, "Sucursal Valencia");
  // The abbreviation is still missing. The page must name the missing field and stay where it is,
  // and the entries already typed are kept for the second try.
  QTest::keyClick(form.B_SiguienteGenerar, Qt::Key_Space);
  EXPECT_EQ(messages, std::vector<std::string>{"Indique una abreviatura para la sucursal"});
  EXPECT_EQ(form.MainPage->currentWidget()->objectName(), "TabGenerar");
  QTest::keyClicks(form.EditAbreviatura, "VAL");
  QTest::keyClick(form.B_SiguienteGenerar, Qt::Key_Space);
  ASSERT_EQ(form.MainPage->currentWidget()->objectName(), "TabUsuarios");

  // The first settings record is no series; "B" is the second one.
  ASSERT_EQ(form.EditSerie->count(), 2);
  QTest::keyClick(form.EditSerie, Qt::Key_Down);
  EXPECT_EQ(form.EditSerie->currentText(), "B");
  QTest::keyClick(form.CheckEnviar[1], Qt::Key_Space);
  // Starting from row 0, the Down key moves to row 1 and the space bar ticks it, so LUIS and
  // account 0134-9 are chosen and the first rows stay unticked.
  for (QListWidget* list : {form.ListaUsuarios, form.ListaBancos}) {
    ASSERT_EQ(list->count(), 2);
    list->setFocus();
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);
  }
  EXPECT_EQ(form.ListaUsuarios->item(1)->text(), "LUIS");
  EXPECT_EQ(form.ListaBancos->item(1)->checkState(), Qt::Checked);

  // A short passphrase, then "&Cancelar": nothing is made. Alt+S from the
  // series presses "&Siguiente" (the series' own letter is E).
  messages.clear();
  // Alt shortcuts only work in the active window, so the test waits for activation before it uses
  // one.
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.EditSerie->setFocus();
  QTest::keyClick(form.EditSerie, Qt::Key_S, Qt::AltModifier);
  WhenAsked("1234567", "1234567", true);
  // Keeps the event loop turning until the refusal's message has arrived, and gives up after five
  // seconds.
  QTRY_VERIFY_WITH_TIMEOUT(!messages.empty(), 5000);
  // This passphrase would be accepted, so the only thing that stops the creation this time is the
  // cancel.
  WhenAsked("frase-de-paso", "frase-de-paso", false);
  QTest::keyClick(form.B_SiguienteUsuarios, Qt::Key_Space);
  EXPECT_EQ(messages, std::vector<std::string>{"La contraseña debe tener al menos 12 caracteres."});
  // Neither the folder nor a register row may exist yet: the passphrase is settled before anything
  // is written.
  EXPECT_FALSE(fs::exists(OficinaFolder(7)));
  register_table.Refresh();
  EXPECT_EQ(register_table.RecordCount(), 0);

  messages.clear();
  WhenAsked("frase-de-paso", "frase-de-paso", true);
  QTest::keyClick(form.B_SiguienteUsuarios, Qt::Key_Space);
  EXPECT_EQ(messages, std::vector<std::string>{"Proceso concluído con éxito."});
  EXPECT_EQ(form.MainPage->currentWidget()->objectName(), "TabGenerar");
  EXPECT_FALSE(form.PanelDatos->isEnabled());

  for (std::string_view sub : {"REGISTRO\\", "ENVIOS\\", "RECIBOS\\", "PROCESOS\\", "DATALOCAL\\"}) {
    EXPECT_TRUE(fs::is_directory(OficinaFolder(7, sub))) << sub;
  }
  TPackageExpectation expected;
  expected.Passphrase = "frase-de-paso";
  expected.Matriz = matriz.IdentidadMatriz;
  const std::string staging = dir.File("staging/");
  UnpackPackage(OficinaFolder(7, "REGISTRO\\") + "INITSUC7.ZIP", expected, staging);
  nuxtor::TNUXTORTable users;
  Open(users, staging, "Susuarios.DAT");
  // Opens the tables from the package itself, to show that the ticks made by keys in the lists
  // decided which rows travelled.
  ASSERT_EQ(users.RecordCount(), 1);
  users.First();
  EXPECT_EQ(users.FieldByName("Nombre")->AsString(), "LUIS");
  users.Close();
  nuxtor::TNUXTORTable banks;
  Open(banks, staging, "Sbancos.DAT");
  ASSERT_EQ(banks.RecordCount(), 1);
  banks.First();
  EXPECT_EQ(banks.FieldByName("FB_NOCUENTA")->AsString(), "0134-9");
  banks.Close();
  EXPECT_EQ(fs::file_size(staging + "ExpCostos.Dat"), 2 * kRegCostosSize);
  std::string error;
  const TRegCasaMatriz record = LeerRegCasaMatriz(staging + "qzMatConfig.CFG", error);
  EXPECT_EQ(record.DepositoSucursal, "7");
  EXPECT_EQ(record.SerieSucursal, "B");
  EXPECT_TRUE(record.EnviarInventario);
  register_table.Refresh();
  ASSERT_TRUE(register_table.FindKey({nuxtor::Variant("7")}));
  EXPECT_EQ(register_table.FieldByName("FS_NOMBRE")->AsString(), "Sucursal Valencia");
  EXPECT_EQ(register_table.FieldByName("FS_ABREVIATURA")->AsString(), "VAL");
  EXPECT_EQ(register_table.FieldByName("FS_SERIE")->AsString(), "B");
  // No sending method was chosen on the page, so 2 is the one it starts with. The second branch
  // below selects another and gets 1.
  EXPECT_EQ(register_table.FieldByName("FS_METODOENVIO")->AsInteger(), 2);

  // "Respaldo de Datos" offers the copy to a medium; "No" leaves the
  // package in the branch's folder.
  messages.clear();
  // Answers "No" wherever that button is offered and OK otherwise, so questions are declined while
  // plain notices are just closed.
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons buttons) {
    messages.push_back(text);
    return (buttons & mbNo) != 0 ? mrNo : mrOk;
  });
  QTest::keyClick(form.B_Incluir, Qt::Key_Space);
  QTest::keyClicks(form.KeyDepositoSucursal, "8");
  QTest::keyClicks(form.EditDescripcion, "Sucursal Maracay");
  QTest::keyClicks(form.EditAbreviatura, "MCY");
  QTest::keyClick(form.GroupEnvios[1], Qt::Key_Space);
  QTest::keyClick(form.B_SiguienteGenerar, Qt::Key_Space);
  // The series starts at "A" again for the new branch instead of keeping the "B" chosen for the
  // previous one.
  EXPECT_EQ(form.EditSerie->currentText(), "A");
  WhenAsked("otra-frase-de-paso", "otra-frase-de-paso", true);
  QTest::keyClick(form.B_SiguienteUsuarios, Qt::Key_Space);
  // First comes the offer to copy the package, naming the branch's folder, then the notice of
  // success. Declining the copy does not count as a failure.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("<" + OficinaFolder(8, "REGISTRO\\") + ">"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[1], "Proceso concluído con éxito.");
  EXPECT_TRUE(fs::exists(OficinaFolder(8, "REGISTRO\\") + "INITSUC8.ZIP"));
  ASSERT_TRUE(register_table.FindKey({nuxtor::Variant("8")}));
  EXPECT_EQ(register_table.FieldByName("FS_METODOENVIO")->AsInteger(), 1);
}

TEST_F(BranchRegisterTest, TheGenerarPagesModifyAndDeleteARegisteredBranch) {
  const TRegCasaMatriz matriz = Matriz();
  Create(DataFolder(), "SSistema.DAT", {{"DUMMYKEY", nuxtor::ftString, 30}}, "DUMMYKEY");
  for (const char* key : {"0", "A", "B"}) Rows(DataFolder(), "SSistema.DAT", {{"DUMMYKEY", key}});
  TBranchData branch = Branch();
  branch.Responsable = "Marta Díaz";
  // The blank line in the middle is there to be dropped: the page later shows the two remaining
  // lines directly one below the other.
  branch.Detalle = {"Local 4", "", "Centro Comercial"};
  ASSERT_TRUE(GenerarSucursal(branch, matriz, true, "", true, "frase-de-paso", register_table).Ok);
  // Remembered so that the test can tell, after a change made without a new package, that the old
  // file has kept its size.
  const auto package_size = fs::file_size(OficinaFolder(7, "REGISTRO\\") + "INITSUC7.ZIP");
  std::vector<std::string> messages;
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons buttons) {
    messages.push_back(text);
    return (buttons & mbNo) != 0 ? mrNo : mrOk;
  });

  TqzSucursalUnitForm form;
  ASSERT_EQ(form.OkLoadPagina(2), 2);
  form.show();
  QTest::keyClick(form.B_Modificar, Qt::Key_Space);
  ASSERT_EQ(form.MainPage->currentWidget()->objectName(), "TabSeleccion");
  ASSERT_EQ(form.ListaSucursales->topLevelItemCount(), 1);
  EXPECT_EQ(form.ListaSucursales->topLevelItem(0)->text(2), "Marta Díaz");
  EXPECT_EQ(form.ListaSucursales->topLevelItem(0)->text(1), "Sucursal Valencia");
  // The only branch in the list is accepted without being selected first, so the list must open
  // with a current row.
  QTest::keyClick(form.B_AceptarSeleccion, Qt::Key_Space);
  ASSERT_EQ(form.MainPage->currentWidget()->objectName(), "TabGenerar");
  EXPECT_TRUE(form.PanelDatos->isEnabled());
  EXPECT_EQ(form.KeyDepositoSucursal->text(), "7");
  EXPECT_EQ(form.EditDescripcion->text(), "Sucursal Valencia");
  EXPECT_EQ(form.MemoDetalle->toPlainText(), "Local 4\nCentro Comercial");
  // Selecting the whole text first makes the typed name replace the old one instead of being added
  // to it.
  form.EditDescripcion->selectAll();
  QTest::keyClicks(form.EditDescripcion, "Valencia Centro");
  QTest::keyClick(form.B_SiguienteGenerar, Qt::Key_Space);
  ASSERT_EQ(form.MainPage->currentWidget()->objectName(), "TabUsuarios");
  // The branch keeps its series, its send boxes, and what its package holds.
  EXPECT_EQ(form.EditSerie->currentText(), "B");
  EXPECT_TRUE(form.CheckEnviar[1]->isChecked());
  // The ticks have to be those of the branch's own package, LUIS and the second account. If they
  // came up blank, making the package again would leave both out.
  EXPECT_EQ(form.ListaUsuarios->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(form.ListaUsuarios->item(1)->checkState(), Qt::Checked);
  EXPECT_EQ(form.ListaBancos->item(1)->checkState(), Qt::Checked);
  // "No" to a new package asks no passphrase and still updates the register
  // (the same code and series pass the checks).
  QTest::keyClick(form.B_SiguienteUsuarios, Qt::Key_Space);
  EXPECT_EQ(messages, (std::vector<std::string>{"Generar nuevamente el archivo de activación de la sucursal ?",
                                                 "Proceso concluído con éxito."}));
  register_table.Refresh();
  ASSERT_TRUE(register_table.FindKey({nuxtor::Variant("7")}));
  EXPECT_EQ(register_table.FieldByName("FS_NOMBRE")->AsString(), "Valencia Centro");
  EXPECT_EQ(register_table.FieldByName("FS_SERIE")->AsString(), "B");
  EXPECT_EQ(fs::file_size(OficinaFolder(7, "REGISTRO\\") + "INITSUC7.ZIP"), package_size);

  // Without the branch's own configuration the register's fields still load.
  fs::remove(OficinaFolder(7, "REGISTRO\\") + "qzMatConfig.CFG");
  messages.clear();
  QTest::keyClick(form.B_Modificar, Qt::Key_Space);
  QTest::keyClick(form.B_AceptarSeleccion, Qt::Key_Space);
  // The missing configuration is reported but does not stop the change. The description comes from
  // the register and is still filled in, whereas the prefix is held only in the lost file and
  // stays empty.
  EXPECT_EQ(messages, std::vector<std::string>{"No existe el archivo de configuración de la sucursal: " +
                                               OficinaFolder(7, "REGISTRO\\") + "qzMatConfig.CFG."});
  EXPECT_EQ(form.EditDescripcion->text(), "Valencia Centro");
  EXPECT_TRUE(form.EditPrefijo->text().isEmpty());
  // Leaves the change that was begun, so that the deletion below starts from an idle page.
  QTest::keyClick(form.B_Cancelar, Qt::Key_Space);

  // "&Eliminar": "No" keeps the branch, "Yes" removes its row and folder;
  // an empty register then gives message 9.
  messages.clear();
  QTest::keyClick(form.B_Eliminar, Qt::Key_Space);
  QTest::keyClick(form.B_AceptarSeleccion, Qt::Key_Space);
  EXPECT_EQ(messages, std::vector<std::string>{"Seguro que desea eliminar la sucursal <Valencia Centro>. Confirme su selección ?"});
  EXPECT_TRUE(fs::exists(OficinaFolder(7)));
  // From here on questions are answered "Yes". The selection page is still open after the "No", so
  // pressing its accept button again repeats the same question.
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons buttons) {
    messages.push_back(text);
    return (buttons & mbYes) != 0 ? mrYes : mrOk;
  });
  QTest::keyClick(form.B_AceptarSeleccion, Qt::Key_Space);
  register_table.Refresh();
  EXPECT_EQ(register_table.RecordCount(), 0);
  EXPECT_FALSE(fs::exists(OficinaFolder(7)));
  EXPECT_EQ(form.MainPage->currentWidget()->objectName(), "TabGenerar");
  messages.clear();
  QTest::keyClick(form.B_Modificar, Qt::Key_Space);
  // With no branch left there is nothing to choose from, so "Modificar" reports the empty register
  // and does not open the selection page.
  EXPECT_EQ(messages, std::vector<std::string>{"Archivo sin información."});
  EXPECT_EQ(form.MainPage->currentWidget()->objectName(), "TabGenerar");
}

}  // namespace
