/*
 * Compares and case-converts strings by locale and offers these functions to the OS layer as one
 * service table. A comparison first cuts both texts at their terminator, then looks up the
 * locale's collation table. Without a table it compares bytes; with one, TElementReader turns each
 * text into collation elements, and CompareLevel weighs them once per level. The tables are only
 * read, so the sole lasting effect is the registration made by InstallLocaleServices.
 */
#include "engine/storage/locale_collation.h"

#include <algorithm>

#include "engine/storage/os_layer.h"

namespace nuxtor {
namespace {

int32_t Sign(int64_t value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

std::string_view UpToTerminator(std::string_view text) {
  const size_t end = text.find('\0');
  return end == std::string_view::npos ? text : text.substr(0, end);
}

// Byte order as zero-terminated strings: the terminator takes part, so a
// proper prefix sorts first, and nothing past it is read.
int32_t CompareAnsi(std::string_view a, std::string_view b, int32_t length, bool case_insensitive) {
  // Without a length limit, one position past the longer text is allowed, so that the terminator
  // is compared too: "ab" against "abc" meets 0 against 'c' at index 2 and returns -1.
  const size_t count = length > 0 ? static_cast<size_t>(length) : std::max(a.size(), b.size()) + 1;
  for (size_t i = 0; i < count; ++i) {
    // Unsigned bytes make values above 127 sort after ASCII, whatever the signedness of char.
    uint8_t ca = i < a.size() ? static_cast<uint8_t>(a[i]) : 0;
    uint8_t cb = i < b.size() ? static_cast<uint8_t>(b[i]) : 0;
    if (case_insensitive) {
      ca = kUpperCaseMap[ca];
      cb = kUpperCaseMap[cb];
    }
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) break;
  }
  return 0;
}

// Walks a text as its sequence of collation elements: contractions first,
// then one or two elements per byte.
class TElementReader {
 public:
  TElementReader(const TCollationTable& table, std::string_view text) : table_(table), text_(text) {}

  // The next element, 0 at the end of the text.
  uint32_t Next() {
    // The second element of an expansion must come out before another byte is read, or it would be
    // lost.
    if (pending_ != 0) {
      const uint32_t element = pending_;
      pending_ = 0;
      return element;
    }
    if (position_ >= text_.size()) return 0;
    const uint8_t byte = static_cast<uint8_t>(text_[position_]);
    // A contraction needs two bytes, so the last byte of a text is looked up alone. The first
    // matching table entry wins and consumes both bytes.
    if (position_ + 1 < text_.size()) {
      const uint8_t next = static_cast<uint8_t>(text_[position_ + 1]);
      for (int32_t i = 0; i < table_.ContractionCount; ++i) {
        const TCollationContraction& contraction = table_.Contractions[i];
        if (contraction.First == byte && contraction.Second == next) {
          position_ += 2;
          return contraction.Element;
        }
      }
    }
    ++position_;
    // 0 here means that the byte has no second element. A first element of 0 would look like the
    // end of the text to CompareLevel, so table entries in use must not be 0 there.
    pending_ = table_.Elements[byte][1];
    return table_.Elements[byte][0];
  }

 private:
  const TCollationTable& table_;
  std::string_view text_;
  size_t position_ = 0;    // next byte to read
  uint32_t pending_ = 0;   // second element of an expansion not yet returned
};

// One level of the comparison: the weights picked by `weight` element by
// element; a text whose elements run out first sorts first.
template <typename Weight>
int32_t CompareLevel(const TCollationTable& table, std::string_view a, std::string_view b, Weight weight) {
  // Readers only move forward, so each level starts with fresh ones.
  TElementReader reader_a(table, a);
  TElementReader reader_b(table, b);
  for (;;) {
    const uint32_t ea = reader_a.Next();
    const uint32_t eb = reader_b.Next();
    if (ea == 0 || eb == 0) return ea == eb ? 0 : (ea == 0 ? -1 : 1);
    const uint32_t wa = weight(ea);
    const uint32_t wb = weight(eb);
    if (wa != wb) return wa < wb ? -1 : 1;
  }
}

// A primary difference at the last element outranks a tertiary one at the first, which is why the
// levels run as separate passes. The second pass starts only after a primary tie, so both texts
// then have equally many elements.
int32_t CompareCollated(const TCollationTable& table, std::string_view a, std::string_view b,
                        bool case_insensitive) {
  const int32_t primary = CompareLevel(table, a, b, CollationPrimary);
  if (primary != 0 || case_insensitive) return primary;
  return CompareLevel(table, a, b, CollationTertiary);
}

bool ValidLocaleService(uint32_t locale) { return IsShippedLocale(locale); }

// Entries are matched to the fields by position. The upper and lower functions share a signature,
// so swapping them would still compile.
constexpr TOSLocaleServices kLocaleServices{ValidLocaleService, CompareLocaleStrings, CompareLocaleCharNoAccent,
                                            UpperLocaleString, LowerLocaleString};

}  // namespace

// Returns a pointer into the static table, not to be freed, or null when the ID is absent.
const TLocaleTableEntry* FindLocaleTableEntry(uint32_t locale_id) {
  for (const TLocaleTableEntry& entry : kLocaleTable) {
    if (static_cast<uint32_t>(entry.ID) == locale_id) return &entry;
  }
  return nullptr;
}

// Locale 0 has no table entry of its own but is valid: comparisons under it use byte order.
bool IsShippedLocale(uint32_t locale_id) { return locale_id == 0 || FindLocaleTableEntry(locale_id) != nullptr; }

int32_t CompareLocaleStrings(uint32_t locale_id, std::string_view s1, std::string_view s2, int32_t length,
                             bool case_insensitive) {
  std::string_view a = UpToTerminator(s1);
  std::string_view b = UpToTerminator(s2);
  const TLocaleTableEntry* entry = locale_id == 0 ? nullptr : FindLocaleTableEntry(locale_id);
  // An unknown locale also falls back to byte order instead of failing.
  if (entry == nullptr) return CompareAnsi(a, b, length, case_insensitive);
  // The limit counts bytes, not elements, so a contraction split by the cut is read as its first
  // byte alone. A length of 0 or less compares the whole texts.
  if (length > 0) {
    a = a.substr(0, static_cast<size_t>(length));
    b = b.substr(0, static_cast<size_t>(length));
  }
  return CompareCollated(*entry->Collation, a, b, case_insensitive);
}

int32_t CompareLocaleCharNoAccent(uint32_t locale_id, char c1, char c2) {
  const TLocaleTableEntry* entry = locale_id == 0 ? nullptr : FindLocaleTableEntry(locale_id);
  if (entry == nullptr) return Sign(int64_t{static_cast<uint8_t>(c1)} - static_cast<uint8_t>(c2));
  // A zero character becomes an empty text and sorts before other characters. Passing false keeps
  // the tertiary level, so 0 requires equality on both levels.
  return CompareCollated(*entry->Collation, UpToTerminator(std::string_view(&c1, 1)),
                         UpToTerminator(std::string_view(&c2, 1)), false);
}

// The locale is ignored: each byte is mapped by itself, in place, so the length never changes.
void UpperLocaleString(uint32_t, std::string& text) {
  for (char& c : text) c = UpperCaseChar(c);
}

void LowerLocaleString(uint32_t, std::string& text) {
  for (char& c : text) c = LowerCaseChar(c);
}

const TOSLocaleServices& LocaleServices() { return kLocaleServices; }

// Passes the address of a constant with static lifetime, so the pointer stays valid after this
// call returns.
void InstallLocaleServices() { OSSetLocaleServices(&kLocaleServices); }

}  // namespace nuxtor
