// TKelvoReportLauncher: the base of every report launcher (a modal TEForm).
// A launcher puts its own filters and options into `Body`; the base keeps
// the run panel and the export panel and runs the chosen output through
// TReportRunSequence:
//
//   PanelBack        "&Preliminar" (output 0), "&Impresora" (1),
//                    "&Exportar" (opens the export panel), "&Salir"
//   Panelmportacion  "Exportación": file name, format ("Ascii" …
//                    "Texto - Solo Datos", outputs 2-6 and 8), the address
//                    box (lower case; first entry "<Todas las direcciones>"),
//                    "&Aceptar", "&Cancelar", "&Cargar Email"; its buttons
//                    are disabled while it is hidden
//
// A run: with no printer at all (the "PDF" pseudo-printer counts as one)
// system message 93 for every output; nothing while PanelBack is disabled
// (a run is under way); the launcher's pre-checks; then the sequence with
// the launcher's library, code, flag and block. An export also refuses a
// name that could leave the report folder ("Nombre de archivo no válido: "),
// warns before the slow formats, and once the report says it is done checks
// the file, then mails it or says where it is.
//
// Launchers register with RegisterReportLauncher under their class names;
// their mode is the request's ReportNumber, else its property
// "SourceReporte".
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/widgets/eform.h"
#include "reports/runner/report_block.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct TWindowRequest;

// The four lines of the warning before a slow export.
extern const char* const kExportWarningText;
// Entry 0 of the address box.
inline constexpr const char* kAllAddresses = "<Todas las direcciones>";

// Mailing an exported report (reports/report_mail.h installs the program's).
// Until one is installed, an address typed gets "not available" and nothing
// is sent.
class TReportMailer {
 public:
  virtual ~TReportMailer() = default;
  // Loads saved list `list` into the box (entry 0 stays the placeholder).
  virtual bool LoadList(int list, QComboBox& box) = 0;
  // Checks the box's text and saves the list.
  virtual void SaveList(int list, QComboBox& box) = 0;
  // Whether saved list `list` exists.
  virtual bool ListExists(int list) = 0;
  // Sends the file to the box's chosen entry (entry 0 or none: the whole
  // list), `caption` as subject, and tells the user how it went.
  virtual void Send(const QString& path, const QString& caption, const QComboBox& box) = 0;

  static void Install(TReportMailer* mailer);
  static TReportMailer* Installed();
};

// Whether an export name can be used as a file name in the report folder:
// no "/", "\", ":", ".." nor control characters.
bool ValidExportName(const QString& name);

class TKelvoReportLauncher : public TEForm {
  Q_OBJECT
  Q_PROPERTY(int SourceReporte MEMBER SourceReporte)
  Q_PROPERTY(bool InsideModule MEMBER InsideModule)

 public:
  explicit TKelvoReportLauncher(QWidget* parent = nullptr);

  QWidget* Body = nullptr;  // the launcher's own controls
  QWidget* PanelBack = nullptr;
  QPushButton* B_Pantalla003 = nullptr;
  QPushButton* B_Impresora004 = nullptr;
  QPushButton* B_Exportar019 = nullptr;
  QPushButton* B_Salida005 = nullptr;
  QGroupBox* Panelmportacion = nullptr;
  QLineEdit* EditName = nullptr;
  QComboBox* AsciiSel = nullptr;
  QComboBox* ComboEmail = nullptr;
  QPushButton* B_Aceptar001 = nullptr;
  QPushButton* B_Cancelar002 = nullptr;
  QPushButton* B_Load022 = nullptr;

  int SourceReporte = 0;  // the mode the launcher was created with
  bool InsideModule = false;

  // The result of the last report run (nothing when none ran).
  std::optional<int16_t> LastResult;

  // The buttons' actions.
  void RunButton(int output);
  void ExportClick();
  void AceptarExport();
  void CancelarExport();
  void LoadEmailClick();

 protected:
  // --- Hooks of each launcher ---
  // Its own checks before a run; false stops it (the launcher told why).
  virtual bool PreChecks() { return true; }
  // The output of the run under way (0 preview, 1 printer, 2-8 a file).
  int RunOutput() const { return run_output_; }
  // A run the launcher prints itself (a stored format): done here, true
  // answered, and no library is loaded. It sets LastResult as the library
  // would, and an export names its file with ExportedBy.
  virtual bool RunsItself(int /*output*/) { return false; }
  // The export panel's name while an export runs.
  const QString& ExportName() const { return export_name_; }
  // The file a launcher's own export wrote (said in the closing message).
  void ExportedBy(const QString& path) { own_file_ = path; }
  virtual std::string LibraryName() const = 0;
  virtual int32_t ReportCode() const { return SourceReporte; }
  virtual bool ReportFlag() const { return true; }
  // The optional common groups it writes, and the report title.
  virtual TCommonFields CommonFields() const;
  // Its own block fields, written after the common part.
  virtual void FillBlock(TReportBlock&) {}
  // Whether the format at `position` of AsciiSel warns first (Excel, Html,
  // Pdf and "Texto - Solo Datos"; the department launcher: every format).
  virtual bool WarnsBeforeExport(int position) const { return position >= 2; }
  // The number of its saved address list.
  virtual int EmailListNumber() const { return 0; }
  // The number of its margins file (0: the launcher has no "Már&genes").
  virtual uint8_t MarginsNumber() const { return 0; }
  // The export name's length limit and starting text.
  void SetExportName(const QString& name, int max_length);

  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 public:
  void FormCreate() override;
  // "Már&genes" (command 300) for user "1" when the settings folder exists.
  void LoadTeclasFuncion() override;
  void ConfigMargenes(uint8_t) override;
  // The address box: the drop-down adds a valid typed address; Delete in
  // the open list removes the entry chosen after the first.
  void ComboEmailDropDown();
  bool ComboEmailDelete();

 protected:

 private:
  std::optional<int16_t> Run(int output);
  void CloseExportPanel();
  void CentreExportPanel();

  QString export_name_;
  QString own_file_;
  int run_output_ = 0;
  bool margins_command_ = false;
  bool load_enabled_on_show_ = false;
  bool list_loaded_ = false;
  bool email_hidden_ = false;
  QLabel* email_label_ = nullptr;
};

// A launcher class for the window factory: `create` makes it with its mode.
using TReportLauncherFactory = std::function<TKelvoReportLauncher*(QWidget* owner, int mode)>;
void RegisterReportLauncher(std::string_view class_name, TReportLauncherFactory create);
// The mode of a launcher request: ReportNumber, else "SourceReporte", else 0.
int LauncherMode(const TWindowRequest& request);
