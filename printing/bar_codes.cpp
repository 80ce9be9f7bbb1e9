/*
 * Draws the bar codes and QR codes of a layout as one-bit images and places them in its image
 * components. ElaborarCodigoBarra is the way in: it works out the content, then asks the cache for
 * the picture before drawing anything. Bars pass through EncodeBars, which uses the Code 128
 * tables here or zint and gives a TBarShape in the encoder's own units, and DrawBars stretches
 * that to the component. QR content is built from the hint, a content file or the text, and DrawQr
 * paints it. The last symbologies, the text for empty QR codes and the pictures are kept in the
 * job's TBarCodes. InstallBarCodes has to run before a print job can reach any of this.
 */
#include "printing/bar_codes.h"

#include <qrencode.h>
#include <zint.h>

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>
#include <exception>
#include <memory>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "core/text_codec.h"
#include "printing/document_amounts.h"
#include "printing/print_job.h"
#include "printing/value_binder.h"

namespace {

// Code 128 bar/space widths of symbol values 0–105; the stop is separate.
constexpr const char* kCode128Patterns[106] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232"};
// Seven widths instead of six: the stop ends with an extra bar and is 13 modules wide, where the
// other symbols take 11.
constexpr const char* kCode128Stop = "2331112";
// Placed right after the start symbol, this value marks the code as EAN-128.
constexpr int kFnc1 = 102;
// One past the last index of the table, so Code128Shape must test for it before it looks up a
// pattern.
constexpr int kStop = 106;

bool AllDigits(const QByteArray& bytes) {
  // Empty text counts as not digits, so callers may read the first character after a true result.
  if (bytes.isEmpty()) return false;
  for (const char c : bytes)
    if (c < '0' || c > '9') return false;
  return true;
}

// Bars of a Code 128 value list, in modules, as tall as `height`.
TBarShape Code128Shape(const std::vector<int>& values) {
  TBarShape shape;
  // Any positive height would do: DrawBars divides by it when it scales, so the bars fill the
  // component either way.
  shape.Height = 50;
  double x = 0;
  for (const int value : values) {
    // Values must lie between 0 and 106, as Code128Values produces them; there is no range check
    // here.
    const char* pattern = value == kStop ? kCode128Stop : kCode128Patterns[value];
    // Each symbol starts with a bar, and its widths then alternate between bar and space. "212222"
    // gives bars at 0, 3 and 7, each 2 wide, and the next symbol starts at 11.
    bool bar = true;
    for (const char* p = pattern; *p; ++p) {
      const double width = *p - '0';
      if (bar) shape.Bars.emplace_back(x, 0, width, shape.Height);
      x += width;
      bar = !bar;
    }
  }
  shape.Width = x;
  return shape;
}

// The zint symbology and the text it is handed, or 0 when the length does
// not fit the symbology (EAN and UPC lengths pick a different symbol in
// zint, which must never happen here).
int ZintSymbology(TSymbology symbology, QByteArray& text) {
  const qsizetype n = text.size();
  const bool digits = AllDigits(text);
  switch (symbology) {
    case TSymbology::Interleaved2of5: return BARCODE_C25INTER;
    case TSymbology::Industrial2of5: return BARCODE_C25IND;
    case TSymbology::Matrix2of5: return BARCODE_C25STANDARD;
    case TSymbology::Code39: return BARCODE_CODE39;
    case TSymbology::Code39Extended: return BARCODE_EXCODE39;
    case TSymbology::Code93:
    case TSymbology::Code93Extended: return BARCODE_CODE93;
    case TSymbology::Msi: return BARCODE_MSI_PLESSEY;
    case TSymbology::PostNet: return BARCODE_POSTNET;
    case TSymbology::Code11: return BARCODE_CODE11;
    case TSymbology::Code128: return BARCODE_CODE128;
    case TSymbology::Codabar: {
      const auto guard = [](char c) { return (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd'); };
      if (n == 0) return 0;
      // Codabar needs a start and stop letter from A to D. "1234" becomes "A1234A", while "B1234B"
      // is left as it is.
      if (!(n >= 2 && guard(text.front()) && guard(text.back()))) text = "A" + text + "A";
      return BARCODE_CODABAR;
    }
    case TSymbology::Ean8:
      if (!digits) return 0;
      // With 7 digits zint works out the check digit; with 8 it verifies the last one and refuses
      // the text if it is wrong. EAN-13 and UPC-A follow the same pattern.
      return n == 7 ? BARCODE_EANX : n == 8 ? BARCODE_EANX_CHK : 0;
    case TSymbology::Ean13:
      if (!digits) return 0;
      return n == 12 ? BARCODE_EANX : n == 13 ? BARCODE_EANX_CHK : 0;
    case TSymbology::UpcA:
      if (!digits) return 0;
      return n == 11 ? BARCODE_UPCA : n == 12 ? BARCODE_UPCA_CHK : 0;
    case TSymbology::UpcE0:
    case TSymbology::UpcE1: {
      if (!digits) return 0;
      const char system = symbology == TSymbology::UpcE0 ? '0' : '1';
      // Six digits get the number system in front: "123456" becomes "0123456" for UpcE0. Longer
      // text must already start with that digit.
      if (n == 6) text.prepend(system);
      else if (text.front() != system) return 0;
      // Measured again instead of using n, because the digit may just have been added.
      return text.size() == 7 ? BARCODE_UPCE : text.size() == 8 ? BARCODE_UPCE_CHK : 0;
    }
    // Zint draws the two and five digit add-on codes through its EAN symbology, chosen by length.
    case TSymbology::Upc2: return digits && n == 2 ? BARCODE_EANX : 0;
    case TSymbology::Upc5: return digits && n == 5 ? BARCODE_EANX : 0;
    default: return 0;
  }
}

// The symbologies for which option_2 set to 1 asks zint for a check character. ZintShape does so
// only for the second table.
bool ZintAddsCheck(TSymbology symbology) {
  switch (symbology) {
    case TSymbology::Code39:
    case TSymbology::Interleaved2of5:
    case TSymbology::Codabar: return true;
    default: return false;
  }
}

std::optional<TBarShape> ZintShape(TSymbology symbology, QByteArray text, bool second_table) {
  // The text was taken by value because this call may add guard letters or a system digit to it.
  const int zint = ZintSymbology(symbology, text);
  if (zint == 0 || text.isEmpty()) return std::nullopt;
  // The deleter frees the symbol and its vector on each way out, so the shape below must copy
  // whatever it needs.
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
  if (!symbol) return std::nullopt;
  symbol->symbology = zint;
  symbol->input_mode = DATA_MODE;
  // Only the second table prints the readable text under the bars.
  symbol->show_hrt = second_table ? 1 : 0;
  if (second_table && ZintAddsCheck(symbology)) symbol->option_2 = 1;
  if (!second_table && symbology == TSymbology::Code11) symbol->option_2 = 2;  // no check digits
  // Zint warnings lie below ZINT_ERROR and are accepted; from there up the text gives no shape.
  if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(text.constData()),
                      static_cast<int>(text.size())) >= ZINT_ERROR)
    return std::nullopt;
  if (ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector) return std::nullopt;
  TBarShape shape;
  shape.Width = symbol->vector->width;
  shape.Height = symbol->vector->height;
  for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next)
    if (r->colour == -1 || r->colour == 7) shape.Bars.emplace_back(r->x, r->y, r->width, r->height);
  for (const zint_vector_string* s = symbol->vector->strings; s; s = s->next) {
    const QString caption = QString::fromLatin1(reinterpret_cast<const char*>(s->text), s->length);
    // A caption's X is its centre, as DrawBars expects. A string aligned left at 10 with width 30
    // is stored at 25, and one aligned right at 40 also at 25.
    double x = s->x;
    if (s->halign == 1) x += s->width / 2;
    if (s->halign == 2) x -= s->width / 2;
    shape.Captions.push_back({x, s->y, s->fsize, caption});
  }
  // DrawBars divides by both sizes, so a shape without extent is dropped here.
  if (shape.Bars.empty() || shape.Width <= 0 || shape.Height <= 0) return std::nullopt;
  return shape;
}

QImage WhiteImage(double width, double height) {
  // The small subtraction keeps rounding noise from adding a pixel: 100.0000001 gives 100, while
  // 100.2 still gives 101.
  const int w = static_cast<int>(std::ceil(width * kBarCodePixelsPerUnit - 1e-6));
  const int h = static_cast<int>(std::ceil(height * kBarCodePixelsPerUnit - 1e-6));
  if (w <= 0 || h <= 0) return {};
  QImage image(w, h, QImage::Format_Grayscale8);
  // A new QImage holds undefined pixels, so the background must be painted.
  image.fill(Qt::white);
  // 1200 dots per inch in the unit Qt wants, which comes to 47244 dots per metre.
  const int dots_per_meter = qRound(1200 / 0.0254);
  image.setDotsPerMeterX(dots_per_meter);
  image.setDotsPerMeterY(dots_per_meter);
  return image;
}

// One bit per pixel: a page of labels holds many drawings.
QImage ToMono(const QImage& image) {
  // A plain threshold turns grey edges, such as those of caption text, fully black or white.
  // Dithering would scatter dots along them.
  QImage mono = image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::AvoidDither);
  mono.setDotsPerMeterX(image.dotsPerMeterX());
  mono.setDotsPerMeterY(image.dotsPerMeterY());
  return mono;
}

// Whole pixels of a length in layout units.
int Px(double units) { return static_cast<int>(std::lround(units * kBarCodePixelsPerUnit)); }

}  // namespace

// The component's HelpContext is the position in the table, so the order must not change: 0 is
// Interleaved2of5, 5 is Code128A and 22 is Ean128C. Any other number gives None.
TSymbology FirstTableSymbology(int help_context) {
  static constexpr TSymbology table[] = {
      TSymbology::Interleaved2of5, TSymbology::Industrial2of5, TSymbology::Matrix2of5, TSymbology::Code39,
      TSymbology::Code39Extended,  TSymbology::Code128A,       TSymbology::Code128B,   TSymbology::Code128C,
      TSymbology::Code93,          TSymbology::Code93Extended, TSymbology::Msi,        TSymbology::PostNet,
      TSymbology::Codabar,         TSymbology::Ean8,           TSymbology::Ean13,      TSymbology::UpcA,
      TSymbology::UpcE0,           TSymbology::UpcE1,          TSymbology::Upc2,       TSymbology::Upc5,
      TSymbology::Ean128A,         TSymbology::Ean128B,        TSymbology::Ean128C};
  if (help_context < 0 || help_context >= static_cast<int>(std::size(table))) return TSymbology::None;
  return table[help_context];
}

// The same number can mean another code here: 0 is Codabar, not Interleaved2of5. The caller has to
// know which table a layout uses.
TSymbology SecondTableSymbology(int help_context) {
  static constexpr TSymbology table[] = {TSymbology::Codabar, TSymbology::Code11, TSymbology::Code128,
                                         TSymbology::Code39,  TSymbology::Code93, TSymbology::Ean13,
                                         TSymbology::Ean8,    TSymbology::Interleaved2of5, TSymbology::UpcA,
                                         TSymbology::UpcE0};
  if (help_context < 0 || help_context >= static_cast<int>(std::size(table))) return TSymbology::None;
  return table[help_context];
}

// Builds the full list of start, optional FNC1, data, check value and stop. An empty list means
// the text cannot be written in the given set; no other set is tried.
std::vector<int> Code128Values(const QByteArray& bytes, char set, bool fnc1) {
  std::vector<int> values;
  if (bytes.isEmpty()) return values;
  values.push_back(set == 'A' ? 103 : set == 'B' ? 104 : 105);
  if (fnc1) values.push_back(kFnc1);
  if (set == 'C') {
    // Set C packs two digits into one value, "1234" into 12 and 34, so an odd count is refused.
    if (bytes.size() % 2 != 0 || !AllDigits(bytes)) return {};
    for (qsizetype i = 0; i < bytes.size(); i += 2) values.push_back((bytes[i] - '0') * 10 + (bytes[i + 1] - '0'));
  } else {
    for (const char ch : bytes) {
      const int c = static_cast<unsigned char>(ch);
      // Set A holds capitals, digits, signs and control characters: "A" (65) becomes 33 and a tab
      // (9) becomes 73. Lowercase letters fit only set B, and bytes above 127 fit neither.
      if (set == 'A' && c >= 32 && c <= 95) values.push_back(c - 32);
      else if (set == 'A' && c < 32) values.push_back(c + 64);
      else if (set == 'B' && c >= 32 && c <= 127) values.push_back(c - 32);
      else return {};
    }
  }
  // The start value counts once and each later value by its position, FNC1 included. "1234" in set
  // C gives 105 + 1*12 + 2*34 = 185, and 185 % 103 = 82, so the list is 105, 12, 34, 82, 106.
  int sum = values.front();
  for (std::size_t i = 1; i < values.size(); ++i) sum += static_cast<int>(i) * values[i];
  values.push_back(sum % 103);
  values.push_back(kStop);
  return values;
}

// The A, B and C variants force one character set and are built here, without captions. Plain
// Code128 goes to zint with the rest. No value means the text does not fit the symbology.
std::optional<TBarShape> EncodeBars(TSymbology symbology, const QByteArray& text, bool second_table) {
  if (text.isEmpty()) return std::nullopt;
  const auto own = [&](char set, bool fnc1) -> std::optional<TBarShape> {
    const std::vector<int> values = Code128Values(text, set, fnc1);
    if (values.empty()) return std::nullopt;
    return Code128Shape(values);
  };
  switch (symbology) {
    case TSymbology::None: return std::nullopt;
    case TSymbology::Code128A: return own('A', false);
    case TSymbology::Code128B: return own('B', false);
    case TSymbology::Code128C: return own('C', false);
    case TSymbology::Ean128A: return own('A', true);
    case TSymbology::Ean128B: return own('B', true);
    case TSymbology::Ean128C: return own('C', true);
    default: return ZintShape(symbology, text, second_table);
  }
}

QImage DrawBars(const TBarShape& shape, double width, double height) {
  QImage image = WhiteImage(width, height);
  if (image.isNull() || shape.Width <= 0 || shape.Height <= 0) return image;
  // The two axes scale independently, so the code always fills the component, whatever its
  // proportions.
  const double sx = width / shape.Width;
  const double sy = height / shape.Height;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const QRectF& bar : shape.Bars) {
    // The edges are rounded, not the width, so errors do not add up along the code. Edges at 10.4
    // and 12.6 pixels become 10 and 13.
    const int left = Px(bar.left() * sx);
    const int right = Px(bar.right() * sx);
    const int top = Px(bar.top() * sy);
    const int bottom = Px(bar.bottom() * sy);
    if (right > left && bottom > top) painter.fillRect(QRect(left, top, right - left, bottom - top), Qt::black);
  }
  for (const TBarShape::Caption& caption : shape.Captions) {
    QFont font(QStringLiteral("Arial"));
    // Qt accepts only pixel sizes above zero, hence the minimum of 1.
    font.setPixelSize(std::max(1, Px(caption.Size * sy)));
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(font);
    const double x = caption.X * sx * kBarCodePixelsPerUnit - metrics.horizontalAdvance(caption.Text) / 2;
    painter.drawText(QPointF(x, caption.Baseline * sy * kBarCodePixelsPerUnit), caption.Text);
  }
  // The painter has to let go of the image before it is converted.
  painter.end();
  return ToMono(image);
}

// Modules along one side, with the margin DrawQr leaves: two on each side, so the smallest symbol
// of 21 gives 25. Empty or refused content gives 0.
int QrModules(const QByteArray& content) {
  if (content.isEmpty()) return 0;
  QRcode* code = QRcode_encodeData(static_cast<int>(content.size()),
                                   reinterpret_cast<const unsigned char*>(content.constData()), 0, QR_ECLEVEL_M);
  if (!code) return 0;
  const int modules = code->width + 4;
  QRcode_free(code);
  return modules;
}

// Gives a null image when the content is empty, the encoder refuses it or the size has no pixels.
QImage DrawQr(const QByteArray& content, double width, double height) {
  if (content.isEmpty()) return {};
  // Byte strings without NUL go through the mode-choosing encoder.
  QRcode* code = content.contains('\0')
                     ? QRcode_encodeData(static_cast<int>(content.size()),
                                         reinterpret_cast<const unsigned char*>(content.constData()), 0, QR_ECLEVEL_M)
                     : QRcode_encodeString(content.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (!code) return {};
  std::unique_ptr<QRcode, void (*)(QRcode*)> owned(code, QRcode_free);
  QImage image = WhiteImage(width, height);
  if (image.isNull()) return {};
  const int quiet = 2;
  const int modules = code->width + 2 * quiet;
  // The shorter side sets the module, so the symbol stays square at the top left and the rest
  // remains white.
  const double module = std::min(width, height) / modules;
  // The side is cut down to a whole layout unit. With 25 modules on a side of 90.5, size is 90 and
  // step 3.6. The tiny addition keeps a side that is already whole from falling to the unit below.
  const double size = std::floor(modules * module + 1e-9);
  const double step = size / modules;  // the floored symbol split evenly
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int y = 0; y < code->width; ++y) {
    for (int x = 0; x < code->width; ++x) {
      // Only the lowest bit of a module's byte tells dark from light; the others carry the
      // encoder's own marks.
      if (!(code->data[y * code->width + x] & 1)) continue;
      // Neighbouring modules compute their shared edge from the same formula, so rounding leaves
      // no white line between them.
      const int left = Px((x + quiet) * step), right = Px((x + quiet + 1) * step);
      const int top = Px((y + quiet) * step), bottom = Px((y + quiet + 1) * step);
      painter.fillRect(QRect(left, top, right - left, bottom - top), Qt::black);
    }
  }
  painter.end();
  return ToMono(image);
}

// ---- The job's drawing state.

TBarCodes& TBarCodes::Of(TPrintJob& job) { return job.Extension<TBarCodes>(); }

QString TBarCodes::QrHint(const TPrintJob& job, const LayoutComponent& component) {
  // For these two sources the hint may begin with a slot number, which is cut off: "3-QRPAGO"
  // becomes "QRPAGO". Work on a copy leaves the component's own hint intact.
  if (job.SourceOpePrint != 21 && job.SourceOpePrint != 22) return component.Hint;
  static const QRegularExpression slot(QStringLiteral("^\\s*\\d+\\s*-"));
  QString hint = component.Hint;
  return hint.remove(slot);
}

bool TBarCodes::EsUnCodigoQR(const TPrintJob& job, const LayoutComponent& component) {
  // Only the first two letters count, in either case, so "qrpago" is a QR code too.
  return QrHint(job, component).left(2).toUpper() == QLatin1String("QR");
}

std::string TBarCodes::ContentFile(const QString& hint) {
  const QString upper = hint.toUpper();
  // A hint that names a place outside the folder is refused.
  if (upper.contains(u'\\') || upper.contains(u'/') || upper.contains(QLatin1String("..")) || upper.contains(u':'))
    return {};
  const TKelvoSettings& s = Settings();
  // The whole hint is the file name, prefix included: "qrpago" leads to QRPAGO.TXT. An empty
  // result makes ConstruirStringQR skip the file.
  return s.DATABASEPATH + s.REPORTCONFIGPATH + std::string(DIRQRCODE) + Utf8ToWin1252(upper.toStdString()) + ".TXT";
}

QString TBarCodes::TextoQRVacio(TPrintJob& job) {
  // The setting is read once per job. A missing one is stored as empty text, so it is not looked
  // up again.
  if (!texto_vacio_) {
    const std::optional<std::string> value = TDocumentAmounts(job).Setting("QR_TEXTOVACIO");
    texto_vacio_ = value ? QString::fromStdString(*value).trimmed() : QString();
  }
  return *texto_vacio_;
}

QString TBarCodes::DecodificarQR(TPrintJob& job, const QString& line) {
  // A line holds source, text before, variable and text after, split by commas. Fields that are
  // absent read as empty.
  const QStringList fields = (line + u',').split(u',');
  if (fields.value(0).isEmpty()) return QStringLiteral("<SIN INFORMACION>");
  QString result = fields.value(1);
  const QString variable = fields.value(2);
  if (variable.isEmpty()) return result;
  try {
    bool ok = false;
    const int source = fields.value(0).trimmed().toInt(&ok);
    if (!ok) return result;
    // A scratch label: the binder writes the value into its caption, which is then taken over as
    // text.
    LayoutComponent label;
    label.Class = ComponentClass::Label;
    TValueBinder binder(job);
    if (source == 0) {
      // The first character is the group and the last two are the number. In "0,Total: ,105,;" the
      // variable 105 means group 1, number 5, and the result is "Total: ", the value and ";".
      const int number = variable.right(2).trimmed().toInt(&ok);
      if (!ok) return result;
      const QChar group = variable.front();
      if (group == u'0' || group == u'1' || group == u'2')
        binder.AssignValue(TVariableCall{group.digitValue(), number, 0, false, false}, label);
    } else if (source >= 1 && source <= 4) {
      // Sources 1 to 4 are positions in this list, so source 2 reads from table 12.
      static constexpr int tables[] = {3, 12, 4, 5};
      binder.AssignValueFromFile(tables[source - 1], variable, false, label);
    }
    // If no branch above bound a value, the caption is empty and only the texts before and after
    // remain.
    result += label.Caption + fields.value(3);
  } catch (const std::exception&) {
    // The result stays as far as it had come.
  }
  return result;
}

// The content comes from one of three places. A bare "QR" takes the component's text, a hint with
// a content file takes its decoded lines, and any other hint is itself the content. Callers test
// EsUnCodigoQR first, since the prefix is taken for granted.
QString TBarCodes::ConstruirStringQR(TPrintJob& job, const LayoutComponent& component, const QString& text) {
  const QString hint = QrHint(job, component);
  if (hint.trimmed().compare(QLatin1String("QR"), Qt::CaseInsensitive) == 0) return text;
  const std::string file = ContentFile(hint);
  if (!file.empty()) {
    QFile content(QString::fromStdString(ResolvePath(file)));
    if (content.open(QIODevice::ReadOnly)) {
      QString result;
      const QList<QByteArray> lines = content.readAll().split('\n');
      for (QByteArray bytes : lines) {
        if (bytes.endsWith('\r')) bytes.chop(1);
        if (bytes.isEmpty()) continue;
        // The lines are joined with nothing between them; any separator has to come from the
        // lines' own texts.
        result += DecodificarQR(job, QString::fromStdString(Win1252ToUtf8(bytes.toStdString())));
      }
      return result;
    }
  }
  // Reached when the file name was refused or the file does not open: "QRHola" gives "Hola".
  return hint.mid(2);
}

QImage TBarCodes::Cached(const Key& key, const std::function<QImage()>& draw) {
  const auto found = cache_.find(key);
  if (found != cache_.end()) return found->second;
  // Bounded, so that a long run of distinct codes keeps its memory flat.
  if (cache_.size() >= 512) cache_.clear();
  // Null images are stored as well, so a text that cannot be encoded is not tried again for each
  // label.
  return cache_.emplace(key, draw()).first->second;
}

void TBarCodes::ElaborarCodigoBarra(TPrintJob& job, LayoutComponent& component, const QString& text) {
  if (component.Class != ComponentClass::Image) return;
  // Without a local node the first table is used.
  const bool second = job.NodoLocal && job.NodoLocal->DataFile.TipoCodigoBarra == 0;
  // Sizes go into the key as whole thousandths, so equal sizes match exactly: 12.3456 becomes
  // 12346.
  const qint64 w = std::llround(component.Width * 1000), h = std::llround(component.Height * 1000);
  QImage image;
  if (EsUnCodigoQR(job, component)) {
    QString content = ConstruirStringQR(job, component, text);
    // If the setting is empty too, DrawQr gives a null image.
    if (content.isEmpty()) content = TextoQRVacio(job);
    const QByteArray bytes = QByteArray::fromStdString(Utf8ToWin1252(content.toStdString()));
    // The -1 keeps QR pictures apart from the bars, whose keys start with 0 or 1.
    image = Cached({-1, 0, bytes, w, h}, [&] { return DrawQr(bytes, component.Width, component.Height); });
  } else {
    // Each table remembers its last valid symbology in the job. A HelpContext outside the table
    // reuses it, so the order in which components are drawn matters.
    TSymbology& last = second ? LastSecond : LastFirst;
    const TSymbology chosen =
        second ? SecondTableSymbology(component.HelpContext) : FirstTableSymbology(component.HelpContext);
    if (chosen != TSymbology::None) last = chosen;
    const QByteArray bytes = QByteArray::fromStdString(Utf8ToWin1252(text.toStdString()));
    image = Cached({second ? 1 : 0, static_cast<int>(last), bytes, w, h}, [&] {
      const std::optional<TBarShape> shape = EncodeBars(last, bytes, second);
      return shape ? DrawBars(*shape, component.Width, component.Height) : QImage();
    });
  }
  // The stored picture is emptied together with setting the new image, so the old one cannot
  // remain. The image has more pixels than the component has units, hence the stretch.
  component.Picture.clear();
  component.PictureImage = image;
  component.Stretch = true;
}

// The routine captures nothing and takes its state from the job at each call, so one registration
// serves every job.
void InstallBarCodes() {
  SetBarCodeRoutine([](TPrintJob& job, LayoutComponent& component, const QString& text) {
    try {
      TBarCodes::Of(job).ElaborarCodigoBarra(job, component, text);
    } catch (const std::exception&) {
      // A drawing that fails leaves the component as it was.
    }
  });
}
