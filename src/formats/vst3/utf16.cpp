#include "formats/vst3/utf16.h"

#include <algorithm>

#include "framework/text/text.h"

namespace norvel {

void putUTF16(vst3::TChar* field, std::string_view utf8, std::size_t size) {
  if (field == nullptr || size == 0) return;
  size = std::min(size, kString128Units);
  // One unit more than fits, so that we know whether the last kept unit starts a pair.
  char16_t units[kString128Units + 1];
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size() && n < size;) {
    n += text::EncodeUTF16(text::NextUTF8(utf8, i), units + n);
  }
  if (n > size - 1) {
    n = size - 1;
    if (n > 0 && text::IsHighSurrogate(units[n - 1])) --n;
  }
  for (std::size_t k = 0; k < n; ++k) field[k] = units[k];
  field[n] = 0;
}

std::string takeUTF16(const vst3::TChar* field) {
  if (field == nullptr) return {};
  std::size_t len = 0;
  while (len < kString128Units && field[len] != 0) ++len;
  return text::UTF16ToUTF8(std::u16string_view(field, len));
}

}  // namespace norvel
