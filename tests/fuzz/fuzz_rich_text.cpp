// Text with markup, as typed or as it comes from the network: any bytes lay out without a fault,
// and a size tag can never make a glyph larger than the markup allows.
#include <memory>
#include <string>

#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/World.h"
#include "platform/ui/Ui.h"
#include "tests/fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static km::World* world = nullptr;
  static km::UiText* text = nullptr;
  if (!world) {
    km::SetLogEcho(false);
    world = new km::World();
    km::Screen::SetSize(1920, 1080);
    km::UiCanvas* canvas = km::UiCanvas::Create(nullptr, "Canvas", 0);
    km::UiRect* r = km::UiRect::Create(&canvas->GetNode(), "Text");
    r->Place(km::vec2(0.5f), km::vec2(0), km::vec2(800, 200));
    text = r->GetNode().Add<km::UiText>();
    text->fontSize = 30;
  }
  text->richText = size > 0 && (data[0] & 1);
  text->text.assign(reinterpret_cast<const char*>(data), size);
  const km::UiTextLayout& layout = text->Layout();
  for (const auto& g : layout.glyphs)
    if (!(g.box.Height() < 4096)) __builtin_trap();
  return 0;
}
