// Two companies: branch 7 posts two invoices and records a deposit and a
// cheque, sends its package with its stock, and the head office receives
// it; then the consultation-only mode.
#include <filesystem>

#include <gtest/gtest.h>

#include "core/data/table_state_guard.h"
#include "documents/posting/posting_run.h"
#include "exchange/branch_export.h"
#include "exchange/head_office_reception.h"
#include "tests/exchange/reception_fixture.h"

namespace fs = std::filesystem;
using nuxtor::Variant;

namespace {

// Plays both ends of an exchange in one process, with one set of modules moved between two company
// folders. SendFromBranch leaves the head office through Switch, posts and exports in the branch's
// company, copies the package file across and switches back, so each test then runs the reception
// on the head office's own tables. The open modules, the global settings and the list of opened
// tables belong to one company at a time. A path or record wanted from the other side therefore
// has to be read before the switch.
class ReceptionEndToEndTest : public ReceptionTest {
 protected:
  // Closes the head office, works as branch 7 in a company of its own,
  // sends, and puts the package in the head office's "RECIBOS\".
  std::string SendFromBranch() {
    std::string error;
    // Read while the head office is still the open company. The fields not overwritten below keep
    // its values in the branch's configuration, and recibos must name its folder, not the
    // branch's.
    TRegCasaMatriz registro = LeerConfiguracion(error);
    const std::string recibos = SucursalesFolder(kRecibos);
    Switch(branch_);
    registro.DepositoSucursal = "7";
    registro.Descripcion = "Sucursal Este";
    registro.SerieSucursal = "B";
    registro.MetodoEnvio = 2;
    // The same key that ReceptionTest::SetUp stores in the register's FS_CLAVE for branch 7, so
    // both companies hold one key.
    registro.ClaveSucursal = kelvo_test::BranchKeyHex();
    fs::create_directories(SucursalesFolder(Settings().SUCURSALCONFIGPATH));
    EXPECT_EQ(GrabarRegCasaMatriz(ConfiguracionSucursalPath(), registro), "");
    // Added in the branch's company only. The head office first meets C0100 through the package,
    // which carries the credit invoice made out to it.
    Add(modules->ClientesFiles.FC_CLIENTE, [](nuxtor::TNUXTORTable& t) {
      S(t, "FC_CODIGO", "C0100");
      S(t, "FC_DESCRIPCION", "Comercial Cien");
      S(t, "FC_RIF", "J-40000100-1");
      B(t, "FC_STATUS", true);
      S(t, "FC_MONEDA", "1");
    });
    Post("C0001", "Inversiones La Esquina, C.A.", "P0001", "2", "5", true);
    Post("C0100", "Comercial Cien", "P0003", "1", "20", false);
    for (const auto& [tipo, documento, monto] : {std::tuple{2, "D-1", "100"}, std::tuple{0, "CH-1", "40"}}) {
      nuxtor::TNUXTORTable& moves = modules->BancosFiles.FTB_TRANBANCOS;
      const int32_t key = Add(moves, [&](nuxtor::TNUXTORTable& t) {
        S(t, "FTB_BANCO", "0102-0001");
        I(t, "FTB_TIPO", tipo);
        S(t, "FTB_DOCUMENTO", documento);
        C(t, "FTB_MONTO", monto);
      });
      (void)key;
      // Add reports FTI_AUTOINCREMENT only, so the link for the account rows is read from
      // BASE_AUTOINCREMENT, with the cursor still on the row just posted.
      const int32_t movement = moves.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
      // Both movements get two account rows, "1.1.00" for group 0 and "1.1.01" for group 1, each
      // with the full amount.
      for (int group : {0, 1}) {
        Add(modules->BancosFiles.FTB_TRANSCUENTAS, [&](nuxtor::TNUXTORTable& t) {
          I(t, "FE_TIPOOPERACION", group);
          I(t, "FE_OPERACIONAUTOINC", movement);
          S(t, "FE_CODECUENTA", "1.1.0" + std::to_string(group));
          B(t, "FE_VISIBLE", true);
          C(t, "FE_MONTO", monto);
        });
      }
    }
    TEnvioSucursal sent;
    {
      // The inner block ends the export before Switch destroys the modules it was given.
      TBranchExport run(*modules);
      sent = run.EnviarArchivoDeSucursal(true);
    }
    EXPECT_EQ(sent.Estado, TEnvioSucursal::TEstado::Enviado) << sent.Mensaje;
    // Stands in for the transport between the companies. This overload throws if the target file
    // already exists, so a second send under the same name would stop the test.
    fs::copy_file(sent.Paquete, recibos + sent.Archivo);
    Switch(folder);
    return sent.Archivo;
  }

  // Invoice to `cliente`: `cantidad` x `producto` at `precio`, 16 %.
  void Post(const std::string& cliente, const std::string& nombre, const std::string& producto, const char* cantidad,
            const char* precio, bool contado) {
    // The header totals are worked out here and must agree with the single line built further
    // down.
    auto run = std::make_unique<PostingRun>(*modules);
    run->TipoOperacion = _Ventas;
    run->AumentaCorrelativo = true;
    run->OmitirCuentaPendiente = true;
    RegEncOperacion& h = run->EncabezadoOperacion;
    h.Tipo_Documento = _Ventas;
    h.NameDocumento = "NO_FACTURA";
    h.StatusOp = 1;
    // The branch sells from its own warehouse 1, as DepositoUpdateS repeats on the line. At the
    // head office the tests look for the same units in warehouse 7.
    h.Dep_Source = 1;
    h.MonedaOp = 1;
    h.Total_MonedaPago = 1;
    h.Total_FactorCambio = Curr("1");
    h.Responsable = cliente;
    h.Total_PersonaContacto = nombre;
    h.Total_RifCliente = "J-40000100-1";
    h.Total_Serie = "A";
    // The same day that OpenReceptionAreas sets as the system date.
    TryEncodeDate(2026, 3, 15, h.TotalF_Emision);
    h.TotalF_Vencimiento = h.TotalF_Emision;
    const Currency base = Curr(cantidad) * Curr(precio);
    const Currency tax = (base * Curr("16") / Curr("100")).RoundTo(2);
    h.Total_Bruto = h.Total_BaseImponible = h.Total_VentaBruta = base;
    h.Total_Imp1Porcent = Curr("16");
    h.Total_Imp1Moneda = tax;
    h.Total_Neto = base + tax;
    // A cash sale of 11.60 leaves a balance of 0 and puts 11.60 in the first payment slot. A
    // credit sale of 23.20 keeps 23.20 as its balance and fills no slot.
    h.Total_SaldoOperacion = contado ? Currency() : base + tax;
    if (contado) h.Total_RegistroCancelado[0].MontoPago = h.Total_RegistroCancelado[0].MontoBsViejos = base + tax;
    auto line = std::make_shared<RegItemsProducto>();
    line->Code = line->RealCode = producto;
    line->Cantidad = line->CantOriginal = Curr(cantidad);
    line->CantDescarga = line->Capacity = Curr("1");
    line->PrecioSinDescuento = line->PrecioConDescuento = line->PrecioDeVenta = Curr(precio);
    line->IVA1 = Curr("16");
    line->IVA1PORCENT = true;
    // Tax of one unit, not of the line: at a price of 5 it is 0.80, while the header's tax for two
    // units is 1.60.
    line->MontoImpuesto1 = (Curr(precio) * Curr("16") / Curr("100")).RoundTo(2);
    line->UsaDepositos = true;
    line->DepositoUpdateS = 1;
    run->ListUpdate = {{producto, line}, {"", nullptr}};
    run->DeriveSwitches();
    run->Run();
    // A fatal failure returns from Post alone; SendFromBranch carries on with the next step.
    ASSERT_TRUE(run->OkUpdate);
  }

  // Package tables are closed and the modules dropped before the company changes, and the new
  // modules are made only after it. The local currency is set here because ReceptionTest::SetUp,
  // which sets it at the start, does not run again.
  void Switch(const std::string& company) {
    for (auto& table : opened) table->Close();
    opened.clear();
    modules.reset();
    UseCompany(company);
    CreateModules();
    Connect();
    Settings().CodigoMonedaLocal = "1";
  }

  void SetUp() override {
    ReceptionTest::SetUp();
    branch_ = dir.File("Sucursal");
    kelvo_test::CopyInstalledCompany(true, branch_);
  }

  // Hides the inherited Stock to add a Refresh, so that rows written through other table objects
  // are counted too.
  Currency Stock(const std::string& product, int warehouse) {
    Currency total;
    nuxtor::TNUXTORTable& stock = modules->InventarioFiles.FT_INVDEPO;
    TTableStateGuard guard(stock);
    stock.Refresh();
    stock.SetIndexName("FT_KEYLOAD");
    stock.SetRange({Variant(warehouse), Variant(product)}, {Variant(warehouse), Variant(product)});
    for (stock.First(); !stock.Eof(); stock.Next()) total += stock.FieldByName("FT_EXISTENCIA")->AsCurrency();
    return total;
  }
  // Gives one text per header that came from branch 7, as type, series and number, such as "11 BA
  // 00000001". Headers of other origins are skipped, and the list is empty when nothing was
  // posted.
  std::vector<std::string> FromBranch() {
    std::vector<std::string> posted;
    nuxtor::TNUXTORTable& headers = modules->DataModuleTrans.FTI_OPERACIONINV;
    headers.Refresh();
    for (headers.First(); !headers.Eof(); headers.Next()) {
      if (headers.FieldByName("FTI_SUCURSALORIGEN")->AsInteger() != 7) continue;
      posted.push_back(std::to_string(headers.FieldByName("FTI_TIPO")->AsInteger()) + " " +
                       headers.FieldByName("FTI_SERIE")->AsString() + " " +
                       headers.FieldByName("FTI_DOCUMENTO")->AsString());
    }
    return posted;
  }

  // The branch's company; folder goes on naming the head office's throughout.
  std::string branch_;
};

TEST_F(ReceptionEndToEndTest, TheBranchsPackageLandsAtTheHeadOffice) {
  // Levels of warehouse 7 at the head office, taken before anything is received. The later checks
  // compare against them, not against fixed figures.
  const Currency p1 = Stock("P0001", 7), p3 = Stock("P0003", 7);
  const std::string file = SendFromBranch();
  // Calling the lambda on the spot destroys the reception before the checks read tables and
  // folders.
  const TReceptionOutcome outcome = [&] {
    THeadOfficeReception reception(*modules);
    return reception.RecibirArchivosEnPrincipal();
  }();
  EXPECT_EQ(outcome.Contabilizados, 2) << outcome.Resumen();
  EXPECT_EQ(outcome.Movimientos, 2) << outcome.Resumen();
  EXPECT_TRUE(outcome.Rechazos.empty()) << outcome.Resumen();
  // Series "BA" is the register's "B" for the branch followed by the invoice's own "A".
  EXPECT_EQ(FromBranch(), (std::vector<std::string>{"11 BA 00000001", "11 BA 00000002"}));
  EXPECT_EQ(Stock("P0001", 7), p1 - Curr("2"));
  EXPECT_EQ(Stock("P0003", 7), p3 - Curr("1"));
  // The stock report: a row per product the branch keeps in stock.
  const std::vector<std::string> stock =
      TableRows(*modules, "qzExistencias", Settings().DATABASEPATH + Settings().DATAPATH + Settings().SUCURSALPATH);
  // The loop below would pass on an empty report, so rows are required first. The bars around the
  // 7 make it match a whole field, not a digit of a longer number.
  EXPECT_FALSE(stock.empty());
  for (const std::string& row : stock) EXPECT_NE(row.find("|7|"), std::string::npos) << row;
  // Once applied, the package has left the common folder for the branch's own, under the same
  // name.
  EXPECT_TRUE(fs::exists(OficinaFolder(7, kRecibos) + file));
  EXPECT_FALSE(fs::exists(SucursalesFolder(kRecibos) + file));
}

TEST_F(ReceptionEndToEndTest, ForConsultationTheDocumentsGoToTheArchiveAndStockStaysAsItWas) {
  // The first argument is the one SetUp uses, so only DatosDeConsulta differs from the test above.
  Configure(true, true);
  const Currency p1 = Stock("P0001", 7);
  SendFromBranch();
  const TReceptionOutcome outcome = [&] {
    THeadOfficeReception reception(*modules);
    return reception.RecibirArchivosEnPrincipal();
  }();
  // The same two invoices now count as archived instead of posted, while the two bank movements
  // are counted as before.
  EXPECT_EQ(outcome.Contabilizados, 0) << outcome.Resumen();
  EXPECT_EQ(outcome.Archivados, 2) << outcome.Resumen();
  EXPECT_EQ(outcome.Movimientos, 2) << outcome.Resumen();
  EXPECT_TRUE(FromBranch().empty());
  EXPECT_EQ(Stock("P0001", 7), p1);
  const std::vector<std::string> archived = TableRows(*modules, "SOperacionInv", OficinaFolder(7, "DATALOCAL\\"));
  // One header and one sales line for each of the two invoices.
  EXPECT_EQ(archived.size(), 2u);
  EXPECT_EQ(TableRows(*modules, "SDetalleVenta", OficinaFolder(7, "DATALOCAL\\")).size(), 2u);
  EXPECT_FALSE(TableRows(*modules, "qzExistencias", Settings().DATABASEPATH + Settings().DATAPATH +
                                                         Settings().SUCURSALPATH)
                   .empty());
}

}  // namespace
