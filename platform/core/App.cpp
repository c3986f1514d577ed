/*
 * Keeps the launch settings, the quit flag and the list of event subscribers in file-level state
 * that the whole program shares. Subscribe adds a handler and hands back a number, Post calls the
 * handlers in the order they were added, and Unsubscribe finds one by its number. Post works on a
 * copy of the list, because it calls the handlers with the mutex released.
 */
#include "platform/core/App.h"

#include <mutex>
#include <utility>
#include <vector>

namespace km::App {
namespace {
Launch g_launch;
bool g_quit = false;

struct Subscriber {
  int handle;
  std::function<void(AppEvent)> handler;
};
// A phone's system may deliver background events off the main thread, so the list is guarded; handlers run
// outside the lock so they may subscribe and unsubscribe.
std::mutex g_mutex;
std::vector<Subscriber> g_subscribers;
int g_nextHandle = 1;

bool StillSubscribed(int handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const Subscriber& s : g_subscribers)
    if (s.handle == handle) return true;
  return false;
}
}  // namespace

Launch& Current() { return g_launch; }
void Quit() { g_quit = true; }
bool QuitRequested() { return g_quit; }

const char* Name(AppEvent e) {
  switch (e) {
    case AppEvent::FocusLost: return "FocusLost";
    case AppEvent::FocusGained: return "FocusGained";
    case AppEvent::WillEnterBackground: return "WillEnterBackground";
    case AppEvent::DidEnterBackground: return "DidEnterBackground";
    case AppEvent::WillEnterForeground: return "WillEnterForeground";
    case AppEvent::DidEnterForeground: return "DidEnterForeground";
    case AppEvent::LowMemory: return "LowMemory";
    case AppEvent::BackPressed: return "BackPressed";
  }
  return "?";
}

void Post(AppEvent e) {
  std::vector<Subscriber> snapshot;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    snapshot = g_subscribers;
  }
  // The copy can be out of date once a handler has run, so each handle is looked up again in the
  // live list. If handler 1 unsubscribes 2, then 2 is skipped; a handler added meanwhile is not in
  // the copy and first hears the next event.
  for (const Subscriber& s : snapshot)
    if (StillSubscribed(s.handle)) s.handler(e);
}

int Subscribe(std::function<void(AppEvent)> handler) {
  if (!handler) return 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  // Counts up from 1, and ResetForTests does not rewind it, so an old handle cannot match a newer
  // subscriber.
  int handle = g_nextHandle++;
  g_subscribers.push_back({handle, std::move(handler)});
  return handle;
}

void Unsubscribe(int handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto it = g_subscribers.begin(); it != g_subscribers.end(); ++it)
    if (it->handle == handle) {
      g_subscribers.erase(it);
      return;
    }
}

void ResetForTests() {
  g_launch = {};
  g_quit = false;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_subscribers.clear();
}
}  // namespace km::App
