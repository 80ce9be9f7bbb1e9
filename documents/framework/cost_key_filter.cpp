/*
 * Gives a line edit a validator that works out what each change inserted and lets CostKeyFilter
 * judge it.
 */
#include "documents/framework/cost_key_filter.h"

#include <QLineEdit>
#include <QValidator>

#include "core/pascal_format.h"
#include "core/settings.h"
#include "documents/framework/cost_entry_rules.h"

namespace {

// What was taken out is free; what was put in (typed, pasted or dropped)
// must be what the keys could have typed at that place.
class TCostValidator : public QValidator {
 public:
  explicit TCostValidator(QLineEdit* edit) : QValidator(edit) {
    last_ = edit->text();
    // Follows texts set by the program too, so the next comparison starts from what the field
    // really holds.
    QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { last_ = text; });
  }
  State validate(QString& input, int&) const override {
    const QString& old = last_;
    int prefix = 0;
    while (prefix < old.size() && prefix < input.size() && old[prefix] == input[prefix]) ++prefix;
    int suffix = 0;
    // The suffix stops at the prefix, so repeated characters are not counted twice: "11" to "111"
    // yields one inserted "1".
    while (suffix < old.size() - prefix && suffix < input.size() - prefix &&
           old[old.size() - 1 - suffix] == input[input.size() - 1 - suffix])
      ++suffix;
    const QString inserted = input.mid(prefix, input.size() - prefix - suffix);
    if (inserted.isEmpty()) return Acceptable;
    // From "12.5" to "12.75" the prefix is 3 and the suffix 1, so "7" is tested at caret 3 of
    // "12.5".
    const QString kept = old.left(prefix) + old.mid(old.size() - suffix);
    CostKeyFilter filter;
    filter.Separator = static_cast<char16_t>(FormatSettings().DecimalSeparator);
    filter.Decimals = Settings().DecimalAllowMto;
    return filter.AcceptsText(kept.toStdU16String(), prefix, inserted.toStdU16String()) ? Acceptable : Invalid;
  }

 private:
  QString last_;
};

}  // namespace

void InstallCostKeyFilter(QLineEdit* edit) { edit->setValidator(new TCostValidator(edit)); }
