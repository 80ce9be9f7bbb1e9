/*
 * Gives reports built in code their company heading, and the report dialogs their address lists,
 * export names and button layout. AddCompanyHeading must come first, because FillCompanyHeading
 * and the layout form of AlinearTitulos find its components by name. The logo starts hidden and
 * the labels at the left edge, so a report without a logo needs no further step. SaveEmailLista
 * and ExisteListaEmail are two halves of one file format, in which the "all addresses" entry is
 * never stored.
 */
#include "printing/windows/report_library.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <QComboBox>
#include <QImage>
#include <QWidget>

#include "core/data/table_paths.h"
#include "core/atomic_file.h"
#include "core/info_options.h"
#include "core/path_mapper.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/report/layout_document.h"

bool LoadImagen(const std::vector<uint8_t>& bytes, LayoutComponent& image) {
  // Hidden first, so empty or unreadable bytes leave the image hidden; a picture it already held
  // is not cleared.
  image.Visible = false;
  if (bytes.empty()) return false;
  QImage picture;
  // The picture kinds the company logo may be stored in (JPEG, BMP, ICO,
  // GIF, PNG) are told apart by their content.
  if (!picture.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) return false;
  image.PictureImage = picture;
  image.Visible = true;
  return true;
}

void AlinearTitulos(bool& done, LayoutDocument& layout) {
  // The first three components must exist, since their pointers are dereferenced here; Direccion02
  // and Telefonos may be missing and then pass as null.
  AlinearTitulos(done, *layout.FindComponent("ImageLogo"), *layout.FindComponent("Nombre_Empresa"),
                 *layout.FindComponent("Direccion01"), layout.FindComponent("Direccion02"),
                 layout.FindComponent("Telefonos"));
}

void AlinearTitulos(bool& done, LayoutComponent& image, LayoutComponent& title, LayoutComponent& second,
                    LayoutComponent* third, LayoutComponent* fourth) {
  if (done) return;
  // Set before the table is read, so a missing logo or a failed read is not tried again under the
  // same flag.
  done = true;
  const TKelvoSettings& s = Settings();
  std::vector<uint8_t> logo;
  {
    // A table of its own: the company table of the shell keeps its state.
    nuxtor::TNUXTORTable empresa;
    const TTableLocation location = LocateTableFile(WithPathDelimiter(s.LOCALPATH) + "Sempresas" + s.EXTDATOS);
    empresa.SetSessionName("");
    empresa.SetDatabaseName(location.Directory + "/");
    empresa.SetTableName(location.TableName);
    empresa.SetReadOnly(true);
    try {
      empresa.Open();
      empresa.First();
      nuxtor::TField* flag = empresa.FindField("FE_LOGOREPORTE");
      nuxtor::TField* field = empresa.FindField("FE_LOGO");
      // The bytes are copied out while the table is open. A table without either field, or without
      // rows, leaves the logo empty.
      if (!empresa.IsEmpty() && flag != nullptr && flag->AsBoolean() && field != nullptr) logo = field->AsBytes();
    } catch (...) {
      // A failed read closes the table and still reaches the caller as an exception.
      empresa.Close();
      throw;
    }
    empresa.Close();
  }
  if (logo.empty() || !LoadImagen(logo, image)) return;
  // With the logo at 0 and 90 wide and labels 700 wide, the labels move to 92 and the second one
  // narrows to 610. The third copies that width, so the second has to shrink first; the title and
  // the fourth keep their widths.
  title.Left = image.Left + image.Width + 2;
  second.Left = title.Left;
  second.Width -= image.Width;
  if (third != nullptr) {
    third->Left = title.Left;
    third->Width = second.Width;
  }
  if (fourth != nullptr) fourth->Left = title.Left;
}

LayoutComponent ReportLabel(const QString& name, const QString& caption, double left, double top, double width,
                            double size, bool bold) {
  LayoutComponent c;
  c.Name = name;
  c.Caption = caption;
  c.Left = left;
  c.Top = top;
  c.Width = width;
  // Size 9 gives a height of 16.2 and size 12 gives 21.6.
  c.Height = size * 1.8;
  c.Font.Size = size;
  if (bold) c.Font.Style = "B";
  return c;
}

LayoutComponent ReportSysData(const QString& name, const QString& prefix, SysDataKind kind, double left,
                              double top, double width) {
  // Starts as a label of the default size, so the prefix is kept as its caption.
  LayoutComponent c = ReportLabel(name, prefix, left, top, width);
  c.Class = ComponentClass::SysData;
  c.Data = kind;
  return c;
}

void FillCompanyHeading(LayoutDocument& layout) {
  const TKelvoSettings& s = Settings();
  const std::pair<const char*, const std::string*> lines[] = {{"Nombre_Empresa", &s.Nombre_Empresa},
                                                              {"Direccion01", &s.Direccion01},
                                                              {"Direccion02", &s.Direccion02},
                                                              {"Telefonos", &s.Telefonos}};
  // All four components must be in the layout; here a missing line is not tolerated as it is in
  // AlinearTitulos.
  for (const auto& [name, text] : lines) layout.FindComponent(name)->Caption = QString::fromStdString(*text);
}

void AddCompanyHeading(LayoutDocument& layout, int band, double width) {
  LayoutComponent logo;
  logo.Class = ComponentClass::Image;
  logo.Name = "ImageLogo";
  logo.Width = 90;
  logo.Height = 70;
  logo.Stretch = true;
  // Stays hidden until LoadImagen has a picture for it.
  logo.Visible = false;
  layout.AddComponent(band, logo);
  layout.AddComponent(band, ReportLabel("Nombre_Empresa", {}, 0, 0, width, 12, true));
  // The bold name is 21.6 high and ends just above 22; the lines below follow in steps of 16.
  layout.AddComponent(band, ReportLabel("Direccion01", {}, 0, 22, width));
  layout.AddComponent(band, ReportLabel("Direccion02", {}, 0, 38, width));
  layout.AddComponent(band, ReportLabel("Telefonos", {}, 0, 54, width));
}

// ---- E-mail lists and export names -------------------------------------------

namespace {

const QString kTodasLasDirecciones = QStringLiteral("<Todas las direcciones>");

}  // namespace

std::string EmailListFile(int list) {
  const TKelvoSettings& s = Settings();
  char number[8];
  // List 7 becomes "007". The buffer takes seven characters, and snprintf cuts a longer number
  // instead of writing past it.
  std::snprintf(number, sizeof number, "%3.3d", list);
  return ResolvePath(InfoOptionsFolder()) + "/" + std::string(EMAILFILE) + number + s.ActiveUser + ".qz";
}

bool ExisteListaEmail(int list, QComboBox& combo) {
  const std::string path = EmailListFile(list);
  std::error_code error;
  // A path that cannot be examined counts as absent, and the combo keeps what it had.
  if (!std::filesystem::exists(path, error)) return false;
  combo.clear();
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    // Binary reading keeps the carriage return that SaveEmailLista writes at the end of each line,
    // so it is removed here. Blank lines are dropped, and an empty file still gives the "all
    // addresses" entry.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) combo.addItem(QString::fromStdString(line));
  }
  combo.insertItem(0, kTodasLasDirecciones);
  combo.setCurrentIndex(0);
  return true;
}

void SaveEmailLista(const std::vector<QString>& items, int list) {
  if (items.size() <= 1) return;
  std::string text;
  // The first entry is skipped by its position, not its text, so callers must keep "all addresses"
  // at index 0.
  for (std::size_t i = 1; i < items.size(); ++i) text += items[i].toStdString() + "\r\n";
  const std::string path = EmailListFile(list);
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  WriteFileReplacing(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

QString GetExtension(const QString& name, int format) {
  // Only the part after the last slash or backslash is searched, so a dot in a folder does not
  // count: "a.b/ventas" with format 4 becomes "a.b/ventas.Pdf", while "ventas.01" stays as it is.
  const QString last = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
  if (last.contains(QLatin1Char('.'))) return name;
  const QString ascii = QString::fromStdString(Settings().ASCIIEXTENSION);
  switch (format) {
    // The setting is appended as it stands, so its dot has to be part of it.
    case 0: return name + ascii;
    case 1: return name + QStringLiteral(".Doc");
    case 2: return name + QStringLiteral(".Xml");
    case 3: return name + QStringLiteral(".Html");
    case 4: return name + QStringLiteral(".Pdf");
    // The launchers never offer the viewer's own format, so their position
    // 5 is "Texto - Solo Datos", as is 6.
    case 5:
    case 6: return name + ascii;
    default: return name;
  }
}

void LoadImagenActivarEmails(QWidget* label, QWidget* combo, QWidget* shape, QWidget* first, QWidget* second,
                             QWidget* email_button, int width) {
  if (Settings().AllowEnvioEmail) return;
  for (QWidget* control : {label, combo, shape, email_button}) {
    if (control != nullptr) control->hide();
  }
  if (first == nullptr || second == nullptr) return;
  // In a width of 300 with two buttons of 80, the first goes to (300 - 160 - 5) / 2 = 67 and the
  // second to 67 + 80 + 3 = 150. Their heights on the form do not change.
  const int left = (width - first->width() - second->width() - 5) / 2;
  first->move(left, first->y());
  second->move(left + first->width() + 3, second->y());
}
