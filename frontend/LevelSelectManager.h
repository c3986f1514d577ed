#pragma once
// The track select screen: the 20 tracks as cards in a scrolling grid, opened through the
// loading screen; a locked card shakes and a gold hint names the track to finish first; the back
// button returns to the garage. The unlocked count is read once, when the cards are built.
// With an online server each open card has a TOP 10 button for its track's leaderboard
// (frontend/TrackBoardPanel) and, once read, the player's rank there. A card whose race scene is not part of this build looks locked, has its own hint and never
// starts a load: the player must not be sent to a scene that cannot open.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace km {
class Node;
class Texture;
class UiButton;
class UiFont;
class UiImage;
class UiRect;
class UiScrollView;
class UiText;
enum class UiFontStyle;
enum class UiAlign;
struct Sprite;
}  // namespace km

class LevelSelectManager : public km::Behaviour {
 public:
  std::string garageScene = "Garage";  ///< loaded by the back button
  static const km::vec4 BgTop, BgBot, Accent, Gold, CardOpen, CardLock;
  static constexpr float CardW = 300, CardH = 240;

  km::Ref<km::UiText> tooltip;
  float tooltipTimer = 0;  ///< seconds before the hint fades
  std::shared_ptr<km::UiFont> font;

  void BuildUI();
  void BuildCard(km::Node* root, int level, bool open, km::vec2 pos, km::vec2 size);
  void OnLockedTapped(km::UiRect* card, int prevLevel);
  // The hint of a card whose race is not in this build.
  void OnMissingTapped(km::UiRect* card, int level);
  static km::vec2 CardPosition(int level);  // centre, relative to the content's top centre
  static std::shared_ptr<km::Texture> VGradient(const km::vec4& top, const km::vec4& bot);
  static std::shared_ptr<km::Sprite> SpriteFrom(std::shared_ptr<km::Texture> texture);
  static std::shared_ptr<km::Texture> LockTex();

  km::UiButton* Card(int level) const;
  km::UiButton* BackButton() const;
  bool Shaking() const { return _shake != 0; }

  void OnStart() override;
  void Tick() override;

 private:
  km::Routine Shake(km::Ref<km::UiRect> card);
  void ShowHint(const std::string& text);
  void StopShake();
  void BuildBoardButton(km::Node* card, int level);
  void FetchRanksFrom(int level);
  void BuildScrollCues(km::Node* root, km::Node* scrollArea, km::UiScrollView* scroll);
  void UpdateScrollCues();
  km::UiImage* NewImage(km::Node* parent, const std::string& name);
  km::UiText* NewText(km::Node* parent, const std::string& name, const std::string& content, int size,
                      km::UiFontStyle style, km::UiAlign anchor, const km::vec4& color);
  km::UiButton* NewButton(km::Node* parent, const std::string& name, const std::string& label, const km::vec4& bg,
                          int labelSize);

  std::vector<km::Ref<km::UiButton>> _cards;
  km::Ref<km::UiButton> _back;
  km::Ref<km::UiScrollView> _scroll;
  km::Ref<km::Node> _fadeAbove, _fadeBelow;  // shown while more of the grid lies that way
  bool _boards = false;  // the cards open their track's leaderboard
  std::vector<km::Ref<km::UiText>> _ranks;  // by track: the player's place on its board
  km::RoutineId _shake = 0;
  km::Ref<km::UiRect> _shakingCard;
  km::vec2 _shakeRest{0};
};
