// The bare comparison of the printing benchmarks: a QPainter pass drawing
// the texts of prepared pages at their places on page-sized images, with
// no layout work at all. Returns its seconds.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <chrono>

#include "printing/report/prepared_pages.h"

inline double BareTexts(const PreparedPages& pages) {
  const auto start = std::chrono::steady_clock::now();
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(12);
  for (const PreparedPage& page : pages.Pages) {
    QImage image(static_cast<int>(page.Width), static_cast<int>(page.Height), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    for (const PageItem& item : page.Items) painter.drawText(item.Rect, Qt::AlignLeft | Qt::AlignTop, item.Text);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
