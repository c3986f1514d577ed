/*
 * Stores a shader with the values it draws with, and resolves names to them. Two property names
 * are routed to public fields, so setting by name and writing the field change the same value;
 * other names go into a map per type. The draw queue comes from the material first and the shader
 * second.
 */
#include "platform/render/Material.h"

namespace km {

namespace {
const std::string kColor = "_Color";
const std::string kMainTex = "_MainTex";
}  // namespace

Material::Material(std::shared_ptr<Shader> s, std::string n) : shader(std::move(s)), name(std::move(n)) {
  // Tests the member, since the parameter s has already been moved from and is empty here.
  if (name.empty() && shader) name = shader->Name();
}

std::shared_ptr<Material> Material::WithShader(const std::string& shaderName, const vec4& c) {
  auto s = Shader::Find(shaderName);
  if (!s) return nullptr;
  auto m = std::make_shared<Material>(std::move(s));
  m->color = c;
  return m;
}

std::shared_ptr<Material> Material::Clone() const {
  // The value maps are copied, but the shader and textures stay shared through their pointers.
  auto copy = std::make_shared<Material>(*this);
  return copy;
}

int Material::Queue() const {
  // Queue 0 is a valid override; a negative value defers to the shader, or to geometry without
  // one.
  if (renderQueue >= 0) return renderQueue;
  return shader ? shader->RenderQueue() : kQueueGeometry;
}

bool Material::IsTransparent() const { return Queue() >= kQueueTransparent; }

bool Material::HasProperty(const std::string& property) const { return shader && shader->HasProperty(property); }

void Material::SetColor(const std::string& property, const vec4& value) {
  if (property == kColor) color = value;
  else colors_[property] = value;
}

vec4 Material::GetColor(const std::string& property, const vec4& fallback) const {
  if (property == kColor) return color;
  auto it = colors_.find(property);
  return it == colors_.end() ? fallback : it->second;
}

void Material::SetFloat(const std::string& property, float value) { floats_[property] = value; }

float Material::GetFloat(const std::string& property, float fallback) const {
  auto it = floats_.find(property);
  return it == floats_.end() ? fallback : it->second;
}

void Material::SetTexture(const std::string& property, std::shared_ptr<Texture> texture) {
  if (property == kMainTex) mainTexture = std::move(texture);
  else textures_[property] = std::move(texture);
}

std::shared_ptr<Texture> Material::GetTexture(const std::string& property) const {
  if (property == kMainTex) return mainTexture;
  auto it = textures_.find(property);
  return it == textures_.end() ? nullptr : it->second;
}

}  // namespace km
