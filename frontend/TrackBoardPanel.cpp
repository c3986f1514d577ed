/*
 * Shows a track's fastest laps and the player's own standing, filled in by up to two online reads.
 * Open builds the whole card with hidden rows and a loading line, then asks for the times; Show
 * handles that reply and either ends with a message or fills the rows. The standing comes from the
 * rows when the player is among them, otherwise from a second read, and ShowRank writes it in both
 * cases. Replies reach the panel through a weak reference and a check of _closed, so one that
 * comes late changes nothing.
 */
#include "frontend/TrackBoardPanel.h"

#include "platform/core/Log.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/ui/Ui.h"
#include "profile/PersonalBests.h"
#include "screens/ScreenKit.h"
#include "screens/Theme.h"

using km::vec2;
using km::vec4;

const vec4 TrackBoardPanel::Gold{1, 0.82f, 0.20f, 1};

namespace {
constexpr float kPanelW = 720, kPanelH = 820;
// Ten rows start at -124 and go down 54 at a time, the last at -124 - 54 * 9 = -610; a different
// kRows needs kPanelH checked too.
constexpr float kFirstRowY = -124, kRowPitch = 54, kRowH = 48, kRowW = 620;
// A rider listed without a name: none given, or one other players may not be shown.
constexpr const char* kNameless = "Racer";

// Online laps are whole milliseconds while FormatTime takes seconds: 83456 becomes 83.456.
std::string LapText(int64_t ms) { return PersonalBests::FormatTime(static_cast<float>(ms) / 1000.0f); }
}  // namespace

TrackBoardPanel* TrackBoardPanel::Current() {
  km::World* world = km::World::Current();
  if (!world) return nullptr;
  for (TrackBoardPanel* p : world->FindAll<TrackBoardPanel>())
    if (!p->_closed && !p->IsBeingDestroyed()) return p;
  return nullptr;
}

TrackBoardPanel* TrackBoardPanel::Open(int track) {
  // Unlike the settings panel, an open board is replaced rather than returned, since it may belong
  // to another track.
  if (TrackBoardPanel* open = Current()) open->Close();
  screenkit::EnsureDispatcher(nullptr);
  km::UiCanvas* canvas = screenkit::Overlay(nullptr, "TrackBoardCanvas", kDrawOrder);
  auto* panel = canvas->GetNode().Add<TrackBoardPanel>();
  // Set before Build, which writes the track number into the title.
  panel->_track = track;
  panel->_waiting = true;
  panel->Build();
  km::Ref<TrackBoardPanel> self(panel);
  // Asked for only after Build, because the reply writes into the rows and the status line.
  OnlineNames::FetchTrackBoard(track, kRows, [self](OnlineNames::TrackBoard board) {
    if (TrackBoardPanel* p = self.Get(); p && !p->_closed) p->Show(board);
  });
  return panel;
}

void TrackBoardPanel::Close() {
  if (_closed) return;
  _closed = true;
  GetWorld().Destroy(&GetNode());
}

// A board that goes down with its scene never passes through Close; marking it here makes a
// pending reply drop out all the same.
void TrackBoardPanel::OnDestroy() { _closed = true; }

km::UiText* TrackBoardPanel::NewText(km::Node* parent, const std::string& content, int size, km::UiAlign align,
                                     const vec4& colour) {
  return screenkit::PlainText(parent, "Text", content, _font, size, km::UiFontStyle::Bold, align, colour);
}

void TrackBoardPanel::Build() {
  _font = screenkit::Font();
  km::Node* root = &GetNode();
  km::Ref<TrackBoardPanel> self(this);
  // One closure serves both the dim and the cross, and it does nothing once the panel has gone.
  auto close = [self] {
    if (TrackBoardPanel* p = self.Get()) p->Close();
  };

  km::UiRect* dim = km::UiRect::Create(root, "Dim");
  dim->Stretch();
  dim->GetNode().Add<km::UiImage>()->colour = vec4(0, 0, 0, 0.6f);
  dim->GetNode().Add<km::UiButton>()->AddClickListener(close);  // a tap beside the board closes it

  km::UiRect* prt = km::UiRect::Create(root, "Panel");
  prt->Place(vec2(0.5f), vec2(0), vec2(kPanelW, kPanelH));
  prt->GetNode().Add<km::UiImage>()->colour = theme::Panel;  // takes touches: a tap on it keeps it open
  km::Node* p = &prt->GetNode();
  km::UiRect* strip = km::UiRect::Create(p, "AccentStrip");
  strip->SetAnchors(vec2(0, 1), vec2(1, 1));
  strip->pivot = vec2(0.5f, 1);
  strip->sizeDelta = vec2(0, 8);
  strip->GetNode().Add<km::UiImage>()->colour = theme::Accent;

  NewText(p, "TRACK " + std::to_string(_track) + "  \u00B7  TOP 10", 40, km::UiAlign::UpperLeft, theme::TextMain)
      ->Rect()
      ->Place(vec2(0, 1), vec2(50, -36), vec2(520, 56));
  km::UiRect* cross = km::UiRect::Create(p, "Btn_BoardClose");
  cross->Place(vec2(1, 1), vec2(-18, -20), vec2(60, 60));
  auto* crossImage = cross->GetNode().Add<km::UiImage>();
  crossImage->colour = vec4(0.22f, 0.23f, 0.27f, 1);
  auto* crossButton = cross->GetNode().Add<km::UiButton>();
  crossButton->targetGraphic = crossImage;
  crossButton->AddClickListener(close);
  NewText(&cross->GetNode(), "\u2715", 34, km::UiAlign::MiddleCenter, theme::TextMuted)->Rect()->Stretch();

  for (int i = 0; i < kRows; ++i) {
    km::UiRect* row = km::UiRect::Create(p, "Row_" + std::to_string(i + 1));
    row->Place(vec2(0.5f, 1), vec2(0, kFirstRowY - kRowPitch * static_cast<float>(i)), vec2(kRowW, kRowH));
    auto* bg = row->GetNode().Add<km::UiImage>();
    bg->colour = theme::RowBg;
    bg->touchTarget = false;
    Row& r = _rows[static_cast<size_t>(i)];
    r.node = &row->GetNode();
    r.rank = NewText(&row->GetNode(), "", 28, km::UiAlign::MiddleRight, theme::TextMuted);
    r.rank->Rect()->Place(vec2(0, 0.5f), vec2(10, 0), vec2(56, kRowH));
    r.name = NewText(&row->GetNode(), "", 28, km::UiAlign::MiddleLeft, theme::TextMain);
    r.name->Rect()->Place(vec2(0, 0.5f), vec2(96, 0), vec2(300, kRowH));
    r.lap = NewText(&row->GetNode(), "", 28, km::UiAlign::MiddleRight, theme::TextMain);
    r.lap->Rect()->Place(vec2(1, 0.5f), vec2(-20, 0), vec2(180, kRowH));
    // Hidden until Show has a time for it, so a short list leaves no empty bars, and RowText can
    // tell an unused row by this flag.
    row->GetNode().SetActive(false);
  }
  km::UiText* status = NewText(p, "LOADING\u2026", 28, km::UiAlign::MiddleCenter, theme::TextMuted);
  status->Rect()->Place(vec2(0.5f, 0), vec2(0, 48), vec2(kRowW, 56));
  _status = status;
}

void TrackBoardPanel::Show(const OnlineNames::TrackBoard& board) {
  _waiting = false;
  km::UiText* status = _status.Get();
  if (!status) return;
  // Tested before the list, because a failed read also has no times and would otherwise pass for a
  // track nobody has ridden.
  if (!board.reached) {
    status->text = "The leaderboard is offline";
    return;
  }
  if (board.times.empty()) {
    // An empty list with entries that couldn't be read is a different case from a track without
    // laps, and is told apart by the malformed count.
    status->text = board.malformed > 0 ? "The leaderboard could not be read" : "No lap times on this track yet";
    return;
  }
  const OnlineNames::TrackTime* own = nullptr;
  // Keeps the player's first entry if several are marked as own.
  for (const OnlineNames::TrackTime& t : board.times)
    if (t.own && !own) own = &t;
  // Stops at the shorter of the two: with 3 times, rows 4 to 10 stay hidden, and times beyond the
  // tenth aren't drawn.
  for (size_t i = 0; i < _rows.size() && i < board.times.size(); ++i) {
    const OnlineNames::TrackTime& t = board.times[i];
    Row& r = _rows[i];
    const vec4 colour = t.own ? Gold : theme::TextMain;
    // The rank comes with the entry and isn't counted from the row's position.
    r.rank->text = std::to_string(t.rank);
    r.name->text = t.name.empty() ? kNameless : t.name;
    r.name->colour = colour;
    r.lap->text = LapText(t.lapMs);
    r.lap->colour = colour;
    r.node->SetActive(true);
  }
  // The player's place is already in this reply, so no second read is made.
  if (own) return ShowRank({true, own->rank, own->lapMs});
  // Below the rows, or not stored online (yet): the server counts the riders ahead.
  _waiting = true;
  km::Ref<TrackBoardPanel> self(this);
  // Until this answers, the rows are already visible, Waiting() is true again and the status line
  // still says it is loading.
  OnlineNames::FetchTrackRank(_track, [self](OnlineNames::TrackRank rank) {
    if (TrackBoardPanel* p = self.Get(); p && !p->_closed) p->ShowRank(rank);
  });
}

void TrackBoardPanel::ShowRank(const OnlineNames::TrackRank& rank) {
  _waiting = false;
  km::UiText* status = _status.Get();
  if (!status) return;
  // Gold suits the first two outcomes; the last one, where there is no time to show, sets it back
  // to the muted colour.
  status->colour = Gold;
  // A rank of 0 or less means the server has no place for the player, and the best lap stored on
  // the device is tried next.
  if (rank.rank > 0) {
    status->text = "YOUR RANK " + std::to_string(rank.rank) + "  \u00B7  " + LapText(rank.lapMs);
  } else if (float lap = PersonalBests::For(_track).bestLap; lap > 0) {
    // bestLap is in seconds already, so it skips LapText and its division by 1000.
    status->text = "YOUR BEST " + PersonalBests::FormatTime(lap);
  } else {
    status->text = "Finish a race here to set your time";
    status->colour = theme::TextMuted;
  }
}

std::string TrackBoardPanel::StatusText() const {
  km::UiText* s = _status.Get();
  return s ? s->text : "";
}

std::string TrackBoardPanel::RowText(int row) const {
  // Rows count from 1 here and from 0 in the array, so row 1 reads _rows[0], and 0 or 11 gives an
  // empty text.
  if (row < 1 || row > kRows) return "";
  const Row& r = _rows[static_cast<size_t>(row - 1)];
  km::Node* node = r.node.Get();
  if (!node || !node->ActiveSelf()) return "";
  return r.rank->text + "|" + r.name->text + "|" + r.lap->text;
}
