// The band runner: one pass over a layout gives its prepared pages.
//
// The runner owns its copy of the layout; handlers fill that copy's
// components before each band prints, and what they write stays for the
// later bands and passes of this runner only.
//
// Order of one pass:
//   report BeforePrint;
//   each page opens with OnStartPage, the Overlay bands (taking no space),
//   the page headers (on page 1 only with FirstPageHeader), the title
//   (page 1 only) and the column headers;
//   the Detail band once, then the report's SubDetail bands (Master empty)
//   in layout order; the Summary bands last, on a new page when they do not
//   fit; report AfterPrint with the page count known.
// After each repetition of a band come its Child bands (when it printed),
// then the SubDetail bands whose Master it is (printed or not), depth
// first. A SubDetail repeats while its NeedData answers more (once when it
// has none); its GroupHeader bands print before the first repetition and
// its GroupFooter bands after the last. Page footers fill the foot of every
// page, the last one only with LastPageFooter; their space is kept free on
// every page.
//
// Invariants:
//   1. A page never holds only header bands (page header, title, column
//      header, overlay) because of a new page: NewPage() or ForceNewPage on
//      such a page adds none.
//   2. A band either fits whole, continues its stretching memos on the next
//      page at a line boundary, or (fixed and taller than a page body) is
//      clipped alone on a page; it is never retried twice.
//   3. SysData texts ("Página 1 de 3") are resolved once the pass ends.
#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <utility>
#include <vector>
#include <stdexcept>

#include "printing/report/layout_document.h"
#include "printing/report/prepared_pages.h"
#include "printing/report/text_measurer.h"

// A pass that cannot go on: a cap passed. what() is the user's text.
class EReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ReportRunner {
 public:
  enum class Mode { Print, Preview, Export };

  using ReportEvent = std::function<void(ReportRunner&)>;
  using NeedDataEvent = std::function<void(bool& more)>;
  using BandBeforePrintEvent = std::function<void(LayoutBand& band, bool& print)>;
  using BandAfterPrintEvent = std::function<void(LayoutBand& band, bool printed)>;
  using ProgressEvent = std::function<void(int page)>;

  // REQUIRES: `measurer` outlives the runner.
  ReportRunner(LayoutDocument document, const TextMeasurer& measurer);
  ReportRunner(const ReportRunner&) = delete;
  ReportRunner& operator=(const ReportRunner&) = delete;

  // The runner's own layout copy.
  LayoutDocument& Document() { return document_; }
  const LayoutDocument& Document() const { return document_; }

  // Report events.
  ReportEvent BeforePrint;  // start of every pass
  ReportEvent OnStartPage;  // each new page, before its headers
  ReportEvent AfterPrint;   // pages complete, PageCount() known
  // Between bands, at most every 50 ms: the caller may pump events here.
  ProgressEvent OnProgress;

  // Band events, by the band's position in Document().Bands.
  void SetNeedData(int band, NeedDataEvent handler);
  void SetBandBeforePrint(int band, BandBeforePrintEvent handler);
  void SetBandAfterPrint(int band, BandAfterPrintEvent handler);

  // Caps of one pass; a pass passing one raises EReportError.
  void SetRepetitionCap(int repetitions) { repetition_cap_ = repetitions; }
  void SetPageCap(int pages) { page_cap_ = pages; }
  // The time SysData Date and Time show; the current time when unset.
  void SetNow(const QDateTime& now) { now_ = now; }

  // One pass. Raises EReportError on a cap; handlers' exceptions pass
  // through.
  PreparedPages Run(Mode mode);

  // From a band's BeforePrint: the band goes on a new page (invariant 1).
  void NewPage() { new_page_requested_ = true; }
  // Ends the running pass at the next band; its pages so far are kept and
  // AfterPrint still runs.
  void Cancel() { cancelled_ = true; }
  bool Cancelled() const { return cancelled_; }

  // While a pass runs: its mode, the current page (from 1), and after it
  // (in AfterPrint) the page count.
  Mode CurrentMode() const { return mode_; }
  int PageNumber() const { return static_cast<int>(pages_.Pages.size()); }
  int PageCount() const { return static_cast<int>(pages_.Pages.size()); }

 private:
  struct CancelPass {};
  struct SysDataItem {
    std::size_t page;
    std::size_t item;
    SysDataKind kind;
    QString prefix;
  };

  // A component as drawn in this repetition: its text lines and its box
  // after AutoSize and AutoStretch.
  struct ComponentBox {
    QStringList lines;
    double left = 0, top = 0, width = 0, height = 0;
    double line_height = 0;
    bool stretches = false;  // grows with its lines, may continue on the next page
  };

  ComponentBox Measure(const LayoutComponent& component) const;
  void StartPage();
  void FinishPage(bool last);
  void NextPage();
  void EnsurePage();
  // Between bands: raises CancelPass when cancelled; reports progress.
  void CheckCancel();
  static bool IsHeaderType(BandType type);
  // One repetition of a band, then its children and its sub-details.
  void PrintOne(int band, bool header);
  void RunSubDetail(int band);
  void PrintGroupBands(int master, BandType type);
  // Fires the band's BeforePrint and places it; returns whether it printed.
  bool PlaceBand(int band, bool header);
  // A band taller than the space left: its stretching components go on over
  // as many pages as their lines need.
  void PlaceContinuing(int band, const std::vector<ComponentBox>& boxes);
  // Appends the band's items at `band_top`; `ranges` (first line, count)
  // limits stretching components; a continuation holds only those.
  void Emit(int band, const std::vector<ComponentBox>& boxes, double band_top,
            const std::vector<std::pair<int, int>>* ranges, const QRectF& clip, bool continuation = false);
  void ResolveSysData();
  double Available() const;
  double FooterReserve() const;
  double BodyBottom() const;

  LayoutDocument document_;
  const TextMeasurer& measurer_;
  std::map<int, NeedDataEvent> need_data_;
  std::map<int, BandBeforePrintEvent> before_print_;
  std::map<int, BandAfterPrintEvent> after_print_;
  int repetition_cap_ = 100000;
  int page_cap_ = 10000;
  QDateTime now_;

  // State of the running pass.
  Mode mode_ = Mode::Preview;
  PreparedPages pages_;
  std::vector<SysDataItem> sys_data_;
  double y_ = 0;              // next free position on the page
  bool page_fresh_ = true;    // the page holds only header bands
  bool content_placed_ = false;  // a band other than page headers and footers printed
  bool new_page_requested_ = false;
  bool cancelled_ = false;
  std::chrono::steady_clock::time_point last_progress_;
};
