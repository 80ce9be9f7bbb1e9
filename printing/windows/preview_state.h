// The preview window's state without a display: zoom and its limits, the
// page shown, the header sections' texts and widths, and the zoom the last
// closed preview had (process-wide).
#pragma once

#include <QString>
#include <array>

struct TPreviewSection {
  QString Text;
  int Width;
  int Minimum;
  int Maximum;
};

class TPreviewState {
 public:
  // The zoom of the last closed preview; 0 until one closes.
  static int LastZoom;

  int Zoom = 100;
  int Page = 1;
  int PageCount = 0;

  // Activation: page 1, and LastZoom when it is not 0.
  void Activate(int page_count);
  // Zoom + 5 while it is at most 200; zoom - 5 while it is at least 60
  // (the limits are tested before the step). Answer whether it changed.
  bool ZoomIn();
  bool ZoomOut();
  // Paging within 1..PageCount.
  void NextPage();
  void PreviousPage();
  void FirstPage() { Page = 1; }
  void LastPage() { Page = PageCount > 0 ? PageCount : 1; }
  // Closing keeps the zoom for the next preview.
  void Close() { LastZoom = Zoom; }

  QString ZoomText() const { return QString::number(Zoom) + QStringLiteral(" %"); }
  QString PageText() const { return QStringLiteral("Pág. %1/%2").arg(Page).arg(PageCount); }

  // The ten header sections as designed.
  static std::array<TPreviewSection, 10> Sections();
  // The sections stretched to `screen_width`: every width and maximum grows
  // (or shrinks) by the difference divided by ten, the last also by the
  // remainder.
  static std::array<TPreviewSection, 10> StretchedSections(int screen_width);
};
