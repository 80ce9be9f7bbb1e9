/*
 * Zeroes the statistics rows of the chosen kinds, or closes the statistics period in steps that
 * survive a stop. A closing writes a journal with the period's name, then walks FX_FIXED in
 * batches, each committing its rows together with a progress row that holds the last key and the
 * running sums. A final transaction stores the results and marks the progress row done. The
 * journal tells that a closing is pending and the progress row how far it got, so the order in
 * which the two are created and removed decides whether a restart resumes, finishes or begins
 * anew.
 */
#include "closing/cierre_estadisticas.h"

#include <exception>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "closing/cierre_totales.h"
#include "closing/exclusive_access.h"
#include "closing/history_folders.h"
#include "core/data/data_transaction.h"
#include "core/line_journal.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/startup/login_settings.h"
#include "engine/dataset/variant.h"

#include "closing/cierre_steps.h"
#include "core/data/sistema_files.h"
#include "core/statistics_record.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

int EstadisticaKindOf(const std::string& tipo) {
  // Pairs are spelled out because the characters do not follow the enum's order: '2' gives
  // kCheckZona (3) while '3' gives kCheckDeposito (1). An empty or longer text, such as "10",
  // gives -1.
  static constexpr struct {
    char Tipo;
    TEstadisticaKind Kind;
  } kKinds[] = {{'1', kCheckCategoria}, {'2', kCheckZona},      {'3', kCheckDeposito},    {'4', kCheckMoneda},
                {'5', kCheckVendedor},  {'6', kCheckBanco},     {'7', kCheckBeneficiario}, {'8', kCheckConcepto},
                {'9', kCheckCliente},   {'A', kCheckProveedor}, {'B', kCheckInventario},  {'C', kCheckTarjeta}};
  if (tipo.size() != 1) return -1;
  for (const auto& k : kKinds)
    if (k.Tipo == tipo[0]) return k.Kind;
  return -1;
}

bool TCierreEstadisticas::OkStatusOp(const std::string& tipo) const {
  const int kind = EstadisticaKindOf(tipo);
  // The sign is tested first, so -1 never becomes an index into Marcadas.
  return kind < 0 || Marcadas[static_cast<std::size_t>(kind)];
}

void TCierreEstadisticas::Run() {
  std::string pending;
  // A pending closing wins over CheckBorrar: zeroing rows halfway through a rotation would mix
  // both modes.
  if (CheckBorrar && !Pendiente(pending)) {
    LimpiarLasEstadisticas();
  } else {
    CerrarEstadisticas();
  }
}

namespace {

constexpr int kClave = 1;
constexpr int kEnCurso = 1;
constexpr int kConcluido = 2;
// The trailing space belongs to the prefix, so cutting its length off a journal line leaves the
// bare name.
constexpr const char* kNombre = "nombre ";

std::string JournalPath() {
  const TKelvoSettings& s = Settings();
  return ResolvePath(s.DATABASEPATH + s.DATAPATH + kCierreEstadisticasJournal);
}

// The sums as lines: kind ("1" departments, "3" warehouses), code, the
// value's scaled integer.
std::string EncodeSums(const TCierreTotales& t) {
  std::ostringstream out;
  for (auto [kind, sums] : {std::pair{"1", &t.Departamentos}, std::pair{"3", &t.Depositos}})
    for (const auto& [code, value] : *sums) out << kind << '\t' << code << '\t' << value.Scaled() << '\n';
  return out.str();
}

void DecodeSums(const std::string& text, TCierreTotales& t) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // First and last tab delimit the code, so a code with a tab inside survives: "3", tab, "05",
    // tab, "15000" restores warehouse 05 with scaled value 15000. Lines with fewer than two tabs
    // are skipped.
    const std::size_t a = line.find('\t'), b = line.rfind('\t');
    if (a == std::string::npos || b == a) continue;
    const std::string code = line.substr(a + 1, b - a - 1);
    const Currency value = Currency::FromScaled(std::stoll(line.substr(b + 1)));
    (line.substr(0, a) == "1" ? t.Departamentos : t.Depositos)[code] = value;
  }
}

// Cancels the pending edit of each table when an exception leaves the
// scope: a buffer left in edit would carry its changes into the next
// attempt (the descriptions or a row rotated a second time).
class TCancelOnThrow {
 public:
  explicit TCancelOnThrow(std::initializer_list<nuxtor::TNUXTORTable*> tables)
      : tables_(tables), exceptions_(std::uncaught_exceptions()) {}
  ~TCancelOnThrow() {
    // Comparing with the count taken at construction detects an exception thrown inside this
    // scope, even when the object was created while another one was unwinding.
    if (std::uncaught_exceptions() <= exceptions_) return;
    for (nuxtor::TNUXTORTable* t : tables_) {
      if (t->State() == nuxtor::dsEdit || t->State() == nuxtor::dsInsert) t->Cancel();
    }
  }
  TCancelOnThrow(const TCancelOnThrow&) = delete;
  TCancelOnThrow& operator=(const TCancelOnThrow&) = delete;

 private:
  std::vector<nuxtor::TNUXTORTable*> tables_;
  int exceptions_;
};

}  // namespace

bool TCierreEstadisticas::Pendiente(std::string& name) {
  const std::string path = JournalPath();
  if (!std::filesystem::exists(path)) return false;
  // The file's existence alone means pending. Without a name line `name` keeps the caller's value,
  // which is why CerrarEstadisticas fills it beforehand.
  for (const std::string& line : ReadJournalLines(path))
    if (line.starts_with(kNombre)) name = line.substr(std::char_traits<char>::length(kNombre));
  return true;
}

void TCierreEstadisticas::CerrarEstadisticas() {
  TSistemaFiles& sistema = sistema_;
  const TKelvoSettings& s = Settings();
  std::string name = Edit_Estadistica;
  nuxtor::TNUXTORTable progress;
  sistema.Openfiles(progress, "SCierreEstadisticas" + s.EXTDATOS, s.DATABASEPATH + s.DATAPATH, &sistema.qzDataBaseI,
                    true);
  if (!Pendiente(name)) {
    // A resume row without its journal is the leftover of a closing that
    // finished; a new closing starts without it.
    if (progress.FindKey({nuxtor::Variant(kClave)})) progress.Delete();
    // The stale row is deleted before the journal exists. The other way round, a stop in between
    // would leave a journal beside a row marked done, and the next run would skip the whole
    // rotation.
    TLineJournal journal(JournalPath());
    journal.Append("modo cierre");
    journal.Append(kNombre + Edit_Estadistica);
  }
  TCierreTotales totales(sistema);
  totales.Options.AjustarNotasEntrega = false;
  totales.Options.EscribirDepositos = false;
  totales.Options.CheckEstadisticas = true;
  nuxtor::TNUXTORTable& fixed = sistema.FX_FIXED;
  fixed.SetIndexName("");
  fixed.Refresh();
  bool started = progress.FindKey({nuxtor::Variant(kClave)});
  // Done with the journal still there means the stop came after the last commit: just the clean-up
  // at the end remains.
  const bool done = started && progress.FieldByName("CE_ESTADO")->AsInteger() == kConcluido;
  if (!done) {
    fixed.First();
    if (started) {
      DecodeSums(progress.FieldByName("CE_SUMAS")->AsString(), totales);
      const nuxtor::TKeyValues last = {nuxtor::Variant(progress.FieldByName("CE_TIPO")->AsString()),
                                       nuxtor::Variant(progress.FieldByName("CE_CODIGO")->AsString())};
      fixed.FindNearest(last);
      // Step over the row only when it is the very key committed. If another station deleted it,
      // the cursor already stands on the first row not yet rotated.
      if (!fixed.Eof() && fixed.FieldByName("FX_TIPO")->AsString() == last[0].AsString() &&
          fixed.FieldByName("FX_CODIGO")->AsString() == last[1].AsString()) {
        fixed.Next();
      }
    }
    totales.BeginFixed();
    const int rows = fixed.RecordCount();
    int row = 0;
    while (!fixed.Eof()) {
      TDataTransaction batch(sistema.qzDataBaseI, {&fixed, &progress});
      TCancelOnThrow cancel{&fixed, &progress};
      std::string tipo, codigo;
      // With 1,200 rows and a BatchSize of 500 the commits cover 500, 500 and 200 rows. BatchSize
      // must be at least 1, or the scan would not advance.
      for (int n = 0; n < BatchSize && !fixed.Eof(); ++n) {
        tipo = fixed.FieldByName("FX_TIPO")->AsString();
        codigo = fixed.FieldByName("FX_CODIGO")->AsString();
        totales.FixedRow(fixed);
        fixed.Next();
        if (OnEvent) OnEvent("fila");
        if (OnProgress) OnProgress(++row, rows);
      }
      if (started) {
        progress.Edit();
      } else {
        progress.Append();
        progress.FieldByName("CE_CLAVE")->SetAsInteger(kClave);
        started = true;
      }
      progress.FieldByName("CE_ESTADO")->SetAsInteger(kEnCurso);
      progress.FieldByName("CE_TIPO")->SetAsString(tipo);
      progress.FieldByName("CE_CODIGO")->SetAsString(codigo);
      // The sums are cumulative since the first row, so each batch replaces the stored text.
      progress.FieldByName("CE_SUMAS")->SetAsString(EncodeSums(totales));
      progress.Post();
      // The rows moved the cursor: find the next row again after the commit.
      batch.Commit();
      if (OnEvent) OnEvent("lote");
      fixed.FindNearest({nuxtor::Variant(tipo), nuxtor::Variant(codigo)});
      if (!fixed.Eof() && fixed.FieldByName("FX_TIPO")->AsString() == tipo &&
          fixed.FieldByName("FX_CODIGO")->AsString() == codigo) {
        fixed.Next();
      }
    }
    nuxtor::TNUXTORTable& c = sistema.F_CONFIGINIT;
    TDataTransaction last(sistema.qzDataBaseI, {&fixed, &c, &progress});
    TCancelOnThrow cancel{&fixed, &c, &progress};
    totales.EndFixed();
    c.Refresh();
    c.Edit();
    std::array<std::string, 36> descriptions =
        DecodePeriodDescriptions(c.FieldByName("DESCRIPCIONPERIODOS")->AsBytes());
    RotatePeriodDescriptions(descriptions, name);
    c.FieldByName("DESCRIPCIONPERIODOS")->SetAsBytes(EncodePeriodDescriptions(descriptions));
    c.FieldByName("CIERRE_DONE")->SetAsBoolean(true);
    c.Post();
    // Still false when FX_FIXED has no rows: no batch ran, so the progress row is created here.
    if (!started) {
      progress.Append();
      progress.FieldByName("CE_CLAVE")->SetAsInteger(kClave);
    } else {
      progress.Edit();
    }
    progress.FieldByName("CE_ESTADO")->SetAsInteger(kConcluido);
    progress.Post();
    last.Commit();
    // Memory follows the commit, so a failed transaction leaves the old descriptions in use.
    Settings().PeriodosDescription = descriptions;
    if (OnEvent) OnEvent("concluido");
  }
  // The journal goes before the progress row. A journal without a row reads as a closing that has
  // rotated nothing, and a restart would rotate every row a second time.
  std::filesystem::remove(JournalPath());
  SyncPath(std::filesystem::path(JournalPath()).parent_path().string());
  if (OnEvent) OnEvent("diario");
  if (progress.FindKey({nuxtor::Variant(kClave)})) progress.Delete();
}

int TCierreEstadisticas::LimpiarLasEstadisticas() {
  nuxtor::TNUXTORTable& fixed = sistema_.FX_FIXED;
  fixed.Refresh();
  const int rows = fixed.RecordCount();
  const std::vector<uint8_t> zeros(TStatisticsRecord::kSize, 0);
  int erased = 0, row = 0;
  for (fixed.First(); !fixed.Eof(); fixed.Next()) {
    // Rows of a kind outside the table are zeroed even with all boxes clear.
    if (OkStatusOp(fixed.FieldByName("FX_TIPO")->AsString())) {
      fixed.Edit();
      fixed.FieldByName("FX_ESTADISTICA")->SetAsBytes(zeros);
      fixed.Post();
      ++erased;
    }
    if (OnProgress) OnProgress(++row, rows);
  }
  return erased;
}
