/*
 * Sizes and orders the screen overlays and carries them through a frame. Pointer input goes to the
 * current dispatcher when the frame begins. After the late ticks the layout is marked stale and
 * redone at once only if a draw is near or a scroll view exists; otherwise the first caller of
 * LayOutIfStale does it. Drawing rebuilds one draw list from the live canvases and hands it to a
 * renderer that is made on first use.
 */
#include "platform/ui/UiCanvas.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Device.h"
#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/render/Gl.h"
#include "platform/render/GlState.h"
#include "platform/ui/UiDraw.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiLayout.h"
#include "platform/ui/UiScrollView.h"

namespace km {

namespace {
uint64_t g_canvasCounter = 0;
}

UiCanvas* UiCanvas::Create(Node* parent, std::string name, int sortOrder) {
  World* world = parent ? &parent->GetWorld() : World::Current();
  Node* node = world->CreateNode(std::move(name), parent);
  node->Add<UiRect>();
  UiCanvas* canvas = node->Add<UiCanvas>();
  canvas->sortOrder = sortOrder;
  return canvas;
}

void UiCanvas::OnCreate() {
  creationIndex_ = ++g_canvasCounter;
  GetNode().GetOrAdd<UiRect>();
  GetWorld().System<UiSystem>();
}

float UiCanvas::ScaleFor(vec2 screen, vec2 reference, float match) {
  if (screen.x <= 0 || screen.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1.0f;
  // Blending logarithms makes halving and doubling weigh the same: at match 0.5, half the
  // reference width with the full height gives lerp(-1, 0) = -0.5, a scale of about 0.71.
  float logW = std::log2(screen.x / reference.x);
  float logH = std::log2(screen.y / reference.y);
  return std::exp2(LerpUnclamped(logW, logH, Clamp01(match)));
}

vec2 UiCanvas::ScreenSize() const {
  return vec2(std::max(Screen::Width(), 1), std::max(Screen::Height(), 1));
}

float UiCanvas::ScaleFactor() const {
  if (!scaleWithScreen) return constantScale > 0 ? constantScale : 1.0f;
  return ScaleFor(ScreenSize(), referenceResolution, matchWidthOrHeight);
}

vec2 UiCanvas::CanvasSize() const { return ScreenSize() / ScaleFactor(); }

std::vector<UiCanvas*> UiCanvas::AllInDrawOrder(const World& world) {
  std::vector<UiCanvas*> canvases;
  for (UiCanvas* c : world.FindAll<UiCanvas>())
    if (c->IsLive()) canvases.push_back(c);
  std::sort(canvases.begin(), canvases.end(), [](UiCanvas* a, UiCanvas* b) {
    // std::sort does not keep equal elements in place, so ties need the creation index to give a
    // steady order.
    if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
    return a->creationIndex_ < b->creationIndex_;
  });
  return canvases;
}

// --- the UI in the frame -----------------------------------------------------------------

UiSystem::UiSystem(World&) : list_(std::make_unique<UiDrawList>()) {}
UiSystem::~UiSystem() = default;

void UiSystem::OnFrameBegin(World&) {
  if (UiEventDispatcher* dispatcher = UiEventDispatcher::Current()) dispatcher->Process();
}

void UiSystem::OnAfterLateTick(World& world) {
  layoutStale_ = true;
  // A scroll view reads its content's size in its LateTick: the one laid out the frame before.
  if (world.DrawnSoon() || world.FindFirst<UiScrollView>()) LayOutIfStale(world);
}

void UiSystem::LayOutIfStale(World& world) {
  if (!layoutStale_) return;
  layoutStale_ = false;  // first: laying out asks where boxes are
  for (UiCanvas* canvas : UiCanvas::AllInDrawOrder(world)) UiLayout::UpdateNow(&canvas->GetNode());
}

void UiSystem::BuildDrawList(World& world, UiDrawList& out) {
  LayOutIfStale(world);
  out.Clear();
  BuildUiDrawList(world, out);
}

const UiDrawList& UiSystem::LastDrawList() const { return *list_; }

void UiSystem::OnDraw(World& world) {
  LayOutIfStale(world);
  // Built before the GL check, so LastDrawList is current even when nothing can be drawn.
  BuildDrawList(world, *list_);
  if (list_->quadCount == 0 || !gl::ContextAvailable()) return;
  if (renderer_ && renderer_->Stale()) renderer_.reset();  // made for a context that was lost
  if (!renderer_) renderer_ = std::make_unique<UiRenderer>();
  // A renderer whose shader failed stays in place, so the build is not tried again each frame.
  if (!renderer_->Ready()) return;
  renderer_->Draw(*list_, Screen::Width(), Screen::Height());
}

}  // namespace km
