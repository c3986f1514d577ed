#pragma once
// Menus without a touch screen. The arrows (a game pad's d-pad or stick) move a visible focus
// over the buttons of whatever is on screen (platform/ui/UiFocus); Enter (the pad's A or
// Start) presses the focused button, else the screen's main button; Escape (the pad's B)
// presses the screen's way back. The mouse needs nothing here: it reaches every screen through
// the UI's own pointer events. While an advert is on screen the keys are its own.
//
// The phone's back key is Escape outside a race (in one the race pause takes it).
//
//   on screen               first arrow focuses      Enter (nothing focused)   Escape
//   advert                  its close button         its close button          the card's own
//   settings, reset asked   CANCEL                   CANCEL                    CANCEL
//   settings panel          the first row            DONE                      the cross (closes)
//   name prompt             SAVE                     SAVE                      nothing (no way back)
//   intro dialog            GO                       GO                        GO
//   race, pause panel       RESUME                   RESUME                    (the race pause's own)
//   race, finish panel      RACE AGAIN / NEXT RACE   RACE AGAIN / NEXT RACE    BACK TO GARAGE
//   race, nothing up        (arrows steer only)      nothing                   RaceBack in MenuKeys.cpp
//   track select            the highest open track   the highest open track    ‹ GARAGE
//   garage                  START RACE / BUY MOTOR   START RACE / BUY MOTOR    nothing (the hub)
namespace km {
class UiButton;
class World;
}  // namespace km

namespace km::app {

// Reads this frame's keys: moves the focus, or presses at most one button. Returns the button
// pressed, or nullptr.
UiButton* HandleMenuKeys(World& world);
// The phone's back key (hosts post it as an app event): presses the way back as Escape does.
UiButton* HandleBackKey(World& world);

}  // namespace km::app
