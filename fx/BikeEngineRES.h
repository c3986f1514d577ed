#pragma once
// Turns the player bike's road speed and throttle into the engine-sound synthesiser's inputs,
// every frame.
//
//   movement locked (grid, finish): throttle held → aim at revLimiterOvershoot × the rpm limit
//                                   (sent capped at the limit: the limiter layer bounces);
//                                   released → idle. Smoothed at revBlipSmooth.
//   riding:                         aim from idle to racingRpmCap × the limit by road speed
//                                   alone, smoothed at rpmSmooth.
// Throttle pressed sends load 1 and eases the master volume toward gasMasterVolume; released
// sends coastLoad and eases it toward idleMasterVolume.
#include "bikes/ArcadeBikeController.h"
#include "platform/audio/EngineSoundSynth.h"
#include "platform/core/Behaviour.h"

class BikeEngineRES : public km::Behaviour {
 public:
  km::Ref<ArcadeBikeController> controller;  ///< the player's bike; found above when not set
  km::Ref<km::EngineSoundSynth> res;         ///< the synthesiser driven; found on this node when not set
  float idleFraction = 0.13f;         ///< idle engine speed, fraction of the rpm limit
  float rpmSmooth = 14;               ///< per second: engine speed smoothing while riding
  float gasThreshold = 0.05f;         ///< raw throttle above which the throttle counts as pressed
  float revBlipSmooth = 9;            ///< per second: engine speed smoothing while movement is locked
  float revLimiterOvershoot = 1.08f;  ///< blip target while locked, fraction of the rpm limit
  float racingRpmCap = 0.96f;         ///< engine speed at full road speed, fraction of the rpm limit
  float rpm = 0;                      ///< current smoothed engine speed (rpm)
  float coastLoad = 0.12f;            ///< engine load sent while the throttle is released, 0..1
  float gasMasterVolume = 0.7f;       ///< master volume target while the throttle is pressed
  float idleMasterVolume = 1;         ///< master volume target while the throttle is released
  float volSmooth = 8;                ///< per second: master volume smoothing

  void OnStart() override;
  void Tick() override;
};
