#pragma once
// Asks for the racing name once per installation: a modal panel over the garage with a
// single-line field (at most 10 characters), SAVE and a close button that skips. Either answer
// counts as answered for good ("pp_prompted"); after it, or at once when it was answered before,
// the profile goes online and the name pool is refreshed. A typed name is data: the field shows
// it literally, and the profile store cleans it before it is kept. A name that other players may
// not be shown (an offensive word, however spelled) is not saved: the line under the title says
// so in the player's language and the prompt stays open for another name or the close button.
// A name saved before names were checked that fails the check opens the prompt again, the same
// line under the title from the start.
#include <memory>
#include <string>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace km {
class Node;
class UiButton;
class UiFont;
class UiInputField;
class UiRect;
class UiText;
enum class UiAlign;
enum class UiFontStyle;
}  // namespace km

class NamePromptUI : public km::Behaviour {
 public:
  static const km::vec4 Accent, Panel, TextMain, TextMuted, FieldBg;
  static constexpr int CharacterLimit = 10;
  static constexpr const char* ID_REFUSED = "Nama itu tidak boleh dipakai";
  static constexpr const char* EN_REFUSED = "That name is not allowed";

  std::shared_ptr<km::UiFont> font;
  km::Ref<km::Node> root;
  km::Ref<km::UiInputField> input;

  // Creates the "NamePrompt" object unless the scene has a prompt already.
  static void Ensure();
  void OnSave();
  void OnSkip();

  km::UiButton* SaveButton() const;
  km::UiButton* CloseButton() const;

  void OnStart() override;
  void OnDestroy() override;

 private:
  void Build();
  void Close();
  void ShowRefused();
  km::UiText* NewText(km::Node* parent, const std::string& content, int size, km::UiFontStyle style,
                      km::UiAlign align, const km::vec4& colour);
  km::UiButton* NewButton(km::Node* parent, const std::string& name, const std::string& label, const km::vec4& bg,
                          const km::vec4& fg);

  km::Ref<km::UiButton> _save, _close;
  km::Ref<km::UiText> _subtitle;
  bool _answered = false;
};
