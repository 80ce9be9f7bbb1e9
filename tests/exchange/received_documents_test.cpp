// Reading a received document from a package's tables and the checks
// before it is posted, on a demo company.
#include "exchange/received_documents.h"

#include <gtest/gtest.h>

#include "core/data/table_state_guard.h"
#include "exchange/exchange_error.h"
#include "tests/exchange/received_fixture.h"

namespace {

// Builds a small package table by table and reads it back through the loader. A test writes
// headers and lines first, then calls Loader, which closes the written tables and opens the
// package as a document set. The loader compares that set with the local company held in modules.
class ReceivedDocumentsTest : public ReceivedTest {
 protected:
  // A header of `kind`, number `numero` and series `serie` in the package.
  int32_t Header(int kind, const std::string& numero, const std::string& serie = "A", const char* saldo = "0",
                 int source = 7, int target = 1) {
    // The returned key ties lines, parts and serials to this header. PR900 is the partner that the
    // supplier test expects to be missing until it is created.
    return Add(Table("SOperacionInv"), [&](nuxtor::TNUXTORTable& t) {
      I(t, "FTI_TIPO", kind);
      I(t, "FTI_STATUS", 1);
      S(t, "FTI_DOCUMENTO", numero);
      // A package table may have been made without the series field, so it is filled in only when
      // present.
      if (t.FindField("FTI_SERIE")) S(t, "FTI_SERIE", serie);
      S(t, "FTI_RESPONSABLE", "PR900");
      S(t, "FTI_PERSONACONTACTO", "Distribuidora Nueva");
      C(t, "FTI_SALDOOPERACION", saldo);
      I(t, "FTI_DEPOSITOSOURCE", source);
      I(t, "FTI_DEPOSITODESTINO", target);
      S(t, "FTI_DIRECCIONDESPACHO", "Av. Bolívar 12");
      S(t, "FTI_RIFCLIENTE", "J-40000009-0");
    });
  }
  // A line of the header `key` in the package's table `table`.
  void Line(const std::string& table, int32_t key, int line, int kind, const std::string& numero, int source,
            int target, bool visible = true, const std::string& code = "P0001",
            const std::function<void(nuxtor::TNUXTORTable&)>& more = {}) {
    Add(Table(table), [&](nuxtor::TNUXTORTable& t) {
      I(t, "FDI_OPERACION_AUTOINCREMENT", key);
      I(t, "FDI_LINEA", line);
      I(t, "FDI_TIPOOPERACION", kind);
      S(t, "FDI_DOCUMENTO", numero);
      I(t, "FDI_DEPOSITOSOURCE", source);
      I(t, "FDI_DEPOSITOTARGET", target);
      B(t, "FDI_VISIBLE", visible);
      S(t, "FDI_CODIGO", code);
      C(t, "FDI_CANTIDAD", "2");
      I(t, "FDI_SERIALNUMBER", 100 + line);
      // Runs after the standard fields, so a caller can add to them or overwrite them. An empty
      // function is skipped.
      if (more) more(t);
    });
  }
  TReceivedDocuments& Loader() {
    // The old set is dropped and the tables the test wrote are closed before the package is opened
    // again. References obtained from Table are no longer valid afterwards, so all rows must be
    // written before this call.
    loader_->Lista.clear();
    for (auto& table : opened) table->Close();
    opened.clear();
    loader_->Lista.push_back(TPackageDocumentSet::Open(package, "7", "TRANSACCIONES0000"));
    // Places the cursor on the first header, the one the tests go on to load.
    loader_->Lista[0].Operacion->First();
    return *loader_;
  }
  std::vector<std::string> Codes() const {
    std::vector<std::string> codes;
    for (const TDocumentEntry& e : loader_->LoadItems) codes.push_back(e.Item->Code.str() + "/" +
                                                                      std::to_string(e.Item->RandomPosTran));
    return codes;
  }

  void SetUp() override {
    // The base has to go first: the loader is built on the company in modules.
    ReceivedTest::SetUp();
    loader_ = std::make_unique<TReceivedDocuments>(*modules);
  }
  std::unique_ptr<TReceivedDocuments> loader_;
};

TEST_F(ReceivedDocumentsTest, TransferLandsAsDischargeOrChargeAndTheFilterPicksItsLines) {
  MakeDocumentSet();
  const int32_t key = Header(1, "T-1", "", "0", 7, 1);
  Line("SDetalleInv", key, 1, 1, "T-1", 7, 1);
  Line("SDetalleInv", key, 2, 1, "T-1", 3, 4);
  Line("SDetalleInv", key, 3, 1, "T-2", 7, 1);         // another number under the same key
  Line("SDetalleInv", key, 4, 1, "T-1", 7, 1, false);  // hidden
  TReceivedDocuments& l = Loader();
  // Depot 7 is the source of the transfer, so for it the goods leave and the document becomes a
  // discharge. Depot 5 is not the source, so there it becomes a charge.
  for (const auto& [activo, kind] : {std::pair{"7", _Descargos}, std::pair{"5", _Cargos}}) {
    l.KeyDepositoActivo = activo;
    l.LoadEncabezadoDocumento(1, "7", "");
    EXPECT_EQ(l.LoadSourceOp, kind) << activo;
    EXPECT_EQ(l.LocalEncabezado.NameDocumento, GetNameCorrelativo(kind));
    EXPECT_EQ(l.LocalEncabezado.Total_OrdenCompra.str(), "T-1");  // the branch keeps the sender's number
    EXPECT_EQ(l.LocalEncabezado.Dep_Source, 7);
  }
  l.LoadEncabezadoDocumento(0, "7", "");
  EXPECT_EQ(l.LoadSourceOp, _Traslados);  // the head office takes the kind as it came
  const struct {
    const char* Filtro;
    std::vector<std::string> Codes;
    bool Recalcular;
  } cases[] = {{"9", {}, true},
               {"4", {"P0001/102"}, true},  // the first line left out, the last taken
               {"1", {"P0001/101"}, true},
               {"0", {"P0001/101", "P0001/102"}, false}};
  for (const auto& c : cases) {
    // Empties what the previous case loaded, so the codes compared belong to this filter only.
    l.Clear();
    // Starts with the opposite of the expected answer, so the loader has to set the flag both when
    // it is true and when it is false.
    bool recalcular = !c.Recalcular;
    l.LoadDetalleMovimiento("7", c.Filtro, recalcular);
    EXPECT_EQ(Codes(), c.Codes) << c.Filtro;
    EXPECT_EQ(recalcular, c.Recalcular) << c.Filtro;
  }
  // The last case used filter 0, so both lines are still loaded here and the first can be
  // examined.
  ASSERT_FALSE(l.LoadItems.empty());
  EXPECT_EQ(l.LoadItems[0].Item->DepositoUpdateS, 7);
  EXPECT_EQ(l.LoadItems[0].Item->Cantidad, Curr("2"));
  EXPECT_EQ(l.LoadItems[0].Item->Descripcion.str(), "Harina de maíz 1 kg");  // from the local product
  EXPECT_EQ(l.LoadItems[0].Item->OrigenTrans, 0);  // no source document to consume
}

TEST_F(ReceivedDocumentsTest, AKindOutsideTheDocumentKindsIsRefusedNotReadAsAnother) {
  MakeDocumentSet();
  // The kind _Ventas is 11, so this gives 267. Cut down to one byte it would be 11 again and pass
  // for a sale, which is why the value must be checked at full width.
  Header(256 + _Ventas, "00000001", "A");
  TReceivedDocuments& l = Loader();
  try {
    l.LoadEncabezadoDocumento(0, "7", "");
    FAIL() << "a kind of 267 loaded as " << int(l.LoadSourceOp);
  } catch (const EExchangeError& error) {
    EXPECT_STREQ(error.what(), "Tipo de documento no válido en el paquete: 267.");
  }
}

TEST_F(ReceivedDocumentsTest, SeriesPrefixAndOriginTellDuplicates) {
  MakeDocumentSet();
  Header(11, "00000001", "A");
  nuxtor::TNUXTORTable& local = modules->DataModuleTrans.FTI_OPERACIONINV;
  Add(local, [](nuxtor::TNUXTORTable& t) {
    I(t, "FTI_TIPO", 11);
    I(t, "FTI_STATUS", 1);
    S(t, "FTI_DOCUMENTO", "00000001");
    // This is the prefix S1 followed by the series A of the received document, the form in which a
    // branch's series is kept locally.
    S(t, "FTI_SERIE", "S1A");
    I(t, "FTI_SUCURSALORIGEN", 7);
  });
  TReceivedDocuments& l = Loader();
  nuxtor::TNUXTORTable& received = *l.Lista[0].Operacion;
  // In mode 0 the prefixed series decides: S1 gives S1A, which exists, while S2A and a bare A do
  // not. Mode 1 also wants the same origin, so branch 8 is new although the series matches. In
  // mode 2 the same prefix and origin still count as new.
  const struct {
    int Mode;
    const char* Prefijo;
    int Sucursal;
    bool Nuevo;
  } cases[] = {{0, "S1", 0, false}, {0, "S2", 0, true}, {0, "", 0, true}, {1, "S1", 7, false},
               {1, "S1", 8, true},  {1, "S2", 7, true}, {2, "S1", 7, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(l.VerificandoDocumento(c.Mode, received, c.Prefijo, c.Sucursal, local), c.Nuevo)
        << c.Mode << " " << c.Prefijo << " " << c.Sucursal;
  }
  // The series travels on the loaded invoice with the branch's prefix.
  l.LoadEncabezadoDocumento(0, "7", "S1");
  EXPECT_EQ(l.LocalEncabezado.Total_Serie, "S1A");
}

TEST_F(ReceivedDocumentsTest, APurchaseOnCreditCreatesItsSupplierAboveOneCent) {
  MakeDocumentSet();
  // The creating case comes last, because the supplier stays in the local company from one round
  // to the next and would spoil the checks that expect none.
  const struct {
    const char* Saldo;
    bool Crear;
    bool Created;
  } cases[] = {{"0.01", true, false}, {"0.02", false, false}, {"0.02", true, true}};
  for (const auto& c : cases) {
    // The header table is rebuilt in each round so that it holds a single purchase. The tables are
    // closed before their file is made again.
    for (auto& table : opened) table->Close();
    opened.clear();
    loader_->Lista.clear();
    MakeTable("SOperacionInv", package);
    Header(6, "C-9", "", c.Saldo);
    TReceivedDocuments& l = Loader();
    l.CrearCuentasPendientes = c.Crear;
    l.MonedaLocal = "1";
    // True in all three cases: a supplier that was not created does not stop the document.
    EXPECT_TRUE(l.VerificandoCliente());
    nuxtor::TNUXTORTable& suppliers = modules->ProveedoresFiles.FP_PROVEEDOR;
    // The guard gives the table its previous state back, since changing the index here would
    // otherwise affect later calls that share it.
    TTableStateGuard guard(suppliers);
    suppliers.SetIndexName("");
    EXPECT_EQ(suppliers.FindKey({nuxtor::Variant("PR900")}), c.Created) << c.Saldo << " " << c.Crear;
    if (c.Created) {
      EXPECT_EQ(suppliers.FieldByName("FP_DESCRIPCION")->AsString(), "Distribuidora Nueva");
      EXPECT_EQ(suppliers.FieldByName("FP_DIRECCION1")->AsString(), "Av. Bolívar 12");
      nuxtor::TNUXTORTable& fixed = modules->SistemaFiles.FX_FIXED;
      TTableStateGuard fixed_guard(fixed);
      fixed.SetIndexName("");
      // A new supplier also gets its row in the fixed table, under type A and the same code.
      EXPECT_TRUE(fixed.FindKey({nuxtor::Variant("A"), nuxtor::Variant("PR900")}));
      // Existing now: a second look creates nothing more.
      l.PartnersCreated = 0;
      // The counter was set to zero just before, so it counts only this second look, where the
      // supplier is found.
      l.VerificandoCliente();
      EXPECT_EQ(l.PartnersCreated, 0);
    }
  }
}

TEST_F(ReceivedDocumentsTest, MemosKeepTheirLastLineAndAnOlderPackageLoadsWithoutAuthorisedPerson) {
  // Leaves out two fields to stand for a package from a program that did not have them yet; the
  // loader has to fall back to zero and to an empty series.
  MakeDocumentSet({"FDI_AUTORIZADO", "FTI_SERIE"});
  // The package does not describe the product, so the local company must know K0001.
  // Classification 2 makes it a composite, which is what makes the loader look for parts.
  Add(modules->InventarioFiles.FI_INVENTARIOS, [](nuxtor::TNUXTORTable& t) {
    S(t, "FI_CODIGO", "K0001");
    S(t, "FI_DESCRIPCION", "Combo desayuno");
    S(t, "FI_CATEGORIA", "01");
    S(t, "FI_UNIDAD", "UND");
    S(t, "FI_MONEDA", "1");
    B(t, "FI_STATUS", true);
    I(t, "FI_CLASIFICACION", 2);
  });
  const int32_t key = Header(11, "00000005");
  std::string memo;
  // Thirty lines run past index 20, the last one checked below. Index i holds line i + 1, so index
  // 20 must hold linea 21.
  for (int i = 1; i <= 30; ++i) memo += "linea " + std::to_string(i) + "\r\n";
  Line("SDetalleVenta", key, 1, 11, "00000005", 7, 0, true, "K0001", [&](nuxtor::TNUXTORTable& t) {
    S(t, "FDI_MEMODETALLE", memo);
    B(t, "FDI_USASERIALES", true);
  });
  Add(Table("SDetallePartes"), [&](nuxtor::TNUXTORTable& t) {
    I(t, "FDC_AUTOINCOPERACION", key);
    I(t, "FDC_RANDOMITEM", 101);
    S(t, "FDC_CODEPRODUCTO", "K0001");
    S(t, "FDC_CODEPARTE", "P0004");
    C(t, "FDC_CANTIDAD", "2");
    C(t, "FDC_CANTIDADPRODUCTO", "1");
  });
  // The two serials differ only in their text and visibility, so the hidden flag alone explains
  // why the second is not loaded.
  for (const auto& [serial, visible] : {std::pair{"SN-1", true}, std::pair{"SN-2", false}}) {
    Add(Table("Sseriales"), [&](nuxtor::TNUXTORTable& t) {
      I(t, "FS_TIPO", 9);
      S(t, "FS_SERIAL", serial);
      S(t, "FS_CODIGOP", "K0001");
      I(t, "FS_RANDOMITEM", 101);
      I(t, "FS_OPERACIONAUTOINCREMENT", key);
      B(t, "FS_VISIBLE", visible);
    });
  }
  TReceivedDocuments& l = Loader();
  l.LoadEncabezadoDocumento(0, "7", "S1");
  EXPECT_EQ(l.LocalEncabezado.Total_DireccionDespacho[0].str(), "Av. Bolívar 12");  // no line break after it
  EXPECT_EQ(l.LocalEncabezado.Total_Serie, "");  // no series in the package
  bool recalcular = true;
  l.LoadDetalleMovimiento("7", "0", recalcular);
  ASSERT_EQ(l.LoadItems.size(), 1u);
  const RegItemsProducto& item = *l.LoadItems[0].Item;
  EXPECT_EQ(item.KeyAutorizado, 0);
  EXPECT_EQ(item.DetalleMemo[0].str(), "linea 1");
  EXPECT_EQ(item.DetalleMemo[20].str(), "linea 21");
  ASSERT_EQ(l.LoadCompuesto.size(), 1u);  // a composite brings its parts
  EXPECT_EQ(l.LoadCompuesto[0].SubProducto, "P0004");
  // The part's row was written without a depot; 7 is the source depot of the header and of its
  // line.
  EXPECT_EQ(l.LoadCompuesto[0].DepOrigenComp, 7);
  EXPECT_EQ(l.LoadCompuesto[0].PDescripcion, "Café molido 500 g");
  ASSERT_EQ(l.LoadSeriales.size(), 1u);  // the visible serial only
  EXPECT_EQ(l.LoadSeriales[0].Data.Code, "SN-1");
  EXPECT_EQ(l.LoadSeriales[0].RandomTrans, 101);
}

TEST_F(ReceivedDocumentsTest, APackageTableWithoutAFieldTheLoaderReadsIsRefused) {
  MakeDocumentSet();
  // Remakes one table of the set without a field the loader depends on. Opening the set must fail,
  // before a document is read from it.
  MakeTable("SDetalleVenta", package, {"FDI_CODIGO"});
  try {
    TPackageDocumentSet::Open(package);
    FAIL() << "opened";
  } catch (const EExchangeError& refusal) {
    EXPECT_STREQ(refusal.what(), "La tabla SDetalleVenta del paquete no tiene el campo FDI_CODIGO.");
  }
}

TEST_F(ReceivedDocumentsTest, BankMovementsMakeTheirAccountAndAreTakenOncePerBranch) {
  MakeTable("Stransbanco", package);
  nuxtor::TNUXTORTable& movements = Table("Stransbanco");
  Add(movements, [](nuxtor::TNUXTORTable& t) {
    S(t, "FTB_BANCO", "0102-0001");
    I(t, "FTB_TIPO", 2);
    S(t, "FTB_DOCUMENTO", "D-1");
    C(t, "FTB_MONTO", "100");
  });
  // The check works on the current row, so the cursor is put on the movement first.
  movements.First();
  TReceivedDocuments l(*modules);
  l.MonedaLocal = "1";
  // The account does not exist yet. The call creates it, with a name made from BANCO and the
  // branch's name in capitals, and answers true because the movement is new.
  EXPECT_TRUE(l.VerificandoBanco(movements, "0102-0001", "Sucursal Este", 7));
  nuxtor::TNUXTORTable& accounts = modules->BancosFiles.FB_BANCO;
  accounts.SetIndexName("");
  ASSERT_TRUE(accounts.FindKey({nuxtor::Variant("0102-0001")}));
  EXPECT_EQ(accounts.FieldByName("FB_DESCRIPCION")->AsString(), "BANCO SUCURSAL ESTE");
  nuxtor::TNUXTORTable& fixed = modules->SistemaFiles.FX_FIXED;
  fixed.SetIndexName("");
  EXPECT_TRUE(fixed.FindKey({nuxtor::Variant("6"), nuxtor::Variant("0102-0001")}));
  // The local copy has the same bank, kind, document and origin but no amount, and it is still
  // recognised as the same movement below.
  Add(modules->BancosFiles.FTB_TRANBANCOS, [](nuxtor::TNUXTORTable& t) {
    S(t, "FTB_BANCO", "0102-0001");
    I(t, "FTB_TIPO", 2);
    S(t, "FTB_DOCUMENTO", "D-1");
    I(t, "FTB_SUCURSALORIGEN", 7);
  });
  EXPECT_FALSE(l.VerificandoBanco(movements, "0102-0001", "Sucursal Este", 7));
  // The same document number coming from branch 8 is a different movement, because the origin is
  // part of the comparison.
  EXPECT_TRUE(l.VerificandoBanco(movements, "0102-0001", "Sucursal Oeste", 8));
}

}  // namespace
