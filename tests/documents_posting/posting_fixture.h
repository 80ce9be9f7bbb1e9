// Fixture of the posting tests: a fresh copy of the demo company connected
// through the data modules, a run whose later steps record their calls
// instead of raising, a document factory (the invoice of the tests), and
// snapshots of tables to compare row for row.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/data/data_modules.h"
#include "core/date_time.h"
#include "core/environment.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "documents/posting/posting_run.h"
#include "engine/dataset/nuxtor_table.h"
#include "tests/core/installed_company.h"
#include "tests/support/commit_kill.h"
#include "tests/support/scenario.h"

// A run whose later steps (the steps other areas build) record their calls.
class TRecordingRun : public PostingRun {
 public:
  using PostingRun::PostingRun;
  std::vector<std::string> Steps;
  void UpdateRealCostoDeVentas() override { Steps.push_back("UpdateRealCostoDeVentas"); }
  void GoUpdateInventario(int32_t line) override { Steps.push_back("GoUpdateInventario " + std::to_string(line)); }
  void CheckPasosDisponibles() override {}  // the stock step is recorded too
  void UpdateComisionesDeVenta(nuxtor::TNUXTORTable&, int32_t line) override {
    Steps.push_back("UpdateComisionesDeVenta " + std::to_string(line));
  }
  void UpdateProveedoresOperacion(int32_t line) override {
    Steps.push_back("UpdateProveedoresOperacion " + std::to_string(line));
  }
  void UpdateClientesOperacion(int32_t line) override {
    Steps.push_back("UpdateClientesOperacion " + std::to_string(line));
  }
  void GoUpdateCuentasXPagar() override { Steps.push_back("GoUpdateCuentasXPagar"); }
  void GoUpdateCuentasXCobrar() override { Steps.push_back("GoUpdateCuentasXCobrar"); }
  void UpdateCargoXTransformacion() override {
    Steps.push_back("UpdateCargoXTransformacion");
    if (LastStep) LastStep();
  }
  std::function<void()> LastStep;  // run inside the transaction, last
};

// A run one of whose steps has not landed: it refuses every sales document.
class TUnbuiltStepRun : public PostingRun {
 public:
  using PostingRun::PostingRun;
  void UpdateRealCostoDeVentas() override { PasoNoDisponible("UpdateRealCostoDeVentas"); }
};

// Points the settings at an installed company and connects the modules the
// way the program does (the desktop route).
inline void ConnectCompany(TKelvoDataModules& modules) {
  TKelvoSettings& s = Settings();
  s.FechaSistema = "15/03/2026";
  s.LenDocument = 8;
  s.ActiveUser = "1";
  modules.SistemaFiles.InitConexionesDatos(false);
}

// The run stops in its last step, inside the transaction, says "held" and
// waits for the test (a child process of the test).
inline void HoldInLastStep(TRecordingRun& run) {
  run.LastStep = [] {
    kelvo_test::ScenarioSay("held");
    kelvo_test::ScenarioWait();
  };
}

// A child that must write the same rows in every run (commit_kill.h): the
// clock stopped at noon of the working date, a fixed random sequence.
inline void SameRunEveryTime() {
  TEnvironment& environment = Environment();
  TDateTime noon = 0;
  TryEncodeDate(2026, 3, 15, noon);
  noon += 0.5;
  environment.Now = [noon] { return noon; };
  environment.Random = [seed = uint32_t{1}](int32_t range) mutable {
    seed = seed * 1103515245u + 12345u;
    return range <= 0 ? 0 : static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(range));
  };
}

// The side of a child process of a test: settings and modules on the
// company of `folder`.
struct ChildCompany {
  explicit ChildCompany(const std::string& folder) {
    ResetSettings();
    UseCompany(folder);
    Settings()._MAXRETRYCOUNT = 200;
    Settings()._MAXWAITTIME = 20;
    SetMessageDlgHandler([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrOk; });
    modules = std::make_unique<TKelvoDataModules>(terminator);
    ConnectCompany(*modules);
  }
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
};

// A station of a child process posting beside another: the tables opened
// as a document window keeps them across its postings, "go" awaited so both
// start together, then `count` runs of `make` posted. A posting that finds
// the counter locked past the engine's retries rolls back whole and is
// posted again, as its user would. Returns the child's exit code: 0, 1 a
// run refused, 2 locked too often.
inline int PostSideBySide(ChildCompany& company, int count,
                          const std::function<std::unique_ptr<PostingRun>(TKelvoDataModules&)>& make) {
  TKelvoDataModules& modules = *company.modules;
  modules.DataModuleTrans.TransaccionesDeInventarioOpenFiles(&modules.SistemaFiles.qzDataBaseI, false);
  modules.SistemaFiles.SistemaOpenFiles();
  kelvo_test::ScenarioWait();
  int refused = 0;
  for (int i = 0; i < count;) {
    std::unique_ptr<PostingRun> run = make(modules);
    run->DeriveSwitches();
    try {
      run->Run();
    } catch (const nuxtor::EDatabaseError&) {
      if (++refused > 100) return 2;
      continue;
    }
    if (!run->OkUpdate) return 1;
    ++i;
  }
  return 0;
}

// Every row of a table of the data folder (or of `folder`), each field as
// text, in the primary order.
inline std::vector<std::string> TableRows(TKelvoDataModules& modules, const std::string& name,
                                          const std::string& folder = {}) {
  nuxtor::TNUXTORTable table;
  modules.SistemaFiles.Openfiles(table, name + Settings().EXTDATOS,
                                 folder.empty() ? Settings().DATABASEPATH + Settings().DATAPATH : folder,
                                 &modules.SistemaFiles.qzDataBaseI, true);
  std::vector<std::string> rows;
  for (table.First(); !table.Eof(); table.Next()) {
    std::string row;
    for (int i = 0; i < table.FieldCount(); ++i) {
      nuxtor::TField* field = table.Fields()[i];
      row += field->IsNull() ? std::string("<null>") : field->AsString();
      row += '|';
    }
    rows.push_back(row);
  }
  table.Close();
  return rows;
}

// The tables a posting of these tests may write.
// Every table component a posting of these tests writes through.
inline std::vector<nuxtor::TNUXTORTable*> PostedTables(TKelvoDataModules& modules) {
  TDataModuleTrans& t = modules.DataModuleTrans;
  return {&modules.SistemaFiles.F_CONFIGINIT, &t.FTI_OPERACIONINV, &t.FTI_ITEMSVTA, &t.FTI_ITEMSCOMP, &t.FTI_ITEMINV,
          &modules.InventarioFiles.FS_SERIALES, &modules.InventarioFiles.FL_INVLOTES};
}

// The tables of CompanySnapshot.
inline std::vector<std::string> CompanyTables() {
  const std::string inv = Settings().PREFIJOINV;
  return {"SSistema", "SOperacionInv", "SDetalleVenta", "SDetalleCompra", "SDetalleInv", "Sseriales" + inv,
          "Sinvlote" + inv};
}

inline std::map<std::string, std::vector<std::string>> CompanySnapshot(TKelvoDataModules& modules) {
  std::map<std::string, std::vector<std::string>> snapshot;
  for (const std::string& name : CompanyTables()) snapshot[name] = TableRows(modules, name);
  return snapshot;
}

// The rows of tables of the data folder as TableRows reads them, for the
// loops that read the same tables after every step: the rows of each state
// read are kept under the bytes of the table's files, and a table whose
// files hold those very bytes again, with no journal of its own left to
// recover and no file open in this process (where the engine could hold
// what is not on disk yet), has those rows without being opened. Any other
// table is opened and read, so the rows are always what an open would
// read, and a difference is still named by table, row and field.
class TTableRowsCache {
 public:
  // `read` reads one table's rows through the engine (TableRows).
  explicit TTableRowsCache(std::function<std::vector<std::string>(const std::string&)> read)
      : read_(std::move(read)) {}

  std::map<std::string, std::vector<std::string>> Snapshot(const std::vector<std::string>& names) {
    // As /proc/self/fd names the open files: absolute, with no link or
    // doubled separator.
    std::error_code error;
    std::string folder =
        std::filesystem::weakly_canonical(ResolvePath(Settings().DATABASEPATH + Settings().DATAPATH), error).string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::set<std::string> open = OpenFiles();
    std::map<std::string, std::vector<std::string>> files;  // lower-case table name: its files
    if (DIR* handle = ::opendir(folder.c_str())) {
      while (const dirent* entry = ::readdir(handle)) {
        const std::string name = entry->d_name;
        const std::size_t dot = name.find('.');
        if (dot != std::string::npos && dot > 0) files[Lower(name.substr(0, dot))].push_back(name);
      }
      ::closedir(handle);
    }
    std::map<std::string, std::vector<std::string>> rows;
    for (const std::string& name : names) {
      std::vector<std::string> own = files[Lower(name)];
      std::sort(own.begin(), own.end());
      std::string bytes;
      bool known = !own.empty();
      for (const std::string& file : own) {
        const std::string path = folder + "/" + file;
        const std::string lower = Lower(file);
        if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".jnl") == 0 || open.count(path) != 0) known = false;
        Append(path, file, bytes);
      }
      auto& states = states_[name];
      const auto state = known ? states.find(bytes) : states.end();
      if (state != states.end()) {
        rows[name] = state->second;
        ++hits_;
        continue;
      }
      rows[name] = read_(name);
      ++reads_;
      if (known) states.emplace(std::move(bytes), rows[name]);
      open = OpenFiles();  // the read may have opened more than its table
    }
    return rows;
  }
  int Hits() const { return hits_; }
  int Reads() const { return reads_; }

 private:
  static std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  }
  // Appends the name and the bytes of the file at `path`.
  static void Append(const std::string& path, const std::string& name, std::string& bytes) {
    bytes += name;
    bytes += '\n';
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat status {};
    if (::fstat(fd, &status) == 0) {
      const std::size_t at = bytes.size();
      bytes.resize(at + static_cast<std::size_t>(status.st_size));
      std::size_t done = 0;
      while (done < static_cast<std::size_t>(status.st_size)) {
        const ssize_t got = ::pread(fd, bytes.data() + at + done, bytes.size() - at - done, static_cast<off_t>(done));
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
      }
      bytes.resize(at + done);
    }
    ::close(fd);
  }
  // The files this process has open.
  static std::set<std::string> OpenFiles() {
    std::set<std::string> paths;
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error)) {
      std::error_code unreadable;
      const auto target = std::filesystem::read_symlink(fd.path(), unreadable);
      if (!unreadable) paths.insert(target.string());
    }
    return paths;
  }

  std::function<std::vector<std::string>(const std::string&)> read_;
  std::map<std::string, std::map<std::string, std::vector<std::string>>> states_;  // table: bytes: rows
  int hits_ = 0, reads_ = 0;
};

// The invoice of the tests: (a) 3 x P0001 at cost 45.00, real cost 30.00,
// line discount 5.00; (b) a text line; (c) 1 x P0002 at 80.00 and 60.00;
// the entry row; paid 100.00 in cash.
template <typename Run = TRecordingRun>
std::unique_ptr<Run> TestInvoice(TKelvoDataModules& modules) {
  auto run = std::make_unique<Run>(modules);
  run->TipoOperacion = _Ventas;
  run->AumentaCorrelativo = true;
  RegEncOperacion& h = run->EncabezadoOperacion;
  h.Tipo_Documento = _Ventas;
  h.NameDocumento = "NO_FACTURA";
  h.StatusOp = StatusProcesada;
  h.Dep_Source = 1;
  h.Total_Bruto = Curr("215");
  h.Total_Neto = Curr("100");
  h.Total_RegistroCancelado[0].TipoPago = 0;
  h.Total_RegistroCancelado[0].MontoPago = Curr("100");
  auto line = [](const char* code, const char* quantity, const char* cost, const char* real) {
    auto item = std::make_shared<RegItemsProducto>();
    item->Code = item->RealCode = code;
    item->Cantidad = Curr(quantity);
    item->CostoPrecio = Curr(cost);
    item->CostoReal = Curr(real);
    item->DepositoUpdateS = 1;
    return item;
  };
  auto a = line("P0001", "3", "45", "30");
  a->DescuentoParcialMonto = Curr("5");
  a->PrecioSinDescuento = Curr("50");
  a->DescuentoParcial = Curr("10");
  a->PrecioConDescuento = Curr("45");
  a->MontoImpuesto1 = Curr("7.2");
  a->IVA1 = Curr("16");
  a->IVA1PORCENT = true;
  a->PrecioDeVenta = Curr("52.2");
  auto b = std::make_shared<RegItemsProducto>();
  b->Code = b->RealCode = "?Entregar por la tarde";
  b->DetalleDescr = "?Entregar por la tarde";
  b->Descripcion = "Entregar por la tarde";
  b->TipoNodoItem = 1;
  b->DepositoUpdateS = 1;
  auto c = line("P0002", "1", "80", "60");
  run->ListUpdate = {{"P0001", a}, {"?Entregar por la tarde", b}, {"P0002", c}, {"", nullptr}};
  return run;
}

// A run with its receivable side whose steps of other areas that have not
// landed do nothing; LastStep runs inside the transaction, last.
class TReceivableRun : public PostingRun {
 public:
  using PostingRun::PostingRun;
  void UpdateRealCostoDeVentas() override {}
  void UpdateComisionesDeVenta(nuxtor::TNUXTORTable&, int32_t) override {}
  void CheckPasosDisponibles() override {}
  void UpdateCargoXTransformacion() override {
    if (LastStep) LastStep();
  }
  std::function<void()> LastStep;
};

// Invoice "00000125" of C0001 with the test invoice's lines: gross 135.00,
// 5 % discount 6.75, base 128.25, tax 16 % 20.52, net 148.77, balance
// 48.77, cost of sale 90.00, 100.00 paid in cash, with customer history.
inline std::unique_ptr<TReceivableRun> CreditInvoice(TKelvoDataModules& modules) {
  auto run = TestInvoice<TReceivableRun>(modules);
  RegEncOperacion& h = run->EncabezadoOperacion;
  h.Responsable = "C0001";
  h.Total_FactorCambio = Curr("1");
  TryEncodeDate(2026, 3, 15, h.TotalF_Emision);
  h.Total_Bruto = Curr("135");
  h.Total_Dcto1Porcent = Curr("5");
  h.Total_Dcto1Moneda = Curr("6.75");
  h.Total_BaseImponible = Curr("128.25");
  h.Total_Imp1Porcent = Curr("16");
  h.Total_Imp1Moneda = Curr("20.52");
  h.Total_Neto = Curr("148.77");
  h.Total_SaldoOperacion = Curr("48.77");
  h.Total_CostoDeVenta = Curr("90");
  h.Total_ActivarHistorico = true;
  h.Total_RegistroCancelado[0].MontoPago = Curr("100");
  return run;
}

// The company's document tables and every table the receivable side writes.
inline std::vector<std::string> ReceivableTables() {
  std::vector<std::string> names = CompanyTables();
  for (const char* name : {"Scuentasxcobrar", "SRetencioncliente", "SFixed", "SHistoricoCliente", "Scargosfijos",
                           "SClientesDetalle", "SinvDep"})
    names.push_back(name);
  return names;
}

inline std::map<std::string, std::vector<std::string>> ReceivableSnapshot(TKelvoDataModules& modules) {
  std::map<std::string, std::vector<std::string>> snapshot;
  for (const std::string& name : ReceivableTables()) snapshot[name] = TableRows(modules, name);
  return snapshot;
}

class PostingTest : public InstalledCompanyTest {
 protected:
  PostingTest() : InstalledCompanyTest(kelvo_test::TempDir::Place::Memory) {}

  void SetUp() override {
    InstalledCompanyTest::SetUp();
    ConnectCompany(*modules);
    SetCounter("NO_FACTURA", 125);
  }

  // Posts the run `make` gives once to count its posts, then, for every k,
  // a fresh run from the company as the clean run found it whose k-th post
  // fails: every table stays as it was. Returns the count.
  // `tables` adds the tables of the run's own components (the stock rows)
  // to those that fail, `files` the tables compared beside the snapshot.
  int FailEveryPost(const std::function<std::unique_ptr<PostingRun>()>& make,
                    const std::function<std::vector<nuxtor::TNUXTORTable*>(PostingRun&)>& tables = nullptr,
                    const std::vector<std::string>& files = {}) {
    auto attempt = [&](int fail_at, int& posts) {
      posts = 0;
      auto run = make();
      std::vector<nuxtor::TNUXTORTable*> failing = PostedTables(*modules);
      if (tables)
        for (nuxtor::TNUXTORTable* table : tables(*run)) failing.push_back(table);
      for (nuxtor::TNUXTORTable* table : failing)
        table->BeforePost = [&posts, fail_at](nuxtor::TDataSet&) {
          if (++posts == fail_at) throw std::runtime_error("fallo simulado");
        };
      run->DeriveSwitches();
      bool failed = false;
      try {
        run->Run();
      } catch (const std::runtime_error&) {
        failed = true;
      }
      for (nuxtor::TNUXTORTable* table : failing) table->BeforePost = nullptr;
      EXPECT_EQ(run->OkUpdate, !failed);
      return failed;
    };
    const int32_t counter = Counter("NO_FACTURA");
    int posts = 0;
    EXPECT_FALSE(attempt(0, posts));
    std::vector<std::string> compared = CompanyTables();
    compared.insert(compared.end(), files.begin(), files.end());
    TTableRowsCache cache([this](const std::string& name) { return TableRows(*modules, name); });
    // The tables as the next run finds them: what the last failing run
    // left, when that was what it found and nothing was written since (the
    // counter among them: it is put back after the clean run and after a
    // run that left something).
    std::optional<std::map<std::string, std::vector<std::string>>> start;
    for (int k = 1; k <= posts; ++k) {
      SCOPED_TRACE("post " + std::to_string(k));
      if (!start) {
        if (Counter("NO_FACTURA") != counter) SetCounter("NO_FACTURA", counter);
        start = cache.Snapshot(compared);
      }
      int seen = 0;
      EXPECT_TRUE(attempt(k, seen));
      const auto after = cache.Snapshot(compared);
      EXPECT_EQ(after, *start) << kelvo_test::DescribeDifference(after, *start);
      if (after != *start) start.reset();
    }
    return posts;
  }

  // Runs the child `scenario` (args: the company's folder, `args`, then
  // the step to die at) killed at every step of its commit, the company
  // put back from a copy taken now before each (commit_kill.h); the
  // snapshot and `files` must show nothing or all of its posting. Returns
  // the steps tried. A commit of one table ends by removing its undo
  // journal, after the last step: `one_table` expects every killed child
  // to leave nothing (and the unkilled one all).
  int32_t KillAtEveryCommitStep(const std::string& scenario, const std::vector<std::string>& args,
                                const std::vector<std::string>& files, bool one_table = false) {
    using Snapshot = std::map<std::string, std::vector<std::string>>;
    namespace fs = std::filesystem;
    modules.reset();
    const std::string pristine = dir.File("pristine");
    fs::copy(folder, pristine, fs::copy_options::recursive);
    const auto restore = [&] {
      fs::remove_all(folder);
      fs::copy(pristine, folder, fs::copy_options::recursive);
    };
    // Every child forked from one started once (scenario.h).
    kelvo_test::ScenarioServer children(scenario);
    const auto run_child = [&](int32_t at) {
      std::vector<std::string> child_args{folder};
      child_args.insert(child_args.end(), args.begin(), args.end());
      child_args.push_back(std::to_string(at));
      return children.Run(child_args);
    };
    // The modules are made only when a table must be opened.
    TTableRowsCache cache([this](const std::string& name) {
      if (!modules) {
        CreateModules();
        ConnectCompany(*modules);
      }
      return TableRows(*modules, name);
    });
    std::vector<std::string> tables = CompanyTables();
    tables.insert(tables.end(), files.begin(), files.end());
    const auto snapshot = [&] {
      Snapshot rows = cache.Snapshot(tables);
      modules.reset();
      return rows;
    };
    const int32_t steps =
        kelvo_test::ExpectAllOrNothingAtEveryCommitStep<Snapshot>(restore, run_child, snapshot, one_table);
    fs::remove_all(pristine);
    CreateModules();
    ConnectCompany(*modules);
    return steps;
  }

  // Stores `value` in the counter `name` of the first settings row.
  void SetCounter(const std::string& name, int32_t value) {
    nuxtor::TNUXTORTable& table = OpenSistema();
    table.First();
    table.Edit();
    table.FieldByName(name)->SetAsInteger(value);
    table.Post();
    table.Close();
  }
  int32_t Counter(const std::string& name, const std::string& series = "") { return Counters({name}, series)[0]; }
  // Several counters of the first settings row (or of `series`), read with
  // one open of the settings table.
  std::vector<int32_t> Counters(const std::vector<std::string>& names, const std::string& series = "") {
    nuxtor::TNUXTORTable& table = OpenSistema();
    table.Refresh();
    if (series.empty() || !table.FindKey({nuxtor::Variant(series)})) table.First();
    std::vector<int32_t> values;
    for (const std::string& name : names) values.push_back(table.FieldByName(name)->AsInteger());
    table.Close();
    return values;
  }
  // Adds the series row `series` with `name` at `value`.
  void AddSeries(const std::string& series, const std::string& name, int32_t value) {
    nuxtor::TNUXTORTable& table = OpenSistema();
    table.Insert();
    table.FieldByName("DUMMYKEY")->SetAsString(series);
    table.FieldByName(name)->SetAsInteger(value);
    table.Post();
    table.Close();
  }
  nuxtor::TNUXTORTable& OpenSistema() {
    nuxtor::TNUXTORTable& table = sistema().F_CONFIGINIT;
    sistema().Openfiles(table, "SSistema" + Settings().EXTDATOS, Settings().DATABASEPATH + Settings().DATAPATH,
                        &sistema().qzDataBaseI, true);
    return table;
  }

  // The last header row written, the header table left open.
  nuxtor::TNUXTORTable& LastHeader() {
    TDataModuleTrans& trans = modules->DataModuleTrans;
    trans.TransaccionesDeInventarioOpenFiles(&sistema().qzDataBaseI, false);
    trans.FTI_OPERACIONINV.Refresh();
    trans.FTI_OPERACIONINV.Last();
    return trans.FTI_OPERACIONINV;
  }
};
