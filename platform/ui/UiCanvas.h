#pragma once
// UiCanvas is the root of one screen-space overlay: everything below it (nodes with UiRect) is
// laid out in reference pixels and drawn over the 3D view. Overlays draw by `sortOrder`
// (higher on top; equal orders keep creation order). With `scaleWithScreen` the reference
// resolution is stretched to the screen by the geometric blend of the width and height ratios:
//   scale = 2 ^ lerp(log2(w / refW), log2(h / refH), matchWidthOrHeight)
// so a 190-pixel button is 380 pixels wide on a 3840 × 2160 screen.
//
// UiSystem is the world service that runs the UI in the frame: it dispatches pointer and
// touch input at the start of the frame, updates stack layouts after every LateTick, and
// draws every overlay in draw order after the cameras.
#include <memory>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/World.h"
#include "platform/ui/UiRect.h"

namespace km {

class UiRenderer;
struct UiDrawList;

class UiCanvas : public Behaviour {
 public:
  int sortOrder = 0;
  bool scaleWithScreen = true;
  vec2 referenceResolution{1920, 1080};
  float matchWidthOrHeight = 0.5f;
  float constantScale = 1.0f;   // used when not scaling with the screen
  bool acceptsPointer = true;   // off: touches pass through the whole overlay

  // Makes a node with a UiCanvas (and its UiRect) under `parent` (nullptr: a scene root).
  static UiCanvas* Create(Node* parent, std::string name, int sortOrder = 0);
  static float ScaleFor(vec2 screen, vec2 reference, float match);

  float ScaleFactor() const;  // screen pixels per reference pixel
  vec2 CanvasSize() const;    // the screen in reference pixels
  vec2 ScreenSize() const;
  // Live overlays of the world, lowest draw order first.
  static std::vector<UiCanvas*> AllInDrawOrder(const World& world);

  void OnCreate() override;
  uint64_t CreationIndex() const { return creationIndex_; }

 private:
  uint64_t creationIndex_ = 0;
};

class UiSystem final : public WorldSystem {
 public:
  explicit UiSystem(World& world);
  ~UiSystem() override;
  int Order() const override { return 100; }
  void OnFrameBegin(World& world) override;
  void OnAfterLateTick(World& world) override;
  void OnDraw(World& world) override;

  // The draw list of every overlay, in draw order (no GL needed).
  void BuildDrawList(World& world, UiDrawList& out);
  const UiDrawList& LastDrawList() const;

  // The stacks lay out after the LateTick of a frame that will be drawn soon. In the others
  // nothing is shown, so they wait until something asks where a box is on the screen (a tap's
  // hit test, the draw, a scroll view's ends): this lays them out then, once per frame at most.
  void LayOutIfStale(World& world);

 private:
  bool layoutStale_ = false;
  std::unique_ptr<UiRenderer> renderer_;
  std::unique_ptr<UiDrawList> list_;
};

}  // namespace km
