#pragma once
// What the ads service and the game share: the two formats, the error every failure carries,
// the creative a card shows, and the event lists the game subscribes to.
#include <algorithm>
#include <functional>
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

// One advert: a picture with a title and a call to action.
struct AdCreative {
  std::string id;
  std::string title;
  std::string callToAction;
  std::shared_ptr<Texture> picture;
  vec4 accent{0.86f, 0.13f, 0.16f, 1};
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
