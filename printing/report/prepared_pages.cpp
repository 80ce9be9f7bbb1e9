/*
 * Trims, joins and numbers a set of prepared pages, and gives it out as JSON text or as simple
 * lookups for comparing results. Pages holds the drawn items, and PageNumbers points at some of
 * them by page and item position, both from 0. Whatever moves or removes pages must keep those
 * positions in step, as KeepPages and Append do. NumberPages then writes the final texts into the
 * items, where ToJson and TextsOf read them.
 */
#include "printing/report/prepared_pages.h"

#include <QCryptographicHash>
#include <cmath>

namespace {

// Appends JSON text by hand: QJsonDocument would sort the keys and print
// doubles at full precision.
class JsonWriter {
 public:
  // Keeps a reference to `out`, which must outlive the writer. Nesting is not checked: callers
  // pair each Open with its Close.
  explicit JsonWriter(QByteArray& out) : out_(out) {}

  // Clears the comma flag so that the value after the colon gets no comma. The key is written
  // unescaped and must be plain text.
  void Key(const char* key) {
    Separator();
    out_ += '"';
    out_ += key;
    out_ += "\":";
    need_comma_ = false;
  }
  void Open(char bracket) {
    Separator();
    out_ += bracket;
    need_comma_ = false;
  }
  // A line break between array entries, after the comma.
  void Break() {
    // Separator has to run before the flag is cleared, or the comma between two entries would be
    // lost. Right after an opening bracket it adds nothing, so the first entry gets the line break
    // alone.
    Separator();
    need_comma_ = false;
    out_ += '\n';
  }
  void Close(char bracket) {
    out_ += bracket;
    need_comma_ = true;
  }
  void Number(double value) {
    Separator();
    double rounded = std::round(value * 100) / 100;
    if (rounded == 0) rounded = 0;  // no "-0"
    // Two fixed decimals guarantee a point, which stops the zero trimming: 100 goes from "100.00"
    // to "100." and then "100", while 12.3 goes from "12.30" to "12.3".
    out_ += QByteArray::number(rounded, 'f', 2);
    // Trailing zeros add nothing to compare.
    while (out_.endsWith('0')) out_.chop(1);
    if (out_.endsWith('.')) out_.chop(1);
    need_comma_ = true;
  }
  void String(const QString& value) {
    Separator();
    out_ += '"';
    for (QChar c : value) {
      const char16_t u = c.unicode();
      if (u == '"' || u == '\\') {
        out_ += '\\';
        out_ += static_cast<char>(u);
      } else if (u < 0x20) {
        out_ += QByteArray("\\u") + QByteArray::number(u, 16).rightJustified(4, '0');
      } else {
        out_ += QString(c).toUtf8();
      }
    }
    out_ += '"';
    need_comma_ = true;
  }
  void Boolean(bool value) {
    Separator();
    out_ += value ? "true" : "false";
    need_comma_ = true;
  }
  void Rect(const QRectF& rect) {
    Open('[');
    Number(rect.x());
    Number(rect.y());
    Number(rect.width());
    Number(rect.height());
    Close(']');
  }

 private:
  void Separator() {
    if (need_comma_) out_ += ',';
  }
  QByteArray& out_;
  // True once a value has ended, so that whatever follows at the same level needs a comma first.
  // Key and Open clear it; Close and the value writers set it.
  bool need_comma_ = false;
};

const char* KindName(PageItem::Kind kind) {
  switch (kind) {
    case PageItem::Kind::Text: return "Text";
    case PageItem::Kind::Image: return "Image";
    case PageItem::Kind::Line: return "Line";
    case PageItem::Kind::Rectangle: return "Rectangle";
    case PageItem::Kind::Ellipse: return "Ellipse";
  }
  return "";
}

const char* AlignmentName(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::Left: return "Left";
    case TextAlignment::Center: return "Center";
    case TextAlignment::Right: return "Right";
  }
  return "";
}

void WriteItem(JsonWriter& json, const PageItem& item) {
  json.Open('{');
  json.Key("Kind");
  json.String(QString::fromLatin1(KindName(item.ItemKind)));
  json.Key("Band");
  json.String(item.Band);
  json.Key("Component");
  json.String(item.Component);
  json.Key("Rect");
  json.Rect(item.Rect);
  if (!item.Clip.isEmpty()) {
    json.Key("Clip");
    json.Rect(item.Clip);
  }
  switch (item.ItemKind) {
    case PageItem::Kind::Text:
      json.Key("Text");
      json.String(item.Text);
      json.Key("Font");
      json.String(QStringLiteral("%1 %2 %3 %4")
                      .arg(item.Font.Name)
                      .arg(item.Font.Size)
                      .arg(item.Font.Style.isEmpty() ? QStringLiteral("-") : item.Font.Style, item.Font.Color));
      json.Key("Alignment");
      json.String(QString::fromLatin1(AlignmentName(item.Alignment)));
      break;
    case PageItem::Kind::Image: {
      // One common pixel format makes the hash depend on the pixels rather than on how the image
      // happened to be stored. A null picture has no rows and gives size 0x0 with the hash of no
      // data.
      const QImage pixels = item.Picture.convertToFormat(QImage::Format_ARGB32);
      QCryptographicHash hash(QCryptographicHash::Sha1);
      for (int y = 0; y < pixels.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(pixels.constScanLine(y)), pixels.width() * 4));
      json.Key("Image");
      json.String(QStringLiteral("%1x%2 %3")
                      .arg(item.Picture.width())
                      .arg(item.Picture.height())
                      .arg(QString::fromLatin1(hash.result().toHex())));
      json.Key("Stretch");
      json.Boolean(item.Stretch);
      break;
    }
    case PageItem::Kind::Line:
    case PageItem::Kind::Rectangle:
    case PageItem::Kind::Ellipse:
      json.Key("Pen");
      json.String(item.PenColor);
      json.Key("PenWidth");
      json.Number(item.PenWidth);
      json.Key("Fill");
      json.String(item.FillColor);
      break;
  }
  json.Close('}');
}

}  // namespace

// Only shortens: a count at or above the current size changes nothing. Texts already numbered keep
// their old page count until NumberPages runs again.
void PreparedPages::KeepPages(std::size_t count) {
  if (Pages.size() > count) Pages.resize(count);
  std::erase_if(PageNumbers, [count](const PageNumberItem& n) { return n.Page >= count; });
}

void PreparedPages::Append(PreparedPages&& more) {
  // Taken before the pages are moved in, because it is the position the first added page will
  // have. With 3 pages here, an entry for page 0 of `more` becomes page 3 and is numbered 4.
  const std::size_t offset = Pages.size();
  for (PreparedPage& page : more.Pages) Pages.push_back(std::move(page));
  for (PageNumberItem& number : more.PageNumbers) {
    number.Page += offset;
    PageNumbers.push_back(std::move(number));
  }
  more.Pages.clear();
  more.PageNumbers.clear();
  NumberPages();
}

// Rebuilds each text from its Prefix instead of adding to it, so it can run again after the set
// changes. With the prefix "Página ", the first of 3 pages gets "Página 1 de 3" for PageOfCount.
void PreparedPages::NumberPages() {
  const QString count = QString::number(Pages.size());
  for (const PageNumberItem& entry : PageNumbers) {
    // The page is tested first because the item test indexes Pages with it; entries that point at
    // nothing are passed over.
    if (entry.Page >= Pages.size() || entry.Item >= Pages[entry.Page].Items.size()) continue;
    const QString number = QString::number(entry.Page + 1);
    QString value;
    switch (entry.Kind) {
      case SysDataKind::PageNumber: value = number; break;
      case SysDataKind::PageCount: value = count; break;
      case SysDataKind::PageOfCount: value = number + QStringLiteral(" de ") + count; break;
      case SysDataKind::Date:
      // Goes on to the next entry, leaving the item's text as it was.
      case SysDataKind::Time: continue;
    }
    Pages[entry.Page].Items[entry.Item].Text = entry.Prefix + value;
  }
}

QByteArray PreparedPages::ToJson() const {
  QByteArray out;
  JsonWriter json(out);
  json.Open('{');
  json.Key("Pages");
  json.Open('[');
  for (const PreparedPage& page : Pages) {
    // Each page and each item starts on a line of its own, so a line-by-line comparison points at
    // the item that differs.
    json.Break();
    json.Open('{');
    json.Key("Width");
    json.Number(page.Width);
    json.Key("Height");
    json.Number(page.Height);
    json.Key("Landscape");
    json.Boolean(page.Landscape);
    json.Key("Items");
    json.Open('[');
    for (const PageItem& item : page.Items) {
      json.Break();
      WriteItem(json, item);
    }
    json.Close(']');
    json.Close('}');
  }
  json.Close(']');
  json.Key("Cancelled");
  json.Boolean(Cancelled);
  json.Close('}');
  out += '\n';
  return out;
}

// `page` counts from 0. A position out of range makes at() throw std::out_of_range, and so does a
// negative one, which turns into a huge unsigned value.
QStringList PreparedPages::TextsOf(int page, const QString& band) const {
  QStringList texts;
  for (const PageItem& item : Pages.at(static_cast<std::size_t>(page)).Items)
    if (item.Band == band && item.ItemKind == PageItem::Kind::Text) texts.append(item.Text);
  return texts;
}

// Counts how often the band was printed by how often its first item recurs, matching component and
// kind: items Name, Price, Name, Price give 2. A component that yields several such items in one
// printing is counted for each. A band with no items on the page gives 0.
int PreparedPages::CountOf(int page, const QString& band) const {
  const auto& items = Pages.at(static_cast<std::size_t>(page)).Items;
  const PageItem* first = nullptr;
  int count = 0;
  for (const PageItem& item : items) {
    if (item.Band != band) continue;
    if (first == nullptr) first = &item;
    if (item.Component == first->Component && item.ItemKind == first->ItemKind) ++count;
  }
  return count;
}
