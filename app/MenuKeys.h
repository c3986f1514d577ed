#pragma once
// Menus without a touch screen: Escape (a game pad's B) presses the screen's back button and
// Enter (the pad's Start) the button that has the focus, else the screen's main button. The
// mouse needs nothing here: it reaches every screen through the UI's own pointer events. While
// an advert is on screen the keys are its own.
//
//   on screen               Enter                         Escape
//   name prompt             the focused button, or SAVE   nothing (the prompt has no way back)
//   intro dialog            GO                            GO
//   race, finish panel      NEXT RACE / RACE AGAIN        BACK TO GARAGE
//   track select            the highest open track        ‹ GARAGE
//   garage                  START RACE / BUY MOTOR        nothing (the garage is the hub)
namespace km {
class UiButton;
class World;
}  // namespace km

namespace km::app {

// Reads this frame's keys and presses at most one button. Returns the button pressed, or nullptr.
UiButton* HandleMenuKeys(World& world);

}  // namespace km::app
