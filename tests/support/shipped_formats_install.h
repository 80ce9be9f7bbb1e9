// The shipped print formats written where the program's installer puts
// them (DATABASEPATH + REPORTCONFIGPATH), for tests that print through them.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "core/path_mapper.h"
#include "core/settings.h"
#include "printing/shipped_formats.h"

// `source`: the formats folder of the source tree (KELVO_SHIPPED_FORMATS).
inline void InstallShippedFormats(const QString& source) {
  const TKelvoSettings& s = Settings();
  for (const TInstallFile& file : PackShippedFormats(source)) {
    const QString path = QString::fromStdString(ResolvePath(s.DATABASEPATH + s.REPORTCONFIGPATH + file.StoredPath));
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << path.toStdString();
    out.write(file.Bytes.data(), static_cast<qint64>(file.Bytes.size()));
  }
}
