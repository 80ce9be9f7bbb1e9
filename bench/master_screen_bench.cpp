// A master screen of 250 objects (235 edits bound to the customer table's
// fields, 15 currency lookups) built from its layout file, from AfterCreate
// to shown ("MasterWindow"), beside building the same widgets and opening
// the same lookup tables directly ("DirectWidgets"). The counter "ratio" is
// the layout's processor time over the direct build's, measured in the same
// run. Goal: at most 1.5.
#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "bench/bench_application.h"
#include "bench/bench_company.h"
#include "core/data/data_modules.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/widgets/kelvo_edit.h"
#include "core/widgets/kelvo_icons.h"
#include "core/widgets/kelvo_lookup_combo.h"
#include "core/widgets/kelvo_shape.h"
#include "engine/dataset/fields.h"
#include "masters/main_form_files.h"

namespace {

// The two benches share these counts, 235 + 15 = 250 objects. WriteLayout and BM_DirectWidgets
// both derive the place of each lookup from them, so a change here moves both sides alike.
constexpr int kEdits = 235;
constexpr int kLookups = 15;


// A small customer screen over the master form class. The constructor body calls FormCreate, and
// at that point the object is already a TBenchLeaf, so the override below runs and the window is
// set up before AfterCreate is called on it.
class TBenchLeaf : public TKelvoMainFormFiles {
 public:
  explicit TBenchLeaf(TKelvoDataModules& modules) : TKelvoMainFormFiles(modules) { FormCreate(); }
  // The base step comes first, then this screen's own values. ClientesConfigOpenFiles runs before
  // F_ConfigSource is pointed at FC_CLIENTECONFIG. That pointer refers to a table held by
  // modules_, so the modules must outlive the window.
  void FormCreate() override {
    TKelvoMainFormFiles::FormCreate();
    IConosPos[9] = 27;
    AddCommonImages(Image16x16, 9, NormalImages);
    modules_.ClientesFiles.ClientesConfigOpenFiles();
    OpenSource("Sclientes");
    F_ConfigSource = &modules_.ClientesFiles.FC_CLIENTECONFIG;
    KeyFixed = '9';
    // Goes with the FMASTER04.SYS that WriteLayout puts in the system folder: the number here and
    // the one in that name have to change together.
    NameFormFile = LayoutFileName("04");
    KeyFieldName = "FC_CODIGO";
  }
  void ToolButton1Click(QObject*) override {}
  int GetOrigenMensaje(std::string&) override { return 0; }
};

// The benchmarks' shared demo company (one per process: two would clash
// on the session name), given the customer screen's layout and the
// lookup's dictionary row.
class TMasterScreenCompany {
 public:
  // The qualified kelvo_bench::Company() reaches the shared demo company, not the function of the
  // same name below. It runs in the initializer list, so the modules exist before the body opens
  // tables. WriteLayout comes last, as it needs both the modules and the settings.
  TMasterScreenCompany() : modules(*kelvo_bench::Company().modules) {
    BenchApplication();
    Settings().ActiveUser = "1";
    modules.ClientesFiles.ClientesConfigOpenFiles();
    nuxtor::TNUXTORTable& dictionary = modules.ClientesFiles.FC_CLIENTECONFIG;
    // Describes FC_MONEDA as a lookup into Smoneda by FM_CODE, ordered through FM_KEYDESCRIPCION.
    // BM_DirectWidgets opens the same table with the same field and index by hand, so the two
    // sides have to be changed together to stay comparable.
    dictionary.Append();
    dictionary.FieldByName("FS_CAMPO")->SetAsString("FC_MONEDA");
    dictionary.FieldByName("FS_EDIT")->SetAsBoolean(true);
    dictionary.FieldByName("FS_LOOKUPFILE")->SetAsString("Smoneda");
    dictionary.FieldByName("FS_LOOKUPFIELD")->SetAsString("FM_CODE");
    dictionary.FieldByName("FS_LOOKUPORDER")->SetAsString("FM_DESCRIPCION;");
    dictionary.FieldByName("FS_LOOKUPINDEX")->SetAsString("FM_KEYDESCRIPCION");
    dictionary.Post();
    WriteLayout();
  }

  TKelvoDataModules& modules;
  std::vector<std::string> fields;  // the edits' bound fields, in order

 private:
  // Opens a table of its own on Sclientes just to learn the field names, closes it, and then
  // builds the layout text. It also fills fields, which BM_DirectWidgets later uses for its
  // captions.
  void WriteLayout() {
    nuxtor::TNUXTORTable table;
    const TKelvoSettings& s = Settings();
    modules.SistemaFiles.Openfiles(table, "Sclientes" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                    &modules.SistemaFiles.qzDataBaseI, true);
    std::vector<std::string> names;
    for (int i = 0; i < table.FieldCount(); ++i) {
      const nuxtor::TField* field = table.Fields()[i];
      // Keeps string fields for the plain edits and leaves out FC_MONEDA, which belongs to the
      // lookups.
      if (field->FieldName() != "FC_MONEDA" && field->DataType() == nuxtor::ftString) names.push_back(field->FieldName());
    }
    table.Close();
    std::string text = "[S]\r\n#S=1\r\n[V]\r\n6Caption=Clientes\r\n[O]\r\nobject Plantilla: TScrollBox\r\n";
    for (int i = 0; i < kEdits + kLookups; ++i) {
      // The spacing is 250 / 15 = 16 in whole numbers, so objects 0, 16, ... 224 are the 15
      // lookups. Object 240 is a multiple of 16 too, but 240 / 16 = 15 is not below 15, so it
      // stays an edit.
      const bool lookup = i % ((kEdits + kLookups) / kLookups) == 0 && i / ((kEdits + kLookups) / kLookups) < kLookups;
      // The index wraps round when the table has fewer string fields than there are objects, so
      // several edits can share a field. At least one string field is needed, because names.size()
      // is the divisor.
      const std::string field = lookup ? "FC_MONEDA" : names[static_cast<size_t>(i) % names.size()];
      if (!lookup) fields.push_back(field);
      const std::string name = "C" + std::to_string(i);
      // Three columns 300 apart and rows 26 apart: object 4 is in column 1 of row 1, at left 420
      // and top 36. BM_DirectWidgets computes the same rectangle.
      text += "object " + name + ": TKelvoEdit, " + std::to_string(120 + 300 * (i % 3)) + ", " +
              std::to_string(10 + 26 * (i / 3)) + ", 160, 21, 0, 0, Plantilla, " + name + ", " + field + ",\r\n";
      text += "1HelpContext=" + std::to_string(i) + "\r\nPTag=1\r\n";
      text += lookup ? "C=1\r\n9L=Moneda:\r\n6Text=\r\n" : "9L=" + field + "\r\n";
    }
    text += "[C]\r\n[T]\r\n";
    // Gives nine lines, from 0=1,0B0 to 8=1,1B8; the last is the one with a 1 after the comma.
    for (int i = 0; i < 9; ++i) text += std::to_string(i) + "=1," + (i == 8 ? "1" : "0") + "B" + std::to_string(i) + "\r\n";
    // Binary mode keeps the line ends exactly as built above. The temporary stream closes at the
    // end of this statement, so the file is complete before a window reads it.
    std::ofstream(ResolvePath(s.DATABASEPATH + s.SYSTEMPATH) + "/FMASTER04.SYS", std::ios::binary) << text;
  }

};

// Built on the first call. Both benchmarks call it before they read the clock, so the setup stays
// out of their times.
TMasterScreenCompany& Company() {
  static TMasterScreenCompany company;
  return company;
}

// Seconds per pass, left by BM_DirectWidgets for BM_MasterWindow. It stays 0 when the direct bench
// has not run, and then no ratio is given.
double direct_seconds = 0;

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void BM_DirectWidgets(benchmark::State& state) {
  TMasterScreenCompany& company = Company();
  const double start = CpuSeconds();
  for (auto _ : state) {
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QScrollArea(&window);
    auto* inner = new QWidget;
    box->setWidget(inner);
    layout->addWidget(box);
    // The combos are handed bare pointers, so this vector is what keeps the lookup tables open
    // while the window is shown.
    std::vector<std::unique_ptr<nuxtor::TNUXTORTable>> tables;
    const TKelvoSettings& s = Settings();
    size_t edit = 0;
    for (int i = 0; i < kEdits + kLookups; ++i) {
      const QRect geometry(120 + 300 * (i % 3), 10 + 26 * (i / 3), 160, 21);
      // Must stay the same test as in WriteLayout: it gives both sides the same mix, and it keeps
      // edit within the 235 names in fields.
      const bool lookup = i % ((kEdits + kLookups) / kLookups) == 0 && i / ((kEdits + kLookups) / kLookups) < kLookups;
      auto* label = new QLabel(QStringLiteral("Etiqueta"), inner);
      label->move(geometry.left() - 60, geometry.top());
      auto* shadow = new TShape(inner);
      shadow->setGeometry(geometry.translated(3, 3));
      if (lookup) {
        auto table = std::make_unique<nuxtor::TNUXTORTable>();
        company.modules.SistemaFiles.Openfiles(*table, "Smoneda" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH,
                                                &company.modules.SistemaFiles.qzDataBaseI, false);
        // The index is chosen before Open, so First below lands on the first currency in that
        // order.
        table->SetIndexName("FM_KEYDESCRIPCION");
        table->Open();
        auto* combo = new TKelvoLookupCombo(inner);
        combo->SetLookupTable(table.get());
        combo->SetLookupField("FM_CODE");
        combo->SetSelected({"FM_DESCRIPCION\t40\t\tF"});
        combo->setGeometry(geometry);
        table->First();
        combo->SetValue(table->FieldByName("FM_CODE")->AsString());
        label->setText(QStringLiteral("Moneda:"));
        tables.push_back(std::move(table));
      } else {
        auto* control = new TKelvoEdit(inner);
        control->setGeometry(geometry);
        label->setText(QString::fromStdString(company.fields[edit++]));
      }
    }
    // The inner widget has no layout to size it, so this waits until its children are placed. The
    // + 1 turns a last pixel into a width: a shadow in the third column starts at 723 and is 160
    // wide, so it ends at 882 and needs 883.
    inner->resize(inner->childrenRect().bottomRight().x() + 1, inner->childrenRect().bottomRight().y() + 1);
    window.show();
    // Handles the events that show has queued, so their work falls within the measured pass.
    QApplication::processEvents();
    window.close();
  }
  direct_seconds = (CpuSeconds() - start) / static_cast<double>(state.iterations());
}

void BM_MasterWindow(benchmark::State& state) {
  TMasterScreenCompany& company = Company();
  const double start = CpuSeconds();
  for (auto _ : state) {
    TBenchLeaf window(company.modules);
    window.AfterCreate();
    // NoShowForm is read after AfterCreate has run. Reporting an error keeps a window without its
    // objects from passing as a fast one.
    if (window.NoShowForm) state.SkipWithError("the layout was refused");
    window.show();
    QApplication::processEvents();
    window.close();
  }
  const double seconds = (CpuSeconds() - start) / static_cast<double>(state.iterations());
  if (direct_seconds > 0) state.counters["ratio"] = seconds / direct_seconds;
}

}  // namespace

// Registered first because BM_MasterWindow divides by the time this one leaves behind.
BENCHMARK(BM_DirectWidgets)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_MasterWindow)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
