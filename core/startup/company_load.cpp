#include "core/startup/company_load.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "core/backup/restore_copier.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/settings.h"
#include "core/startup/shell_host.h"
#include "core/startup/startup.h"
#include "core/startup/interrupted_swaps.h"
#include "core/startup/startup_tables.h"
#include "core/station_presence.h"
#include "core/text_codec.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"

using nuxtor::TField;
using nuxtor::TNUXTORTable;

namespace {

constexpr const char* kFirstRunText =
    "Los directorios de datos para la aplicación no han sido indicados. Seleccione a continuación los directorios "
    "para el correcto funcionamiento de la aplicación.";
constexpr const char* kInitDirFile = "INITDIR.TXT";
constexpr std::size_t kMemoReadLimit = 32767;
constexpr std::size_t kMemoLineWidth = 43;  // without line breaks
constexpr std::size_t kMemoLines = 5;
constexpr std::size_t kDetalleCapacity = 100;

constexpr const char* kDirectoryFields[] = {"FE_DIRDATOS",  "FE_DIRHISTORIA", "FE_DIRFORMAS",  "FE_DIRSISTEMA",
                                            "FE_DIRLOCAL",  "FE_DIRREPORTES", "FE_DIRFORMATOS"};
constexpr const char* kStationFields[] = {"FE_DIRECCION1", "FE_TELEFONO", "FE_TELEFAX",  "FE_REPRESENTANTE",
                                          "FE_RIF",        "FE_NIT",      "FE_EMAIL",    "FE_WEBSITE",
                                          "FE_LOGOREPORTE"};

std::string WithDelimiter(std::string path) {
  if (path.empty() || path.back() != '\\') path.push_back('\\');
  return path;
}

std::string Text(TNUXTORTable& table, std::string_view field) { return table.FieldByName(field)->AsString(); }

// The program folder in stored form, with its delimiter.
std::string ProgramFolder() {
  const std::string base = PathMapper().BaseDirectory().empty() ? "." : PathMapper().BaseDirectory();
  return WithDelimiter(TPathMapper::ToStored(std::filesystem::absolute(base).lexically_normal().string()));
}

std::vector<uint8_t> BlobBytes(TNUXTORTable& table, std::string_view field) {
  return table.FieldByName(field)->AsBytes();
}

void ReloadIdentity(TStartupTables& tables) {
  TKelvoSettings& s = Settings();
  TNUXTORTable& empresa = tables.FE_EMPRESA();
  GetMemo(tables);
  s.Direccion01 = s.Detalles[0];
  s.Direccion02 = s.Detalles[1];
  s.Direccion03 = s.Detalles[2];
  s.Telefonos = Text(empresa, "FE_TELEFONO");
  s.NumeroFax = Text(empresa, "FE_TELEFAX");
  s.RIF = Text(empresa, "FE_RIF");
  s.NIT = Text(empresa, "FE_NIT");
  s.E_MailEmpresa = Text(empresa, "FE_EMAIL");
  s.WebSiteEmpresa = Text(empresa, "FE_WEBSITE");
}

void UpdateLocalFile(TStartupComponents& components, TNUXTORTable& station, bool data_differs, bool logo_differs) {
  TStartupTables& tables = components.Tables();
  TNUXTORTable& empresa = tables.FE_EMPRESA();
  empresa.Edit();
  if (data_differs) {
    for (const char* field : kStationFields) empresa.FieldByName(field)->SetAsString(Text(station, field));
  }
  if (logo_differs) {
    empresa.FieldByName("FE_LOGO")->SetAsBytes({});
    TShellHost& host = components.MainWindow();
    if (host.LogoHasGraphic() && !BlobBytes(station, "FE_LOGO").empty()) {
      empresa.FieldByName("FE_LOGO")->SetAsBytes(host.LogoImageBytes());
    }
  }
  empresa.Post();
  ReloadIdentity(tables);
  Settings().Representante = Text(empresa, "FE_REPRESENTANTE");
}

}  // namespace

void SplitMemo(const std::string& bytes) {
  TKelvoSettings& s = Settings();
  for (std::string& line : s.Detalles) line.clear();
  const bool no_separator = bytes.find_first_of("\r\n") == std::string::npos;
  std::size_t stored = 0;
  std::string line;
  auto end_line = [&] {
    if (stored < kMemoLines) s.Detalles[stored++] = Utf8Left(Win1252ToUtf8(line), kDetalleCapacity);
    line.clear();
  };
  for (const char byte : bytes) {
    if (byte == '\n') continue;
    if (byte == '\r') {
      end_line();
      continue;
    }
    if (no_separator && line.size() == kMemoLineWidth) {
      end_line();  // the byte at the break is dropped
      continue;
    }
    line.push_back(byte);
  }
  if (!line.empty()) end_line();
}

void GetMemo(TStartupTables& tables) {
  std::vector<uint8_t> bytes = BlobBytes(tables.FE_EMPRESA(), "FE_DIRECCION1");
  if (bytes.size() > kMemoReadLimit) bytes.resize(kMemoReadLimit);
  SplitMemo(std::string(bytes.begin(), bytes.end()));
}

void LoadEmpresaName(TStartupTables& tables) {
  TKelvoSettings& s = Settings();
  TNUXTORTable& empresa = tables.FE_EMPRESA();
  ReloadIdentity(tables);
  // The company's names are the installation's: taken from its record.
  s.Nombre_Empresa = Text(empresa, "FE_DESCRIPCION");
  s.Nombre_EmpresaClone = s.Nombre_Empresa;
  s.Siglas_Empresa = Text(empresa, "FE_SIGLAS");
  // The branch role; a company record without it (not upgraded yet), or
  // with a value outside the three roles, has no branches.
  const nuxtor::TField* role = empresa.FindField("FE_TIPOSUCURSAL");
  const int32_t tipo = role == nullptr || role->IsNull() ? 0 : role->AsInteger();
  s.TipoSucursal = tipo == 1 || tipo == 2 ? tipo : 0;
}

void LoadVersion() {
  TKelvoSettings& s = Settings();
  s.ProgramHigVersion = 10.1;
  s.ProgramLowVersion = 0;
  s.ProgramRevision = "XE2CV";
}

void LoadDirectorios(TStartupTables& tables) {
  const std::string path = ResolvePath(kInitDirFile);
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("No se pudo leer " + path);
  TNUXTORTable& empresa = tables.FE_EMPRESA();
  std::string line;
  // Every line is read; only the first seven name directories.
  for (std::size_t number = 1; std::getline(file, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number <= std::size(kDirectoryFields)) {
      empresa.FieldByName(kDirectoryFields[number - 1])->SetAsString(Win1252ToUtf8(line));
    }
  }
  if (file.bad()) throw std::runtime_error("No se pudo leer " + path);
  file.close();
  std::error_code error;
  if (!std::filesystem::remove(path, error) || error) {
    throw std::runtime_error("No se pudo borrar " + path + ": " + error.message());
  }
}

void UpdateDirectorios(TStartupTables& tables) {
  TKelvoSettings& s = Settings();
  TNUXTORTable& e = tables.FE_EMPRESA();
  s.DATABASEPATH.clear();
  s.DATAPATH = s.FIXDATAPATH = s.DATAPATHB = WithDelimiter(Text(e, "FE_DIRDATOS"));
  s.HISTORICOPATH = s.FIXHISTORICOPATH = WithDelimiter(Text(e, "FE_DIRHISTORIA"));
  s.HISTORIADATAPATH = s.DATAPATH;
  s.SYSTEMPATH = s.FIXSYSTEMPATH = WithDelimiter(Text(e, "FE_DIRFORMAS"));
  s.CONFIGPATH = s.FIXCONFIGPATH = WithDelimiter(Text(e, "FE_DIRSISTEMA"));
  // The program folder is the working directory; the executable's own
  // folder is not writable on this platform.
  s.LOCALPATH = ProgramFolder();
  s.EXECPATH = s.LOCALPATH;
  s.TMPPATH = s.FIXTMPPATH = WithDelimiter(Text(e, "FE_DIRLOCAL"));
  s.REPORTPATH = s.FIXREPORTPATH = WithDelimiter(Text(e, "FE_DIRREPORTES"));
  s.REPORTCONFIGORG = Text(e, "FE_DIRREPORTES");
  s.REPORTCONFIGPATH = s.FIXREPORTCONFIGPATH = WithDelimiter(Text(e, "FE_DIRFORMATOS"));
  s.FIXCONTABPATH = WithDelimiter(Text(e, "FE_DIRCONTABILIDAD"));
  s.FIXCONTABEMPRESAPATH = WithDelimiter(Text(e, "FE_EMPRESAACTIVA"));
  s.FIXMANAGERPATH = WithDelimiter(Text(e, "FE_DIRMANAGER"));
}

void LoadDatosEstacion(TStartupComponents& components, const std::string& directory) {
  if (directory.empty() || !FileExists(directory + "SEmpresas.Dat")) return;
  TStartupTables& tables = components.Tables();
  tables.EmpresaOpenFiles();
  struct CloseEmpresa {
    TStartupTables& tables;
    ~CloseEmpresa() { tables.EmpresaCloseFiles(); }
  } close_empresa{tables};
  TNUXTORTable& empresa = tables.FE_EMPRESA();
  empresa.First();
  std::unique_ptr<TNUXTORTable> station = tables.OpenStationEmpresa(directory);
  station->First();
  bool data_differs = false;
  for (const char* field : kStationFields) {
    if (Text(empresa, field) != Text(*station, field)) {
      data_differs = true;
      break;
    }
  }
  const std::vector<uint8_t> station_logo = BlobBytes(*station, "FE_LOGO");
  const bool logo_differs = BlobBytes(empresa, "FE_LOGO").size() != station_logo.size();
  if (logo_differs) components.MainWindow().LoadLogoImage(station_logo);
  if (data_differs || logo_differs) UpdateLocalFile(components, *station, data_differs, logo_differs);
  station->Close();
}

bool OkEmpresa(TStartupComponents& components) {
  const TKelvoSettings& s = Settings();
  if (!FileExists("Sempresas" + s.EXTDATOS)) return false;
  TStartupTables& tables = components.Tables();
  tables.EmpresaOpenFiles();
  TNUXTORTable& empresa = tables.FE_EMPRESA();
  if (empresa.IsEmpty()) {
    tables.EmpresaCloseFiles();
    return false;
  }
  empresa.First();
  components.MainWindow().LoadLogoImage(BlobBytes(empresa, "FE_LOGO"));
  if (FileExists(kInitDirFile)) {
    empresa.Edit();
    try {
      LoadDirectorios(tables);
    } catch (...) {
      empresa.Cancel();
      tables.EmpresaCloseFiles();
      throw;
    }
    empresa.Post();
  }
  UpdateDirectorios(tables);
  // A served company's folders are the server's: this station has none of
  // them, and asks the server for its tables.
  const bool served = empresa.FieldByName("FE_TIPOCONEXION")->AsBoolean();
  // A restore cut short leaves its journal in the data directory: undo it
  // before any table there opens.
  if (!served) {
    RecoverDataDirectory();
    // A table swap a kill stopped may have its data file aside: put whole
    // before anything looks for the company's files.
    std::string data;
    try {
      data = ResolvePath(Settings().DATABASEPATH + Settings().DATAPATH);
    } catch (const EPathError&) {
      // a data folder that cannot be reached is reported by the start-up
    }
    RecoverInterruptedSwaps(data);
  }
  const bool installed = tables.CompanyTableExists(Settings().DATAPATH, "Susuarios" + s.EXTDATOS);
  tables.EmpresaOpenFiles();
  tables.FE_EMPRESA().First();
  if (!installed) {
    MessageDlg(kFirstRunText, mtInformation, mbOK);
    tables.EmpresaCloseFiles();
    components.RunConfigMainForm();
    // The company window leaves the company tables open; one that has not
    // (or that is not built yet) gets them opened again here.
    tables.EmpresaOpenFiles();
    tables.FE_EMPRESA().First();
    UpdateDirectorios(tables);
  }
  LoadEmpresaName(tables);
  LoadVersion();
  std::string station_directory;
  if (TField* field = tables.FE_EMPRESA().FindField("FE_DIREMPRESA")) station_directory = field->AsString();
  tables.EmpresaCloseFiles();
  LoadDatosEstacion(components, station_directory);
  // This station counts among those that have the company open, which an
  // upgrade of its tables waits for; while one runs the company stays shut.
  // The presence file lies in the data folder, which a served company's
  // stations do not reach.
  if (!served && !ProgramPresence().Enter(ResolvePath(s.DATABASEPATH + s.FIXDATAPATH))) {
    throw std::runtime_error(
        "La estructura de datos de la empresa se está actualizando en otra estación. Intente de nuevo cuando "
        "termine.");
  }
  return true;
}
