/*
 * Turns layout text in JSON into a LayoutDocument and back. LoadFromFile bounds the size and hands
 * the bytes to FromJson, which parses them and lets LayoutReader walk the tree: page, options,
 * report font, then bands with their components, and last the Master links between bands. A
 * refusal throws ELayoutError, so a caller gets a whole document or none. The report font has to
 * be read before the bands because components inherit from it, and a band is added before its
 * components because they record its index. ToJson writes the same keys through the same name
 * tables, so the two sides must change together.
 */
#include "printing/report/layout_document.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// LoadFromFile tests this limit before opening the file and again on the bytes it has read.
constexpr qint64 kMaxLayoutBytes = 16 * 1024 * 1024;
// Layout units are 1/96 inch, so one millimetre is about 3.78 units and 210 mm comes to about
// 793.7.
constexpr double kUnitsPerMillimetre = 96.0 / 25.4;
// The band runner follows masters by recursion: far more than any report
// nests, far less than its stack holds.
constexpr int kMaxMasterLevels = 64;

// One row of a two-way table: Choice goes from the file's name to the value, NameOf from the value
// to the name.
template <typename Enum>
struct EnumName {
  Enum value;
  const char* name;
};

// These names are the file format itself, so renaming one makes existing layouts unreadable. A
// value without a row is written as an empty name, which Choice then refuses on loading.
constexpr std::array<EnumName<BandType>, 11> kBandTypes{{{BandType::Title, "Title"},
                                                         {BandType::PageHeader, "PageHeader"},
                                                         {BandType::ColumnHeader, "ColumnHeader"},
                                                         {BandType::Detail, "Detail"},
                                                         {BandType::SubDetail, "SubDetail"},
                                                         {BandType::GroupHeader, "GroupHeader"},
                                                         {BandType::GroupFooter, "GroupFooter"},
                                                         {BandType::Child, "Child"},
                                                         {BandType::Overlay, "Overlay"},
                                                         {BandType::Summary, "Summary"},
                                                         {BandType::PageFooter, "PageFooter"}}};
constexpr std::array<EnumName<ComponentClass>, 5> kClasses{{{ComponentClass::Label, "Label"},
                                                            {ComponentClass::Memo, "Memo"},
                                                            {ComponentClass::Image, "Image"},
                                                            {ComponentClass::Shape, "Shape"},
                                                            {ComponentClass::SysData, "SysData"}}};
constexpr std::array<EnumName<TextAlignment>, 3> kAlignments{
    {{TextAlignment::Left, "Left"}, {TextAlignment::Center, "Center"}, {TextAlignment::Right, "Right"}}};
constexpr std::array<EnumName<SysDataKind>, 5> kSysData{{{SysDataKind::PageNumber, "PageNumber"},
                                                         {SysDataKind::PageCount, "PageCount"},
                                                         {SysDataKind::PageOfCount, "PageOfCount"},
                                                         {SysDataKind::Date, "Date"},
                                                         {SysDataKind::Time, "Time"}}};
// The two line shapes have shorter names in the file than in the enum.
constexpr std::array<EnumName<ShapeKind>, 4> kShapes{{{ShapeKind::Rectangle, "Rectangle"},
                                                      {ShapeKind::Ellipse, "Ellipse"},
                                                      {ShapeKind::HorizontalLine, "HorzLine"},
                                                      {ShapeKind::VerticalLine, "VertLine"}}};
constexpr std::array<EnumName<PaperSize>, 6> kPapers{{{PaperSize::A4, "A4"},
                                                      {PaperSize::A5, "A5"},
                                                      {PaperSize::Letter, "Letter"},
                                                      {PaperSize::Legal, "Legal"},
                                                      {PaperSize::Statement, "Statement"},
                                                      {PaperSize::Custom, "Custom"}}};

// Searches the table from the start and gives an empty string when the value has no row.
template <typename Enum, std::size_t N>
QString NameOf(const std::array<EnumName<Enum>, N>& table, Enum value) {
  for (const auto& entry : table)
    if (entry.value == value) return QString::fromLatin1(entry.name);
  return {};
}

// Reads the JSON tree, checking each value's type; every refusal names the
// JSON path of the offending value.
class LayoutReader {
 public:
  LayoutReader(QString file_name, QString folder) : file_name_(std::move(file_name)), folder_(std::move(folder)) {}

  // Throws in every case; being marked noreturn, it lets Choice end with a call to it instead of a
  // return value.
  [[noreturn]] void Fail(const QString& reason, const QString& path) const {
    throw ELayoutError(file_name_, reason, path);
  }

  // Builds the path shown in errors: "Bands[2]" and "Height" give "Bands[2].Height", while a key
  // at the root stands alone.
  static QString Join(const QString& path, const QString& key) { return path.isEmpty() ? key : path + u'.' + key; }

  // An absent or null object reads as an empty one, so each value looked up in it takes its
  // fallback. The scalar readers below are stricter: they accept absence but refuse null as a
  // wrong type.
  QJsonObject Object(const QJsonObject& parent, const QString& key, const QString& path) const {
    const QJsonValue value = parent.value(key);
    if (value.isUndefined() || value.isNull()) return {};
    if (!value.isObject()) Fail(QStringLiteral("se esperaba un objeto"), Join(path, key));
    return value.toObject();
  }

  QString String(const QJsonObject& object, const QString& key, const QString& path, const QString& fallback) const {
    const QJsonValue value = object.value(key);
    if (value.isUndefined()) return fallback;
    if (!value.isString()) Fail(QStringLiteral("se esperaba un texto"), Join(path, key));
    return value.toString();
  }

  // With `size` set, negative numbers are refused and zero is allowed. Positions such as Left and
  // Top leave it off, so they may be negative. The fallback is returned unchecked.
  double Number(const QJsonObject& object, const QString& key, const QString& path, double fallback,
                bool size = false) const {
    const QJsonValue value = object.value(key);
    if (value.isUndefined()) return fallback;
    if (!value.isDouble()) Fail(QStringLiteral("se esperaba un número"), Join(path, key));
    const double number = value.toDouble();
    if (size && number < 0) Fail(QStringLiteral("tamaño negativo"), Join(path, key));
    return number;
  }

  int Integer(const QJsonObject& object, const QString& key, const QString& path, int fallback) const {
    const QJsonValue value = object.value(key);
    if (value.isUndefined()) return fallback;
    // A value that is not a number becomes 0.5 here and is refused by the test below. A whole
    // number passes however it is written, so 3.0 gives 3, while 3.5 is refused.
    const double number = value.toDouble(0.5);
    // Compared before the conversion: a number out of range has no int.
    if (!value.isDouble() || !(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()) ||
        number != std::trunc(number))
      Fail(QStringLiteral("se esperaba un número entero"), Join(path, key));
    return static_cast<int>(number);
  }

  bool Boolean(const QJsonObject& object, const QString& key, const QString& path, bool fallback) const {
    const QJsonValue value = object.value(key);
    if (value.isUndefined()) return fallback;
    if (!value.isBool()) Fail(QStringLiteral("se esperaba true o false"), Join(path, key));
    return value.toBool();
  }

  // The fallback stands for an absent key only; a name that is present but not in the table is
  // refused. Names are compared with exact case, so "detail" does not match "Detail".
  template <typename Enum, std::size_t N>
  Enum Choice(const QJsonObject& object, const QString& key, const QString& path, Enum fallback,
              const std::array<EnumName<Enum>, N>& table) const {
    const QJsonValue value = object.value(key);
    if (value.isUndefined()) return fallback;
    if (!value.isString()) Fail(QStringLiteral("se esperaba un texto"), Join(path, key));
    for (const auto& entry : table)
      if (value.toString() == QLatin1String(entry.name)) return entry.value;
    Fail(QStringLiteral("valor desconocido \"%1\"").arg(value.toString()), Join(path, key));
  }

  // The fallback goes through the pattern as well, so it must itself be a "#RRGGBB" colour.
  // Upper-casing gives one spelling per colour, "#ff00aa" becoming "#FF00AA", which lets
  // components be compared by text.
  QString Colour(const QJsonObject& object, const QString& key, const QString& path, const QString& fallback) const {
    const QString text = String(object, key, path, fallback);
    static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!pattern.match(text).hasMatch()) Fail(QStringLiteral("color no válido \"%1\"").arg(text), Join(path, key));
    return text.toUpper();
  }

  // Inheritance works member by member: a component whose Font gives only Size keeps the name,
  // colour and style of `fallback`. Without a Font key the whole fallback is taken.
  LayoutFont Font(const QJsonObject& parent, const QString& path, const LayoutFont& fallback) const {
    if (!parent.contains(QStringLiteral("Font"))) return fallback;
    const QString font_path = Join(path, QStringLiteral("Font"));
    const QJsonObject object = Object(parent, QStringLiteral("Font"), path);
    LayoutFont font;
    font.Name = String(object, QStringLiteral("Name"), font_path, fallback.Name);
    font.Size = Number(object, QStringLiteral("Size"), font_path, fallback.Size, true);
    font.Color = Colour(object, QStringLiteral("Color"), font_path, fallback.Color);
    font.Style = String(object, QStringLiteral("Style"), font_path, fallback.Style).toUpper();
    // Style is a set of the letters B, I, U and S in whatever order; it was upper-cased above, so
    // "bi" passes as "BI". An empty style passes too.
    for (QChar c : font.Style)
      if (!QStringLiteral("BIUS").contains(c))
        Fail(QStringLiteral("estilo de letra no válido \"%1\"").arg(font.Style), Join(font_path, QStringLiteral("Style")));
    return font;
  }

  // The text is tried first as a file name in the layout's folder and then as base64 of a PNG.
  // With an empty folder only the second reading is possible. Component calls this for non-empty
  // text only.
  QImage Picture(const QString& text, const QString& path) const {
    if (!folder_.isEmpty()) {
      const QDir dir(folder_);
      QString found;
      if (QFileInfo(dir.filePath(text)).isFile()) {
        found = dir.filePath(text);
      } else {
        // Reached when the exact name is not a file: the folder is scanned ignoring case, so
        // "Logo.PNG" finds "logo.png" on a case-sensitive disk. If several entries match, the last
        // one listed is used.
        for (const QString& entry : dir.entryList(QDir::Files))
          if (entry.compare(text, Qt::CaseInsensitive) == 0) found = dir.filePath(entry);
      }
      if (!found.isEmpty()) {
        // Once a file is found its content decides: an unreadable image is refused here and its
        // name is not tried as base64. The image format is left to Qt, whereas embedded pictures
        // must be PNG.
        QImage image(found);
        if (image.isNull()) Fail(QStringLiteral("imagen no legible \"%1\"").arg(text), path);
        return image;
      }
    }
    // Strict decoding makes a misspelt file name with characters outside the alphabet, such as a
    // dot, fail instead of yielding stray bytes.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    QImage image;
    if (decoded) image.loadFromData(*decoded, "PNG");
    // The text may be a long embedded picture, so the message quotes only its first 40 characters.
    if (image.isNull()) Fail(QStringLiteral("imagen no encontrada ni legible \"%1\"").arg(text.left(40)), path);
    return image;
  }

  // Builds one component from its JSON object, taking defaults for absent keys. BandIndex is not
  // set here; AddComponent fills it in.
  LayoutComponent Component(const QJsonObject& object, const QString& path, const LayoutFont& report_font) const {
    LayoutComponent c;
    c.Class = Choice(object, QStringLiteral("Class"), path, ComponentClass::Label, kClasses);
    // Choice returns Label for an absent key, so a missing class has to be caught separately; it
    // is the one key a component must have.
    if (!object.contains(QStringLiteral("Class"))) Fail(QStringLiteral("falta la clase"), Join(path, QStringLiteral("Class")));
    c.Name = String(object, QStringLiteral("Name"), path, {});
    // A SysData component keeps its text under "Text" in the file but in the same Caption member;
    // ComponentJson makes the same switch.
    c.Caption = String(object, c.Class == ComponentClass::SysData ? QStringLiteral("Text") : QStringLiteral("Caption"),
                       path, {});
    if (object.contains(QStringLiteral("Lines"))) {
      const QJsonValue lines = object.value(QStringLiteral("Lines"));
      const QString lines_path = Join(path, QStringLiteral("Lines"));
      if (!lines.isArray()) Fail(QStringLiteral("se esperaba una lista"), lines_path);
      int i = 0;
      for (const QJsonValue& line : lines.toArray()) {
        // The element number goes into the path, so a bad second line is reported as "Lines[1]"
        // under the component's path.
        if (!line.isString()) Fail(QStringLiteral("se esperaba un texto"), lines_path + QStringLiteral("[%1]").arg(i));
        c.Lines.append(line.toString());
        ++i;
      }
    }
    c.Hint = String(object, QStringLiteral("Hint"), path, {});
    c.Tag = Integer(object, QStringLiteral("Tag"), path, 0);
    c.HelpContext = Integer(object, QStringLiteral("HelpContext"), path, 0);
    c.Left = Number(object, QStringLiteral("Left"), path, 0);
    c.Top = Number(object, QStringLiteral("Top"), path, 0);
    c.Width = Number(object, QStringLiteral("Width"), path, 0, true);
    c.Height = Number(object, QStringLiteral("Height"), path, 0, true);
    c.Font = Font(object, path, report_font);
    c.Color = Colour(object, QStringLiteral("Color"), path, c.Color);
    // The default depends on Color: a component that names a colour is opaque unless it says
    // otherwise, and one that names none is transparent.
    c.Transparent = Boolean(object, QStringLiteral("Transparent"), path, !object.contains(QStringLiteral("Color")));
    c.Alignment = Choice(object, QStringLiteral("Alignment"), path, TextAlignment::Left, kAlignments);
    c.AutoSize = Boolean(object, QStringLiteral("AutoSize"), path, false);
    c.AutoStretch = Boolean(object, QStringLiteral("AutoStretch"), path, false);
    c.WordWrap = Boolean(object, QStringLiteral("WordWrap"), path, false);
    c.Visible = Boolean(object, QStringLiteral("Visible"), path, true);
    c.Frame = String(object, QStringLiteral("Frame"), path, {}).toUpper();
    // Frame lists the sides to draw by the letters L, T, R and B in whatever order, already
    // upper-cased; empty means no sides.
    for (QChar side : c.Frame)
      if (!QStringLiteral("LTRB").contains(side))
        Fail(QStringLiteral("lados de marco no válidos \"%1\"").arg(c.Frame), Join(path, QStringLiteral("Frame")));
    c.FrameWidth = Number(object, QStringLiteral("FrameWidth"), path, 1, true);
    c.Picture = String(object, QStringLiteral("Picture"), path, {});
    // The picture is decoded while loading, so a missing or broken one refuses the layout now
    // instead of surfacing at print time.
    if (!c.Picture.isEmpty()) c.PictureImage = Picture(c.Picture, Join(path, QStringLiteral("Picture")));
    c.Stretch = Boolean(object, QStringLiteral("Stretch"), path, false);
    c.Data = Choice(object, QStringLiteral("Data"), path, SysDataKind::PageNumber, kSysData);
    c.Shape = Choice(object, QStringLiteral("Shape"), path, ShapeKind::Rectangle, kShapes);
    c.PenColor = Colour(object, QStringLiteral("PenColor"), path, c.PenColor);
    c.PenWidth = Number(object, QStringLiteral("PenWidth"), path, 1, true);
    return c;
  }

  // Checks the format mark and version before anything else, then builds the document from the
  // root object. Unknown keys are ignored; known ones of the wrong type are refused.
  LayoutDocument Document(const QJsonObject& root) const {
    // Comparing JSON values, not strings, makes an absent or non-text Format fail here as well.
    if (root.value(QStringLiteral("Format")) != QJsonValue(QStringLiteral("kelvo-layout")))
      Fail(QStringLiteral("no es un formato kelvo-layout"), QStringLiteral("Format"));
    const QJsonValue version = root.value(QStringLiteral("FormatVersion"));
    if (!version.isDouble()) Fail(QStringLiteral("se esperaba un número"), QStringLiteral("FormatVersion"));
    // Together the two tests let through exactly 1, so 1.5 is refused just as 2 is.
    if (version.toDouble() > 1 || version.toDouble() < 1)
      Fail(QStringLiteral("versión %1 no soportada").arg(version.toDouble()), QStringLiteral("FormatVersion"));

    LayoutDocument doc;
    doc.FileName = file_name_;
    const QString page_path = QStringLiteral("Page");
    const QJsonObject page = Object(root, page_path, {});
    doc.Page.Paper = Choice(page, QStringLiteral("PaperSize"), page_path, PaperSize::A4, kPapers);
    doc.Page.Width = Number(page, QStringLiteral("Width"), page_path, 0, true);
    doc.Page.Height = Number(page, QStringLiteral("Height"), page_path, 0, true);
    // Only Custom takes its sheet from Width and Height, and a missing one reads as 0. For the
    // named papers both are still type-checked, but SheetWidth replaces them with fixed sizes.
    if (doc.Page.Paper == PaperSize::Custom && (doc.Page.Width <= 0 || doc.Page.Height <= 0))
      Fail(QStringLiteral("el papel Custom necesita Width y Height"), page_path);
    const QString orientation = String(page, QStringLiteral("Orientation"), page_path, QStringLiteral("Portrait"));
    if (orientation != QLatin1String("Portrait") && orientation != QLatin1String("Landscape"))
      Fail(QStringLiteral("valor desconocido \"%1\"").arg(orientation), Join(page_path, QStringLiteral("Orientation")));
    doc.Page.Landscape = orientation == QLatin1String("Landscape");
    doc.Page.LeftMargin = Number(page, QStringLiteral("LeftMargin"), page_path, doc.Page.LeftMargin, true);
    doc.Page.TopMargin = Number(page, QStringLiteral("TopMargin"), page_path, doc.Page.TopMargin, true);
    doc.Page.RightMargin = Number(page, QStringLiteral("RightMargin"), page_path, doc.Page.RightMargin, true);
    doc.Page.BottomMargin = Number(page, QStringLiteral("BottomMargin"), page_path, doc.Page.BottomMargin, true);

    const QJsonObject options = Object(root, QStringLiteral("Options"), {});
    doc.FirstPageHeader = Boolean(options, QStringLiteral("FirstPageHeader"), QStringLiteral("Options"), false);
    doc.LastPageFooter = Boolean(options, QStringLiteral("LastPageFooter"), QStringLiteral("Options"), false);
    // Read before the bands, since each component is given this font as its fallback.
    doc.Font = Font(root, {}, LayoutFont{});

    const QJsonValue bands = root.value(QStringLiteral("Bands"));
    if (!bands.isUndefined() && !bands.isArray()) Fail(QStringLiteral("se esperaba una lista"), QStringLiteral("Bands"));
    int band_number = 0;
    for (const QJsonValue& band_value : bands.toArray()) {
      const QString band_path = QStringLiteral("Bands[%1]").arg(band_number);
      if (!band_value.isObject()) Fail(QStringLiteral("se esperaba un objeto"), band_path);
      const QJsonObject object = band_value.toObject();
      LayoutBand band;
      band.Name = String(object, QStringLiteral("Name"), band_path, {});
      // As with a component's class, Choice would turn an absent type into Detail, so absence is
      // refused first.
      if (!object.contains(QStringLiteral("BandType")))
        Fail(QStringLiteral("falta el tipo de banda"), Join(band_path, QStringLiteral("BandType")));
      band.Type = Choice(object, QStringLiteral("BandType"), band_path, BandType::Detail, kBandTypes);
      band.Tag = Integer(object, QStringLiteral("Tag"), band_path, 0);
      band.Height = Number(object, QStringLiteral("Height"), band_path, 0, true);
      band.ForceNewPage = Boolean(object, QStringLiteral("ForceNewPage"), band_path, false);
      band.Master = String(object, QStringLiteral("Master"), band_path, {});
      // The band goes in while still empty and is moved from, so its components are added through
      // the returned index, which also becomes their BandIndex.
      const int index = doc.AddBand(std::move(band));
      const QJsonValue components = object.value(QStringLiteral("Components"));
      const QString components_path = Join(band_path, QStringLiteral("Components"));
      if (!components.isUndefined() && !components.isArray())
        Fail(QStringLiteral("se esperaba una lista"), components_path);
      int component_number = 0;
      // An absent list gives an empty array here, so a band without components is valid.
      for (const QJsonValue& component : components.toArray()) {
        const QString component_path = components_path + QStringLiteral("[%1]").arg(component_number++);
        if (!component.isObject()) Fail(QStringLiteral("se esperaba un objeto"), component_path);
        doc.AddComponent(index, Component(component.toObject(), component_path, doc.Font));
      }
      ++band_number;
    }
    // Has to wait until all bands are in, because a Master may name a band that comes later in the
    // list.
    CheckBands(doc);
    return doc;
  }

  // Checks what one band alone cannot show: at most one Detail, every Master naming an existing
  // band, and no cycle or excessive depth among the masters. A layout without a Detail band is
  // accepted.
  void CheckBands(const LayoutDocument& doc) const {
    bool has_detail = false;
    QSet<QString> names;
    // Every band of a name is a master of the bands naming it, so levels
    // and cycles are followed by name, through each band of that name.
    QHash<QString, QStringList> masters_of;
    // The first pass collects names and links so the second can look ahead. A nameless band cannot
    // be anyone's master, so its link is not stored, though the second pass still checks it.
    for (const LayoutBand& band : doc.Bands) {
      names.insert(band.Name);
      if (!band.Name.isEmpty() && !band.Master.isEmpty()) masters_of[band.Name].append(band.Master);
    }
    // Shared by all calls below, so the masters above a name are walked once, not once per band
    // beneath it.
    QHash<QString, int> levels;
    for (std::size_t i = 0; i < doc.Bands.size(); ++i) {
      const LayoutBand& band = doc.Bands[i];
      const QString path = QStringLiteral("Bands[%1]").arg(i);
      if (band.Type == BandType::Detail) {
        if (has_detail) Fail(QStringLiteral("hay dos bandas Detail"), Join(path, QStringLiteral("BandType")));
        has_detail = true;
      }
      if (band.Master.isEmpty()) continue;
      if (!names.contains(band.Master))
        Fail(QStringLiteral("Master desconocido \"%1\"").arg(band.Master), Join(path, QStringLiteral("Master")));
      // The chain begins with the band's own name, which is how a band that is its own master is
      // caught. For A under B and B under A it grows to A, B, and the return to A is refused.
      QStringList chain;
      if (!band.Name.isEmpty()) chain.append(band.Name);
      MasterLevels(band.Master, masters_of, levels, chain, band, Join(path, QStringLiteral("Master")));
    }
  }

  // The levels of masters above the bands named `name`; refuses a chain
  // that comes back on itself or is nested deeper than the runner follows.
  int MasterLevels(const QString& name, const QHash<QString, QStringList>& masters_of, QHash<QString, int>& levels,
                   QStringList& chain, const LayoutBand& band, const QString& path) const {
    // A name is remembered only after its whole ancestry was walked without a cycle, so it can be
    // answered before the chain is looked at.
    if (const auto known = levels.constFind(name); known != levels.constEnd()) return *known;
    if (chain.contains(name)) Fail(QStringLiteral("ciclo de Master en \"%1\"").arg(band.Name), path);
    // Bounds the recursion on the way down, before another level is entered.
    if (chain.size() >= kMaxMasterLevels)
      Fail(QStringLiteral("más de %1 niveles de Master en \"%2\"").arg(kMaxMasterLevels).arg(band.Name), path);
    chain.append(name);
    int result = 0;
    // Several bands may share a name, so the deepest of their masters counts; a name with no
    // master has level 0. A remembered level adds depth without lengthening the chain, so the
    // limit is tested again below: 1 + a remembered 63 gives 64 and is refused.
    for (const QString& master : masters_of.value(name))
      result = std::max(result, 1 + MasterLevels(master, masters_of, levels, chain, band, path));
    // A band below `name` has one level more.
    if (result >= kMaxMasterLevels)
      Fail(QStringLiteral("más de %1 niveles de Master en \"%2\"").arg(kMaxMasterLevels).arg(band.Name), path);
    // The chain must hold just the path being walked; otherwise masters already finished would
    // keep counting towards its length limit.
    chain.removeLast();
    // Comes after the loop, so a refusal, which throws, never leaves a half-computed level behind.
    levels.insert(name, result);
    return result;
  }

 private:
  // Goes into each error and becomes the document's FileName; it is not used to open anything.
  QString file_name_;
  // Where pictures are looked for by name; empty means embedded pictures only.
  QString folder_;
};

// Writes all four members, inherited or not. A component saved this way carries its full font and
// no longer follows later changes to the report font in the file.
QJsonObject FontJson(const LayoutFont& font) {
  return QJsonObject{{QStringLiteral("Name"), font.Name},
                     {QStringLiteral("Size"), font.Size},
                     {QStringLiteral("Color"), font.Color},
                     {QStringLiteral("Style"), font.Style}};
}

// The original text wins when there is one, so a file name stays a file name and is not replaced
// by its content. An image set without text is embedded as base64 PNG, the form Picture reads when
// no file matches; with neither, the result is empty.
QString PictureText(const LayoutComponent& c) {
  if (!c.Picture.isEmpty() || c.PictureImage.isNull()) return c.Picture;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  c.PictureImage.save(&buffer, "PNG");
  return QString::fromLatin1(png.toBase64());
}

// The counterpart of LayoutReader's Component: a key added there needs a line here, or saving
// loses it. Defaults are written out too. BandIndex is left out because loading derives it from
// the band that holds the component.
QJsonObject ComponentJson(const LayoutComponent& c) {
  QJsonObject o;
  o[QStringLiteral("Class")] = NameOf(kClasses, c.Class);
  o[QStringLiteral("Name")] = c.Name;
  o[c.Class == ComponentClass::SysData ? QStringLiteral("Text") : QStringLiteral("Caption")] = c.Caption;
  o[QStringLiteral("Lines")] = QJsonArray::fromStringList(c.Lines);
  o[QStringLiteral("Hint")] = c.Hint;
  o[QStringLiteral("Tag")] = c.Tag;
  o[QStringLiteral("HelpContext")] = c.HelpContext;
  o[QStringLiteral("Left")] = c.Left;
  o[QStringLiteral("Top")] = c.Top;
  o[QStringLiteral("Width")] = c.Width;
  o[QStringLiteral("Height")] = c.Height;
  o[QStringLiteral("Font")] = FontJson(c.Font);
  o[QStringLiteral("Color")] = c.Color;
  // Written explicitly, because Color is always present in the output and an absent Transparent
  // would then read as false.
  o[QStringLiteral("Transparent")] = c.Transparent;
  o[QStringLiteral("Alignment")] = NameOf(kAlignments, c.Alignment);
  o[QStringLiteral("AutoSize")] = c.AutoSize;
  o[QStringLiteral("AutoStretch")] = c.AutoStretch;
  o[QStringLiteral("WordWrap")] = c.WordWrap;
  o[QStringLiteral("Visible")] = c.Visible;
  o[QStringLiteral("Frame")] = c.Frame;
  o[QStringLiteral("FrameWidth")] = c.FrameWidth;
  o[QStringLiteral("Picture")] = PictureText(c);
  o[QStringLiteral("Stretch")] = c.Stretch;
  o[QStringLiteral("Data")] = NameOf(kSysData, c.Data);
  o[QStringLiteral("Shape")] = NameOf(kShapes, c.Shape);
  o[QStringLiteral("PenColor")] = c.PenColor;
  o[QStringLiteral("PenWidth")] = c.PenWidth;
  return o;
}

}  // namespace

// what() carries only the general message with the file name; the reason and the JSON path are
// kept apart for callers that want to show them.
ELayoutError::ELayoutError(const QString& file_name, const QString& reason, const QString& path)
    : std::runtime_error(("No se puede cargar el formato " + file_name).toStdString()),
      file_name_(file_name),
      reason_(reason),
      path_(path) {}

// Pictures are compared by their text as soon as one side has some, and by pixels only when
// neither does. A component with picture text therefore never equals one holding just an image.
// BandIndex counts as well, so the same component on another band is different.
bool LayoutComponent::operator==(const LayoutComponent& o) const {
  const bool same_picture =
      (Picture.isEmpty() && o.Picture.isEmpty()) ? PictureImage == o.PictureImage : Picture == o.Picture;
  return same_picture && Class == o.Class && Name == o.Name && Caption == o.Caption && Lines == o.Lines &&
         Hint == o.Hint && Tag == o.Tag && HelpContext == o.HelpContext && Left == o.Left && Top == o.Top &&
         Width == o.Width && Height == o.Height && Font == o.Font && Color == o.Color &&
         Transparent == o.Transparent && Alignment == o.Alignment && AutoSize == o.AutoSize &&
         AutoStretch == o.AutoStretch && WordWrap == o.WordWrap && Visible == o.Visible && Frame == o.Frame &&
         FrameWidth == o.FrameWidth && Stretch == o.Stretch && Data == o.Data && Shape == o.Shape &&
         PenColor == o.PenColor && PenWidth == o.PenWidth && BandIndex == o.BandIndex;
}

// Width of the sheet as it is turned, in layout units. Sizes are held upright and swapped for
// landscape: A4 is about 793.7 wide and 1122.5 high, so a landscape A4 returns 1122.5. A Custom
// sheet is turned in the same way, 400 by 600 giving 600.
double LayoutPage::SheetWidth() const {
  double width = Width, height = Height;
  switch (Paper) {
    case PaperSize::A4: width = 210 * kUnitsPerMillimetre; height = 297 * kUnitsPerMillimetre; break;
    case PaperSize::A5: width = 148 * kUnitsPerMillimetre; height = 210 * kUnitsPerMillimetre; break;
    // The inch papers are exact in 1/96 inch: 8.5 × 96 = 816 and 11 × 96 = 1056.
    case PaperSize::Letter: width = 816; height = 1056; break;
    case PaperSize::Legal: width = 816; height = 1344; break;
    case PaperSize::Statement: width = 528; height = 816; break;
    case PaperSize::Custom: break;
  }
  return Landscape ? height : width;
}

// The height is the width of the same sheet turned the other way, so the paper sizes stay in one
// place. The turn is made on a copy.
double LayoutPage::SheetHeight() const {
  LayoutPage turned = *this;
  turned.Landscape = !Landscape;
  return turned.SheetWidth();
}

// `folder` is where pictures given by file name are looked for. Failures at this level carry an
// empty path, since there is no JSON value to point at yet.
LayoutDocument LayoutDocument::FromJson(const QByteArray& json, const QString& file_name, const QString& folder) {
  const LayoutReader reader(file_name, folder);
  // Only the first character after white space is examined, to give files that are not JSON
  // objects a clearer message than the parser's. Empty or blank input falls through and is refused
  // by the parser.
  for (char c : json) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c != '{') reader.Fail(QStringLiteral("no es un formato JSON (¿formato binario anterior?)"), {});
    break;
  }
  QJsonParseError error{};
  const QJsonDocument parsed = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError)
    reader.Fail(QStringLiteral("JSON no válido en la posición %1: %2").arg(error.offset).arg(error.errorString()), {});
  if (!parsed.isObject()) reader.Fail(QStringLiteral("se esperaba un objeto"), {});
  return reader.Document(parsed.object());
}

// Reads the file whole and passes its own folder on, so pictures are found beside the layout
// wherever it lies. `file_name` appears in errors and in the document; `disk_path` is what is
// opened.
LayoutDocument LayoutDocument::LoadFromFile(const QString& disk_path, const QString& file_name) {
  QFile file(disk_path);
  if (!file.exists()) throw ELayoutError(file_name, QStringLiteral("el archivo no existe"), {});
  if (file.size() > kMaxLayoutBytes) throw ELayoutError(file_name, QStringLiteral("el archivo pasa de 16 MB"), {});
  if (!file.open(QIODevice::ReadOnly)) throw ELayoutError(file_name, QStringLiteral("no se puede leer el archivo"), {});
  // The file may have grown since its size was asked, so the read is capped. The one extra byte
  // tells a file of exactly the limit, which is accepted, from a longer one.
  const QByteArray bytes = file.read(kMaxLayoutBytes + 1);
  if (bytes.size() > kMaxLayoutBytes) throw ELayoutError(file_name, QStringLiteral("el archivo pasa de 16 MB"), {});
  return FromJson(bytes, file_name, QFileInfo(disk_path).absolutePath());
}

// Writes the document under the keys that LayoutReader reads. Band order is kept by the array, and
// band indexes follow from it on loading.
QByteArray LayoutDocument::ToJson() const {
  QJsonObject root;
  root[QStringLiteral("Format")] = QStringLiteral("kelvo-layout");
  // The reader accepts no other number, so raising this alone would make saved layouts unloadable.
  root[QStringLiteral("FormatVersion")] = 1;
  QJsonObject page{{QStringLiteral("PaperSize"), NameOf(kPapers, Page.Paper)},
                   {QStringLiteral("Orientation"), Page.Landscape ? QStringLiteral("Landscape") : QStringLiteral("Portrait")},
                   {QStringLiteral("LeftMargin"), Page.LeftMargin},
                   {QStringLiteral("TopMargin"), Page.TopMargin},
                   {QStringLiteral("RightMargin"), Page.RightMargin},
                   {QStringLiteral("BottomMargin"), Page.BottomMargin}};
  // For named papers the size follows from the name, so a Width or Height held by the page is not
  // saved and reads back as 0.
  if (Page.Paper == PaperSize::Custom) {
    page[QStringLiteral("Width")] = Page.Width;
    page[QStringLiteral("Height")] = Page.Height;
  }
  root[QStringLiteral("Page")] = page;
  root[QStringLiteral("Options")] =
      QJsonObject{{QStringLiteral("FirstPageHeader"), FirstPageHeader}, {QStringLiteral("LastPageFooter"), LastPageFooter}};
  root[QStringLiteral("Font")] = FontJson(Font);
  QJsonArray bands;
  for (const LayoutBand& band : Bands) {
    QJsonArray components;
    for (const LayoutComponent& component : band.Components) components.append(ComponentJson(component));
    bands.append(QJsonObject{{QStringLiteral("Name"), band.Name},
                             {QStringLiteral("BandType"), BandTypeName(band.Type)},
                             {QStringLiteral("Tag"), band.Tag},
                             {QStringLiteral("Height"), band.Height},
                             {QStringLiteral("ForceNewPage"), band.ForceNewPage},
                             {QStringLiteral("Master"), band.Master},
                             {QStringLiteral("Components"), components}});
  }
  root[QStringLiteral("Bands")] = bands;
  return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// QSaveFile writes to a temporary file and replaces the target on commit, so a failed save leaves
// the previous layout in place. A write error is remembered and makes commit return false, which
// is why the write's result is not tested here.
bool LayoutDocument::SaveToFile(const QString& disk_path) const {
  QSaveFile file(disk_path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(ToJson());
  return file.commit();
}

// Components that arrive inside the band are renumbered to its position, whatever index they had.
// The returned index is that position, so reordering or removing bands afterwards would make
// stored indexes wrong.
int LayoutDocument::AddBand(LayoutBand band) {
  const int index = static_cast<int>(Bands.size());
  for (LayoutComponent& component : band.Components) component.BandIndex = index;
  Bands.push_back(std::move(band));
  return index;
}

// Overwrites the component's BandIndex so that it agrees with the band it joins. An index with no
// band throws std::out_of_range; a negative one becomes a huge position in the cast and throws
// too.
LayoutComponent& LayoutDocument::AddComponent(int band_index, LayoutComponent component) {
  component.BandIndex = band_index;
  return Bands.at(static_cast<std::size_t>(band_index)).Components.emplace_back(std::move(component));
}

// Ignores case and returns the first match in band order, then component order, so a later
// duplicate is never reached. An empty name finds the first nameless component. Null means no
// match.
LayoutComponent* LayoutDocument::FindComponent(const QString& name) {
  for (LayoutBand& band : Bands)
    for (LayoutComponent& component : band.Components)
      if (component.Name.compare(name, Qt::CaseInsensitive) == 0) return &component;
  return nullptr;
}

// Shares the search above; the cast is sound because that search changes nothing and its result is
// returned as const.
const LayoutComponent* LayoutDocument::FindComponent(const QString& name) const {
  return const_cast<LayoutDocument*>(this)->FindComponent(name);
}

// Relies on BandIndex alone, so the component must belong to this document: one from another
// document would give an unrelated band or throw.
LayoutBand& LayoutDocument::BandOf(const LayoutComponent& component) {
  return Bands.at(static_cast<std::size_t>(component.BandIndex));
}

// Unlike FindComponent this compares with exact case, as Master names are when loading. It returns
// the first match, or -1.
int LayoutDocument::FindBand(const QString& name) const {
  for (std::size_t i = 0; i < Bands.size(); ++i)
    if (Bands[i].Name == name) return static_cast<int>(i);
  return -1;
}

// Both give the spelling used in the file, and an empty string for a value outside the table.
QString BandTypeName(BandType type) { return NameOf(kBandTypes, type); }
QString ComponentClassName(ComponentClass type) { return NameOf(kClasses, type); }
