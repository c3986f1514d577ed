/*
 * Puts recoloured, shifted copies of a graphic's quads behind it: the copies go first in a new
 * list and the originals last, because later quads are drawn over earlier ones.
 */
#include "platform/ui/UiEffects.h"

#include "platform/ui/UiDraw.h"

namespace km {

void UiShadow::AppendCopies(const std::vector<UiQuad>& source, vec2 offset, std::vector<UiQuad>& out) const {
  for (const UiQuad& q : source) {
    UiQuad copy = q;
    for (vec2& p : copy.p) p += offset;
    copy.colour = effectColour;
    // A graphic at alpha 0.4 with the default 0.5 gets copies at 0.2.
    if (useGraphicAlpha) copy.colour.a *= q.colour.a;
    out.push_back(copy);
  }
}

void UiShadow::Apply(std::vector<UiQuad>& quads) const {
  std::vector<UiQuad> out;
  out.reserve(quads.size() * 2);
  AppendCopies(quads, effectDistance, out);
  out.insert(out.end(), quads.begin(), quads.end());
  quads.swap(out);
}

void UiOutline::Apply(std::vector<UiQuad>& quads) const {
  std::vector<UiQuad> out;
  out.reserve(quads.size() * 5);
  vec2 d = effectDistance;
  for (vec2 offset : {vec2(d.x, d.y), vec2(d.x, -d.y), vec2(-d.x, d.y), vec2(-d.x, -d.y)})
    AppendCopies(quads, offset, out);
  out.insert(out.end(), quads.begin(), quads.end());
  quads.swap(out);
}

}  // namespace km
