#pragma once
// Asks once per installation, before the first race, whether the game may upload usage
// analytics: a short modal card over the garage with YES and NO THANKS. It has its turn after
// the intro card and before the racing-name prompt; once answered (here or in the settings
// panel) it shows nothing and hands over to the prompt at once. The answer is kept in the
// settings ("km_analytics"); until there is one, no event leaves the device.
//
//   state     entered by                               left by
//   asking    created while the question is unasked    YES or NO THANKS (a second tap is ignored)
//   gone      answered, or created with an answer      NamePromptUI::Ensure called on the way
#include <memory>
#include <string>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace km {
class Node;
class UiButton;
class UiFont;
class UiText;
enum class UiAlign;
enum class UiFontStyle;
}  // namespace km

class AnalyticsConsentUI : public km::Behaviour {
 public:
  static constexpr int kDrawOrder = 5500;  ///< over the garage, under the intro card (6000)
  static constexpr const char* TITLE = "SHARE USAGE DATA?";
  static constexpr const char* ID_TEXT =
      "Boleh kirim data pemakaian (aplikasi dibuka, balapan, posisi finis) untuk memperbaiki game ini?";
  static constexpr const char* EN_TEXT =
      "May the game send usage data (app opens, races, finishing places) to help improve it?";
  static constexpr const char* NOTE = "You can change this in SETTINGS at any time.";

  // Creates the "AnalyticsConsent" object unless the scene has one already.
  static void Ensure();
  void Answer(bool yes);

  km::UiButton* YesButton() const { return _yes.Get(); }
  km::UiButton* NoButton() const { return _no.Get(); }

  void OnStart() override;
  void OnDestroy() override;

 private:
  void Build();
  void HandOver();
  km::UiText* NewText(km::Node* parent, const std::string& content, int size, km::UiFontStyle style,
                      km::UiAlign align, const km::vec4& colour);
  km::UiButton* NewButton(km::Node* parent, const std::string& name, const std::string& label, const km::vec4& bg);

  std::shared_ptr<km::UiFont> _font;
  km::Ref<km::Node> _root;
  km::Ref<km::UiButton> _yes, _no;
  bool _answered = false;
};
