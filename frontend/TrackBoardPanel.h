#pragma once
// A track's leaderboard over the track select: the ten fastest laps with their riders' racing
// names, and where the player stands. Opened by the TOP 10 button of a card; the read goes out
// as it opens and the rows fill in when the reply comes back (on the main thread, never holding
// a frame up). The cross or a tap beside the card closes it.
//
//   state     entered by                         shows
//   loading   Open                               "LOADING…"
//   shown     the reply, with times               the rows and the player's rank, which for a
//                                                 player below the rows the server counts
//   empty     the reply, no times                 "No lap times on this track yet"
//   offline   no reply (no service, a failed read) "The leaderboard is offline"
//   closed    the cross or the dim                 the overlay is destroyed; a late reply is dropped
//
// Names are data: drawn literally (never as markup), cleaned and capped before they get here.
#include <array>
#include <memory>
#include <string>

#include "platform/core/Behaviour.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "profile/OnlineNames.h"

namespace km {
class Node;
class UiFont;
class UiText;
enum class UiAlign;
}  // namespace km

class TrackBoardPanel : public km::Behaviour {
 public:
  static constexpr int kDrawOrder = 50;  ///< over the track select (default order), under every dialog
  static constexpr int kRows = 10;       ///< riders on the board
  static const km::vec4 Gold;

  // Opens the board of `track` (closing one that is open) and asks for its times.
  static TrackBoardPanel* Open(int track);
  static TrackBoardPanel* Current();
  void Close();

  int Track() const { return _track; }
  bool Waiting() const { return _waiting; }
  // The line under the rows: the player's rank, or why there are no rows.
  std::string StatusText() const;
  // Row 1..kRows as "rank|name|lap" ("" for an empty row).
  std::string RowText(int row) const;

  void OnDestroy() override;

 private:
  void Build();
  void Show(const OnlineNames::TrackBoard& board);
  void ShowRank(const OnlineNames::TrackRank& rank);
  km::UiText* NewText(km::Node* parent, const std::string& content, int size, km::UiAlign align,
                      const km::vec4& colour);

  struct Row {
    km::Ref<km::Node> node;
    km::Ref<km::UiText> rank, name, lap;
  };
  int _track = 0;
  bool _waiting = false;
  bool _closed = false;
  std::shared_ptr<km::UiFont> _font;
  std::array<Row, kRows> _rows;
  km::Ref<km::UiText> _status;
};
