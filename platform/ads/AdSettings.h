#pragma once
// How the ad network behind the ads service is set up for a deployment. Read from the "ads"
// object of the deployment file (<data dir>/deployment.json, shared with the online service),
// then from environment variables, which win:
//
//   key in "ads"           environment               default   meaning
//   enabled                KOTAMOTO_ADS              true      false/0/off: the game shows no ads
//   server                 KOTAMOTO_ADS_SERVER       ""        http(s) address of the game server
//                                                              (creatives and impressions); empty:
//                                                              the house ads packaged with the game
//   fillRate               KOTAMOTO_ADS_FILL         1         0..1: share of loads that get an ad
//   latency                KOTAMOTO_ADS_LATENCY      0.4       seconds a packaged load takes
//   timeout                KOTAMOTO_ADS_TIMEOUT      6         seconds a server request may take
//   closeAfter             KOTAMOTO_ADS_CLOSE_AFTER  3         seconds before an interstitial can close
//   rewardSeconds          KOTAMOTO_ADS_REWARD_SECONDS 5       seconds a rewarded card must be watched
//   autoClose              KOTAMOTO_ADS_AUTOCLOSE    headless  close cards by themselves as soon as
//                                                              allowed (nobody is there to tap)
//
// A value that does not parse, or lies out of range, is logged and replaced by its default.
#include <string>

namespace km::ads {

struct AdSettings {
  bool enabled = true;
  std::string server;
  float fillRate = 1.0f;
  float latency = 0.4f;
  float timeout = 6.0f;
  float closeAfter = 3.0f;
  float rewardSeconds = 5.0f;
  bool autoClose = false;
  float initLatency = 0.25f;   // seconds an initialisation takes; its result always comes later
  float backoffFirst = 1.0f;   // seconds of the first automatic back-off, doubled per failure
  float backoffMax = 30.0f;

  // The deployment's settings (autoClose defaults to whether this run is headless).
  static AdSettings FromDeployment();
};

}  // namespace km::ads
