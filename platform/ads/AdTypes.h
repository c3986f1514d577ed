#pragma once
// What the ads service and the game share: the two formats, the error every failure carries,
// the creative a card shows, and the event lists the game subscribes to.
#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Math.h"

namespace km {
class Texture;
}

namespace km::ads {

enum class AdFormat { Interstitial, Rewarded };
const char* FormatName(AdFormat format);  // "interstitial" / "rewarded"

// Why a load or a show did not happen. The text form ("no fill (3)") is what the game logs.
struct AdError {
  enum Code {
    None = 0,
    Internal = 1,
    NotInitialised = 2,
    NoFill = 3,
    Network = 4,
    Timeout = 5,
    BadCreative = 6,
    BadReply = 7,
    NotLoaded = 8,
    AlreadyShowing = 9,
    Disabled = 10,
  };
  Code code = None;
  std::string message;
  std::string ToString() const;
  explicit operator bool() const { return code != None; }
};

// A picture painted when it is first wanted and kept from then on, shared by every copy of the
// creative that carries it. The game's own posters are many and a run shows few of them, so
// each is painted only once an advert picks it, not all of them at start-up. The size is known
// before painting, so a creative can be checked unpainted. `paint` may run on a worker: it must
// own what it paints from.
class LaterPicture {
 public:
  LaterPicture(int width, int height, std::function<std::shared_ptr<Texture>()> paint);
  ~LaterPicture();
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Starts painting on a worker unless it has started; Get() then waits only for the rest.
  void PaintSoon();
  // The picture, painted here if no worker has it under way. Main thread.
  std::shared_ptr<Texture> Get();
  bool Painted() const { return picture_ != nullptr; }

 private:
  int width_, height_;
  std::function<std::shared_ptr<Texture>()> paint_;
  std::future<std::shared_ptr<Texture>> painting_;
  std::shared_ptr<Texture> picture_;
};

// One advert: a picture with a title and a call to action.
struct AdCreative {
  std::string id;
  std::string title;
  std::string callToAction;
  std::shared_ptr<Texture> picture;
  vec4 accent{0.86f, 0.13f, 0.16f, 1};
  // In place of `picture`: one painted when first needed (the game's own house ads).
  std::shared_ptr<LaterPicture> later = nullptr;

  // The picture to show: `picture`, else the later one (painted now if it is not yet).
  std::shared_ptr<Texture> Picture() const { return picture ? picture : later ? later->Get() : nullptr; }
  bool HasPicture() const { return picture || later; }
  int PictureWidth() const;
  int PictureHeight() const;
};

// A list of handlers. Handlers may add or remove handlers (their own included) while it fires;
// those changes take effect from the next firing.
template <class... Args>
class AdEvent {
 public:
  using Handler = std::function<void(Args...)>;
  int Add(Handler handler) {
    handlers_.emplace_back(nextId_, std::move(handler));
    return nextId_++;
  }
  void Remove(int id) {
    std::erase_if(handlers_, [id](const auto& h) { return h.first == id; });
  }
  size_t Count() const { return handlers_.size(); }
  void Fire(Args... args) const {
    auto copy = handlers_;
    for (auto& [id, handler] : copy) handler(args...);
  }

 private:
  std::vector<std::pair<int, Handler>> handlers_;
  int nextId_ = 1;
};

}  // namespace km::ads
