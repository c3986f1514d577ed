#pragma once
// The story card over the garage: the character in the bottom-right corner, the line in
// Indonesian and English in a dark band along the bottom, and GO. It plays on the first garage
// visit of a run only; when it has gone (or at once on later visits) the question on usage data
// and then the name prompt have their turn (each shows only while it is unanswered).
//
//   state     entered by                             left by
//   opening   created, first time this run           0.5 s of real time, or GO
//   open      the opening animation ends             GO
//   closing   GO (further presses are ignored)       0.32 s of real time
//   gone      Finish: AnalyticsConsentUI::Ensure called -
// A dialog created when the card was already shown this run goes straight to gone.
#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

#include <memory>
#include <string>

namespace km {
class Node;
class UiButton;
class UiFont;
class UiGroup;
class UiImage;
class UiRect;
class UiText;
enum class UiAlign;
enum class UiFontStyle;
}  // namespace km

class IntroDialogUI : public km::Behaviour {
 public:
  static inline bool shownThisSession = false;
  static constexpr const char* ID_TEXT = "Aku akan menjadi pembalap jalanan tercepat di seluruh kota di Indonesia";
  static constexpr const char* EN_TEXT = "I will become the fastest street racer in every city in Indonesia";
  static const km::vec4 Accent, Panel, TextMain;

  std::shared_ptr<km::UiFont> font;
  km::Ref<km::Node> root;
  km::Ref<km::UiGroup> rootCg;
  km::Ref<km::UiRect> panelRt, charRt;
  km::vec2 panelHome{0}, charHome{0};
  bool closing = false;

  // Creates the "IntroDialog" object unless the scene has a dialog already.
  static void Ensure();
  void Build();
  void OnClose();
  void Finish();
  static float EaseOut(float x) { return 1 - (1 - x) * (1 - x) * (1 - x); }
  static float EaseIn(float x) { return x * x * x; }

  km::UiButton* GoButton() const;

  void OnStart() override;
  void OnDestroy() override;

 private:
  km::Routine AnimateIn();
  km::Routine AnimateOut();
  void Pose(float opacity, km::vec2 panel, km::vec2 character);
  km::UiImage* NewImage(km::Node* parent, const std::string& name, const km::vec4& c);
  km::UiText* NewText(km::Node* parent, const std::string& content, int size, km::UiFontStyle style, km::UiAlign align,
                      const km::vec4& color);
  km::UiButton* NewButton(km::Node* parent, const std::string& name, const std::string& label, const km::vec4& bg,
                          int fontSize, const km::vec4& fg);
  static void Stretch(km::UiRect* element);

  km::Ref<km::UiButton> _go;
  km::RoutineId _in = 0;
};
