#pragma once
// A named list of shader variants compiled ahead of time, so the first frames of a race do not
// stall on shader compilation. Packaged as JSON, e.g. assets/Shaders/RaceWarmup.json:
//   {"variants": [{"shader": "Lit", "keywords": ["SHADOWS", "FOG"]}, ...]}
#include <memory>
#include <string>
#include <vector>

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
  bool IsWarmedUp() const { return warmedUp_; }
  int CompiledCount() const { return compiled_; }

 private:
  bool warmedUp_ = false;
  int compiled_ = 0;
};

}  // namespace km
