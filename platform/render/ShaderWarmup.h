#pragma once
// A named list of shader variants compiled ahead of time, so the first frames of a race do not
// stall on shader compilation. Packaged as JSON, e.g. assets/Shaders/RaceWarmup.json:
//   {"variants": [{"shader": "Lit", "keywords": ["SHADOWS", "FOG"]}, ...]}
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Device.h"

namespace km {

struct ShaderVariant {
  std::string shader;
  std::vector<std::string> keywords;
};

class ShaderVariantCollection {
 public:
  // nullptr (with a log line) when the resource is missing or damaged.
  static std::shared_ptr<ShaderVariantCollection> Load(const std::string& resourceName);
  static std::shared_ptr<ShaderVariantCollection> Parse(const std::string& json, const std::string& name);

  std::string name;
  std::vector<ShaderVariant> variants;

  // Compiles and links every variant now; returns the milliseconds it took. Unknown shaders are
  // skipped with a warning. Without a GL context nothing can be compiled: returns 0.
  double WarmUp();
  // Only the variants the renderer can ask for under `quality` (the rest are compiled when first
  // drawn, should the quality change): on a software renderer every program compiled costs
  // about a megabyte for the rest of the run.
  double WarmUp(const Quality::Settings& quality);
  // Whether the renderer can ask for `v` under `quality` (fog, night lights, wet roads, shadows
  // on things that take none depend on the scene, so they are always taken as possible).
  static bool Selectable(const ShaderVariant& v, const Quality::Settings& quality);
  // After a change of quality: deletes the built variants `quality` can never ask for, so a
  // device that stepped down (or measured the ladder) holds no programs of the levels it left.
  // Returns how many went.
  static int LetGoOfOthers(const Quality::Settings& quality);
  bool IsWarmedUp() const { return warmedUp_; }
  int CompiledCount() const { return compiled_; }

 private:
  double Compile(const Quality::Settings* only);
  bool warmedUp_ = false;
  int compiled_ = 0;
};

}  // namespace km
