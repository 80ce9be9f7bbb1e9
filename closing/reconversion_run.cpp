/*
 * Takes the user from the option pages through the confirmations to the run itself, either on the
 * live data or on a simulated copy. Siguiente changes pages and ends in ProcesarReconversion;
 * Reanudar enters the same Execute with the options of a stored journal. Execute fills the shared
 * context, and for a live conversion takes exclusive access, makes the backup and writes the
 * journal before Steps changes a table. Steps then converts the tables first and recalculates from
 * them afterwards. The journal is removed only when the last step has ended, so its presence marks
 * an unfinished run.
 */
#include "closing/reconversion_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "closing/reconversion_files.h"
#include "closing/reconversion_simulation.h"
#include "closing/reconversion_units.h"
#include "closing/reconversion_walk.h"
#include "core/backup/backup_copier.h"
#include "core/backup/backup_files.h"
#include "core/backup/backup_volumes.h"
#include "core/backup/directory_check.h"
#include "core/data/table_paths.h"
#include "core/date_time.h"
#include "core/kelvo_library.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

namespace fs = std::filesystem;
using nuxtor::TNUXTORTable;

namespace {

std::string Trimmed(const std::string& text) { return TrimI(text, false, '\0'); }

std::string DataFolderNow() {
  const TKelvoSettings& s = Settings();
  return s.DATABASEPATH + s.DATAPATH;
}

// The last component of a stored folder.
std::string LastComponent(const std::string& folder) {
  // Trailing delimiters are dropped first, since otherwise the last component would be empty:
  // "C:\Datos\Emp1\" gives "Emp1".
  std::string text = folder;
  while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
  const size_t cut = text.find_last_of("\\/");
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

// The stored folder above `folder`, with its delimiter.
std::string ParentFolder(const std::string& folder) {
  std::string text = folder;
  while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
  const size_t cut = text.find_last_of("\\/");
  // "C:\Datos\Emp1\" gives "C:\Datos\"; a name with no delimiter left has no parent and gives an
  // empty text.
  return cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
}

// Bytes of the folder's regular files, and of its largest table (data,
// index and BLOB files of one name).
struct TFolderSize {
  uint64_t Total = 0;
  uint64_t LargestTable = 0;
};

// Files that share a name without its extension, in whatever letter case, add up to one table:
// CLI.a of 30 bytes and cli.b of 10 make a table of 40. Backup uses the largest such sum for its
// space check.
TFolderSize SizeOf(const std::string& folder) {
  TFolderSize size;
  std::map<std::string, uint64_t> tables;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(ResolvePath(folder), error)) {
    if (!entry.is_regular_file(error)) continue;
    const uint64_t bytes = entry.file_size(error);
    if (error) continue;
    size.Total += bytes;
    tables[AnsiUpperCase(entry.path().stem().string())] += bytes;
  }
  for (const auto& [name, bytes] : tables) size.LargestTable = std::max(size.LargestTable, bytes);
  return size;
}

// Factors are floating point, so they count as equal within a tolerance: 1.5 and 1.500005 are
// equal, 1.5 and 1.5001 are not.
bool NumberEqual(double a, double b) { return std::fabs(a - b) <= 0.00001; }

// A backup is written under its name with this added until it is whole.
constexpr const char* kIncompleteSuffix = "_INCOMPLETO";

// Lets a suffix be added to the folder's own name; with the delimiter still there it would name
// something inside the folder.
std::string Unslashed(std::string folder) {
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return folder;
}

}  // namespace

// The entry for n zeros is at index n - 1, the order ConfirmarDigitos relies on.
const std::vector<std::string>& ZerosItems() {
  static const std::vector<std::string> items = {
      "0           (UNO)", "00         (DOS) ",  "000       (TRES)",
      "0000     (CUATRO)", "00000    (CINCO)", "000000  (SEIS)",
  };
  return items;
}

// The first byte holds the length and the text follows, padded with zero bytes to 256.
// "10/01/2008" gives a length of 10 and fills bytes 1 to 10; anything beyond 255 characters is cut
// so that the length fits its byte.
std::string MarkerRecord(const std::string& date) {
  std::string record(256, '\0');
  const size_t n = std::min<size_t>(date.size(), 255);
  record[0] = static_cast<char>(n);
  record.replace(1, n, date.substr(0, n));
  return record;
}

std::string MarkerDate(const std::string& record) {
  if (record.empty()) return {};
  // Read as unsigned, because a length above 127 would turn negative where char is signed.
  const size_t n = static_cast<unsigned char>(record[0]);
  // A record shorter than its length byte promises gives no date: a length of 10 needs at least 11
  // bytes.
  if (n + 1 > record.size()) return {};
  return record.substr(1, n);
}

TReconversionRun::TReconversionRun(TReconversionSteps& steps) : steps_(steps) {}

TReconversionRun::~TReconversionRun() = default;

// Leaving conversion mode clears the options for archives, points of sale, manager and complement
// folders, so a simulation does not touch them. Going back to conversion mode does not restore
// them.
void TReconversionRun::SetConversion(bool conversion) {
  Options.Conversion = conversion;
  if (conversion) return;
  Options.Historico = false;
  Options.Puntos = false;
  Options.Manager = false;
  Options.DirectorioRMA.clear();
  Options.DirectorioImportacion.clear();
}

// Lists the currencies whose factor the user may change. The local one is left out because the run
// updates its row itself.
void TReconversionRun::LoadMonedasActivas() {
  Options.Monedas.clear();
  TNUXTORTable monedas;
  if (!OpenFolderTable(monedas, DataFolderNow(), "Smoneda", true)) return;
  const std::string& local = Settings().CodigoMonedaLocal;
  for (monedas.First(); !monedas.Eof(); monedas.Next()) {
    const std::string code = monedas.FieldByName("FM_CODE")->AsString();
    if (code == local) continue;
    TNodoMonedas node;
    node.CodeMoneda = code;
    node.NameMoneda = monedas.FieldByName("FM_DESCRIPCION")->AsString();
    // Both factors start equal, which is how VerifyFactores later recognises one the user did not
    // change.
    node.FactorActual = node.NewFactor = monedas.FieldByName("FM_FACTOR")->AsFloat();
    Options.Monedas.push_back(std::move(node));
  }
}

std::string TReconversionRun::Mask() const {
  switch (page_) {
    case TReconversionPage::Principal: return "00101";
    case TReconversionPage::Puntos: return "11100";
    case TReconversionPage::Monedas: return "01100";
    case TReconversionPage::Resumen: return "00011";
  }
  // Reached only by a value outside the enumeration, which gets the first page's mask.
  return "00101";
}

// Goes to the first page from whichever page is current, so from Monedas it passes over Puntos
// too.
void TReconversionRun::Atras() { page_ = TReconversionPage::Principal; }

// Answers true once ProcesarReconversion has been called, even if the user declined there or the
// run failed. False means that the page changed or that a check kept the user on it.
bool TReconversionRun::Siguiente() {
  switch (page_) {
    case TReconversionPage::Principal:
      if (Options.Puntos || Options.Manager) {
        page_ = TReconversionPage::Puntos;
        return false;
      }
      // With no points of sale or manager to choose, the first page goes on as if Puntos had just
      // been left.
      [[fallthrough]];
    case TReconversionPage::Puntos:
      if (MonedasEnabled()) {
        page_ = TReconversionPage::Monedas;
        return false;
      }
      ProcesarReconversion();
      return true;
    case TReconversionPage::Monedas:
      // The checks run from left to right and stop at the first refusal, so the user sees no
      // further dialog and stays on this page.
      if (!ConfirmarDigitos() || !VerifyFactores() || !OkDirectorioRMA()) return false;
      ProcesarReconversion();
      return true;
    case TReconversionPage::Resumen:
      return false;
  }
  return false;
}

// Three zeros pass without a question; another number has to be confirmed by typing exactly SI.
bool TReconversionRun::ConfirmarDigitos() {
  if (Options.Zeros == 3) return true;
  std::string answer = "NO";
  // The clamp keeps the index between 0 and 5 whatever Zeros holds: 2 gives index 1, and 0 or 9
  // give the first or last entry.
  const std::string item = ZerosItems()[static_cast<size_t>(std::clamp(Options.Zeros, 1, 6) - 1)];
  if (!InputQuery(kConfirmeSeleccion, "Eliminar <" + item + ">. Para Confirmar escriba la palabra SI", answer))
    return false;
  return answer == "SI";
}

// Asks one question however many factors are unchanged, and none when the currency list is empty.
bool TReconversionRun::VerifyFactores() {
  const bool unchanged = std::any_of(Options.Monedas.begin(), Options.Monedas.end(), [](const TNodoMonedas& m) {
    return NumberEqual(m.NewFactor, m.FactorActual);
  });
  if (!unchanged) return true;
  const std::string text =
      "Si existen operaciones multimonedas es importante actualizar los factores de cambio de las monedas\r"
      "creadas  en  el  sistema, de lo contrario  pueden  presentarse resultados erróneos al efectuar las\r"
      "las conversiones entre las diferentes tasas de cambio, desea continuar ?";
  return MessageDlg(text, mtConfirmation, mbYes | mbNo) == mrYes;
}

bool TReconversionRun::OkDirectorioRMA() {
  // A simulation never runs the complements step, so its folders need no check.
  if (!Options.Conversion) return true;
  std::string error;
  const std::string rma = Trimmed(Options.DirectorioRMA);
  const std::string import = Trimmed(Options.DirectorioImportacion);
  if (!rma.empty() && !FileExists(WithPathDelimiter(rma) + "qzRMAConfig.Dat")) error = kDirectorioRMA;
  // A blank folder is allowed and means the complement is not wanted. If both folders fail, this
  // message replaces the first one.
  if (!import.empty() && !FileExists(WithPathDelimiter(import) + "qzImportConfig.Dat")) error = kDirectorioImportacion;
  if (error.empty()) return true;
  MessageDlg(error, mtError, mbOK);
  return false;
}

bool TReconversionRun::ConfirmarReconversion() {
  const std::string& date = Settings().FechaSistema;
  TDateTime working = 0;
  // Only a working date that can be read and lies before 2008 brings this extra question:
  // 31/12/2007 asks, 01/01/2008 does not.
  if (TryStrToDate(date, working) && working < EncodeDate(2008, 1, 1)) {
    const std::string text =
        "La reconversión monetaria entra en vigencia el 01/01/2008, esta seguro de que desea \r"
        "ejecutar el proceso al día de hoy " + date + ". Confirme sus selección ?";
    if (MessageDlg(text, mtConfirmation, mbYes | mbNo) != mrYes) return false;
  }
  const std::string text =
      "El proceso de reconversión monetaria actualizará las bases de datos de manera permanente convirtiendo los "
      "montos de todos los archivos al valor del nuevo bolívar fuerte. Confirme su selección antes de continuar ?";
  if (MessageDlg(text, mtConfirmation, mbYes | mbNo) != mrYes) return false;
  std::string answer = "NO";
  if (!InputQuery(kConfirmeSeleccion, "Escriba SI para confirmar la reconversión.", answer)) return false;
  // The answer counts in upper or lower case; the preset NO makes accepting the box unchanged a
  // refusal.
  return AnsiUpperCase(answer) == "SI";
}

// Answers true only in mode 0, when the folder already has a marker. Mode 1 writes the marker, in
// a conversion only, and still answers false. With `tied` set, a simulation leaves at once without
// looking at the folder.
bool TReconversionRun::MarcarConversion(bool tied, bool warning, int mode, const std::string& folder) {
  if (tied && !Options.Conversion) return false;
  const std::string path = WithPathDelimiter(folder) + kMarkerName;
  if (mode == 0) {
    if (!FileExists(path)) return false;
    std::string record;
    ReadWholeFile(path, record);
    if (warning) MessageDlg("El proceso de reconversión fue ejecutada el " + MarkerDate(record), mtWarning, mbOK);
    return true;
  }
  if (mode == 1 && Options.Conversion) WriteFileDurably(path, MarkerRecord(Settings().FechaSistema));
  return false;
}

// Execute removes the journal as its last act on the data, so one that is still in the folder
// belongs to a run that stopped midway.
bool TReconversionRun::ReanudacionPendiente() const { return TReconversionJournal(DataFolderNow()).Exists(); }

// Replaces the current options with those of the stopped run. An exception from the reading goes
// to the caller here, while Reanudar shows it as a message.
void TReconversionRun::LoadJournal() { Options = TReconversionJournal(DataFolderNow()).Read().Options; }

bool TReconversionRun::ProcesarReconversion() {
  if (Options.Conversion) {
    if (!ConfirmarReconversion()) return false;
    // A marker from an earlier run stops this one after showing its date, because a second pass
    // would rescale amounts that are already converted.
    if (MarcarConversion(false, true, 0, DataFolderNow())) return false;
  } else if (TReconversionSimulation::CancelarSimulacion()) {
    return false;
  }
  return Execute(nullptr);
}

// Continues with the journal's own options, so the remaining tables get the same factor, folders
// and date as those already done. It does not ask for confirmation again and does not look at the
// marker, which the stopped run may already have written.
bool TReconversionRun::Reanudar() {
  TJournalContents contents;
  try {
    contents = TReconversionJournal(DataFolderNow()).Read();
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
    return false;
  }
  Options = contents.Options;
  return Execute(&contents);
}

// Before the first run there are no units, and every row of the summary then reads as zero.
std::pair<Currency, Currency> TReconversionRun::Total(int row) const {
  return units_ ? units_->Total(row) : std::pair<Currency, Currency>{};
}

// Can be called after Execute has returned, because units_ keeps the totals of the last run as a
// member.
TReconversionSummary TReconversionRun::Resumen() const {
  TReconversionSummary summary;
  summary.Load([this](int row) { return Total(row); });
  return summary;
}

void TReconversionRun::PrepareContext() {
  const TKelvoSettings& s = Settings();
  // Only blanks are filled in from the settings. A resumed run therefore keeps the folder,
  // currency and date stored in its journal, even if the settings have changed since.
  if (Options.DataFolder.empty()) Options.DataFolder = DataFolderNow();
  if (Options.LocalCurrency.empty()) Options.LocalCurrency = s.CodigoMonedaLocal;
  if (Options.FechaTrabajo.empty()) Options.FechaTrabajo = s.FechaSistema;
  context_.Options = Options;
  context_.Amounts = TReconversionAmounts(Options.Factor());
  // Starts without the local bank accounts; Steps loads them through LoadNationalBanks before any
  // table is converted.
  context_.Conditions = {};
  context_.Conditions.LocalCurrency = Options.LocalCurrency;
  context_.Folder = Options.DataFolder;
  context_.PrefijoInv = s.PREFIJOINV;
  context_.LineOne = LineOne;
  context_.LineTwo = LineTwo;
  context_.OverallMeter = OverallMeter;
  context_.TableMeter = TableMeter;
  context_.Yield = Yield;
}

// PlanUnits, BackupFolders and Steps all take their archive folders from here, so the folders
// planned, saved and converted follow one rule: PERIODO somewhere in the name, in any letter case.
std::vector<std::string> TReconversionRun::ArchivedFolders() const {
  const TKelvoSettings& s = Settings();
  std::vector<std::string> folders;
  const std::string root = s.DATABASEPATH + s.HISTORICOPATH;
  for (const std::string& name : FindFiles(root, "*", true))
    if (AnsiUpperCase(name).find("PERIODO") != std::string::npos) folders.push_back(root + name + "\\");
  return folders;
}

std::vector<std::string> TReconversionRun::BackupFolders() const {
  // The data folder has to stay first: Backup puts entry 0 directly in the target and gives every
  // later one a subfolder.
  std::vector<std::string> folders{Options.DataFolder};
  if (Options.Historico)
    for (const std::string& folder : ArchivedFolders()) folders.push_back(folder);
  if (Options.Puntos || Options.Manager)
    for (const std::string& folder : Options.PuntosFolders) folders.push_back(WithPathDelimiter(folder));
  for (const std::string& folder : steps_.ExtraFolders(Options)) folders.push_back(WithPathDelimiter(folder));
  // These two may be blank or carry spaces, so they are trimmed and added only when something is
  // left.
  for (const std::string* folder : {&Options.DirectorioRMA, &Options.DirectorioImportacion})
    if (!Trimmed(*folder).empty()) folders.push_back(WithPathDelimiter(Trimmed(*folder)));
  return folders;
}

std::string TReconversionRun::ChooseBackupFolder() const {
  std::string date = Options.FechaTrabajo;  // "dd/mm/yyyy"
  // Year, month and day are picked by position, so "15/01/2008" gives "20080115" and the folders
  // sort by date. A text of another length is used as it is.
  std::string stamp = date.size() == 10 ? date.substr(6, 4) + date.substr(3, 2) + date.substr(0, 2) : date;
  const std::string base = ParentFolder(Options.DataFolder) + kBackupPrefix + stamp;
  std::string folder = base;
  // A name already taken gets _2, then _3 and so on, so an earlier backup of the same date is not
  // written over.
  for (int n = 2; DirectoryExists(folder) || FileExists(folder); ++n) folder = base + "_" + std::to_string(n);
  return folder + "\\";
}

// Called only for a new run. In a resumed one, such a folder may be the finished copy that still
// waits for its final name.
void TReconversionRun::RemoveIncompleteBackups() const {
  const std::string parent = ParentFolder(Options.DataFolder);
  std::string native;
  try {
    native = ResolvePath(parent);
  } catch (const EPathError&) {
    // If the parent folder cannot be resolved there is nothing to clear, and the backup that
    // follows deals with the path itself.
    return;
  }
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(native, error)) {
    const std::string name = entry.path().filename().string();
    // Both the prefix and the suffix must match, so completed backups and unrelated folders stay.
    if (!entry.is_directory(error) || !name.starts_with(kBackupPrefix) || !name.ends_with(kIncompleteSuffix)) continue;
    fs::remove_all(entry.path(), error);
    if (error) throw EReconversionError("No es posible borrar el respaldo incompleto " + entry.path().string() + ".");
  }
  SyncDirectory(native);
}

// Gives the finished copy its final name by a rename within the same parent folder, so no data is
// copied again. The parent is synced afterwards so that the new name survives a stop.
void TReconversionRun::CompleteBackup(const std::string& partial, const std::string& target) const {
  std::error_code error;
  const fs::path from = ResolvePath(partial);
  const fs::path to = fs::path(ResolvePath(ParentFolder(Options.DataFolder))) / LastComponent(target);
  fs::rename(from, to, error);
  if (error) throw EReconversionError("No es posible completar el respaldo " + target + ": " + error.message());
  SyncDirectory(to.parent_path().string());
}

// Copies each folder and then compares the sizes file by file. Any failure is thrown as
// EReconversionError, which for a new run happens before the journal exists and before a table is
// changed.
void TReconversionRun::Backup(const std::vector<std::string>& folders, const std::string& target) {
  uint64_t needed = 0;
  uint64_t largest = 0;
  for (const std::string& folder : folders) {
    const TFolderSize size = SizeOf(folder);
    needed += size.Total;
    largest = std::max(largest, size.LargestTable);
  }
  // Room for twice the largest table is asked for beyond the copy itself: folders of 300 and 100
  // with a largest table of 50 need 400 + 100 = 500. Exactly that much free space is enough.
  needed += 2 * largest;
  const std::string parent = NativeDirectory(ParentFolder(Options.DataFolder));
  if (BackupVolumes().FreeBytes(parent) < needed) throw EReconversionError(kEspacioInsuficiente);
  std::error_code error;
  fs::create_directories(ResolvePath(target), error);
  if (error) throw EReconversionError("No es posible crear el directorio de respaldo " + target + ".");
  std::map<std::string, int> used;
  for (size_t i = 0; i < folders.size(); ++i) {
    std::string into = target;
    if (i > 0) {
      const std::string name = LastComponent(folders[i]);
      // Folders from different places can share a last component. The count ignores letter case,
      // so Caja and CAJA become "Caja" and "CAJA_2" instead of being mixed in one subfolder.
      const int count = ++used[AnsiUpperCase(name)];
      into += name + (count > 1 ? "_" + std::to_string(count) : std::string()) + "\\";
      fs::create_directories(ResolvePath(into), error);
    }
    TBackupRun run;
    run.Origen = folders[i];
    run.Destino = into;
    run.AllF = true;
    run.Quiet = true;
    run.DataDirectory = Options.DataFolder;
    // The names are listed before the copy, and the same list drives the comparison of sizes
    // afterwards.
    for (const std::string& name : FindFiles(folders[i], "*")) run.SourceData.push_back({name, true});
    run.Progress.MensajeDos = LineTwo;
    run.Progress.Idle = Yield;
    try {
      if (!run.Run()) throw EReconversionError("El respaldo de " + folders[i] + " no concluyó.");
    } catch (const EBackupError& failure) {
      // Changed to the type the rest of the run throws, keeping the text the user will read.
      throw EReconversionError(failure.what());
    }
    // Every file of the folder is in the backup with its size.
    for (const TBackupEntry& file : run.SourceData) {
      const uint64_t original = fs::file_size(ResolvePath(folders[i] + file.Name), error);
      // If the original's size could not be read, `error` is still set and the test below throws,
      // so the zero given here is never taken for a size.
      const uint64_t copied = error ? 0 : fs::file_size(ResolvePath(into + file.Name), error);
      if (error || copied != original)
        throw EReconversionError("El respaldo de " + folders[i] + file.Name + " no está completo.");
    }
    SyncDirectory(ResolvePath(into));
  }
}

// Lists the units for the journal before the first one runs. The conditions and names have to be
// kept in step with Steps: a table or step added there needs its entry here.
std::vector<std::string> TReconversionRun::PlanUnits() const {
  std::vector<std::string> units;
  const std::string& prefix = Settings().PREFIJOINV;
  // Execute searches a resumed plan for this very entry to decide whether the balances before the
  // run can still be reported.
  if (Options.Reporte) units.push_back(StepUnitName(2));
  if (Options.Historico) {
    for (const std::string& folder : ArchivedFolders())
      for (const TKindTable& entry : ArchivedPeriodTables())
        units.push_back(TableUnitName(folder, "HIST_" + entry.Table, entry.Kind));
  }
  for (const TReconversionKind& kind : ReconversionCatalogue()) {
    if (kind.ManagerOnly) continue;
    for (const std::string& table : kind.Tables)
      units.push_back(TableUnitName(Options.DataFolder, table + (kind.Inventory ? prefix : ""), kind.Kind));
  }
  // Steps 9, 13 and 14 are planned whatever the options say, although Steps may pass over them; a
  // planned unit is therefore not certain to run.
  for (const int step : {7, 8, 9, 10, 11, 13, 14, 15}) units.push_back(StepUnitName(step));
  return units;
}

// Collects the account numbers whose currency is the local one. The set is emptied first and
// rebuilt at each start, so nothing remains from an earlier run; without the Sbancos table it
// stays empty.
void TReconversionRun::LoadNationalBanks() {
  context_.Conditions.NationalBanks.clear();
  TNUXTORTable bancos;
  if (!OpenFolderTable(bancos, context_.Folder, "Sbancos", true)) return;
  for (bancos.First(); !bancos.Eof(); bancos.Next()) {
    if (bancos.FieldByName("FB_MONEDA")->AsString() == context_.Conditions.LocalCurrency)
      context_.Conditions.NationalBanks.insert(bancos.FieldByName("FB_NOCUENTA")->AsString());
  }
}

// `resumed` is null for a new run and otherwise holds the journal's contents. Failures inside the
// block are shown as a message and answered with false, and completed_ becomes true only after the
// last step.
bool TReconversionRun::Execute(const TJournalContents* resumed) {
  completed_ = false;
  // These two flags tell the handler below which callbacks are still owed when an exception cuts
  // the run short.
  bool converting = false;
  bool exclusive = false;
  try {
    PrepareContext();
    std::unique_ptr<TReconversionJournal> journal;
    if (Options.Conversion) {
      // The access shows its own refusal (a served company, other users).
      if (!TomarAccesoExclusivo) throw EReconversionError(kUsuariosActivos);
      if (!TomarAccesoExclusivo()) return false;
      exclusive = true;
      journal = std::make_unique<TReconversionJournal>(Options.DataFolder);
      if (resumed == nullptr) {
        RemoveIncompleteBackups();
        backup_folder_ = ChooseBackupFolder();
        if (LineOne) LineOne("Respaldando los datos ...");
        // Written under a name that says it is incomplete, and given its
        // own name only once every file is there whole and the journal
        // names it: a kill in between leaves it for the resume to rename,
        // never for a second backup beside it.
        const std::string partial = Unslashed(backup_folder_) + kIncompleteSuffix + "\\";
        Backup(BackupFolders(), partial);
        journal->Create(Options, backup_folder_, PlanUnits());
        CompleteBackup(partial, backup_folder_);
      } else {
        // The rename is repeated only if the final name is absent and the incomplete one is there,
        // which is the state left by a stop between writing the journal and renaming.
        backup_folder_ = resumed->BackupFolder;
        const std::string partial = Unslashed(backup_folder_) + kIncompleteSuffix + "\\";
        if (!backup_folder_.empty() && !DirectoryExists(backup_folder_) && DirectoryExists(partial))
          CompleteBackup(partial, backup_folder_);
      }
    }
    if (LineOne) LineOne("Progreso de la reconversión");
    if (AntesDeConvertir) AntesDeConvertir();
    converting = true;
    // A simulation converts its copy; the live folder is only read.
    if (!Options.Conversion)
      context_.Folder = TReconversionSimulation::InitDirectorioDeSimulacion(Options.DataFolder, LineOne, LineTwo,
                                                                            OverallMeter, TableMeter, Yield);
    // A journal planned without the balances before the run cannot take
    // them now: the fixed-balances table may be converted already.
    banks_before_ = resumed == nullptr || std::find(resumed->Units.begin(), resumed->Units.end(),
                                                    StepUnitName(2)) != resumed->Units.end();
    // A simulation has no journal, so one that stops cannot be resumed and has to start over.
    units_ = std::make_unique<TReconversionUnits>(context_, steps_, journal.get(), resumed);
    Steps(*units_, journal.get());
    if (journal) journal->Remove();
    // Cleared before the callback, so that an exception thrown by it does not make the handler
    // call it a second time.
    converting = false;
    if (DespuesDeConvertir) DespuesDeConvertir();
    if (exclusive && DejarAccesoExclusivo) DejarAccesoExclusivo();
    exclusive = false;
  } catch (const std::exception& error) {
    // The journal was not removed on this path, so a stopped conversion is found by
    // ReanudacionPendiente and can be continued.
    if (converting && DespuesDeConvertir) DespuesDeConvertir();
    if (exclusive && DejarAccesoExclusivo) DejarAccesoExclusivo();
    MessageDlg(error.what(), mtError, mbOK);
    return false;
  }
  completed_ = true;
  if (Options.Reporte) {
    // With a report, this question takes the place of the closing message; answering no leaves the
    // page as it was.
    if (MessageDlg(kVerResumen, mtConfirmation, mbYes | mbNo) == mrYes) {
      page_ = TReconversionPage::Resumen;
      // Viewing a simulation's summary activates it: the menu then moves
      // the program onto the copy.
      if (!Options.Conversion) Settings().SimulandoBsF = true;
    }
  } else {
    MessageDlg(kConcluido, mtInformation, mbOK);
  }
  return true;
}

// Runs from the top on a resume as well; the units recognise what the journal already holds as
// done. The order matters, since the recalculations read rows that must be converted by then.
void TReconversionRun::Steps(TReconversionUnits& units, TReconversionJournal*) {
  TReconversionContext& c = context_;
  auto meter = [&](int value) {
    if (c.OverallMeter) c.OverallMeter(value);
  };
  meter(0);
  LoadNationalBanks();
  // The balances before the conversion are a unit, so a resumed run keeps
  // them although the fixed-balances table is converted by then.
  if (Options.Reporte && banks_before_)
    units.Step(StepUnitName(2), [&] { return steps_.Run(TReconversionStep::BancosAntes, c, units); });
  // This step, like the branches, fixed balances and complements, is not wrapped in a unit here.
  // It is called again on every resume and is handed `units` to do its work through.
  if (Options.Puntos || Options.Manager) {
    steps_.Run(TReconversionStep::PuntosDeVenta, c, units);
    meter(60);
  }
  if (Options.Conversion) {
    meter(80);
    steps_.Run(TReconversionStep::Sucursales, c, units);
  }
  // Archived periods are touched only by a real conversion; a simulation leaves them out even if
  // the option is set.
  if (Options.Historico && Options.Conversion) {
    if (c.LineOne) c.LineOne("Actualizando históricos de operaciones ...");
    for (const std::string& folder : ArchivedFolders()) {
      for (const TKindTable& entry : ArchivedPeriodTables()) units.Table(folder, "HIST_" + entry.Table, entry.Kind, false);
      if (c.Yield) c.Yield();
    }
    if (c.LineOne) c.LineOne("Progreso de la reconversión");
    meter(40);
  }
  for (const TReconversionKind& kind : ReconversionCatalogue()) {
    if (kind.ManagerOnly) continue;
    for (const std::string& table : kind.Tables) units.Table(c.Folder, table, kind.Kind, true);
  }
  steps_.Run(TReconversionStep::SaldosFijos, c, units);
  meter(100);
  auto step = [&](int number, TReconversionStep which) {
    units.Step(StepUnitName(number), [&] { return steps_.Run(which, c, units); });
  };
  // Step 8 deals with the committed quantities of the orders that step 7 deletes, so it has to
  // follow it.
  step(7, TReconversionStep::AnularTransito);
  step(8, TReconversionStep::ExistenciaTransito);
  if (Options.Recalculo) step(9, TReconversionStep::RecalcularOperaciones);
  step(10, TReconversionStep::SaldosDeBanco);
  step(11, TReconversionStep::Comprobantes);
  if (Options.Conversion && (!Trimmed(Options.DirectorioRMA).empty() || !Trimmed(Options.DirectorioImportacion).empty()))
    steps_.Run(TReconversionStep::Complementos, c, units);
  if (Options.Conversion) {
    // The marker goes into the live folder with the run's own date, so a run resumed on a later
    // day still records the original one. ProcesarReconversion finds it and refuses a second
    // conversion.
    units.Step(StepUnitName(13), [&] {
      WriteFileDurably(WithPathDelimiter(Options.DataFolder) + kMarkerName, MarkerRecord(Options.FechaTrabajo));
      return TUnitFigures{};
    });
  }
  if (MonedasEnabled()) {
    units.Step(StepUnitName(14), [&] {
      ModificarMonedas();
      return TUnitFigures{};
    });
  }
  units.Step(StepUnitName(15), [&] {
    ActualizarFactorConversion();
    return TUnitFigures{};
  });
  // The report folder's temporary files are cleared only after a real conversion.
  if (Options.Conversion) DeleteArchivosTemporales();
  // Only a simulation whose every step ended is offered for activation.
  else TReconversionSimulation::CrearFechaSimulacion(0, c.Folder, Options.FechaTrabajo);
}

// Works in two passes: the first looks for the former currency and the local names, the second
// renames the local row and writes the new factors. Each part checks what is already there, so the
// step can be repeated.
void TReconversionRun::ModificarMonedas() {
  const TKelvoSettings& s = Settings();
  TNUXTORTable monedas;
  if (!OpenFolderTable(monedas, context_.Folder, "Smoneda", true)) return;
  // InsertarBolivarViejo: the former currency, once, named as the company
  // names its local currency. It is added before that row is renamed, so a
  // step redone after a kill still finds the company's name there.
  std::string former_code;
  // The names from the settings serve only if the table has no row for the local currency.
  std::string local_name = s.MonedaLocal, local_symbol = s.SimboloMonedaLocal;
  for (monedas.First(); !monedas.Eof(); monedas.Next()) {
    // A 1 in FM_TIPOUPDATE marks the former currency's row. Finding it means an earlier attempt
    // added it, and no second one is appended.
    if (nuxtor::TField* type = monedas.FindField("FM_TIPOUPDATE"); type != nullptr && type->AsInteger() == 1)
      former_code = monedas.FieldByName("FM_CODE")->AsString();
    if (monedas.FieldByName("FM_CODE")->AsString() == Options.LocalCurrency) {
      local_name = monedas.FieldByName("FM_DESCRIPCION")->AsString();
      local_symbol = monedas.FieldByName("FM_SIMBOLO")->AsString();
    }
  }
  if (former_code.empty()) {
    monedas.Append();
    monedas.FieldByName("FM_DESCRIPCION")->SetAsString(local_name);
    monedas.FieldByName("FM_STATUS")->SetAsBoolean(true);
    monedas.FieldByName("FM_SIMBOLO")->SetAsString(local_symbol);
    monedas.FieldByName("FM_FACTOR")->SetAsCurrency(Currency::FromDouble(Options.Factor()));
    monedas.FieldByName("FM_TIPOUPDATE")->SetAsInteger(1);
    monedas.Post();
    // The code is not set above, so it is read back after Post; the running-totals row below needs
    // it.
    former_code = monedas.FieldByName("FM_CODE")->AsString();
  }
  for (monedas.First(); !monedas.Eof(); monedas.Next()) {
    const std::string code = monedas.FieldByName("FM_CODE")->AsString();
    if (code == Options.LocalCurrency) {
      monedas.Edit();
      // These are the default names; ActualizarFactorConversion, which runs later, replaces them
      // when the options give others.
      monedas.FieldByName("FM_DESCRIPCION")->SetAsString("Bolívar Fuerte");
      monedas.FieldByName("FM_SIMBOLO")->SetAsString("Bs.F");
      monedas.Post();
      continue;
    }
    for (const TNodoMonedas& node : Options.Monedas) {
      // Only factors the user changed are written; the other rows keep the value they have.
      if (node.CodeMoneda != code || NumberEqual(node.NewFactor, node.FactorActual)) continue;
      monedas.Edit();
      monedas.FieldByName("FM_FACTOR")->SetAsCurrency(Currency::FromDouble(node.NewFactor));
      monedas.Post();
    }
  }
  // Its running-totals row, also when a kill came between the two.
  TNUXTORTable fixed;
  if (!OpenFolderTable(fixed, context_.Folder, "SFixed" + s.PREFIJOINV, true)) return;
  fixed.SetIndexName("");
  // The key is FX_TIPO followed by FX_CODIGO, the same two values written below, so a repeated
  // step finds its own row and adds none.
  if (fixed.FindKey({nuxtor::Variant(std::string("4")), nuxtor::Variant(former_code)})) return;
  fixed.Append();
  fixed.FieldByName("FX_TIPO")->SetAsString("4");
  fixed.FieldByName("FX_CODIGO")->SetAsString(former_code);
  fixed.FieldByName("FX_VISIBLE")->SetAsBoolean(true);
  fixed.Post();
}

// Records the factor in SSistema and in the running settings, then applies the chosen names to the
// local currency. It only sets fixed values, so redoing it gives the same result.
void TReconversionRun::ActualizarFactorConversion() {
  TNUXTORTable sistema;
  // A table without the ULTIMA_RECONVERSION field, or without a row, is passed over, and the rest
  // of the step still runs.
  if (OpenFolderTable(sistema, context_.Folder, "SSistema", true) && sistema.FindField("ULTIMA_RECONVERSION") &&
      !sistema.IsEmpty()) {
    sistema.First();
    sistema.Edit();
    sistema.FieldByName("ULTIMA_RECONVERSION")->SetAsFloat(Options.Factor());
    if (nuxtor::TField* days = sistema.FindField("DIAS_RECONVERSION")) days->SetAsInteger(90);
    sistema.Post();
  }
  Settings().FactorReconversion = Options.Factor();
  TNUXTORTable monedas;
  if (!OpenFolderTable(monedas, context_.Folder, "Smoneda", true)) return;
  for (monedas.First(); !monedas.Eof(); monedas.Next()) {
    if (monedas.FieldByName("FM_CODE")->AsString() != Options.LocalCurrency) continue;
    monedas.Edit();
    // A blank name or symbol leaves the one already in the row.
    if (!Trimmed(Options.NameMoneda).empty()) monedas.FieldByName("FM_DESCRIPCION")->SetAsString(Options.NameMoneda);
    if (!Trimmed(Options.SimboloMoneda).empty()) monedas.FieldByName("FM_SIMBOLO")->SetAsString(Options.SimboloMoneda);
    monedas.Post();
    // The first row with the local code is taken as the only one, so the search ends here.
    break;
  }
}

void TReconversionRun::DeleteArchivosTemporales() {
  const TKelvoSettings& s = Settings();
  const std::string folder = s.DATABASEPATH + s.REPORTPATH;
  // The result of the deletion is not looked at: a file that cannot be removed stays where it is
  // and the run still ends normally.
  for (const std::string& name : FindFiles(folder, "FCOMVEND*.*")) std::remove(ResolvePath(folder + name).c_str());
}
