/*
 * Builds a company in a temporary folder and fills its tables with the few rows a branch test
 * needs. SetUp copies the company, connects to it and writes the branch record; the row makers
 * then open the tables themselves and return keys where a later row or check needs them. All of
 * them work through the one set of data modules, which Connect replaces, so table references taken
 * before a Connect must not be used after it. The remaining helpers read marks and files back in a
 * form that can be compared directly.
 */
#include "tests/exchange/branch_company_fixture.h"

#include "tests/exchange/branch_keys.h"

#include <fstream>
#include <iterator>

#include "core/backup/restore_swap.h"
#include "core/data/module_support.h"
#include "core/date_time.h"
#include "core/pascal_format.h"
#include "core/prompt_service.h"
#include "engine/dataset/engine_component.h"
#include "exchange/package_tables.h"

namespace fs = std::filesystem;

// The order matters: the company must be copied before Connect can use it, and the branch folder
// comes from the settings Connect has loaded. The record goes last, into the folder just created.
void BranchCompanyTest::SetUp() {
  CoreTest::SetUp();
  folder = dir.File("Kelvo");
  kelvo_test::CopyInstalledCompany(false, folder);
  Connect();
  fs::create_directories(SucursalesFolder(Settings().SUCURSALCONFIGPATH));
  WriteRegistro(Registro());
}

// The modules go before the engine's default components they work with. The message handler
// captures this fixture, so it is removed before the fixture ends.
void BranchCompanyTest::TearDown() {
  modules.reset();
  nuxtor::FreeDefaultComponents();
  SetMessageDlgHandler(nullptr);
  CoreTest::TearDown();
}

// The old modules are released before the company is selected again. The date and user are set
// after UseCompany and before the new modules are built, so the modules start with them in place.
void BranchCompanyTest::Connect() {
  modules.reset();
  UseCompany(folder);
  TKelvoSettings& s = Settings();
  s.FechaSistema = "05/03/2024";
  s.ActiveUser = "1";
  s.ActiveUserName = "CAJERO";
  SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    prompts.push_back(text);
    if (answers.empty()) return mrOk;
    const TModalResult answer = answers.front();
    answers.pop_front();
    return answer;
  });
  modules = std::make_unique<TKelvoDataModules>(terminator);
  modules->SistemaFiles.InitConexionesDatos(false);
}

void BranchCompanyTest::OpenDocuments() {
  TSistemaFiles& sistema = modules->SistemaFiles;
  modules->DataModuleTrans.TransaccionesDeInventarioOpenFiles(&sistema.qzDataBaseI, false);
  modules->InventarioFiles.InventarioOpenFiles();
  modules->BancosFiles.BancosOpenFiles();
  sistema.SistemaOpenFiles();
}

TRegCasaMatriz BranchCompanyTest::Registro() const {
  TRegCasaMatriz r;
  r.DepositoMatriz = "1";
  r.PoliticasMaestras = std::string(36, '1');
  r.TransaccionesAllow = std::string(19, '1');
  r.DepositoSucursal = "7";
  r.Descripcion = "Sucursal Valencia";
  r.SerieSucursal = "B";
  r.MetodoEnvio = 2;
  r.IdentidadMatriz = "A1B2C3D4E5F6A7B8C9D0";
  r.ClaveSucursal = kelvo_test::BranchKeyHex();
  return r;
}

void BranchCompanyTest::WriteRegistro(const TRegCasaMatriz& r) const {
  // An empty string means the record was written. A failed ASSERT leaves only this helper, so the
  // calling test carries on.
  ASSERT_EQ(GrabarRegCasaMatriz(ConfiguracionSucursalPath(), r), "");
}

// The header is posted first because its line stores the header's autoincrement key, which is read
// back after Post. An origin of 0 leaves the origin field unset.
int32_t BranchCompanyTest::Documento(int32_t tipo, int32_t status, const std::string& numero, int origen) {
  OpenDocuments();
  nuxtor::TNUXTORTable& headers = modules->DataModuleTrans.FTI_OPERACIONINV;
  headers.Append();
  headers.FieldByName("FTI_TIPO")->SetAsInteger(tipo);
  headers.FieldByName("FTI_STATUS")->SetAsInteger(status);
  headers.FieldByName("FTI_DOCUMENTO")->SetAsString(numero);
  headers.FieldByName("FTI_SERIE")->SetAsString("B");
  headers.FieldByName("FTI_VISIBLE")->SetAsBoolean(true);
  headers.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(EncodeDate(2024, 3, 5));
  headers.FieldByName("FTI_DETALLE")->SetAsString("Nota de " + numero);
  if (origen != 0) headers.FieldByName("FTI_SUCURSALORIGEN")->SetAsInteger(origen);
  headers.Post();
  const int32_t key = headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger();
  const std::string table = LineTableOf(tipo);
  // Kinds whose line table is neither of the two named ones put their line in the sales table.
  nuxtor::TNUXTORTable& lines = table == "SDetalleInv"      ? modules->DataModuleTrans.FTI_ITEMINV
                                : table == "SDetalleCompra" ? modules->DataModuleTrans.FTI_ITEMSCOMP
                                                            : modules->DataModuleTrans.FTI_ITEMSVTA;
  lines.Append();
  lines.FieldByName("FDI_TIPOOPERACION")->SetAsInteger(tipo);
  lines.FieldByName("FDI_CODIGO")->SetAsString("P0001");
  lines.FieldByName("FDI_LINEA")->SetAsInteger(1);
  lines.FieldByName("FDI_DOCUMENTO")->SetAsString(numero);
  lines.FieldByName("FDI_VISIBLE")->SetAsBoolean(true);
  lines.FieldByName("FDI_OPERACION_AUTOINCREMENT")->SetAsInteger(key);
  lines.FieldByName("FDI_CANTIDAD")->SetAsFloat(2);
  lines.Post();
  return key;
}

// The movement is posted before its accounting lines, since they point to it by its key.
int32_t BranchCompanyTest::Movimiento(int32_t tipo, const std::string& documento) {
  OpenDocuments();
  nuxtor::TNUXTORTable& moves = modules->BancosFiles.FTB_TRANBANCOS;
  moves.Append();
  moves.FieldByName("FTB_BANCO")->SetAsString("0102-1");
  moves.FieldByName("FTB_TIPO")->SetAsInteger(tipo);
  moves.FieldByName("FTB_DOCUMENTO")->SetAsString(documento);
  moves.FieldByName("FTB_MONTO")->SetAsCurrency(Currency::FromInteger(150));
  moves.FieldByName("FTB_MEMODETALLE")->SetAsString("Movimiento " + documento);
  moves.Post();
  const int32_t key = moves.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
  nuxtor::TNUXTORTable& accounts = modules->BancosFiles.FTB_TRANSCUENTAS;
  // Groups 0 and 1 get accounts "1.1.0" and "1.1.1", each for the full 150 of the movement.
  for (int grupo : {0, 1}) {
    accounts.Append();
    accounts.FieldByName("FE_TIPOOPERACION")->SetAsInteger(grupo);
    accounts.FieldByName("FE_OPERACIONAUTOINC")->SetAsInteger(key);
    accounts.FieldByName("FE_CODECUENTA")->SetAsString("1.1." + std::to_string(grupo));
    accounts.FieldByName("FE_MONTO")->SetAsCurrency(Currency::FromInteger(150));
    accounts.Post();
  }
  return key;
}

// Warehouses are numbered from 1 in the order of the list: {{5, true}, {3, false}} puts 5 in
// warehouse 1, visible, and 3 in warehouse 2, hidden. An empty list makes a product without
// warehouse rows.
void BranchCompanyTest::Producto(const std::string& codigo, int clasificacion,
                                 const std::vector<std::pair<Currency, bool>>& stock) {
  OpenDocuments();
  nuxtor::TNUXTORTable& products = modules->InventarioFiles.FI_INVENTARIOS;
  products.Append();
  products.FieldByName("FI_CODIGO")->SetAsString(codigo);
  products.FieldByName("FI_DESCRIPCION")->SetAsString("Producto " + codigo);
  products.FieldByName("FI_CLASIFICACION")->SetAsInteger(clasificacion);
  products.FieldByName("FI_CATEGORIA")->SetAsString("GENERAL");
  products.Post();
  nuxtor::TNUXTORTable& rows = modules->InventarioFiles.FT_INVDEPO;
  int deposito = 0;
  for (const auto& [existencia, visible] : stock) {
    rows.Append();
    rows.FieldByName("FT_TIPO")->SetAsInteger(4);
    rows.FieldByName("FT_CODIGOPRODUCTO")->SetAsString(codigo);
    rows.FieldByName("FT_CODIGODEPOSITO")->SetAsInteger(++deposito);
    rows.FieldByName("FT_VISIBLE")->SetAsBoolean(visible);
    rows.FieldByName("FT_EXISTENCIA")->SetAsCurrency(existencia);
    rows.Post();
  }
}

// Both tables are refreshed first, so that rows written through other table objects are seen. The
// "bank:" prefix keeps a movement apart from a document with the same number; two rows with the
// same key leave only the later one's origin.
std::map<std::string, int> BranchCompanyTest::Marcas() {
  OpenDocuments();
  std::map<std::string, int> marks;
  nuxtor::TNUXTORTable& headers = modules->DataModuleTrans.FTI_OPERACIONINV;
  headers.Refresh();
  for (headers.First(); !headers.Eof(); headers.Next()) {
    marks[headers.FieldByName("FTI_DOCUMENTO")->AsString()] = headers.FieldByName("FTI_SUCURSALORIGEN")->AsInteger();
  }
  nuxtor::TNUXTORTable& moves = modules->BancosFiles.FTB_TRANBANCOS;
  moves.Refresh();
  for (moves.First(); !moves.Eof(); moves.Next()) {
    marks["bank:" + moves.FieldByName("FTB_DOCUMENTO")->AsString()] =
        moves.FieldByName("FTB_SUCURSALORIGEN")->AsInteger();
  }
  return marks;
}

std::vector<std::string> BranchCompanyTest::Files(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code overload, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator(path, error)) {
    // The engine's lock file of a folder whose tables were opened.
    if (!IsLockFileName(entry.path().filename().string())) names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, so the names are sorted to let tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> BranchCompanyTest::FileBytes(const std::string& path) {
  // Binary mode keeps line ends as stored, so the comparison is byte for byte.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
