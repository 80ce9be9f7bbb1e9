// Bar codes and QR codes on layouts: an image component's HelpContext picks
// the symbology, a Hint beginning with "QR" (any case) makes it a QR code
// (and may name a content file), its size sets the drawing's size.
//
// Drawings are 1200-dpi one-bit images of the component's size (layout
// units are 1/96 inch, so 12.5 pixels per unit), black filled rectangles
// over white, shown stretched and never smoothed. Module sizes are worked out in layout
// units and the rectangles' edges rounded to whole pixels.
//
//   QR      libqrencode on the text's Windows-1252 bytes, level M, modes
//           chosen by the encoder; a quiet zone of 2 modules; module size =
//           the smaller side ÷ modules; the symbol's size (modules × module)
//           floored to whole layout units, drawn from the top-left corner.
//   bars    two tables of symbologies (the format's TipoCodigoBarra not 0:
//           the first, without check character or text; 0: the second, with
//           both); libzint draws them, but Code 128 sets A/B/C and EAN-128
//           sets A/B/C of the first table come from our own encoder.
//
// A text the symbology cannot carry draws nothing and raises nothing; it
// never falls back to another symbology.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "printing/report/layout_document.h"

class TPrintJob;

// Pixels of a drawing per layout unit (1200 dpi over 96).
inline constexpr double kBarCodePixelsPerUnit = 1200.0 / 96.0;

enum class TSymbology {
  None,
  Interleaved2of5,
  Industrial2of5,
  Matrix2of5,
  Code39,
  Code39Extended,
  Code128A,
  Code128B,
  Code128C,
  Code93,
  Code93Extended,
  Msi,
  PostNet,
  Codabar,
  Ean8,
  Ean13,
  UpcA,
  UpcE0,
  UpcE1,
  Upc2,
  Upc5,
  Ean128A,
  Ean128B,
  Ean128C,
  Code11,
  Code128,  // automatic sets (second table)
};

// The symbology of a HelpContext in the first table (0–22) or the second
// (0–9); None outside the table.
TSymbology FirstTableSymbology(int help_context);
TSymbology SecondTableSymbology(int help_context);

// A symbol in module units: filled bars, the human-readable texts and the
// whole extent.
struct TBarShape {
  struct Caption {
    double X = 0, Baseline = 0, Size = 0;  // X is the text's centre
    QString Text;
  };
  double Width = 0, Height = 0;
  std::vector<QRectF> Bars;
  std::vector<Caption> Captions;
};

// Code 128 symbol values of `bytes` in one set ('A', 'B' or 'C'), start
// value first, an FNC1 after it when `fnc1` (EAN-128), the modulo-103 check
// and the stop last. Empty when the set cannot carry the text (set C: an
// odd count or a non-digit).
std::vector<int> Code128Values(const QByteArray& bytes, char set, bool fnc1);

// The bars of `text` (Windows-1252 bytes) in `symbology`; `second_table`
// adds the check character and the text under the bars. nullopt when the
// symbology cannot carry the text.
std::optional<TBarShape> EncodeBars(TSymbology symbology, const QByteArray& text, bool second_table);

// A shape stretched over a width × height (layout units) drawing.
QImage DrawBars(const TBarShape& shape, double width, double height);
// The QR symbol of `content` over a width × height (layout units) drawing;
// a null image when the content is empty or cannot be encoded.
QImage DrawQr(const QByteArray& content, double width, double height);
// The modules of the QR symbol of `content`, quiet zone included (0 when
// it cannot be encoded).
int QrModules(const QByteArray& content);

// The drawing state of one print job.
class TBarCodes {
 public:
  // The codes of `job` (made on first use, released with the job).
  static TBarCodes& Of(TPrintJob& job);

  // ElaborarCodigoBarra: draws `text` into an image component by its
  // HelpContext, Hint and size; other components are left alone.
  void ElaborarCodigoBarra(TPrintJob& job, LayoutComponent& component, const QString& text);
  // The hint that makes a QR code: the Hint, or in a label layout (kinds
  // 21 and 22) the Hint without a leading slot "n-" ("2-QR": slot 2).
  static QString QrHint(const TPrintJob& job, const LayoutComponent& component);
  // That hint begins with "QR" in any case.
  static bool EsUnCodigoQR(const TPrintJob& job, const LayoutComponent& component);
  // The QR content: the text for a Hint of "QR"; the content file's lines
  // when the file exists; else the Hint without its first two characters.
  QString ConstruirStringQR(TPrintJob& job, const LayoutComponent& component, const QString& text);
  // The text of one content-file line: source, prefix, variable or field,
  // suffix.
  QString DecodificarQR(TPrintJob& job, const QString& line);
  // The content file of a Hint: REPORTCONFIGPATH + "CODEQR\" + the hint
  // in capitals + ".TXT". Empty for a hint that would leave the folder.
  static std::string ContentFile(const QString& hint);

  // What an empty QR text is drawn as: the settings table's "QR_TEXTOVACIO"
  // when the company keeps one, else empty (nothing is drawn).
  QString TextoQRVacio(TPrintJob& job);

  // The symbology of each table drawn last (EAN-13 and UPC-A at first).
  TSymbology LastFirst = TSymbology::Ean13;
  TSymbology LastSecond = TSymbology::UpcA;

 private:
  using Key = std::tuple<int, int, QByteArray, qint64, qint64>;
  QImage Cached(const Key& key, const std::function<QImage()>& draw);

  std::map<Key, QImage> cache_;
  std::optional<QString> texto_vacio_;
};

// Installs the drawing as the print jobs' bar-code routine.
void InstallBarCodes();
