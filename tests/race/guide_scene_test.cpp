// The direction guide on screen, in a race: hidden until "GO!", the arrow before a bend, the
// warning when riding the wrong way, and nothing once the player has finished.
#include <gtest/gtest.h>

#include "bikes/MobileInput.h"
#include "platform/ui/UiCanvas.h"
#include "platform/ui/UiEffects.h"
#include "platform/ui/UiGraphic.h"
#include "platform/ui/UiText.h"
#include "race/RaceDirectionGuide.h"
#include "race/RaceManager.h"
#include "race/RaceParticipant.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

// Moves a bare rider node along a square route and reads from the scene which parts of the guide
// are active. SetUp wires the route, player, guide and manager before any frame has run, with a
// countdown from 1 so that a race starts soon. The tests then place the rider, let frames pass and
// look at the arrow, the warning text and the vignette. The rider has no motor or physics of its
// own here, so its position changes only when a test sets it or calls Ride.
class GuideOnScreen : public test::HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    // A clockwise square, 400 a side: every corner a sharp right-hander.
    Node* path = world->CreateNode("RacePath");
    const vec3 corners[] = {{0, 0, 0}, {0, 0, 400}, {400, 0, 400}, {400, 0, 0}};
    rider = world->CreateNode("Rider");
    rider->SetPosition({0, 0, 200});
    participant = rider->Add<RaceParticipant>();
    participant->isPlayer = true;
    for (const vec3& c : corners) {
      Node* w = path->CreateChild("W");
      w->SetPosition(c);
      // The order of this list is the riding direction: +z up the first side, then +x, which makes
      // the first corner a right turn.
      participant->route.push_back(w);
    }
    guide = world->CreateNode("DirectionGuide")->Add<RaceDirectionGuide>();
    manager = world->CreateNode("RaceManager")->Add<RaceManager>();
    manager->countdownFrom = 1;
  }
  // Shifts the position by a sixtieth of the velocity per frame and never turns the rider, so
  // riding back shows in its movement and not in its facing.
  void Ride(vec3 velocity, double seconds) {
    int frames = static_cast<int>(std::lround(seconds * 60));
    for (int f = 0; f < frames; ++f) {
      rider->Translate(velocity / 60.0f);
      Frame();
    }
  }
  // A null element counts as not shown, and so does one whose parent is switched off.
  static bool Shown(Behaviour* b) { return b && b->GetNode().ActiveInHierarchy(); }

  Node* rider = nullptr;
  RaceParticipant* participant = nullptr;
  RaceDirectionGuide* guide = nullptr;
  RaceManager* manager = nullptr;
};

TEST_F(GuideOnScreen, BuildsItsOverlayHiddenUntilGo) {
  Frame();
  auto* canvas = guide->GetNode().FindChild("DirectionGuideCanvas")->Get<UiCanvas>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->sortOrder, 150);
  EXPECT_FALSE(canvas->acceptsPointer);
  ASSERT_NE(guide->Arrow(), nullptr);
  UiRect* arrow = guide->Arrow()->GetNode().Get<UiRect>();
  EXPECT_EQ(arrow->anchorMin, vec2(0.5f, 1));
  EXPECT_EQ(arrow->anchoredPosition, vec2(0, -170));
  EXPECT_EQ(arrow->Size(), vec2(150, 150));
  // Texture pixels, not screen size: a picture 256 wide is drawn in a rect of 150.
  EXPECT_EQ(guide->Arrow()->sprite->texture->Width(), 256);
  UiText* text = guide->WarningText();
  EXPECT_EQ(text->text, "WRONG WAY");
  EXPECT_EQ(text->fontSize, 92);
  EXPECT_EQ(text->fontStyle, UiFontStyle::Bold);
  EXPECT_EQ(text->GetNode().Get<UiRect>()->anchoredPosition, vec2(0, -310));
  EXPECT_NE(text->GetNode().Get<UiOutline>(), nullptr);
  EXPECT_EQ(guide->Vignette()->sprite->texture->Width(), 128);
  EXPECT_FALSE(guide->Vignette()->touchTarget);
  // The countdown runs: nothing shows, even right in front of a bend.
  rider->SetPosition({0, 0, 380});
  // About half a second, well inside the countdown; the assert below makes sure that it is still
  // running, or the hidden arrow would prove nothing.
  Frames(30);
  ASSERT_FALSE(manager->RaceStarted());
  EXPECT_FALSE(Shown(guide->Arrow()));
  EXPECT_FALSE(Shown(guide->WarningText()));
}

TEST_F(GuideOnScreen, ArrowAheadOfABendThenTheWarningWhenRidingBack) {
  // 70 units short of the corner at z = 400.
  rider->SetPosition({0, 0, 330});
  Simulate(1.2);
  ASSERT_TRUE(manager->RaceStarted());
  Frame();
  ASSERT_TRUE(Shown(guide->Arrow()));
  EXPECT_EQ(guide->Arrow()->GetNode().Get<UiRect>()->Rotation(), 0.0f);  // right-hander
  EXPECT_FALSE(Shown(guide->WarningText()));

  // 60 frames of 0.2 units each take the rider from z = 330 back to 318.
  Ride({0, 0, -12}, 1.0);  // back down the straight, away from the corner
  ASSERT_TRUE(Shown(guide->WarningText()));
  EXPECT_TRUE(Shown(guide->Vignette()));
  // The same arrow serves both cases: 0 for the right-hander above, a quarter turn from that for
  // the wrong way.
  EXPECT_NEAR(guide->Arrow()->GetNode().Get<UiRect>()->Rotation(), -90.0f, 1e-3f);

  // Set by hand with the warning still up, so one frame has to clear all three elements.
  participant->finished = true;
  Frame();
  EXPECT_FALSE(Shown(guide->Arrow()));
  EXPECT_FALSE(Shown(guide->WarningText()));
  EXPECT_FALSE(Shown(guide->Vignette()));
}

TEST_F(GuideOnScreen, WithoutAPlayerItStaysQuiet) {
  // Cleared before the first frame. The place is the one where the arrow shows for a player, and
  // 1.5 s is longer than the 1.2 s that was enough to start the race there.
  participant->isPlayer = false;
  rider->SetPosition({0, 0, 330});
  Simulate(1.5);
  EXPECT_FALSE(Shown(guide->Arrow()));
}

}  // namespace
}  // namespace km
