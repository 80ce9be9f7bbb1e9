#include "printing/engine_utilities.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

#include "core/pascal_format.h"

namespace {

bool HasMark(const LayoutComponent& component, QChar mark) {
  return component.Caption.contains(mark) || component.Hint.contains(mark);
}

}  // namespace

uint8_t FindUnderScore(const QString& name, int part) {
  const QStringList parts = name.split(u'_');
  if (part < 0 || part >= parts.size()) return 0;
  bool ok = false;
  const long long value = parts[part].trimmed().toLongLong(&ok);
  if (!ok) return 0;
  return static_cast<uint8_t>(static_cast<unsigned long long>(value) % 256);
}

QString GetString(const QString& text, int field, QChar separator) {
  const QStringList fields = text.split(separator);
  const QString chosen = fields.value(std::clamp(field, 1, static_cast<int>(fields.size())) - 1);
  return chosen == QLatin1String("NONE") ? QString() : chosen;
}

QString VerifyCadena(const QString& text) { return text.isEmpty() ? QStringLiteral("0") : text; }

QString SinInterrogacion(const QString& text) { return text.startsWith(u'?') ? text.mid(1) : text; }

QString GetRealMask(LayoutComponent& component, const QString& mask) {
  if (!HasMark(component, u'/')) return mask;
  component.Hint = QStringLiteral("/");
  return kFormatEnteros;
}

Currency GetRealMonto(LayoutComponent& component, Currency amount) {
  if (!HasMark(component, u'/')) return amount;
  component.Hint = QStringLiteral("/");
  return amount.TruncTo(0);
}

QString ConvertFecha(LayoutComponent& component, TDateTime date) {
  if (component.Class == ComponentClass::Label && HasMark(component, u'@')) {
    component.Hint = QStringLiteral("@");
    return QString::fromStdString(FormatDateTime("dd \"de\" mmmm \" de \" yyyy", date));
  }
  return ProcesarLaFecha(component, QString::fromStdString(DateToStr(date)));
}

QString ProcesarLaFecha(const LayoutComponent& component, const QString& date_text) {
  if (component.Class != ComponentClass::Label || !component.Caption.contains(QLatin1String("COPY"), Qt::CaseInsensitive))
    return date_text;
  const qsizetype comma = component.Caption.indexOf(u',');
  if (comma < 0) return date_text;
  static const QRegularExpression not_digit(QStringLiteral("[^0-9]"));
  bool start_ok = false, length_ok = false;
  const int start = QString(component.Caption.left(comma)).remove(not_digit).toInt(&start_ok);
  const int length = QString(component.Caption.mid(comma + 1)).remove(not_digit).toInt(&length_ok);
  if (!start_ok || !length_ok || start < 1) return date_text;
  return date_text.mid(start - 1, length);
}

void CleanDataMemo(LayoutComponent& component) {
  if (component.Class == ComponentClass::Label) component.Caption.clear();
  if (component.Class == ComponentClass::Memo) component.Lines.clear();
}
