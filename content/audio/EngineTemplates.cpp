/*
 * Turns one table of engine recipes into both the sound generators and the scene nodes that play
 * them. Registration and template building each walk the same recipe and get their clip names from
 * RecordingName, so a recording is found only while both sides pass the same kind and rpm.
 * Building a template looks its clips up through GameSound, which registers the generators first,
 * so AddPlayerEngineSound needs no earlier set-up call.
 */
#include "content/audio/EngineTemplates.h"

#include <vector>

#include "content/audio/GeneratedSounds.h"
#include "fx/PlayerEngineSoundSelector.h"
#include "platform/audio/EngineSoundSynth.h"
#include "platform/core/Log.h"

namespace km::content {

namespace {
struct TemplateRecipe {
  EngineVoice voice;
  float rpmLimit;
  std::vector<float> loadRpms, coastRpms;
};

// Stock: a 270° twin, mellow. Sport: a big single, thumping and rough. Race: an inline four
// that screams to a high limit. Each template's lowest recording sits at its idle speed.
const std::vector<TemplateRecipe>& Recipes() {
  // Built on the first call and kept until the program ends. The registered generators hold
  // references into this vector, so it must not be resized or replaced afterwards.
  static const std::vector<TemplateRecipe> recipes = [] {
    std::vector<TemplateRecipe> s(3);
    s[0].voice = {"StockTwin", 2, {0, 0.375f, 0, 0}, 380, 0.011f, 85, 0.12f, 0.06f, 0.5f, 11};
    s[0].rpmLimit = 9500;
    s[0].loadRpms = {1250, 3500, 6000, 8800};
    s[0].coastRpms = {1250, 4500, 8000};
    s[1].voice = {"SportSingle", 1, {0, 0, 0, 0}, 300, 0.014f, 70, 0.25f, 0.1f, 0.45f, 23};
    s[1].rpmLimit = 10500;
    s[1].loadRpms = {1400, 4000, 7000, 9800};
    s[1].coastRpms = {1400, 5000, 9000};
    s[2].voice = {"RaceFour", 4, {0, 0.25f, 0.5f, 0.75f}, 650, 0.006f, 140, 0.08f, 0.07f, 0.8f, 37};
    s[2].rpmLimit = 13500;
    s[2].loadRpms = {1750, 5000, 9000, 12800};
    s[2].coastRpms = {1750, 6500, 11500};
    return s;
  }();
  return recipes;
}

// Gives "Engines/StockTwin/load_3500" for a load recording at 3500 rpm. An rpm of 0 drops the
// suffix, as for "Engines/StockTwin/limiter".
std::string RecordingName(const TemplateRecipe& t, const char* kind, float rpm) {
  std::string name = Str("Engines/", t.voice.name, "/", kind);
  if (rpm > 0) name += Str("_", static_cast<int>(rpm));
  return name;
}

Node* BuildTemplate(Node* parent, const TemplateRecipe& t) {
  Node* n = parent->CreateChild(t.voice.name);
  auto* synth = n->Add<EngineSoundSynth>();
  synth->rpmLimit = t.rpmLimit;
  // The name carries the rpm asked for, while the layer stores the speed the clip really has: a
  // cycle of whole samples can miss the round figure slightly, and the layer should describe what
  // is heard.
  for (float rpm : t.loadRpms) synth->layers.push_back({GameSound(RecordingName(t, "load", rpm)), RecordedRpm(rpm), true});
  for (float rpm : t.coastRpms) synth->layers.push_back({GameSound(RecordingName(t, "coast", rpm)), RecordedRpm(rpm), false});
  synth->limiterClip = GameSound(RecordingName(t, "limiter", 0));
  synth->roadClip = GameSound("Sounds/RoadNoise");
  return n;
}
}  // namespace

const EngineVoice& EngineTemplateVoice(int knalpot) {
  // Numbers out of range take the nearest template: 0 gives StockTwin, 7 gives RaceFour.
  return Recipes()[static_cast<size_t>(std::clamp(knalpot, 1, 3) - 1)].voice;
}

void RegisterEngineRecordings() {
  for (const TemplateRecipe& t : Recipes()) {
    // Made on the sound worker: the synthesiser's voices are silent until theirs is ready.
    const AudioClips::ClipShape mono{44100, 1};
    // The generator runs later on another thread, so rpm is captured by value: the loop variable
    // is gone by then. The recipe outlives the loop and can be held by reference.
    for (float rpm : t.loadRpms)
      AudioClips::RegisterBackgroundGenerator(RecordingName(t, "load", rpm),
                                              [&t, rpm] { return MakeEngineRecording(t.voice, rpm, true, false); },
                                              mono, kSoundRecipeVersion);
    for (float rpm : t.coastRpms)
      AudioClips::RegisterBackgroundGenerator(RecordingName(t, "coast", rpm),
                                              [&t, rpm] { return MakeEngineRecording(t.voice, rpm, false, false); },
                                              mono, kSoundRecipeVersion);
    // Recorded at the recipe's own limit, 9500 for StockTwin, although the name leaves the speed
    // out.
    AudioClips::RegisterBackgroundGenerator(RecordingName(t, "limiter", 0),
                                            [&t] { return MakeEngineRecording(t.voice, t.rpmLimit, true, true); },
                                            mono, kSoundRecipeVersion);
  }
}

Node* AddPlayerEngineSound(Node* bikeRoot) {
  Node* selectorNode = bikeRoot->CreateChild("EngineSoundSelector");
  Node* templates = selectorNode->CreateChild("EngineTemplates");
  // Templates are prefabs held in the scene: switched off, they never sound themselves.
  templates->SetActive(false);
  // The selector sits beside the switched-off node, not under it, so it stays active itself.
  auto* selector = selectorNode->Add<PlayerEngineSoundSelector>();
  selector->knalpot1Engine = BuildTemplate(templates, Recipes()[0]);
  selector->knalpot2Engine = BuildTemplate(templates, Recipes()[1]);
  selector->knalpot3Engine = BuildTemplate(templates, Recipes()[2]);
  return selectorNode;
}

}  // namespace km::content
