// The layout model: what a stored layout (".SPR") holds once loaded, and
// what code builds for reports that have no file.
//
// A layout file is UTF-8 JSON:
//   {"Format":"kelvo-layout","FormatVersion":1,"Page":{…},"Options":{…},
//    "Font":{…},"Bands":[{…,"Components":[{…}]}]}
// Units are 1/96 inch; decimals are allowed. Unknown keys are ignored.
//
// Invariants a loaded document keeps (the loader refuses anything else):
//   1. Every band's Master is empty or names another band, and following
//      Master links (through every band of the name) never comes back to
//      the band nor goes more than 64 levels deep. A band without a name is
//      nobody's master.
//   2. At most one band is of type Detail.
//   3. No size (band height, component width or height, margins, paper) is
//      negative.
// A LayoutDocument is a plain value: copies share nothing a caller can see.
// Each engine binds its own copy; what binding writes into it (captions,
// hints, tags, colours, added components) lasts for that copy only.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <deque>
#include <stdexcept>
#include <vector>

// A layout that cannot be loaded. what() is the user's text, exactly
// "No se puede cargar el formato " + the format entry's FileName; Reason()
// and Path() (the JSON path, such as "Bands[2].Components[0].Width") are
// for `layouttool check`.
class ELayoutError : public std::runtime_error {
 public:
  ELayoutError(const QString& file_name, const QString& reason, const QString& path);
  const QString& FileName() const { return file_name_; }
  const QString& Reason() const { return reason_; }
  const QString& Path() const { return path_; }

 private:
  QString file_name_;
  QString reason_;
  QString path_;
};

enum class BandType {
  Title,
  PageHeader,
  ColumnHeader,
  Detail,
  SubDetail,
  GroupHeader,
  GroupFooter,
  Child,
  Overlay,
  Summary,
  PageFooter
};

enum class ComponentClass { Label, Memo, Image, Shape, SysData };

enum class TextAlignment { Left, Center, Right };

// What a SysData component shows after its prefix Text. PageOfCount is
// "n de m" (a footer's "Página 1 de 3" is one component).
enum class SysDataKind { PageNumber, PageCount, PageOfCount, Date, Time };

enum class ShapeKind { Rectangle, Ellipse, HorizontalLine, VerticalLine };

enum class PaperSize { A4, A5, Letter, Legal, Statement, Custom };

struct LayoutFont {
  QString Name = QStringLiteral("Arial");
  double Size = 10;                           // points
  QString Color = QStringLiteral("#000000");  // "#RRGGBB"
  QString Style;                              // any of "BIUS"

  bool Bold() const { return Style.contains(u'B'); }
  bool Italic() const { return Style.contains(u'I'); }
  bool Underline() const { return Style.contains(u'U'); }
  bool StrikeOut() const { return Style.contains(u'S'); }
  bool operator==(const LayoutFont&) const = default;
};

struct LayoutComponent {
  ComponentClass Class = ComponentClass::Label;
  QString Name;
  QString Caption;    // Label, SysData prefix (the file's "Text")
  QStringList Lines;  // Memo
  QString Hint;
  int Tag = 0;
  int HelpContext = 0;
  double Left = 0, Top = 0, Width = 0, Height = 0;
  LayoutFont Font;
  QString Color = QStringLiteral("#FFFFFF");  // background, unless Transparent
  bool Transparent = true;
  TextAlignment Alignment = TextAlignment::Left;
  bool AutoSize = false;
  bool AutoStretch = false;
  bool WordWrap = false;
  bool Visible = true;
  QString Frame;  // sides drawn, any of "LTRB"
  double FrameWidth = 1;
  // Picture as written in the file (base64 PNG or a file name beside the
  // layout) and the image it gives; code sets PictureImage alone.
  QString Picture;
  QImage PictureImage;
  bool Stretch = false;
  SysDataKind Data = SysDataKind::PageNumber;
  ShapeKind Shape = ShapeKind::Rectangle;
  QString PenColor = QStringLiteral("#000000");
  double PenWidth = 1;

  // Position of the owning band in LayoutDocument::Bands; kept by the
  // document (AddComponent, loading).
  int BandIndex = -1;

  bool operator==(const LayoutComponent& other) const;
};

struct LayoutBand {
  QString Name;
  BandType Type = BandType::Detail;
  int Tag = 0;
  double Height = 0;
  bool ForceNewPage = false;
  QString Master;  // a band's name; empty = the report
  // A deque, so that a component added at run time leaves references to the
  // others valid.
  std::deque<LayoutComponent> Components;

  bool operator==(const LayoutBand&) const = default;
};

struct LayoutPage {
  PaperSize Paper = PaperSize::A4;
  double Width = 0, Height = 0;  // Custom only; others take the paper's size
  bool Landscape = false;
  double LeftMargin = 48, TopMargin = 48, RightMargin = 48, BottomMargin = 48;

  // The sheet's size in layout units, orientation applied.
  double SheetWidth() const;
  double SheetHeight() const;
  bool operator==(const LayoutPage&) const = default;
};

class LayoutDocument {
 public:
  LayoutPage Page;
  bool FirstPageHeader = false;  // page header on page 1 too
  bool LastPageFooter = false;   // page footer on the last page too
  LayoutFont Font;               // the report's default font
  std::vector<LayoutBand> Bands;
  // The format entry's name ("FACTURAS\Factura.SPR") used in error texts.
  QString FileName;

  // Reads a layout from JSON. `folder` is where pictures named by file are
  // looked for. Raises ELayoutError naming `file_name`.
  static LayoutDocument FromJson(const QByteArray& json, const QString& file_name, const QString& folder = {});
  // Reads a layout file from disk (at most 16 MB). Raises ELayoutError
  // naming `file_name` (the entry's name, not the disk path) when the file
  // is missing, too large or not loadable.
  static LayoutDocument LoadFromFile(const QString& disk_path, const QString& file_name);
  // The JSON text that FromJson reads back equal. Pictures given only as an
  // image are written as base64 PNG.
  QByteArray ToJson() const;
  // Writes ToJson() to a file. Returns false when it cannot be written.
  bool SaveToFile(const QString& disk_path) const;

  // Appends a band; returns its position.
  int AddBand(LayoutBand band);
  // Appends a component to band `band_index`. REQUIRES a valid index.
  // References to the band's other components stay valid.
  LayoutComponent& AddComponent(int band_index, LayoutComponent component);
  // The first component with that name, compared without regard to case;
  // nullptr when none.
  LayoutComponent* FindComponent(const QString& name);
  const LayoutComponent* FindComponent(const QString& name) const;
  // The band a component belongs to. REQUIRES a component of this document.
  LayoutBand& BandOf(const LayoutComponent& component);
  // Position of the band with that name (exact), or -1.
  int FindBand(const QString& name) const;

  bool operator==(const LayoutDocument&) const = default;
};

QString BandTypeName(BandType type);
QString ComponentClassName(ComponentClass type);
