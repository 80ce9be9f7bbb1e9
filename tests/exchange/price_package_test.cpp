// The price and product package: built at the head office per branch with
// what was ticked, applied at branch 7 in one transaction (new products
// whole, existing ones with their cost record, new barcodes, parts and
// offers), never twice and never older than the last one.
#include <filesystem>

#include <gtest/gtest.h>

#include "core/cost_record.h"
#include "exchange/cost_file.h"
#include "exchange/exchange_lock.h"
#include "exchange/exchange_text.h"
#include "exchange/price_package_apply.h"
#include "exchange/price_package_export.h"
#include "tests/exchange/package_edit.h"
#include "tests/exchange/two_companies.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/support/commit_kill.h"
#include "tests/support/scenario.h"
#include "tests/support/write_faults.h"

namespace fs = std::filesystem;

namespace {

// A branch applying the price package args[1] of the company args[0] from
// head office args[2], killed at commit step args[3].
KELVO_SCENARIO(price_apply_killed_at) {
  // Runs in a child process, because the kill ends the process it strikes. A missing argument
  // makes at() throw rather than run with a default.
  ChildCompany company(args.at(0));
  SameRunEveryTime();
  TPackageExpectation expected;
  // The child rebuilds the expectation itself, since it shares no memory with the test that
  // started it: the head office comes as an argument, while the branch and its keys are fixed
  // here.
  expected.Matriz = args.at(2);
  expected.Sucursal = 7;
  expected.Clave = kelvo_test::BranchKeys();
  // Armed after the company is open and just before the apply, so opening the company cannot set
  // off the kill.
  kelvo_test::KillAtCommitStep(std::stoi(args.at(3)), true);
  TPriceApply apply(*company.modules);
  // Exit code 0 stands for an applied package and 1 for a refused one, so a child that ran to its
  // end can be told from one that applied nothing.
  return apply.ProcesarArchivosDePreciosCasaMatriz(args.at(1), expected).Aplicado ? 0 : 1;
}

// Plays both ends of the exchange in one test. Export switches to the head office and packs, the
// inherited Deliver brings the file to the branch, and Apply switches to the branch and takes it
// in. BranchTables then reads the branch's files directly, so two snapshots can be compared for
// equality. The open company is shared state: each of these steps selects the company it needs,
// and a test must not count on the one left open before.
class PricePackageTest : public TwoCompaniesTest {
 protected:
  // Exports at the head office for `branches`; the packages made.
  std::vector<TPricePackage> Export(const TPriceExportOptions& options, const std::vector<int>& branches = {7}) {
    // The head office has to be the open company before anything is prepared, because a test may
    // call Export again after working at the branch.
    UseHead();
    TPriceExport run(options);
    const std::string work = SucursalesFolder(kProcesos);
    // Preparar leaves the tables in the work folder and their names in ListaUpdate, which is what
    // MakeCriptFile packs for each branch. The work files can therefore be deleted only after
    // packing. One preparation serves all branches in the list, so they receive the same data in
    // separate packages.
    run.Preparar(Data(head), work);
    std::vector<TPriceBranch> list;
    for (int code : branches) list.push_back({code, "Sucursal " + std::to_string(code)});
    std::vector<TPricePackage> made = MakeCriptFile(work, run.Tables.ListaUpdate, list, matriz);
    run.Tables.BorrarArchivosProceso(work);
    return made;
  }
  // Ticks the costs and every price level. Offers and presentations are left at their defaults; a
  // test that wants them sets the flags on the returned copy.
  static TPriceExportOptions AllPrices() {
    TPriceExportOptions o;
    o.Costos = true;
    o.Precios.fill(true);
    return o;
  }
  // The records of a package's cost file, unpacked into a scratch folder.
  std::vector<RegCostos> Costs(const TPricePackage& package) {
    const std::string scratch = dir.File("scratch/");
    TPackageExpectation e = Expected();
    // Expected() is used unchanged for branch 7, but a package may be for another one, such as
    // branch 3, so the branch is taken from the package before unpacking.
    e.Sucursal = package.Sucursal.Codigo;
    UnpackPackage(package.Carpeta + package.Archivo, e, scratch);
    return LeerExpCostos(scratch + kCostFileName, package.Archivo);
  }
  TPriceApplyResult Apply(const std::string& file) {
    // Must come before modules is dereferenced: BranchTables drops the open company, and a test
    // often takes a snapshot just before applying.
    UseBranch();
    TPriceApply apply(*modules);
    return apply.ProcesarArchivosDePreciosCasaMatriz(file, Expected());
  }
  // The branch's tables a price package writes.
  std::map<std::string, std::vector<std::string>> BranchTables() {
    // The company is closed before its files are read, so the rows come from what is stored and
    // not from tables still open in the modules. Afterwards modules is empty, and UseBranch has to
    // run before it is used again.
    modules.reset();
    nuxtor::FreeDefaultComponents();
    std::map<std::string, std::vector<std::string>> tables;
    for (const char* name : {"Sinventario", "Scategoria", "Scompuesto", "SCodeBar", "SInvOferta", "SFixed",
                             "SIntercambio"}) {
      tables[name] = Rows(Data(branch), name);
    }
    return tables;
  }
  static RegCostos Fixed(const std::string& folder, const std::string& code) {
    nuxtor::TNUXTORTable t;
    t.SetSessionName("");
    t.SetDatabaseName(folder);
    t.SetTableName("SFixed");
    t.Open();
    // A missing row only marks the test as failed, because ASSERT cannot be used in a function
    // that returns a value. The code is printed to tell which product had no cost record.
    EXPECT_TRUE(t.FindKey({nuxtor::Variant("B"), nuxtor::Variant(code)})) << code;
    // The costs are stored as one block of bytes in the row, so they are first turned into a
    // record and then completed by ReadFixedCostos.
    RegCostos r = CostosFromImage(t.FieldByName("FX_COSTOS")->AsBytes());
    ReadFixedCostos(r);
    t.Close();
    return r;
  }
  // The offers of `folder`: product|description|kind, sorted.
  static std::vector<std::string> Offers(const std::string& folder) {
    nuxtor::TNUXTORTable t;
    t.SetSessionName("");
    t.SetDatabaseName(folder);
    t.SetTableName("SInvOferta");
    t.Open();
    std::vector<std::string> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      rows.push_back(t.FieldByName("FO_PRODUCTO")->AsString() + "|" + t.FieldByName("FO_DESCRIPCION")->AsString() +
                     "|" + t.FieldByName("FO_TIPOOFERTA")->AsString());
    }
    // Sorting makes the comparison independent of the order in which the rows were written, which
    // may differ between a fresh export and a branch that already had offers.
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // The combo K0001 (two P0001 and one P0004) with its cost row.
  static void AddCombo(const std::string& folder) {
    // Classification 2 makes K0001 a composite. The same combo is added to both companies, so a
    // test can change one side and see the change arrive at the other.
    Add(folder, "Sinventario", {{"FI_CODIGO", "K0001"}, {"FI_DESCRIPCION", "Combo"}, {"FI_CATEGORIA", "GEN"},
                                {"FI_CLASIFICACION", "2"}});
    Add(folder, "Scompuesto", {{"FC_CODIGOC", "K0001"}, {"FC_CODIGOP", "P0001"}, {"FC_CANTIDAD", "2"},
                               {"FC_VISIBLE", "True"}});
    Add(folder, "Scompuesto", {{"FC_CODIGOC", "K0001"}, {"FC_CODIGOP", "P0004"}, {"FC_CANTIDAD", "1"},
                               {"FC_VISIBLE", "True"}});
    // The key is the type B plus the product code, the same pair that Fixed looks up. No costs are
    // filled in; the row only has to exist for the combo.
    Add(folder, "SFixed", {{"FX_TIPO", "B"}, {"FX_CODIGO", "K0001"}});
  }
  // The parts of K0001 in `folder`: part|quantity|visible.
  static std::vector<std::string> Parts(const std::string& folder) {
    // Reads the whole table without filtering on the combo's code, so the result means the parts
    // of K0001 only while no other composite has rows in this folder.
    nuxtor::TNUXTORTable t;
    t.SetSessionName("");
    t.SetDatabaseName(folder);
    t.SetTableName("Scompuesto");
    t.Open();
    std::vector<std::string> rows;
    for (t.First(); !t.Eof(); t.Next()) {
      rows.push_back(t.FieldByName("FC_CODIGOP")->AsString() + "|" + t.FieldByName("FC_CANTIDAD")->AsString() + "|" +
                     t.FieldByName("FC_VISIBLE")->AsString());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // A delivered package waits in RECIBOS and is moved to PROCESADOS once it has been dealt with.
  // Tests look at both folders to tell a finished package from one that is still pending.
  std::string Recibos() const { return Data(branch) + "Sucursales/RECIBOS/"; }
  std::string Procesados() const { return Data(branch) + "Sucursales/PROCESADOS/"; }
};

TEST_F(PricePackageTest, NothingStartsWithoutCostsOrAPrice) {
  TPriceExportOptions none;
  // Offers alone are not enough to start an export; ticking one price level, here index 4 or the
  // fifth, is.
  none.Ofertas = true;
  EXPECT_EQ(OkOpcionesPrecios(none), "Marque los costos o al menos un precio para enviar.");
  none.Precios[4] = true;
  EXPECT_EQ(OkOpcionesPrecios(none), "");
  UseHead();
  // Preparar is called directly with nothing ticked, to show that it refuses by itself and does
  // not depend on the caller having asked OkOpcionesPrecios first.
  TPriceExport run(TPriceExportOptions{});
  EXPECT_THROW(run.Preparar(Data(head), SucursalesFolder(kProcesos)), std::exception);
}

TEST_F(PricePackageTest, OnlyTheTickedPricesTravelOnePackagePerBranch) {
  TPriceExportOptions o;
  o.Precios[0] = o.Precios[2] = true;  // "Precio1" and "Precio3", no costs
  RegisterBranch(3, "Sucursal 3");
  const std::vector<TPricePackage> made = Export(o, {3, 7});
  ASSERT_EQ(made.size(), 2u);
  // A set drops repeated values, so finding two entries after the loop proves that each branch's
  // package got an Id of its own.
  std::set<std::string> ids;
  for (const TPricePackage& p : made) {
    ASSERT_TRUE(p.Ok()) << p.Mensaje;
    // The name carries the working date 05/03/2024 as 20240305, followed by the branch code, so
    // packages made on one day for different branches do not collide.
    EXPECT_EQ(p.Archivo, "FILEENV10020240305" + FormatearCodeSucursal(p.Sucursal.Codigo) + ".ZIP");
    TPackageExpectation e = Expected();
    e.Sucursal = p.Sucursal.Codigo;
    const TPackageManifest m = CheckPackage(p.Carpeta + p.Archivo, e);
    EXPECT_EQ(m.Sucursal, p.Sucursal.Codigo);
    ids.insert(m.Id);
  }
  EXPECT_EQ(ids.size(), 2u);
  const std::vector<RegCostos> records = Costs(made[1]);
  ASSERT_EQ(records.size(), 5u);  // P0001 … P0005
  for (const RegCostos& r : records) {
    // Costs were not ticked, so their fields travel as zero instead of being left out of the
    // record. A value here would show the branch figures that nobody chose to send.
    for (Currency cost : {r.CostoAnteriorBs, r.CostoAnteriorEx, r.CostoActualBs, r.CostoActualEx, r.CostoPromedioBs,
                          r.CostoPromedioEx}) {
      EXPECT_EQ(cost, Currency()) << r.CodeCompra;
    }
    // Indexes start at zero: 1, 3, 4 and 5 are levels 2, 4, 5 and 6, the ones left unticked when
    // indexes 0 and 2 were set. The message prints level + 1 for that reason.
    for (int level : {1, 3, 4, 5}) {
      const RegUnPrecio& p = r.Precios[level];
      EXPECT_EQ(p.TotalPrecio, Currency()) << r.CodeCompra << " " << level + 1;
      EXPECT_EQ(p.SinImpuesto, Currency());
      EXPECT_EQ(p.Utilidad, Currency());
      EXPECT_EQ(p.MtoImpuesto1, Currency());
    }
  }
  // P0001 at 1.50 + 16 %: 1.74, margin 0.30, on levels 1 and 3.
  const RegCostos& p0001 = records.front();
  EXPECT_EQ(p0001.CodeCompra, "P0001");
  for (int level : {0, 2}) {
    EXPECT_EQ(p0001.Precios[level].TotalPrecio, Currency::Parse("1.74"));
    EXPECT_EQ(p0001.Precios[level].Utilidad, Currency::Parse("0.30"));
  }
}

TEST_F(PricePackageTest, AChosenOfferSendsOnlyItsRowsPresentationsAll) {
  const std::string data = Data(head);
  Add(data, "SInvOferta", {{"FO_PRODUCTO", "P0001"}, {"FO_DESCRIPCION", "OFERTA A"}, {"FO_TIPOOFERTA", "0"}});
  Add(data, "SInvOferta", {{"FO_PRODUCTO", "P0001"}, {"FO_DESCRIPCION", "OFERTA B"}, {"FO_TIPOOFERTA", "0"}});
  Add(data, "SInvOferta", {{"FO_PRODUCTO", "P0002"}, {"FO_DESCRIPCION", "PRES 6"}, {"FO_TIPOOFERTA", "1"}});
  Add(data, "SInvOferta", {{"FO_PRODUCTO", "P0004"}, {"FO_DESCRIPCION", "PRES 12"}, {"FO_TIPOOFERTA", "1"}});
  // The first round sends the whole catalogue and the second only the range P0001 to P0002. The
  // chosen name filters rows of kind 0, so OFERTA B drops out in both rounds, while rows of kind 1
  // are held back only by the product range.
  for (bool whole : {true, false}) {
    TPriceExportOptions o = AllPrices();
    o.Ofertas = o.Presentaciones = true;
    o.OfertaElegida = "OFERTA A";
    if (!whole) {
      // Both ends of the range are included, which is why the second round carries two cost
      // records where the first carries five.
      o.Filtro.Desde = "P0001";
      o.Filtro.Hasta = "P0002";
    }
    const std::vector<TPricePackage> made = Export(o);
    ASSERT_TRUE(made.at(0).Ok()) << made[0].Mensaje;
    const std::string scratch = dir.File("offers/");
    UnpackPackage(made[0].Carpeta + made[0].Archivo, Expected(), scratch);
    // A selection of P0001 and P0002 leaves P0004's presentation behind.
    const std::vector<std::string> expected =
        whole ? std::vector<std::string>{"P0001|OFERTA A|0", "P0002|PRES 6|1", "P0004|PRES 12|1"}
              : std::vector<std::string>{"P0001|OFERTA A|0", "P0002|PRES 6|1"};
    EXPECT_EQ(Offers(scratch), expected) << (whole ? "whole" : "selection");
    EXPECT_EQ(Costs(made[0]).size(), whole ? 5u : 2u);
    // Both rounds give the package the same name, as branch and working date do not change, so the
    // first file is removed before the second is made.
    fs::remove(made[0].Carpeta + made[0].Archivo);
  }
}

// A branch whose product rows differ from the head office's, then the
// package applied: what arrives, what stays, and the second time.
TEST_F(PricePackageTest, AppliedAtTheBranchOnceWhole) {
  const std::string hq = Data(head), br = Data(branch);
  // Head office: a new product with its department and barcode, a barcode
  // for P0001 the branch gives P0002, the combo without coffee and with
  // three flour packs, two offers.
  Add(hq, "Scategoria", {{"FD_CODIGO", "NUE"}, {"FD_DESCRIPCION", "Nuevos"}});
  // P0009 exists only at the head office and belongs to a department the branch lacks too, so
  // applying it has to bring the department, the product, the barcode and the cost row together.
  Add(hq, "Sinventario", {{"FI_CODIGO", "P0009"}, {"FI_DESCRIPCION", "Leche 1 l"}, {"FI_CATEGORIA", "NUE"},
                          {"FI_CLASIFICACION", "0"}, {"FI_DESCRIPCIONDETALLADA", "Leche entera"}});
  Add(hq, "SCodeBar", {{"FBARRA_CODE", "7590009"}, {"FBARRA_PRODUCTO", "P0009"}});
  Add(hq, "SCodeBar", {{"FBARRA_CODE", "7591111"}, {"FBARRA_PRODUCTO", "P0001"}});
  Add(hq, "SCodeBar", {{"FBARRA_CODE", "7591112"}, {"FBARRA_PRODUCTO", "P0001"}});
  AddCombo(hq);
  AddCombo(br);
  {
    // The block ends the table's life before the export opens the same file.
    nuxtor::TNUXTORTable parts;
    parts.SetSessionName("");
    parts.SetDatabaseName(hq);
    parts.SetTableName("Scompuesto");
    parts.Open();
    for (parts.First(); !parts.Eof(); parts.Next()) {
      parts.Edit();
      // One change per part: P0004 becomes hidden and keeps its quantity 1, and P0001 goes from 2
      // to 3 and stays visible. Each kind of change can then be recognised separately at the
      // branch.
      if (parts.FieldByName("FC_CODIGOP")->AsString() == "P0004") parts.FieldByName("FC_VISIBLE")->SetAsBoolean(false);
      else parts.FieldByName("FC_CANTIDAD")->SetAsString("3");
      parts.Post();
    }
  }
  Add(hq, "SInvOferta", {{"FO_PRODUCTO", "P0001"}, {"FO_DESCRIPCION", "OFERTA A"}, {"FO_TIPOOFERTA", "0"}});
  Add(hq, "SInvOferta", {{"FO_PRODUCTO", "P0001"}, {"FO_DESCRIPCION", "OFERTA C"}, {"FO_TIPOOFERTA", "0"}});
  {
    RegCostos cost;
    cost.CostoActualBs = Currency::Parse("2.10");
    // 2.50 plus 16 % is 0.40 more, giving the total of 2.90 set on the next line.
    cost.Precios[0].SinImpuesto = Currency::Parse("2.50");
    cost.Precios[0].TotalPrecio = Currency::Parse("2.90");
    const auto image = FixedCostosImage(cost);
    nuxtor::TNUXTORTable fixed;
    fixed.SetSessionName("");
    fixed.SetDatabaseName(hq);
    fixed.SetTableName("SFixed");
    fixed.Open();
    // The row is written by hand because the cost block is binary, while the Add calls in this
    // test pass their values as text.
    fixed.Append();
    fixed.FieldByName("FX_TIPO")->SetAsString("B");
    fixed.FieldByName("FX_CODIGO")->SetAsString("P0009");
    fixed.FieldByName("FX_COSTOS")->SetAsBytes({image.begin(), image.end()});
    fixed.Post();
  }
  // Branch: its own description of P0001, the barcode on P0002, OFERTA A.
  {
    nuxtor::TNUXTORTable inv;
    inv.SetSessionName("");
    inv.SetDatabaseName(br);
    inv.SetTableName("Sinventario");
    inv.Open();
    ASSERT_TRUE(inv.FindKey({nuxtor::Variant("P0001")}));
    inv.Edit();
    // A local description that differs from the head office's shows whether an existing product
    // keeps its own wording when its prices are updated.
    inv.FieldByName("FI_DESCRIPCION")->SetAsString("Harina LOCAL");
    inv.Post();
  }
  Add(br, "SCodeBar", {{"FBARRA_CODE", "7591111"}, {"FBARRA_PRODUCTO", "P0002"}});
  Add(br, "SInvOferta", {{"FO_PRODUCTO", "P0001"}, {"FO_DESCRIPCION", "OFERTA A"}, {"FO_TIPOOFERTA", "0"}});

  TPriceExportOptions o = AllPrices();
  o.Ofertas = true;
  const std::vector<TPricePackage> made = Export(o);
  ASSERT_TRUE(made.at(0).Ok()) << made[0].Mensaje;
  Deliver(made[0].Carpeta + made[0].Archivo);
  const std::string file = made[0].Archivo;

  const TPriceApplyResult result = Apply(file);
  EXPECT_TRUE(result.Aplicado) << result.Mensaje;
  // The new product is P0009. The six updated ones are P0001 to P0005 and the combo K0001, each of
  // which already existed at the branch.
  EXPECT_EQ(result.Mensaje, "Proceso concluido con éxito\nProductos nuevos: 1. Productos actualizados: 6.");
  EXPECT_TRUE(fs::exists(Procesados() + file));
  EXPECT_FALSE(fs::exists(Recibos() + file));
  const auto after = BranchTables();
  const auto has = [&](const char* table, const std::string& prefix) {
    for (const std::string& row : after.at(table)) {
      // Matches only at the start of the row. The closing bar in the prefixes below ends the last
      // field, so a longer value starting with the same text does not count.
      if (row.rfind(prefix, 0) == 0) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("Sinventario", "P0009|Leche 1 l|NUE|Leche entera|"));
  EXPECT_TRUE(has("Sinventario", "P0001|Harina LOCAL|"));
  EXPECT_TRUE(has("Scategoria", "NUE|Nuevos|"));
  EXPECT_TRUE(has("SCodeBar", "7590009|P0009|"));
  EXPECT_TRUE(has("SCodeBar", "7591111|P0002|"));  // not copied onto P0001
  EXPECT_TRUE(has("SCodeBar", "7591112|P0001|"));
  // Both the new quantity and the hidden flag have arrived, and there are still two rows: existing
  // parts were changed in place or replaced, not added a second time.
  EXPECT_EQ(Parts(br), (std::vector<std::string>{"P0001|3|True", "P0004|1|False"}));
  // OFERTA A was on both sides and appears once; OFERTA C was only at the head office and has been
  // added.
  EXPECT_EQ(Offers(br), (std::vector<std::string>{"P0001|OFERTA A|0", "P0001|OFERTA C|0"}));
  const RegCostos p0009 = Fixed(br, "P0009");
  EXPECT_EQ(p0009.CostoActualBs, Currency::Parse("2.10"));
  EXPECT_EQ(p0009.Precios[0].TotalPrecio, Currency::Parse("2.90"));
  EXPECT_EQ(p0009.CodeCompra, "P0009");

  // The same package again changes nothing.
  Deliver(made[0].Carpeta + made[0].Archivo);
  // The file was moved to PROCESADOS by the first apply, so it had to be delivered again before
  // this call can meet it.
  const TPriceApplyResult again = Apply(file);
  EXPECT_FALSE(again.Aplicado);
  EXPECT_EQ(again.Mensaje, "El paquete " + file + " ya fue aplicado.");
  EXPECT_EQ(BranchTables(), after);
  // Re-zipped under a new Id or with its sequence lowered by whoever holds
  // the key, or with a price changed without it: nothing changes.
  const std::vector<kelvo_test::TRepackCase> cases = {
      {"otro Id", [](const std::string&, TPackageManifest& m) { m.Id = std::string(32, 'B'); }, true,
       "El paquete " + file + " ya fue aplicado."},
      {"secuencia rebajada",
       [](const std::string&, TPackageManifest& m) {
         // A fresh Id together with a sequence one below the applied one: a lower number has to be
         // refused just like an equal one.
         m.Id = std::string(32, 'C');
         m.Secuencia -= 1;
       },
       true, "El paquete " + file + " ya fue aplicado."},
      {"otro Id sin la clave", [](const std::string&, TPackageManifest& m) { m.Id = std::string(32, 'D'); }, false,
       "No se aplicó el paquete " + file + ": El paquete " + file +
           " no fue generado por la casa matriz registrada."},
  };
  for (const kelvo_test::TRepackCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round starts from a new copy of the original, because the edit is made in place in
    // RECIBOS and the previous apply may have moved the file.
    Deliver(made[0].Carpeta + made[0].Archivo);
    kelvo_test::RepackPackage(Recibos() + file, dir.File("rezip"), c.edit,
                              c.with_key ? std::optional(kelvo_test::BranchKey()) : std::nullopt);
    const TPriceApplyResult replayed = Apply(file);
    EXPECT_FALSE(replayed.Aplicado);
    EXPECT_EQ(replayed.Mensaje, c.expected);
    EXPECT_EQ(BranchTables(), after);
  }
  // The cases share one file name, so this shows that at least one of them ended in the folder for
  // rejected packages.
  EXPECT_TRUE(fs::exists(Data(branch) + "Sucursales/RECHAZADOS/" + file));

  // One made on an earlier working date is refused.
  fecha = "04/03/2024";
  // Made later than the applied package but with a working date one day before it. The date
  // decides, so it is refused although it has never been seen at the branch.
  const std::vector<TPricePackage> older = Export(o);
  ASSERT_TRUE(older.at(0).Ok());
  Deliver(older[0].Carpeta + older[0].Archivo);
  const TPriceApplyResult refused = Apply(older[0].Archivo);
  EXPECT_FALSE(refused.Aplicado);
  EXPECT_EQ(refused.Mensaje, "El paquete de precios " + older[0].Archivo +
                                 " es anterior al último aplicado (05/03/2024).");
  EXPECT_EQ(BranchTables(), after);
  // Being too old leaves the file where it was delivered; it is not moved on as the applied one
  // was.
  EXPECT_TRUE(fs::exists(Recibos() + older[0].Archivo));
}

TEST_F(PricePackageTest, AFailureAtAnyWriteLeavesTheBranchAsItWas) {
  Add(Data(head), "Sinventario", {{"FI_CODIGO", "P0009"}, {"FI_DESCRIPCION", "Leche 1 l"}, {"FI_CATEGORIA", "ALI"}});
  Add(Data(head), "SCodeBar", {{"FBARRA_CODE", "7590009"}, {"FBARRA_PRODUCTO", "P0009"}});
  Add(Data(head), "SFixed", {{"FX_TIPO", "B"}, {"FX_CODIGO", "P0009"}});
  const std::vector<TPricePackage> made = Export(AllPrices());
  ASSERT_TRUE(made.at(0).Ok());
  const std::string file = made[0].Archivo;
  Deliver(made[0].Carpeta + file);
  const auto before = BranchTables();
  // Round k makes the k-th watched write fail. If the apply needs n such writes, rounds 1 to n
  // fail and round n + 1 succeeds, so the loop finds the number of writes itself and covers each
  // of them.
  for (int k = 1;; ++k) {
    // Needed in every round, because the snapshot at the end of the previous one closed the
    // company.
    UseBranch();
    TPriceApplyResult result;
    {
      TInventarioFiles& inv = modules->InventarioFiles;
      // The faults point at tables inside modules. The enclosing block ends before BranchTables
      // destroys those tables, so the order of these scopes matters.
      kelvo_test::TWriteFaults faults({&inv.FI_INVENTARIOS, &inv.FDB_CODEBAR, &inv.FC_COMPUESTOS, &inv.FII_OFERTAS,
                                       &modules->SistemaFiles.FX_FIXED});
      faults.FailAt(k);
      TPriceApply apply(*modules);
      result = apply.ProcesarArchivosDePreciosCasaMatriz(file, Expected());
    }
    if (result.Aplicado) {
      EXPECT_GT(k, 7);  // a product row, a barcode and seven cost rows at least
      break;
    }
    // The message must carry the injected failure. Otherwise the apply could have stopped for
    // another reason, and the unchanged tables would say nothing about write k.
    EXPECT_NE(result.Mensaje.find(kelvo_test::TWriteFaults::kFailure), std::string::npos) << result.Mensaje;
    EXPECT_EQ(BranchTables(), before) << "write " << k;
    EXPECT_TRUE(fs::exists(Recibos() + file));
    // Stops the test if the apply goes on failing, as the loop has no other end than a success.
    ASSERT_LT(k, 100);
  }
  // The successful round must have changed something; if it had not, the equal snapshots in the
  // failing rounds would prove nothing.
  EXPECT_NE(BranchTables(), before);
}

TEST_F(PricePackageTest, AKillAtEveryCommitStepLeavesAllOrNothing) {
  Add(Data(head), "Sinventario", {{"FI_CODIGO", "P0009"}, {"FI_DESCRIPCION", "Leche 1 l"}, {"FI_CATEGORIA", "GEN"}});
  Add(Data(head), "SFixed", {{"FX_TIPO", "B"}, {"FX_CODIGO", "P0009"}});
  const std::vector<TPricePackage> made = Export(AllPrices());
  ASSERT_TRUE(made.at(0).Ok());
  Deliver(made[0].Carpeta + made[0].Archivo);
  // The company is closed before its folder is copied, so the copy is not taken while the tables
  // are open.
  modules.reset();
  nuxtor::FreeDefaultComponents();
  const std::string pristine = dir.File("pristine");
  fs::copy(branch, pristine, fs::copy_options::recursive);
  // Puts the branch back to the state before the apply, with the delivered package still waiting,
  // so each child starts from the same files. The tables are closed first because the whole folder
  // is deleted.
  const auto restore = [&] {
    modules.reset();
    nuxtor::FreeDefaultComponents();
    fs::remove_all(branch);
    fs::copy(pristine, branch, fs::copy_options::recursive);
  };
  kelvo_test::ScenarioServer children("price_apply_killed_at");
  const auto run_child = [&](int32_t at) {
    // The order follows the scenario's arguments: company folder, package name, head office and
    // commit step.
    return children.Run({branch, made[0].Archivo, matriz, std::to_string(at)});
  };
  const auto snapshot = [&] { return BranchTables(); };
  // At least four commit steps must have been tried, so the test cannot pass by killing nothing.
  // The extra parentheses keep the comma inside the map type from being read as a separator
  // between macro arguments.
  EXPECT_GE((kelvo_test::ExpectAllOrNothingAtEveryCommitStep<std::map<std::string, std::vector<std::string>>>(
                restore, run_child, snapshot)),
            4);
  restore();
}

TEST_F(PricePackageTest, WithoutCostFileNothingChangesAndItMoves) {
  UseHead();
  const std::string work = SucursalesFolder(kProcesos);
  fs::create_directories(work);
  // Built by hand with a single text file, because the normal export refuses to start when neither
  // costs nor prices are ticked.
  std::ofstream(work + "ExpInfo.Txt") << "\r\n";
  TPackageTables tables;
  tables.Listar("ExpInfo.Txt");
  const std::vector<TPricePackage> made = MakeCriptFile(work, tables.ListaUpdate, {{7, "Siete"}}, matriz);
  ASSERT_TRUE(made.at(0).Ok()) << made[0].Mensaje;
  Deliver(made[0].Carpeta + made[0].Archivo);
  const auto before = BranchTables();
  const TPriceApplyResult result = Apply(made[0].Archivo);
  EXPECT_EQ(result.Mensaje, "El paquete no contiene costos ni precios; no se actualizó ningún producto.");
  EXPECT_TRUE(fs::exists(Procesados() + made[0].Archivo));
  const auto after = BranchTables();
  EXPECT_EQ(after.at("Sinventario"), before.at("Sinventario"));
  // One more row in SIntercambio: the package is recorded as received even though no product was
  // touched.
  EXPECT_EQ(after.at("SIntercambio").size(), before.at("SIntercambio").size() + 1);
}

TEST_F(PricePackageTest, AnotherStationHoldingTheLockIsRespected) {
  const std::vector<TPricePackage> made = Export(AllPrices());
  Deliver(made.at(0).Carpeta + made[0].Archivo);
  // Plays another station that already holds the lock, by writing its file into RECIBOS before the
  // apply starts.
  std::ofstream(Recibos() + kExchangeLockName) << "otra-estacion\n1\nANA\n05/03/2024 10:00:00\n";
  // The reply is set in advance, so the question about the lock is answered with no as soon as it
  // is asked.
  answer = mrNo;
  const auto before = BranchTables();
  const TPriceApplyResult result = Apply(made[0].Archivo);
  EXPECT_FALSE(result.Aplicado);
  EXPECT_EQ(BranchTables(), before);
  ASSERT_FALSE(prompts.empty());
  EXPECT_NE(prompts.front().find("otra-estacion"), std::string::npos);
  // The lock belongs to the other station, so declining must leave its file in place.
  EXPECT_TRUE(fs::exists(Recibos() + kExchangeLockName));
}

}  // namespace
