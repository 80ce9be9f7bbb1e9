/*
 * Holds the zoom, paging and header arithmetic of the preview apart from its window, which calls
 * Activate once before use and redraws after a change.
 */
#include "printing/windows/preview_state.h"

int TPreviewState::LastZoom = 0;

void TPreviewState::Activate(int page_count) {
  PageCount = page_count;
  Page = 1;
  if (LastZoom != 0) Zoom = LastZoom;
}

bool TPreviewState::ZoomIn() {
  // 200 still passes and becomes 205, the highest step; 205 is refused.
  if (Zoom > 200) return false;
  Zoom += 5;
  return true;
}

bool TPreviewState::ZoomOut() {
  // 60 becomes 55, and a zoom already below 60 is not lowered further.
  if (Zoom < 60) return false;
  Zoom -= 5;
  return true;
}

void TPreviewState::NextPage() {
  if (Page < PageCount) ++Page;
}

void TPreviewState::PreviousPage() {
  if (Page > 1) --Page;
}

std::array<TPreviewSection, 10> TPreviewState::Sections() {
  return {{{QStringLiteral("Imprimir Ctrl-P"), 85, 50, 85},
           {QStringLiteral("100%"), 60, 50, 60},
           {QStringLiteral("+ Zoom"), 70, 60, 70},
           {QStringLiteral("- Zoom"), 70, 60, 70},
           {QString(), 100, 80, 100},
           {QStringLiteral("+Página"), 80, 65, 80},
           {QStringLiteral("- Página"), 80, 65, 80},
           {QStringLiteral("Inicio"), 70, 70, 70},
           {QStringLiteral("Final"), 70, 50, 70},
           {QStringLiteral("Salir"), 70, 50, 70}}};
}

std::array<TPreviewSection, 10> TPreviewState::StretchedSections(int screen_width) {
  std::array<TPreviewSection, 10> sections = Sections();
  int total = 0;
  for (const TPreviewSection& section : sections) total += section.Width;
  if (total == screen_width) return sections;
  // On a screen of 800 the widths add up to 755, leaving 45: step 4 for each section and remainder
  // 5, so the last goes from 70 to 79. A narrower screen gives negative numbers: 700 makes the
  // last 60.
  const int difference = screen_width - total;
  const int step = difference / static_cast<int>(sections.size());
  for (TPreviewSection& section : sections) {
    section.Width += step;
    section.Maximum += step;
  }
  const int remainder = difference - step * static_cast<int>(sections.size());
  sections.back().Width += remainder;
  sections.back().Maximum += remainder;
  return sections;
}
