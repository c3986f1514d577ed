// UI toolkit: building a 500-element screen, laying it out and drawing it each frame, shaping texts.
#include <benchmark/benchmark.h>

#include "app/GlContext.h"
#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/World.h"
#include "platform/render/Gl.h"
#include "platform/ui/Ui.h"

namespace {
using namespace km;

// Sets both how many elements are built and the divisor of the per-element time; the labels and
// benchmark names spell out 500 themselves.
constexpr int kElements = 500;

// A screen like the race screens: panels of rows with texts and buttons, a scrolling stack.
// Exactly kElements nodes with a UiRect below the overlay.
UiCanvas* BuildScreen(World& world) {
  Node* screen = world.CreateNode("Screen");
  UiEventDispatcher::Ensure(screen);  // the mouse is hit-tested against every element each frame
  UiCanvas* canvas = UiCanvas::Create(screen, "Canvas", 200);
  Node* root = &canvas->GetNode();
  int made = 0;
  // Every counted element goes through this helper. The Screen and Canvas nodes don't, so they
  // stay outside the 500.
  auto rect = [&](Node* parent, const char* name) {
    ++made;
    return UiRect::Create(parent, name);
  };
  UiRect* scroll = rect(root, "Scroll");
  scroll->Place({0.5f, 0.5f}, {0, 0}, {600, 400});
  auto* view = scroll->GetNode().Add<UiScrollView>();
  UiRect* viewport = rect(&scroll->GetNode(), "Viewport");
  viewport->Stretch();
  viewport->GetNode().Add<UiClip>();
  UiRect* content = rect(&viewport->GetNode(), "Content");
  // Anchored across the viewport's top edge with the pivot at the top, so the content grows
  // downwards as rows are added.
  content->SetAnchors({0, 1}, {1, 1});
  content->pivot = {0.5f, 1};
  auto* stack = content->GetNode().Add<UiVerticalStack>();
  stack->spacing = 4;
  stack->padding = UiPadding::All(6);
  // The stack sizes its rows, which is why list rows get no Place call and give a preferred height
  // instead. The 83 list rows at 46 come to 3,818 before spacing, far more than the 400-high
  // scroll area.
  stack->controlChildWidth = stack->controlChildHeight = true;
  stack->expandChildHeight = false;
  stack->fitHeightToContent = true;
  view->content = content;
  view->viewport = viewport;
  int row = 0;
  // Each row takes three elements, so the loop stops when a whole row no longer fits: 3 for the
  // scroll parts + 165 rows × 3 = 498, and two spares bring it to 500.
  while (made + 3 <= kElements) {
    bool inList = row % 2 == 0;
    UiRect* r = rect(inList ? &content->GetNode() : root, "Row");
    // Only odd rows come here, so row % 20 gives ten offsets, from -72 (row 1) to -1008 (row 19).
    // Row 21 lands on row 1 again, so these rows overlap.
    if (!inList) r->Place({0, 1}, {20, -20.0f - (row % 20) * 52}, {500, 48});
    r->GetNode().Add<UiImage>()->colour = vec4(1, 1, 1, 0.05f);
    r->GetNode().Add<UiLayoutElement>()->preferredHeight = 46;
    UiRect* t = rect(&r->GetNode(), "T");
    t->Stretch({16, 0}, {10, 0});
    UiText* text = t->GetNode().Add<UiText>();
    text->text = Str(row + 1, ".   Rider ", row);
    text->fontSize = 28;
    text->fontStyle = UiFontStyle::Bold;
    text->alignment = UiAlign::MiddleLeft;
    text->horizontalOverflow = UiHorizontalOverflow::Overflow;
    text->GetNode().Add<UiOutline>()->effectColour = vec4(0, 0, 0, 0.8f);
    UiRect* b = rect(&r->GetNode(), "Button");
    b->Place({1, 0.5f}, {-30, 0}, {40, 40});
    b->GetNode().Add<UiImage>();
    b->GetNode().Add<UiButton>();
    ++row;
  }
  while (made < kElements) rect(root, "Spare")->GetNode().Add<UiImage>();
  return canvas;
}

void BM_UiBuildScreenOf500Elements(benchmark::State& state) {
  SetLogEcho(false);
  Screen::SetSize(1920, 1080);
  World world;
  for (auto _ : state) {
    UiCanvas* canvas = BuildScreen(world);
    state.PauseTiming();
    // Removes the tree from its root, Screen and event dispatcher included, with the clock paused.
    // Otherwise each iteration would build into an ever fuller world.
    world.DestroyImmediate(canvas->GetNode().Root());
    state.ResumeTiming();
  }
  // The rate is elements per second and kInvert turns it into seconds per element: a 5 ms build
  // reads as 10 µs.
  state.counters["time_per_element"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kElements, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
  state.SetLabel("create 500 UI elements (rects, images, outlined texts, buttons, a scrolling stack)");
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_UiBuildScreenOf500Elements)->Unit(benchmark::kMillisecond);

// One frame of a 500-element screen: the frame (stack layout, scroll view, tints) and the draw list.
void BM_UiLayoutAndDrawListPerFrame(benchmark::State& state) {
  SetLogEcho(false);
  Screen::SetSize(1920, 1080);
  World world;
  BuildScreen(world);
  // Runs the new screen's first frame outside the timing, so the loop measures a screen that is
  // already up.
  world.RunFrame(1.0 / 60);
  UiDrawList list;
  for (auto _ : state) {
    world.RunFrame(1.0 / 60);
    // Without this the quads of earlier frames would pile up; with it, the counters below describe
    // the last frame alone.
    list.Clear();
    BuildUiDrawList(world, list);
    benchmark::DoNotOptimize(list.vertices.data());
  }
  state.counters["quads"] = static_cast<double>(list.quadCount);
  state.counters["batches"] = static_cast<double>(list.batches.size());
  state.SetLabel("per frame: lay out 500 elements and build their quads (no GL)");
}
BENCHMARK(BM_UiLayoutAndDrawListPerFrame)->Unit(benchmark::kMicrosecond);

// The same frame drawn on an offscreen GL context (software renderer here), finished each time.
void BM_UiDrawPerFrameOnGl(benchmark::State& state) {
  SetLogEcho(false);
  // The final 0 keeps a driver already set in the environment. This has to come before the context
  // is opened, since SDL picks its video driver then.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  // Declared before the world so that it is destroyed after it, leaving the context alive while
  // the world is torn down.
  app::GlContext gl;
  if (!gl.Open("ui-bench", 1280, 720, false, false)) {
    state.SkipWithError("no offscreen GL context");
    return;
  }
  int w, h;
  // The layout follows the drawable's real size, which may differ from the size asked for.
  gl.DrawableSize(w, h);
  Screen::SetSize(w, h);
  World world;
  BuildScreen(world);
  world.RunFrame(1.0 / 60);
  world.Draw();
  // Waits for the warm-up draw to complete, so none of its work spills into the first timed frame.
  glFinish();
  for (auto _ : state) {
    world.RunFrame(1.0 / 60);
    glClear(GL_COLOR_BUFFER_BIT);
    world.Draw();
    // GL may queue commands and return early; waiting here charges each frame's rendering to its
    // own iteration.
    glFinish();
  }
  const UiSystem* ui = world.FindSystem<UiSystem>();
  state.counters["quads"] = ui ? static_cast<double>(ui->LastDrawList().quadCount) : 0;
  state.counters["draw_calls"] = ui ? static_cast<double>(ui->LastDrawList().batches.size()) : 0;
  state.SetLabel("per frame: lay out and draw 500 elements at 1280x720, GPU finished");
}
BENCHMARK(BM_UiDrawPerFrameOnGl)->Unit(benchmark::kMillisecond);

// Shaping 1,000 short HUD texts (glyphs already rasterised; markup on).
void BM_UiShape1000ShortTexts(benchmark::State& state) {
  SetLogEcho(false);
  std::vector<std::string> texts;
  // Three kinds of text take turns: i = 0 gives "LAP 1/5", i = 1 "POSITION 2/12" and i = 2 a rider
  // line with bold markup.
  for (int i = 0; i < 1000; ++i)
    texts.push_back(i % 3 == 0 ? Str("LAP ", i % 5 + 1, "/5")
                    : i % 3 == 1 ? Str("POSITION ", i % 12 + 1, "/12")
                                 : Str(i % 12 + 1, ".   <b>Rider</b> ", i));
  UiTextSettings settings;
  settings.font = UiFont::Default();
  settings.fontSize = 34;
  settings.fontStyle = UiFontStyle::Bold;
  UiBox box{vec2(-300, -60), vec2(300, 60)};
  // Uses the same settings, box and scale as the timed loop, so the glyphs made here are the ones
  // it needs.
  for (auto& t : texts) ShapeText(settings, t, box, 1.0f);  // rasterise once
  size_t glyphs = 0;
  for (auto _ : state) {
    // Starts again on each pass, so the reported count is for one pass over the 1,000 texts, not
    // the sum of all passes.
    glyphs = 0;
    for (auto& t : texts) glyphs += ShapeText(settings, t, box, 1.0f).glyphs.size();
    benchmark::DoNotOptimize(glyphs);
  }
  // The 1000 must match the number of texts built above; inverted, the rate reads as time per
  // text, so a 2 ms pass gives 2 µs.
  state.counters["time_per_text"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 1000, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
  state.counters["glyphs"] = static_cast<double>(glyphs);
  state.SetLabel("shape 1,000 short texts (line breaking, markup, alignment)");
}
BENCHMARK(BM_UiShape1000ShortTexts)->Unit(benchmark::kMillisecond);

}  // namespace
