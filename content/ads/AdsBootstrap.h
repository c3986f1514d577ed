#pragma once
// The start-up hook that brings the two ads controllers into every run, before the first scene,
// each on its own object that survives scene loads. A deployment that switches ads off gets
// neither: the race then asks for no interstitial and the garage's buy button does nothing.
namespace km::content {
void AdsBootstrap();
}
