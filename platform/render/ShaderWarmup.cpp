/*
 * Turns a JSON list of shader variants into programs built ahead of drawing, and deletes built
 * ones that a quality level rules out. Parsing only stores names; Compile is what looks each
 * shader up and builds it. Selectable is the one test behind both the filtered warm-up and
 * LetGoOfOthers, so a rule changed there alters what gets built and what gets kept alike. Parsing
 * works without a GL context, compiling does not.
 */
#include "platform/render/ShaderWarmup.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "platform/core/Resources.h"
#include "platform/render/GlState.h"
#include "platform/render/Shader.h"

namespace km {

std::shared_ptr<ShaderVariantCollection> ShaderVariantCollection::Load(const std::string& resourceName) {
  auto text = Resources::ReadText(resourceName, {".json", ""});
  if (!text) {
    Log(Str("shader warm-up: no resource \"", resourceName, "\""));
    return nullptr;
  }
  return Parse(*text, resourceName);
}

std::shared_ptr<ShaderVariantCollection> ShaderVariantCollection::Parse(const std::string& json, const std::string& name) {
  // With exceptions turned off, malformed text comes back as a discarded value, which the next
  // test catches.
  nlohmann::json doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("variants") || !doc["variants"].is_array()) {
    LogWarning(Str("shader warm-up: \"", name, "\" is not a variant list (want {\"variants\": [...]}); ignored"));
    return nullptr;
  }
  auto c = std::make_shared<ShaderVariantCollection>();
  c->name = name;
  for (const auto& v : doc["variants"]) {
    if (!v.is_object() || !v.contains("shader") || !v["shader"].is_string()) {
      LogWarning(Str("shader warm-up: \"", name, "\" has an entry without a shader name; skipped"));
      continue;
    }
    ShaderVariant sv;
    sv.shader = v["shader"].get<std::string>();
    // Missing keywords leave the list empty, which asks for the shader's plain variant; entries
    // that are not strings are dropped without a warning.
    if (v.contains("keywords") && v["keywords"].is_array())
      for (const auto& k : v["keywords"])
        if (k.is_string()) sv.keywords.push_back(k.get<std::string>());
    c->variants.push_back(std::move(sv));
  }
  return c;
}

bool ShaderVariantCollection::Selectable(const ShaderVariant& v, const Quality::Settings& q) {
  auto has = [&](const char* k) { return std::find(v.keywords.begin(), v.keywords.end(), k) != v.keywords.end(); };
  auto shader = Shader::Find(v.shader);
  // False for an unknown shader, so its variant can still pass here and reach Compile, which warns
  // about it.
  auto knows = [&](const char* k) {
    return shader && std::find(shader->Keywords().begin(), shader->Keywords().end(), k) != shader->Keywords().end();
  };
  // What the renderer always adds where the quality allows it: a variant without it is never asked for.
  if (knows("DETAIL") && q.surfaceDetail && !has("DETAIL")) return false;
  // Pairs with the later DOME test: with skyClouds off, a shader that knows DOME passes only with
  // it, and with skyClouds on only without it.
  if (knows("DOME") && !q.skyClouds && !has("DOME")) return false;
  // With skyClouds and cloudDetail both on, {"CLOUDS"} is turned down here while {"CLOUDS",
  // "CLOUD_DETAIL"} gets through; with cloudDetail off it is the other way round.
  if (has("CLOUDS") && q.cloudDetail && !has("CLOUD_DETAIL")) return false;
  if (has("SOFT_SHADOWS") && !(q.shadows && q.softShadows)) return false;
  // The shaders always encode to sRGB themselves (the scene target holds what the screen shows).
  if (has("SRGB_TARGET")) return false;
  if (has("SHADOWS") && !q.shadows) return false;
  if (has("SOFT_SHADOWS") && !(q.shadows && q.softShadows)) return false;
  if (has("SOFT") && !(q.softParticles && q.edgeSmoothing)) return false;
  if (has("DETAIL") && !q.surfaceDetail) return false;
  if ((has("CLOUDS") || has("STARS")) && !q.skyClouds) return false;
  if (has("DOME") && q.skyClouds) return false;  // the baked sky of the levels without cloud lookups
  if (has("CLOUD_DETAIL") && !(q.skyClouds && q.cloudDetail)) return false;
  return true;
}

int ShaderVariantCollection::LetGoOfOthers(const Quality::Settings& quality) {
  return Shader::LetGoOfVariants([&quality](const Shader& s, const std::vector<std::string>& keywords) {
    return Selectable({s.Name(), keywords}, quality);
  });
}

double ShaderVariantCollection::WarmUp() { return Compile(nullptr); }
double ShaderVariantCollection::WarmUp(const Quality::Settings& quality) { return Compile(&quality); }

double ShaderVariantCollection::Compile(const Quality::Settings* only) {
  // Leaves before touching warmedUp_ or compiled_, so both still describe the last run that had a
  // context.
  if (!gl::ContextAvailable()) {
    Log(Str("shader warm-up: no GL context, \"", name, "\" not compiled"));
    return 0;
  }
  auto start = std::chrono::steady_clock::now();
  compiled_ = 0;
  for (const ShaderVariant& v : variants) {
    if (only && !Selectable(v, *only)) continue;
    auto shader = Shader::Find(v.shader);
    if (!shader) {
      LogWarning(Str("shader warm-up: unknown shader \"", v.shader, "\" in \"", name, "\"; skipped"));
      continue;
    }
    // A failed build gives 0 and is not counted, and the loop carries on with the rest.
    if (shader->Program(v.keywords)) ++compiled_;
  }
  // Set even when variants were skipped or failed, so it means the list was gone through, not that
  // everything compiled.
  warmedUp_ = true;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace km
