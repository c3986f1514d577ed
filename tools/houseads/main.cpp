// kotamoto-houseads: writes the game's house ads (its track and motor posters) as a folder of
// creatives, in the form the game server's ads endpoint serves (KOTAMOTO_ADS_DIR).
#include <cstdio>
#include <string>

#include "content/ads/HouseAds.h"
#include "platform/core/Log.h"
#include "tools/adsroutes/AdsRoutes.h"

int main(int argc, char** argv) {
  std::string out;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (flag == "--out" && i + 1 < argc) out = argv[++i];
    else {
      std::fprintf(stderr, "usage: kotamoto-houseads --out DIR\n");
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: kotamoto-houseads --out DIR\n");
    return 2;
  }
  km::adsroutes::AdCatalogue catalogue;
  int made = 0;
  for (km::ads::AdFormat format : {km::ads::AdFormat::Interstitial, km::ads::AdFormat::Rewarded})
    for (const km::ads::AdCreative& creative : km::content::MakeHouseAds(format))
      made += catalogue.Add(format, creative) ? 1 : 0;
  if (!catalogue.SaveFolder(out)) {
    std::fprintf(stderr, "kotamoto-houseads: cannot write %s\n", out.c_str());
    return 1;
  }
  km::Log(km::Str("kotamoto-houseads: ", made, " creatives written to ", out));
  return 0;
}
