#pragma once
// A material: a shader plus the values it draws with. Materials are shared between renderers
// by default; a renderer's own copy is made on request (Renderer::Materials()), so painting one
// bike leaves the others alone.
#include <map>
#include <memory>
#include <string>

#include "platform/core/Math.h"
#include "platform/render/Shader.h"
#include "platform/render/Texture.h"

namespace km {

class Material {
 public:
  explicit Material(std::shared_ptr<Shader> shader, std::string name = "");
  // Shorthand: a material on a built-in shader; nullptr when the name is unknown.
  static std::shared_ptr<Material> WithShader(const std::string& shaderName, const vec4& color = vec4(1));
  // An independent copy: same shader and values, its own storage.
  std::shared_ptr<Material> Clone() const;

  std::shared_ptr<Shader> shader;  // null draws nothing
  std::string name;
  vec4 color{1, 1, 1, 1};                   // "_Color"
  std::shared_ptr<Texture> mainTexture;     // "_MainTex"; none samples white
  vec2 mainTextureScale{1, 1};
  vec2 mainTextureOffset{0, 0};
  int renderQueue = -1;                     // -1: the shader's queue

  int Queue() const;
  bool IsTransparent() const;
  // Whether the shader has this slot ("_MainTex", "_Color", ...). False without a shader.
  bool HasProperty(const std::string& property) const;

  // Named values. "_Color" and "_MainTex" reach the fields above.
  void SetColor(const std::string& property, const vec4& value);
  vec4 GetColor(const std::string& property, const vec4& fallback = vec4(0)) const;
  void SetFloat(const std::string& property, float value);
  float GetFloat(const std::string& property, float fallback = 0) const;
  void SetTexture(const std::string& property, std::shared_ptr<Texture> texture);
  std::shared_ptr<Texture> GetTexture(const std::string& property) const;
  const std::map<std::string, vec4>& Colors() const { return colors_; }
  const std::map<std::string, float>& Floats() const { return floats_; }

 private:
  std::map<std::string, vec4> colors_;
  std::map<std::string, float> floats_;
  std::map<std::string, std::shared_ptr<Texture>> textures_;
};

}  // namespace km
