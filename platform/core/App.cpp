#include "platform/core/App.h"

namespace km::App {
namespace {
Launch g_launch;
bool g_quit = false;
}  // namespace
Launch& Current() { return g_launch; }
void Quit() { g_quit = true; }
bool QuitRequested() { return g_quit; }
void ResetForTests() {
  g_launch = {};
  g_quit = false;
}
}  // namespace km::App
