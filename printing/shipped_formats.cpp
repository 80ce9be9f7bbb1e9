#include "printing/shipped_formats.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <algorithm>

#include "core/text_codec.h"
#include "printing/format_json.h"

namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw EFormatJsonError("No se puede leer " + path.toStdString());
  return file.readAll();
}

std::string WindowsText(const QByteArray& utf8) {
  QByteArray text = utf8;
  text.replace("\r\n", "\n");
  text.replace("\n", "\r\n");
  return Utf8ToWin1252(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

}  // namespace

std::vector<TInstallFile> PackShippedFormats(const QString& folder) {
  std::vector<TInstallFile> files;
  const QDir root(folder);
  QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString relative = root.relativeFilePath(path);
    const QString name = QFileInfo(path).fileName();
    const QString upper = name.toUpper();
    QString stored = relative;
    stored.replace(u'/', u'\\');
    const bool at_root = !relative.contains(u'/');
    if (upper.endsWith(QLatin1String(".FORMAT.JSON"))) {
      const RegConfigPrint config = ConfigPrintFromJson(ReadAll(path));
      const auto bytes = EncodeConfigPrint(config);
      stored.chop(QStringLiteral(".format.json").size());
      files.push_back({(stored + QStringLiteral(".PFG")).toStdString(), std::string(bytes.begin(), bytes.end())});
    } else if (upper.endsWith(QLatin1String(".SPR"))) {
      const QByteArray bytes = ReadAll(path);
      files.push_back({stored.toStdString(), bytes.toStdString()});
    } else if (upper.endsWith(QLatin1String(".CON")) || upper.endsWith(QLatin1String(".CFG")) ||
               (at_root && IsFormulaListName(upper.toStdString()))) {
      files.push_back({stored.toStdString(), WindowsText(ReadAll(path))});
    }
  }
  std::sort(files.begin(), files.end(),
            [](const TInstallFile& a, const TInstallFile& b) { return a.StoredPath < b.StoredPath; });
  return files;
}

QByteArray ShippedFormatsSource(const std::vector<TInstallFile>& files) {
  QByteArray out =
      "// Generated from printing/formats by layouttool pack; do not edit.\n"
      "#include \"tools/mkempresa/shipped_formats.h\"\n\n"
      "const std::vector<TInstallFile>& ShippedFormats() {\n"
      "  static const std::vector<TInstallFile> files{\n";
  const auto literal = [](const std::string& bytes) {
    QByteArray text = "std::string(\"";
    for (unsigned char c : bytes) text += "\\x" + QByteArray::number(c, 16).rightJustified(2, '0') + "\" \"";
    text += "\", " + QByteArray::number(static_cast<qulonglong>(bytes.size())) + ")";
    return text;
  };
  for (const TInstallFile& file : files)
    out += "      {" + literal(file.StoredPath) + ", " + literal(file.Bytes) + "},\n";
  out += "  };\n  return files;\n}\n";
  return out;
}
