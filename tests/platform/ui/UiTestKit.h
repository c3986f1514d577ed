#pragma once
// A headless world with one overlay at the reference size (1 reference pixel = 1 screen pixel)
// and an event dispatcher, plus input fed the way the hosts feed it: between BeginFrame and the
// frame itself.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Device.h"
#include "platform/ui/Ui.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {

// Takes the event kinds in `mask` and writes each one it gets into `log`.
class EventRecorder : public Behaviour, public UiPointerHandler {
 public:
  uint32_t mask = kUiDown | kUiUp | kUiClick;
  std::vector<std::string> log;
  uint32_t TakesEvents() const override { return mask; }
  void OnPointerDown(const UiPointerEvent& e) override { log.push_back("down" + Id(e)); }
  void OnPointerUp(const UiPointerEvent& e) override { log.push_back("up" + Id(e)); }
  void OnPointerClick(const UiPointerEvent& e) override { log.push_back("click" + Id(e)); }
  void OnPointerEnter(const UiPointerEvent& e) override { log.push_back("enter" + Id(e)); }
  void OnPointerExit(const UiPointerEvent& e) override { log.push_back("exit" + Id(e)); }
  void OnBeginDrag(const UiPointerEvent& e) override { log.push_back("begindrag" + Id(e)); }
  void OnEndDrag(const UiPointerEvent& e) override { log.push_back("enddrag" + Id(e)); }
  std::string Joined() const {
    std::string s;
    for (auto& l : log) s += (s.empty() ? "" : " ") + l;
    return s;
  }

 private:
  static std::string Id(const UiPointerEvent& e) {
    return e.pointerId == kMousePointer ? std::string() : Str("#", e.pointerId);
  }
};

class UiWorld : public HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    Screen::SetSize(1920, 1080);
    Input::SetMousePresent(true);
    canvas = UiCanvas::Create(nullptr, "Canvas", 0);
    dispatcher = UiEventDispatcher::Ensure();
  }
  void TearDown() override {
    HeadlessWorld::TearDown();
    Screen::SetSize(1920, 1080);
  }

  Node* Root() { return &canvas->GetNode(); }

  // An image of `size` centred at `centre`: screen pixels from the lower left on the overlay,
  // else from the parent's centre.
  UiImage* Box(Node* parent, const std::string& name, vec2 centre, vec2 size, bool target = true) {
    UiRect* r = UiRect::Create(parent, name);
    if (parent == Root()) r->Place(vec2(0), centre, size);
    else {
      r->anchoredPosition = centre;  // from the parent's centre
      r->sizeDelta = size;
    }
    r->pivot = vec2(0.5f);
    UiImage* image = r->GetNode().Add<UiImage>();
    image->touchTarget = target;
    return image;
  }

  UiButton* MakeButton(const std::string& name, vec2 centre, vec2 size = vec2(190, 70)) {
    UiImage* image = Box(Root(), name, centre, size);
    return image->GetNode().Add<UiButton>();
  }

  // One frame, with `feed` delivering this frame's input events.
  void Step(const std::function<void()>& feed = {}, double dt = 1.0 / 60.0) {
    Input::BeginFrame();
    if (feed) feed();
    Input::UpdateAxes(static_cast<float>(dt));
    world->RunFrame(dt);
  }
  void MouseTo(vec2 p, bool held) { Step([&] { Input::SetPointer(p, held); }); }
  void Click(vec2 p) {
    MouseTo(p, false);
    MouseTo(p, true);
    MouseTo(p, false);
  }

  UiCanvas* canvas = nullptr;
  UiEventDispatcher* dispatcher = nullptr;
};

}  // namespace km::test
