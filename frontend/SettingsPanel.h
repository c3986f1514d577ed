#pragma once
// The settings panel: a modal card over whatever screen opened it (the garage's gear button,
// the race pause panel's SETTINGS). Each row steps one setting with its arrows, a tap on the
// row itself, or left and right on keys and pads; every step is stored and applied at once
// (frontend/SettingsApply). RESET PROGRESS asks before it clears anything.
//
//   state       enters by                          leaves by
//   open        Open                               DONE, the cross, Escape/B → closed
//   confirming  RESET PROGRESS                     CANCEL, Escape/B → open; RESET → open, reset done
//   closed      the overlay is destroyed, then the opener's callback runs (once)
//
// It uses real time only, so it works the same over a paused race.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"

namespace km {
class Node;
class UiButton;
class UiCanvas;
class UiFont;
class UiRect;
class UiSelectable;
class UiText;
}  // namespace km

class SettingsPanel : public km::Behaviour {
 public:
  static constexpr int kDrawOrder = 7000;  // over every screen and dialog of the game
  static const km::vec4 Accent, Panel, TextMain, TextMuted, RowBg;

  enum class Row { Music, Effects, Quality, Difficulty, Steering, Language, Analytics };
  static constexpr int RowCount = 7;

  // Opens the panel over the screen; `onClosed` runs once when it has closed. With `over` the
  // panel draws above that overlay even when it sits higher than kDrawOrder. While a panel is
  // open, Open returns that one and leaves its callback as it was.
  static SettingsPanel* Open(std::function<void()> onClosed = {}, km::UiCanvas* over = nullptr);
  // The open panel of the current scene, or nullptr.
  static SettingsPanel* Current();

  void Close();
  // One step of a row: volumes by 10 % and stop at the ends, choices wrap. As the arrows do.
  void Step(Row row, int direction);
  std::string ValueText(Row row) const;
  km::UiButton* RowButton(Row row) const;

  void AskReset();
  void CancelReset();
  void ConfirmReset();
  bool Confirming() const;

  void OnDestroy() override;

 private:
  void Build();
  void BuildRow(km::Node* panel, Row row, const char* label, float y);
  void BuildConfirm();
  void Refresh();
  void ApplyRow(Row row);
  km::UiText* NewText(km::Node* parent, const std::string& content, int size, int align, const km::vec4& colour);
  km::UiButton* NewButton(km::Node* parent, const std::string& name, const std::string& label, const km::vec4& bg,
                          int labelSize, const km::vec4& fg);

  std::function<void()> onClosed_;
  bool closed_ = false;
  std::shared_ptr<km::UiFont> font_;
  std::array<km::Ref<km::UiButton>, RowCount> rows_;
  std::array<km::Ref<km::UiText>, RowCount> values_;
  std::array<km::Ref<km::UiRect>, RowCount> levels_;  // the volume rows' filled bars
  km::Ref<km::Node> confirm_;
  km::Ref<km::UiText> status_;
  km::Ref<km::UiSelectable> openedFrom_;  // where the key focus goes back to
};
