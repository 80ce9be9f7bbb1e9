// The report library's heading rule: the company logo placed once per
// report, and the heading labels moved beside it. Reports built in code call
// AlinearTitulos from their before-print event with a flag of their own.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "printing/report/layout_document.h"

// The picture `bytes` holds into `image` (its PictureImage); the image is
// visible only when a picture loads. Answers whether it did.
bool LoadImagen(const std::vector<uint8_t>& bytes, LayoutComponent& image);

// Only while `done` is false: `done` := true; the company table Sempresas is
// read (opened and closed here); when its FE_LOGOREPORTE is set and FE_LOGO
// holds a picture, the picture goes into `image`, `title` moves to the
// image's right (+2), `second` takes that left and shrinks by the image's
// width, `third` (when given) takes that left and `second`'s new width, and
// `fourth` (when given) that left. Otherwise nothing moves.
void AlinearTitulos(bool& done, LayoutComponent& image, LayoutComponent& title, LayoutComponent& second,
                    LayoutComponent* third = nullptr, LayoutComponent* fourth = nullptr);

// The same on a layout with the company heading of AddCompanyHeading (its
// components ImageLogo, Nombre_Empresa, Direccion01, Direccion02 and
// Telefonos).
void AlinearTitulos(bool& done, LayoutDocument& layout);

// A label of a report built in code: its height follows the font size.
LayoutComponent ReportLabel(const QString& name, const QString& caption, double left, double top, double width,
                            double size = 9, bool bold = false);
// A system-data field (page number, time) of a report built in code.
LayoutComponent ReportSysData(const QString& name, const QString& prefix, SysDataKind kind, double left,
                              double top, double width);
// The company heading of a report built in code on `band`: the hidden logo
// (ImageLogo), the company name (bold, 12) and the two address and phone
// lines, each `width` wide.
void AddCompanyHeading(LayoutDocument& layout, int band, double width);
// Fills that heading's name, address and phone lines from the settings.
void FillCompanyHeading(LayoutDocument& layout);

class QComboBox;
class QWidget;

// The user's list of e-mail addresses of the report dialogs: the file
// EXECPATH + METRICSPATH + "EmailList" + the list number as three digits +
// ActiveUser + ".qz", one address per line.
std::string EmailListFile(int list);
// False when the list file does not exist; otherwise `combo` holds its
// addresses after "<Todas las direcciones>", which is selected.
bool ExisteListaEmail(int list, QComboBox& combo);
// Only when `items` holds more than "<Todas las direcciones>": the
// addresses (all but the first entry) replace the list file whole, through
// a temporary file and a rename, so a failed save leaves the old list.
// Failures are not reported.
void SaveEmailLista(const std::vector<QString>& items, int list);
// `name` with the extension of export format `format` (0 Ascii, 1
// Documento, 2 Excel, 3 Html, 4 Pdf, 5 and 6 text: ASCIIEXTENSION); a name
// that has an extension, and other formats, unchanged.
QString GetExtension(const QString& name, int format);
// When the user may not send reports by e-mail: the label, combo, shape
// and e-mail button hidden and the two other buttons centred in `width`.
void LoadImagenActivarEmails(QWidget* label, QWidget* combo, QWidget* shape, QWidget* first, QWidget* second,
                             QWidget* email_button, int width);
