// TNUXTORStringList: the list that receives the words of a full-text index
// and the default stop words. Its entries are the engine's Windows-1252
// texts, so that they sort and match under the engine's locale exactly as
// the engine's own lists do; read them with AnsiToUtf8.
#pragma once

#include "engine/storage/locale_string_list.h"

namespace nuxtor {

class TNUXTORStringList : public TLocaleStringList {
 public:
  bool FindUsingPartials(std::string_view text, int32_t& index) const override {
    return TLocaleStringList::FindUsingPartials(text, index);
  }
  bool FindPartial(std::string_view text, int32_t& index, int32_t partial_length) const override {
    return TLocaleStringList::FindPartial(text, index, partial_length);
  }
};

}  // namespace nuxtor
