// Fixture of the head-office reception tests: the demo company as a head
// office with branch 7 ("Sucursal Este", series "B", its warehouse 7) in
// its register, and the package branch 7 sends: invoice 1 (2 x P0001 at
// 5.00 to C0001, series "A", 16 %: 10.00 + 1.60 = 11.60, cash), invoice 2
// (1 x P0003 at 20.00 to C0100, whom the head office lacks: 23.20 on
// credit), a deposit of 100.00 and a cheque of 40.00 on account 0102-0001.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/backup/backup_files.h"
#include "core/branch_config.h"
#include "core/document_records.h"
#include "exchange/branch_register.h"
#include "exchange/exchange_folders.h"
#include "exchange/package_documents.h"
#include "exchange/package_file.h"
#include "tests/exchange/branch_keys.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/exchange/received_fixture.h"

// Prepares a head office that knows branch 7 and builds that branch's package by hand, without
// running the export. SetUp writes the configuration, warehouses and register row that a reception
// looks up. SendPackage then makes empty tables in a scratch folder, fills them through Invoice
// and Movement, describes them in a manifest and packs them into the common inbox. The table
// helpers work in whatever folder the package member names, so SendPackage points it at the
// scratch folder and restores it afterwards. Written gives a comparable picture of the tables
// before and after a reception.
class ReceptionTest : public ReceivedTest {
 protected:
  void SetUp() override {
    ReceivedTest::SetUp();
    Settings().CodigoMonedaLocal = "1";
    Configure(true, false);
    nuxtor::TNUXTORTable& warehouses = modules->InventarioFiles.FDP_DEPOSITO;
    // The rows set no warehouse number; i only picks the name. The bounds must therefore keep in
    // step with the numbers the table gives, so that the last row is warehouse 7.
    for (int i = 3; i <= 7; ++i) {
      Add(warehouses, [i](nuxtor::TNUXTORTable& t) {
        S(t, "FDP_DESCRIPCION", i == 7 ? "Sucursal Este" : "Depósito " + std::to_string(i));
        B(t, "FDP_STATUS", true);
      });
    }
    nuxtor::TNUXTORTable reg;
    reg.SetSessionName("");
    reg.SetDatabaseName(SucursalesFolder());
    // front() needs a match, so the register file must already be in the folder.
    reg.SetTableName(SameNames(SucursalesFolder(), "qzSucursales.DAT").front());
    reg.Open();
    Add(reg, [](nuxtor::TNUXTORTable& t) {
      S(t, "FS_CODE", "7");
      S(t, "FS_NOMBRE", "Sucursal Este");
      S(t, "FS_SERIE", "B");
      S(t, "FS_CLAVE", kelvo_test::BranchKeyHex());
    });
    // This table is not in the opened list, so TearDown would not close it.
    reg.Close();
  }

  // Changes four fields of the stored configuration and writes it back. The rest is kept,
  // including the IdentidadMatriz that SendPackage copies into its manifest.
  void Configure(bool cuentas, bool consulta) {
    std::string error;
    TRegCasaMatriz r = LeerConfiguracion(error);
    r.DepositoMatriz = "1";
    r.TransaccionesAllow = std::string(19, '1');
    r.CrearCuentasPendientes = cuentas;
    r.DatosDeConsulta = consulta;
    ASSERT_EQ(GrabarConfiguracion(r), "");
  }

  // The branch's package in the common "RECIBOS\"; its file name.
  // With `stock`, the stock file "ExistScursal.Txt" holds those bytes. Each
  // package takes the next sequence unless `sequence` is given.
  std::string SendPackage(const std::string& fecha = "20260315", const std::string& stock = {},
                          std::optional<uint32_t> sequence = std::nullopt) {
    const std::string branch = dir.File("sucursal") + "/";
    // A second package in the same test starts from an empty folder, with no rows left from the
    // first.
    std::filesystem::remove_all(branch);
    std::filesystem::create_directories(branch);
    // MakeDocumentSet, Invoice, Movement and Table all work in this folder, so it must be changed
    // before the first of them and put back only after the last.
    const std::string saved = package;
    package = branch;
    MakeDocumentSet();
    MakeTable("Stransbanco", branch);
    MakeTable("STransCuentas", branch);
    Invoice("00000001", "C0001", "P0001", "2", "5", "Inversiones La Esquina, C.A.", true);
    Invoice("00000002", "C0100", "P0003", "1", "20", "Comercial Cien", false);
    // The deposit's key is kept for its two account rows below; the cheque gets none.
    const int32_t deposit = Movement(2, "D-1", "100");
    Movement(0, "CH-1", "40");
    for (int group : {0, 1}) {
      Add(Table("STransCuentas"), [&](nuxtor::TNUXTORTable& t) {
        I(t, "FE_TIPOOPERACION", group);
        I(t, "FE_OPERACIONAUTOINC", deposit);
        S(t, "FE_CODECUENTA", group == 0 ? "1.1.01" : "1.1.02");
        B(t, "FE_VISIBLE", true);
        C(t, "FE_MONTO", "100");
      });
    }
    TPackageManifest manifest;
    // Read after both invoices are in, so the manifest names each header by its FTI_AUTOINCREMENT
    // and gets two entries.
    nuxtor::TNUXTORTable& headers = Table("SOperacionInv");
    for (headers.First(); !headers.Eof(); headers.Next()) {
      manifest.Documentos.push_back(
          DocumentoDeCabecera(headers, std::to_string(headers.FieldByName("FTI_AUTOINCREMENT")->AsInteger())));
    }
    // The files are packed from disk, so every handle is closed first. The headers reference
    // points into this list and is dead after the clear.
    for (auto& table : opened) table->Close();
    opened.clear();
    package = saved;
    std::string error;
    manifest.Tipo = TPackageKind::SucEnv110;
    manifest.Matriz = LeerConfiguracion(error).IdentidadMatriz;
    manifest.Sucursal = 7;
    manifest.Fecha = fecha;
    // The first package of a test gets 101, the next 102. A sequence given by the caller is used
    // as it is and does not move the counter.
    manifest.Secuencia = sequence ? *sequence : ++secuencia;
    // The name is built from kind, date and branch, without the sequence. Two packages of the same
    // date share one file name, so a test that wants both waiting must pass different dates.
    const TPackageName name{TPackageKind::SucEnv110, fecha, 7};
    std::vector<std::string> names;
    for (const char* table : {"SOperacionInv", "SDetalleInv", "SDetalleCompra", "SDetalleVenta", "SDetallePartes",
                              "Sseriales", "Stransbanco", "STransCuentas"}) {
      names.push_back(SameNames(branch, std::string(table) + ".DAT").front());
    }
    // Empty text means no stock file at all, not a file of zero bytes. The temporary stream closes
    // at the end of its statement, so the bytes are written before packing.
    if (!stock.empty()) {
      std::ofstream(branch + "ExistScursal.Txt", std::ios::binary) << stock;
      names.push_back("ExistScursal.Txt");
    }
    // The secret has to go with the key SetUp stored in FS_CLAVE for this branch.
    const TPackResult packed = MakePackage(branch, names, SucursalesFolder(kRecibos) + name.File(), manifest,
                                           kelvo_test::BranchSecret());
    EXPECT_TRUE(packed.Ok()) << packed.Message;
    return name.File();
  }

  // Writes one header and its single line straight into the package tables, so the totals, links
  // and payment that a posting would produce are set by hand. The tables must already exist in the
  // package folder.
  void Invoice(const std::string& numero, const std::string& cliente, const std::string& producto,
               const char* cantidad, const char* precio, const std::string& nombre, bool contado) {
    const Currency base = Curr(cantidad) * Curr(precio);
    const Currency tax = (base * Curr("16") / Curr("100")).RoundTo(2);
    const Currency net = base + tax;
    const int32_t key = Add(Table("SOperacionInv"), [&](nuxtor::TNUXTORTable& t) {
      I(t, "FTI_TIPO", 11);
      I(t, "FTI_STATUS", 1);
      S(t, "FTI_DOCUMENTO", numero);
      S(t, "FTI_SERIE", "A");
      S(t, "FTI_RESPONSABLE", cliente);
      S(t, "FTI_PERSONACONTACTO", nombre);
      S(t, "FTI_RIFCLIENTE", "J-40000100-1");
      // The warehouse is already the head office's 7 here, on the header and on the line alike.
      I(t, "FTI_DEPOSITOSOURCE", 7);
      I(t, "FTI_MONEDA", 1);
      I(t, "FTI_MONEDAPAGO", 1);
      C(t, "FTI_FACTORCAMBIO", "1");
      I(t, "FTI_TOTALITEMS", 1);
      t.FieldByName("FTI_TOTALBRUTO")->SetAsCurrency(base);
      t.FieldByName("FTI_BASEIMPONIBLE")->SetAsCurrency(base);
      C(t, "FTI_IMPUESTO1PORCENT", "16");
      t.FieldByName("FTI_IMPUESTO1MONTO")->SetAsCurrency(tax);
      t.FieldByName("FTI_TOTALNETO")->SetAsCurrency(net);
      t.FieldByName("FTI_TOTALPRECIO")->SetAsCurrency(base);
      t.FieldByName("FTI_SALDOOPERACION")->SetAsCurrency(contado ? Currency() : net);
      TDateTime date = 0;
      TryEncodeDate(2026, 3, 15, date);
      t.FieldByName("FTI_FECHAEMISION")->SetAsDateTime(date);
      t.FieldByName("FTI_FECHAVENCIDO")->SetAsDateTime(date);
      // Only a cash invoice carries a payment record: the first slot holds the whole net amount,
      // 11.60 for invoice 1, and the others stay zeroed. On credit the field is left unset.
      if (contado) {
        AFormadePago pagos{};
        pagos[0].TipoPago = 0;
        pagos[0].MontoPago = net;
        pagos[0].MontoBsViejos = net;
        t.FieldByName("FTI_FORMADEPAGO")->SetAsBytes(EncodeFormasdePago(pagos));
      }
    });
    Add(Table("SDetalleVenta"), [&](nuxtor::TNUXTORTable& t) {
      // Ties the line to its header. The key is the number Add read back after posting the header,
      // so the header has to be written first.
      I(t, "FDI_OPERACION_AUTOINCREMENT", key);
      I(t, "FDI_LINEA", 1);
      I(t, "FDI_TIPOOPERACION", 11);
      I(t, "FDI_STATUS", 1);
      S(t, "FDI_DOCUMENTO", numero);
      B(t, "FDI_VISIBLE", true);
      S(t, "FDI_CODIGO", producto);
      C(t, "FDI_CANTIDAD", cantidad);
      I(t, "FDI_DEPOSITOSOURCE", 7);
      B(t, "FDI_USADEPOSITOS", true);
      C(t, "FDI_UNDDESCARGA", "1");
      C(t, "FDI_UNDCAPACIDAD", "1");
      C(t, "FDI_PRECIOSINDESCUENTO", precio);
      C(t, "FDI_PRECIOCONDESCUENTO", precio);
      C(t, "FDI_PRECIODEVENTA", precio);
      C(t, "FDI_IMPUESTO1", "16");
      B(t, "FDI_PORCENTIMPUESTO1", true);
      // Tax per unit: 0.80 at a price of 5, whatever the quantity.
      t.FieldByName("FDI_MONTOIMPUESTO1")->SetAsCurrency((Curr(precio) * Curr("16") / Curr("100")).RoundTo(2));
      C(t, "FDI_COSTOOPERACION", "1.2");
      I(t, "FDI_SERIALNUMBER", 1);
    });
  }

  // Returns the row's BASE_AUTOINCREMENT, which account rows refer to. Add's own result is ignored
  // because it reports a different field.
  int32_t Movement(int tipo, const std::string& documento, const char* monto) {
    nuxtor::TNUXTORTable& t = Table("Stransbanco");
    Add(t, [&](nuxtor::TNUXTORTable& row) {
      S(row, "FTB_BANCO", "0102-0001");
      I(row, "FTB_TIPO", tipo);
      S(row, "FTB_DOCUMENTO", documento);
      C(row, "FTB_MONTO", monto);
      S(row, "FTB_STATUS", "1");
    });
    return t.FieldByName("BASE_AUTOINCREMENT")->AsInteger();
  }

  // The rows of the tables a reception writes.
  std::map<std::string, std::vector<std::string>> Written() {
    std::map<std::string, std::vector<std::string>> rows;
    // Each table gets an entry even when it has no rows, so two snapshots have the same keys and
    // differ only in content.
    for (const char* name : {"SOperacionInv", "SDetalleVenta", "SinvDep", "Sclientes", "SFixed", "Stransbanco",
                             "STransCuentas", "Sbancos", "Scuentasxcobrar", "SIntercambio", "SSistema"}) {
      rows[name] = TableRows(*modules, name);
    }
    // The stock report lies in the branches' folder, not beside the company tables, hence the
    // explicit path.
    rows["qzExistencias"] = TableRows(*modules, "qzExistencias", Settings().DATABASEPATH + Settings().DATAPATH +
                                                                     Settings().SUCURSALPATH);
    return rows;
  }
  // The test framework builds a new fixture for each test, so numbering starts again at 101 every
  // time.
  uint32_t secuencia = 100;
};
