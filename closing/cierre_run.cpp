/*
 * Closes a period: proposes the next one from the configuration record, checks dates and disk
 * space, then does the closing under exclusive access. Load and DbPeriodosChange leave the
 * proposal as text in public fields, which OkPeriodo and CerrarPeriodo parse again. CerrarPeriodo
 * takes a snapshot before it changes a table, runs the steps row by row and writes the new period
 * into the configuration last. A failure on the way restores the snapshot and is rethrown, so a
 * table that a step writes has to be listed in SnapshotTables.
 */
#include "closing/cierre_run.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <set>
#include <system_error>

#include "closing/cierre_snapshot.h"
#include "closing/exclusive_access.h"
#include "core/data/data_modules.h"
#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/startup/login_settings.h"
#include "core/text_codec.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace fs = std::filesystem;
using nuxtor::TNUXTORTable;

namespace {

constexpr int64_t kFileOverhead = 51200;
// Index of the last entry of kRows. RunRows loops up to it inclusive, and InitPanel starts
// FilePending from it.
constexpr int kHighestRow = 17;

const char* const kMeses[12] = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                                "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};

// The 18 rows: name, whether PREFIJOINV follows it.
struct TRowName {
  const char* Name;
  bool Inventario;
};
// An entry's position is its row number in RunRows and in the steps: 6 is the lots, 8 the offers.
// Reordering the list would break that match.
constexpr TRowName kRows[18] = {
    {"SFixed", true},          {"Sconvenios", false},     {"Scuentasxpagar", false},      {"Scuentasxcobrar", false},
    {"Sseriales", true},       {"Sinventario", true},     {"Sinvlote", true},             {"SinvDep", true},
    {"SInvOferta", false},     {"Stransbanco", false},    {"SOperacionInv", false},       {"SDetalleInv", false},
    {"SDetalleVenta", false},  {"SDetalleCompra", false}, {"SDetallePartes", false},      {"SRetencioncliente", false},
    {"SRetencionProveedor", false}, {"SCierresCaja", false},
};

// The tables copied into a period folder, besides the stock table.
const char* const kHistoryTables[] = {"SRetencionProveedor", "SRetencioncliente", "Scuentasxpagar", "SAdmCuentas",
                                      "SIGTF",          "Scuentasxcobrar",   "SCierresCaja",   "SOperacionInv",
                                      "SDetalleInv",    "SDetalleVenta",     "SDetalleCompra", "SDetallePartes"};

// Tables the steps write besides the rows' own.
const char* const kWrittenTables[] = {"Scargosfijos", "Scompuesto", "SCodeBar", "SAdmCuentas", "SIGTF",
                                      "SPlanillaCobroDetalle", "SGuiaDespacho", "SGuiaDespachoDetalle",
                                      "SGuiaDespachoProductos", "SOrdenesPago", "SOrdenPagoDetalle",
                                      "SOrdenPagoCuentas", "SOrdenPagoRetencion", "Sprovinvent", "SSistema"};

std::string RowName(const TRowName& row) { return std::string(row.Name) + (row.Inventario ? Settings().PREFIJOINV : ""); }

std::string DateText(TDateTime date) { return FormatDateTime(Settings().ActualFormatoFecha, date); }

// An empty text returns before date is touched, so the callers that ignore the result keep the 0
// they started with.
bool ReadDate(const std::string& text, TDateTime& date) { return !text.empty() && TryStrToDate(text, date); }

// Strips spaces only. A text of nothing but spaces becomes empty, which is how OkPeriodo refuses a
// blank period name; the space message uses it to drop the padding of its 25-wide numbers.
std::string Trimmed(std::string text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The table's three files in whole blocks, plus the overhead.
int64_t TableSize(const std::string& data, const std::string& name) {
  // The overhead is counted even when none of the files exists, so a missing table still adds
  // 51200 bytes.
  int64_t size = kFileOverhead;
  for (const char* extension : {".dat", ".idx", ".blb"}) size += TCierreRun::GetTheFileSize(data + "/" + name + extension);
  return size;
}

}  // namespace

TCierreRun::TCierreRun(TKelvoDataModules& modules, TCierreSteps& steps) : modules_(modules), steps_(steps) {
  // A folder whose space can't be read counts as having none, which makes OkCheckSpace refuse the
  // closing.
  FreeSpace = [](const std::string& folder) -> uint64_t {
    std::error_code error;
    const fs::space_info info = fs::space(folder, error);
    return error ? 0 : info.available;
  };
}

TCierreRun::~TCierreRun() = default;

std::string TCierreRun::HistoryRoot() {
  const TKelvoSettings& s = Settings();
  return ResolvePath(s.DATABASEPATH + s.HISTORICOPATH);
}

std::string TCierreRun::DataFolder() {
  const TKelvoSettings& s = Settings();
  // Trailing slashes are dropped because callers append "/" and a table name; the length test
  // keeps a bare "/" whole.
  std::string folder = ResolvePath(s.DATABASEPATH + s.DATAPATH);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// ---- The proposal --------------------------------------------------------

std::string TCierreRun::GetMesesTitulos(int month) {
  // Months may run into the next year: 13 becomes 1, "Enero". What is still outside 1 to 12 after
  // one subtraction gives an empty title.
  if (month > 12) month -= 12;
  if (month < 1 || month > 12) return {};
  return kMeses[month - 1];
}

TDateTime TCierreRun::FinDeMes(TDateTime start, int months) {
  int year = 0, month = 0, day = 0;
  DecodeDate(start, year, month, day);
  // The month is made zero-based for the carry into the year. November 2023 plus 3 is 14: 13 / 12
  // adds one year, 13 % 12 + 1 is February, and 2024 being a leap year the result is 29 February.
  // With months 0 it is the end of the start's own month.
  month += months;
  year += (month - 1) / 12;
  month = (month - 1) % 12 + 1;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int last = month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
  return EncodeDate(year, month, last);
}

void TCierreRun::Load() {
  TNUXTORTable& c = modules_.SistemaFiles.F_CONFIGINIT;
  c.Refresh();
  const TDateTime inicio = c.FieldByName("FECHA_INICIOPERIODO")->AsDateTime();
  const TDateTime final = c.FieldByName("FECHA_FINALPERIODO")->AsDateTime();
  TDateTime working = Date();
  TryStrToDate(Settings().FechaSistema, working);
  FechaDesde = DateText(inicio > 0 ? inicio : working);
  FechaHasta = DateText(final > 0 ? final : working);
  EditPeriodo = c.FieldByName("NAMEPERIODO")->AsString();
  CierreDone = c.FieldByName("CIERRE_DONE")->AsBoolean();
  // The statistics are proposed only while CIERRE_DONE is false; UpdatePeriodosName sets it back
  // to false at the end of a closing.
  Options.CheckEstadisticas = !CierreDone;
  // These two fields may be absent from the table; the options then keep the values they had.
  if (nuxtor::TField* f = c.FindField("CERRARCUENTASXCOBRAR")) Options.Check_EstadosCuentasxCobrar = f->AsBoolean();
  if (nuxtor::TField* f = c.FindField("CERRARCUENTASXPAGAR")) Options.Check_EstadosCuentasxPagar = f->AsBoolean();
  // The labels keep the current period and must be copied before FechaDesde moves on to the
  // proposal: CerrarPeriodo reads the period being closed from them.
  LabelDesde = FechaDesde;
  LabelHasta = FechaHasta;
  LabelPeriodo = EditPeriodo;
  if (final > 0) {
    try {
      // The new period starts the day after the current one ends, 31 January giving 1 February.
      // DbPeriodosChange reads this field, so it has to be set first.
      FechaDesde = DateText(final + 1);
      DbPeriodosChange(0);
    } catch (const std::exception&) {
      // The fields stay as they are.
    }
  }
}

void TCierreRun::DbPeriodosChange(int index) {
  // The index goes straight into kMesesPeriodo, so a combo box's -1 for no selection becomes 0.
  DbPeriodos = std::clamp(index, 0, 3);
  TDateTime start = 0;
  if (!ReadDate(FechaDesde, start)) return;
  int year = 0, month = 0, day = 0;
  DecodeDate(start, year, month, day);
  const int k = kMesesPeriodo[DbPeriodos];
  // A period is named after its last month. With a start in November 2023 and k at 2, the name is
  // "Enero" and the end 31 January 2024.
  EditPeriodo = GetMesesTitulos(month + k);
  FechaHasta = DateText(FinDeMes(start, k));
}

// ---- The checks ----------------------------------------------------------

bool TCierreRun::OkPeriodo() {
  TDateTime start = 0, end = 0;
  // An end equal to the start passes, so a period may be a single day.
  bool valid = !Trimmed(EditPeriodo).empty() && ReadDate(FechaDesde, start) && ReadDate(FechaHasta, end) &&
               end >= start;
  if (valid) {
    const TDateTime current = modules_.SistemaFiles.F_CONFIGINIT.FieldByName("FECHA_INICIOPERIODO")->AsDateTime();
    // The new start must be later than the current start, but it may fall before the current end;
    // CerrarPeriodo then leaves NoPeriodoExtendido false. Without a current start there is nothing
    // to compare.
    if (current > 0 && !(start > current)) valid = false;
  }
  if (!valid) {
    MessageDlg(kParametrosNoValidosText, mtWarning, mbOK);
    return false;
  }
  return MessageDlg(kConfirmarCierreText, mtConfirmation, mbYes | mbNo | mbCancel) == mrYes;
}

int64_t TCierreRun::GetTheFileSize(const std::string& path) {
  std::error_code error;
  const std::string found = ResolvePath(path);
  const uintmax_t size = fs::file_size(found, error);
  if (error) return 0;
  // Rounds down to a multiple of 128: 1000 bytes count as 896. A missing or unreadable file has
  // already counted as 0.
  return static_cast<int64_t>(size / 128 * 128);
}

std::vector<std::string> TCierreRun::SnapshotTables() const {
  std::vector<std::string> tables;
  std::set<std::string> seen;
  auto add = [&](const std::string& name) {
    // Names are compared without regard to case and the first spelling is kept, so a table listed
    // by several sources is saved once.
    if (seen.insert(AnsiUpperCase(name)).second) tables.push_back(name);
  };
  for (const TRowName& row : kRows) add(RowName(row));
  for (const char* name : kWrittenTables) add(name);
  for (const std::string& name : steps_.Tables()) add(name);
  std::string anular = Settings().ANULARPATH;
  // SUltimoMov sits in its own subfolder, so its name carries that path with forward slashes. It
  // belongs in the snapshot because EmptyUltimoMov empties it.
  std::replace(anular.begin(), anular.end(), '\\', '/');
  add(anular + "SUltimoMov");
  return tables;
}

std::vector<std::string> TCierreRun::HistoryTables() {
  std::vector<std::string> tables = {"SinvDep" + Settings().PREFIJOINV};
  tables.insert(tables.end(), std::begin(kHistoryTables), std::end(kHistoryTables));
  return tables;
}

bool TCierreRun::OkCheckSpace() {
  const std::string data = DataFolder();
  // Cleared so that a second attempt doesn't add another 18 rows to those of the first.
  FileToClose.clear();
  for (uint8_t i = 0; i < 18; ++i) {
    TCierreFileToClose row;
    row.NameFile = RowName(kRows[i]);
    row.IndexP = i;
    row.File_Size = TableSize(data, row.NameFile);
    FileToClose.push_back(row);
  }
  // Every table is copied twice at most: once into the period folder and
  // once into the snapshot.
  Needed = 0;
  for (const std::string& name : HistoryTables()) Needed += TableSize(data, name);
  for (const std::string& name : SnapshotTables()) Needed += TableSize(data, name);
  const uint64_t free = FreeSpace(data);
  if (static_cast<uint64_t>(Needed) < free) return true;
  MessageDlg(std::string(kEspacioInsuficienteText) + "\r" + "Espacio necesario : " +
                 Trimmed(Format("%25.2n", {static_cast<double>(Needed) / 1048576.0})) +
                 "MB. disponible : " + Trimmed(Format("%25.0n", {static_cast<double>(free)})) + " Bytes.",
             mtError, mbOK);
  return false;
}

bool TCierreRun::Iniciar() {
  // The questions and checks come before exclusive access is asked for, so it isn't held while a
  // dialog waits. False means the closing never began; a failure inside it arrives as an exception
  // instead.
  if (!OkPeriodo() || !OkCheckSpace()) return false;
  TExclusiveAccess access(modules_.SistemaFiles);
  if (!access.Acquire(kCierreUsuariosActivosText)) return false;
  CerrarPeriodo(access);
  return true;
}

// ---- Deferred start ------------------------------------------------------

void TCierreRun::ActivandoDiferido(int64_t minutes) {
  EditTime = minutes;
  MinutosTr = 0;
  diferido_ = true;
}

bool TCierreRun::TimerProcessTimer(int tag) {
  if (tag == 1) {
    // Restan subtracts this count from EditTime. Other tags count nothing and only tell whether a
    // deferred start is armed.
    ++MinutosTr;
    return false;
  }
  return diferido_;
}

std::string TCierreRun::Restan() const {
  // With EditTime 30 and 5 minutes gone the text is " 25 Min.", the number being padded to three
  // places.
  return Format("%3.0f", {static_cast<double>(EditTime - MinutosTr)}) + " Min.";
}

void TCierreRun::InitPanel(bool mode, int step) {
  if (!mode) {
    FilePending = kHighestRow;
  } else if (FilePending > 0) {
    // Floored at 0 before the cast, since a negative value would wrap round in the unsigned byte.
    // Rows 5, 7 and 9 take it from 17 to 14 in a run.
    FilePending = static_cast<uint8_t>(std::max(0, FilePending - step));
  }
}

// ---- The run -------------------------------------------------------------

void TCierreRun::CloseAreas() {
  modules_.InventarioFiles.InventarioCloseFiles();
  modules_.ClientesFiles.ClientesCloseFiles();
  modules_.ProveedoresFiles.ProveedoresCloseFiles();
  modules_.DataModuleTrans.TransaccionesDeInventarioCloseFiles();
}

// The caller must already have acquired access; it is released here, both after success and after
// a restored failure.
void TCierreRun::CerrarPeriodo(TExclusiveAccess& access) {
  HoraInicio = Now();
  InitPanel(false, 0);
  TDateTime start = 0, end = 0, current_start = 0, current_end = 0;
  ReadDate(FechaDesde, start);
  ReadDate(FechaHasta, end);
  ReadDate(LabelDesde, current_start);
  const bool has_end = ReadDate(LabelHasta, current_end);

  const std::string data = DataFolder();
  const std::string root = HistoryRoot();
  // The folder's name is settled before anything is written, because the snapshot and the step
  // context both need its path.
  TPeriodFolders folders = ScanPeriodFolders(root);
  const std::string history = PathMapper().ToNative(root + "/" + folders.NextDirectorio);

  TCierreContext context;
  context.Options = Options;
  context.NuevoInicio = start;
  context.NuevoFinal = end;
  // With a current end of 31 January, a start of 1 February gives true and 20 January gives false.
  // An unreadable current end also gives false.
  context.NoPeriodoExtendido = has_end && start > current_end;
  context.DataFolder = data;
  context.HistoryFolder = history;
  context.Mensaje = [this](const std::string& m) { Mensaje(m); };
  context.CopyToHistory = [this, data, history](const std::string& table) {
    Mensaje("Copiando Historico ... " + table);
    CopyToHistory(data, table, history);
  };
  // Steps can call this without testing anything: it returns quietly when maintenance is unchecked
  // or the table has no file.
  context.RepairTable = [this, data](const std::string& table) {
    if (!Options.Check_Mantenimiento) return;
    const std::string file = ResolvePath(data + "/" + table + Settings().EXTDATOS);
    if (!fs::exists(file)) return;
    Mensaje("Actualizando archivo de " + table);
    TNUXTORTable rebuild;
    rebuild.SetDatabaseName(fs::path(file).parent_path().string());
    rebuild.SetTableName(fs::path(file).filename().string());
    rebuild.SetExclusive(true);
    rebuild.RepairTable(false);
  };

  TCierreSnapshot snapshot(data);
  try {
    // The four areas' tables are closed before their files are copied. The system tables stay
    // open, as F_CONFIGINIT is still needed below.
    CloseAreas();
    Mensaje("Leyendo ...");
    snapshot.Take(history, SnapshotTables());
    Event("snapshot");
    // The closed period is recorded as ending the day before the new start, whatever end it had
    // been given.
    CreatePeriodFolder(root, folders, current_start, start - 1, LabelPeriodo);
    Event("carpeta");
    RunRows(context, folders);
    EmptyUltimoMov();
    Event("ultimomov");
    PurgePeriodFolders(root, modules_.SistemaFiles.F_CONFIGINIT.FieldByName("MESES_HISTORICO")->AsInteger(), folders);
    Event("purga");
    steps_.AfterRows(context);
    Event("pasos");
    // The configuration moves to the new period last, so until here F_CONFIGINIT still describes
    // the period being closed.
    UpdatePeriodosName();
    Event("ajustes");
  } catch (...) {
    // Single-user mode stays on while the snapshot goes back: every table
    // of the data folder is closed first, so nothing is cached over it.
    TSistemaFiles& sistema = modules_.SistemaFiles;
    CloseAreas();
    sistema.SistemaCloseFiles();
    // The connection is dropped while the files are replaced and comes back only if it was open
    // before.
    const bool connected = sistema.qzDataBaseI.Connected();
    sistema.qzDataBaseI.SetConnected(false);
    snapshot.Restore();
    if (connected) sistema.qzDataBaseI.SetConnected(true);
    access.Release();
    throw;
  }
  // Outside the try: from here on an exception no longer brings the old tables back.
  snapshot.Finish();
  Event("fin");
  // Released before the message, so other users don't wait until someone presses OK.
  access.Release();
  MessageDlg(std::string(kCierreConcluidoText) + "\r" + "Inicio : " +
                 FormatDateTime(Settings().ActualFormatoFecha + " hh:nn:ss", HoraInicio) + "\r" +
                 "Final  : " + FormatDateTime(Settings().ActualFormatoFecha + " hh:nn:ss", Now()),
             mtInformation, mbOK);
}

void TCierreRun::RunRows(TCierreContext& context, const TPeriodFolders&) {
  for (int row = 0; row <= kHighestRow; ++row) {
    switch (row) {
      case 0:
        // Copied before the row's step runs, so the period folder gets the stock as it stood
        // before the running totals are processed.
        context.CopyToHistory("SinvDep" + Settings().PREFIJOINV);
        steps_.Row(row, context);
        break;
      case 1:
      case 2:
      case 3:
      case 6:
      case 8:
      case 10:
        steps_.Row(row, context);
        break;
      case 5:
      case 7:
      case 9:
        InitPanel(true, 1);
        break;
      default:
        break;
    }
    // Raised for all 18 rows, including those without a step.
    Event("fila " + std::to_string(row));
  }
}

void TCierreRun::EmptyUltimoMov() {
  const TKelvoSettings& s = Settings();
  const std::string file = ResolvePath(s.DATABASEPATH + s.DATAPATH + s.ANULARPATH + "SUltimoMov" + s.EXTDATOS);
  // No file means there is nothing to empty, which isn't an error.
  if (!fs::is_regular_file(file)) return;
  TNUXTORTable reverso;
  reverso.SetDatabaseName(fs::path(file).parent_path().string());
  reverso.SetTableName(fs::path(file).filename().string());
  reverso.SetExclusive(true);
  reverso.EmptyTable();
}

void TCierreRun::UpdatePeriodosName() {
  TKelvoSettings& s = Settings();
  TNUXTORTable& c = modules_.SistemaFiles.F_CONFIGINIT;
  TDateTime start = 0, end = 0;
  ReadDate(FechaDesde, start);
  ReadDate(FechaHasta, end);
  c.Refresh();
  c.Edit();
  c.FieldByName("CIERRE_DONE")->SetAsBoolean(false);
  c.FieldByName("FECHA_INICIOPERIODO")->SetAsDateTime(start);
  c.FieldByName("FECHA_FINALPERIODO")->SetAsDateTime(end);
  // The descriptions name the statistics' closed-period slots: they move
  // only when this closing moves the statistics.
  if (Options.CheckEstadisticas) {
    std::array<std::string, 36> descriptions =
        DecodePeriodDescriptions(c.FieldByName("DESCRIPCIONPERIODOS")->AsBytes());
    // Takes the name of the period being closed, so it must run before NAMEPERIODO is overwritten
    // below.
    RotatePeriodDescriptions(descriptions, c.FieldByName("NAMEPERIODO")->AsString());
    c.FieldByName("DESCRIPCIONPERIODOS")->SetAsBytes(EncodePeriodDescriptions(descriptions));
    s.PeriodosDescription = descriptions;
  }
  c.FieldByName("NAMEPERIODO")->SetAsString(EditPeriodo);
  c.Post();
  // Read back from the field after Post, so the setting holds what the table holds rather than
  // what was typed.
  s.NamePeriodo = Utf8Left(c.FieldByName("NAMEPERIODO")->AsString(), 50);
  // A date that couldn't be read is still 0 and leaves its setting as it was.
  if (start > 0) s.FechaInitPeriodo = Utf8Left(DateText(start), 10);
  if (end > 0) s.FechaFinPeriodo = Utf8Left(DateText(end), 10);
}
