// The host's text entry for a parameter (getParamValueByString) with any UTF-16 text, and the
// display of any normalized value (getParamStringByValue).
//
// Input: class (u8, bit 0), parameter (u8: an index into the class's parameters, or 255 for the
// raw ID in the next u32), the value to display (f64, any bits), then the text as UTF-16 units.
#include <algorithm>
#include <bit>
#include <iterator>

#include "fuzz/check.h"
#include "fuzz/fuzz_host.h"

using namespace vst3;

namespace {

struct classParams {
  std::unique_ptr<testhost::Instance> inst;
  std::vector<ParamID> ids;
};

// Parsing and display change nothing, so one instance per class serves every input.
classParams& instanceOf(bool early) {
  fuzz::Factory();  // the module first, so that it is unloaded after these instances at exit
  static classParams classes[2];
  classParams& c = classes[early ? 1 : 0];
  if (!c.inst) {
    c.inst = fuzz::NewInstance(early);
    IEditController* ctl = c.inst->controller;
    for (int32 i = 0; i < ctl->lpVtbl->getParameterCount(ctl); ++i) {
      ParameterInfo info{};
      FUZZ_CHECK(ctl->lpVtbl->getParameterInfo(ctl, i, &info) == kResultOk);
      c.ids.push_back(info.id);
    }
  }
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader in(data, size);
  classParams& c = instanceOf(in.u8() & 1);
  IEditController* ctl = c.inst->controller;
  const std::uint8_t pick = in.u8();
  const ParamID id = pick == 255 ? in.u32() : c.ids[pick % c.ids.size()];
  const double shown = in.f64();
  std::vector<TChar> text;
  while (!in.empty()) text.push_back(static_cast<TChar>(in.u16()));
  text.push_back(0);

  const double untouched = -7.0;
  double value = untouched;
  const tresult parsed = ctl->lpVtbl->getParamValueByString(ctl, id, text.data(), &value);
  FUZZ_CHECK(parsed == kResultOk || parsed == kResultFalse);
  if (parsed == kResultOk) {
    FUZZ_CHECK_MSG(value >= 0 && value <= 1, "a parsed value lies outside 0..1");
  } else {
    FUZZ_CHECK_MSG(std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(untouched),
                   "a refused text wrote a value");
  }
  FUZZ_CHECK(ctl->lpVtbl->getParamValueByString(ctl, id, text.data(), nullptr) == kResultFalse);

  String128 display;
  std::fill(std::begin(display), std::end(display), static_cast<TChar>(0xFFFF));
  const tresult shownResult = ctl->lpVtbl->getParamStringByValue(ctl, id, shown, display);
  FUZZ_CHECK(shownResult == kResultOk || shownResult == kResultFalse);
  if (shownResult == kResultOk) {
    FUZZ_CHECK_MSG(std::find(std::begin(display), std::end(display), 0) != std::end(display),
                   "a display text has no terminating zero");
    // The display of a value parses or is refused, never anything else.
    double again = untouched;
    const tresult back = ctl->lpVtbl->getParamValueByString(ctl, id, display, &again);
    FUZZ_CHECK(back == kResultOk || back == kResultFalse);
    if (back == kResultOk) FUZZ_CHECK(again >= 0 && again <= 1);
  }
  return 0;
}
