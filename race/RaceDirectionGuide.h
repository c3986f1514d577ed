#pragma once
// Turn arrows and the wrong-way warning. While the race runs it looks ahead along the player's
// route and, before each real bend, shows a chevron at the top of the screen pointing into it,
// growing and brightening as the bend nears (yellow, orange when sharp). Riding away from the
// next waypoint for long enough shows a pulsing "WRONG WAY", a downward arrow and a red glow at
// the screen edges. It only reads the race; it changes nothing in it.
//
// The arrow: showing a bend → holding for arrowHold seconds after it → hidden; the warning
// overrides all three while the wrong-way timer is at or above wrongConfirmTime. The timer
// rises with wrong riding and falls twice as fast, capped half a second above the threshold.
#include <memory>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

class RaceParticipant;

namespace km {
class Texture;
class UiCanvas;
class UiImage;
class UiText;
}  // namespace km

class RaceDirectionGuide : public km::Behaviour {
 public:
  float turnThreshold = 20;       ///< degrees: a waypoint turning at least this much is a bend
  float sharpThreshold = 70;      ///< degrees: a bend turning at least this much is sharp
  float previewDistance = 140;    ///< world units of route searched ahead for bends
  float turnWindow = 22;          ///< world units of route on each side of a waypoint for its angle
  float arrowHold = 1;            ///< seconds the arrow stays after its bend has passed
  float wrongDot = -0.25f;        ///< cosine between riding and next-waypoint directions: below is away
  float wrongMinSpeed = 3;        ///< world units per second: no warning slower than this
  float wrongConfirmTime = 0.8f;  ///< seconds of wrong riding before the warning shows
  float wrongAwayRate = 1.5f;     ///< world units per second the next waypoint must recede by
  float sharpSuppressDist = 60;   ///< world units: a sharp bend this close disables the warning

  // What the three screen elements show in one frame.
  struct View {
    bool arrowOn = false;
    km::vec4 arrowColor{1};
    float arrowRotation = 0;  // degrees about the screen normal
    float arrowScale = 1;
    bool textOn = false;
    km::vec4 textColor{1};
    bool vignetteOn = false;
    km::vec4 vignetteColor{1};
  };
  struct Bend {
    bool found = false;
    float angle = 0;     // degrees, + right-hand
    float distance = 0;  // world units along the route
  };

  // Signed turn of waypoint i (degrees, + clockwise seen from above), measured over turnWindow
  // of route on each side so that a bend drawn with several close waypoints reads as one.
  static float WindowedTurnAngle(const std::vector<km::vec3>& route, int i, float turnWindow);
  Bend FindNextBend(const std::vector<km::vec3>& route, int expected, const km::vec3& from) const;
  // One frame of the guide while the race runs: the player at p heading for route[expected].
  View Step(const std::vector<km::vec3>& route, int expected, const km::vec3& p, float dt, float realTime);
  // Forgets the motion history (the next Step measures from p).
  void ResetMotion(const km::vec3& p);

  // The two pictures, made once at start-up: a chevron pointing right and a red edge glow.
  static std::shared_ptr<km::Texture> MakeArrowTexture();
  static std::shared_ptr<km::Texture> MakeVignetteTexture();

  float WrongTimer() const { return wrongTimer; }

  // The screen elements (none before start-up).
  km::UiImage* Arrow() const;
  km::UiText* WarningText() const;
  km::UiImage* Vignette() const;

  void OnStart() override;
  void Tick() override;

 private:
  void BuildScreen();
  void Apply(const View& view);
  void HideAll();

  km::Ref<RaceParticipant> player;
  km::Ref<km::UiImage> arrowImg;
  km::Ref<km::UiText> warnText;
  km::Ref<km::UiImage> vignette;
  km::vec4 BendColor(float angle, float alpha) const;
  void ShowBend(View& view, float angle, float distance) const;

  km::vec3 prevPos{0};
  float wrongTimer = 0;
  int lastExp = -1;
  float lastDistExp = 0;
  float arrowHoldTimer = 0;
  float lastShownAngle = 0;
  std::vector<km::vec3> routePoints;  // filled again each frame; kept to spare the allocation
};
