/*
 * Puts the company's logo and heading lines on reports. AddCompanyHeading lays the labels out at
 * the left edge with a hidden logo, and AlinearTitulos later reads the stored logo, shows it
 * through LoadImagen and shifts the labels to its right. A report without a usable logo thus keeps
 * the full-width heading.
 */
#include "inquiry/report_library.h"

#include <QImage>

#include "core/data/table_paths.h"
#include "core/settings.h"
#include "engine/dataset/nuxtor_table.h"
#include "printing/report/layout_document.h"

bool LoadImagen(const std::vector<uint8_t>& bytes, LayoutComponent& image) {
  // Hidden first, so that empty or undecodable bytes leave the image invisible even if an earlier
  // call had shown one.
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

void AlinearTitulos(bool& done, LayoutComponent& image, LayoutComponent& title, LayoutComponent& second,
                    LayoutComponent* third, LayoutComponent* fourth) {
  if (done) return;
  // Set before the work, so a missing logo or a failed read is not tried again for the same flag.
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
      // The bytes are kept in `logo`, outside this block, because the table is closed before the
      // picture is decoded. An empty table or a missing field leaves them empty.
      if (!empresa.IsEmpty() && flag != nullptr && flag->AsBoolean() && field != nullptr) logo = field->AsBytes();
    } catch (...) {
      // The table is closed on the failure path too, before the error passes on to the caller.
      empresa.Close();
      throw;
    }
    empresa.Close();
  }
  if (logo.empty() || !LoadImagen(logo, image)) return;
  // With an image at Left 0 and Width 90, the labels move to 92, and a second label 500 wide
  // shrinks to 410. `title` and `fourth` keep their widths.
  title.Left = image.Left + image.Width + 2;
  second.Left = title.Left;
  second.Width -= image.Width;
  if (third != nullptr) {
    third->Left = title.Left;
    // Takes the width already reduced above, so this must follow the change to `second`.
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
  // Height follows the font size: size 12 gives 21.6, which fits above a line placed at 22.
  c.Height = size * 1.8;
  c.Font.Size = size;
  if (bold) c.Font.Style = "B";
  return c;
}

LayoutComponent ReportSysData(const QString& name, const QString& prefix, SysDataKind kind, double left,
                              double top, double width) {
  LayoutComponent c = ReportLabel(name, prefix, left, top, width);
  c.Class = ComponentClass::SysData;
  c.Data = kind;
  return c;
}

void AddCompanyHeading(LayoutDocument& layout, int band, double width) {
  LayoutComponent logo;
  logo.Class = ComponentClass::Image;
  logo.Name = "ImageLogo";
  logo.Width = 90;
  logo.Height = 70;
  logo.Stretch = true;
  // Stays hidden until LoadImagen succeeds; the labels below start at 0 as well and would
  // otherwise lie over the picture's area.
  logo.Visible = false;
  layout.AddComponent(band, logo);
  layout.AddComponent(band, ReportLabel("Nombre_Empresa", {}, 0, 0, width, 12, true));
  layout.AddComponent(band, ReportLabel("Direccion01", {}, 0, 22, width));
  layout.AddComponent(band, ReportLabel("Direccion02", {}, 0, 38, width));
  layout.AddComponent(band, ReportLabel("Telefonos", {}, 0, 54, width));
}
