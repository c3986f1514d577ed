// Particle and trail simulation, headless with a fixed frame step.
#include <gtest/gtest.h>

#include "platform/core/Node.h"
#include "platform/core/Random.h"
#include "platform/core/World.h"
#include "platform/render/ParticleEmitter.h"
#include "platform/render/TrailRenderer.h"

using namespace km;

namespace {
constexpr double kDt = 1.0 / 60.0;
void Step(World& w, int frames) {
  for (int i = 0; i < frames; ++i) w.RunFrame(kDt);
}
}  // namespace

TEST(Particles, LiveParticlesNeverExceedTheMaximum) {
  World w;
  Random::Seed(3);
  auto* e = w.CreateNode("Smoke")->Add<ParticleEmitter>();
  e->maxParticles = 45;
  e->rateOverTime = 2000;
  e->startLifetime = FloatRange(0.6f, 1.0f);
  int most = 0;
  for (int i = 0; i < 120; ++i) {
    if (i == 30) e->Emit(500);  // bursts obey the cap too
    Step(w, 1);
    most = std::max(most, e->ParticleCount());
  }
  EXPECT_EQ(most, 45);
  e->maxParticles = 0;
  e->Clear();
  Step(w, 10);
  EXPECT_EQ(e->ParticleCount(), 0);
}

TEST(Particles, NoDrawnFrameNearMeansNoParticlesAndTheSharedDrawsUntouched) {
  World w;
  auto* e = w.CreateNode("Smoke")->Add<ParticleEmitter>();
  e->rateOverTime = 600;
  e->startLifetime = FloatRange(0.5f, 1.0f);
  e->startSpeed = FloatRange(1.0f, 3.0f);
  Step(w, 10);
  ASSERT_GT(e->ParticleCount(), 0);

  // Nobody will see the next frames: the puffs go and none come.
  w.SetDrawnSoon(false);
  Step(w, 30);
  EXPECT_EQ(e->ParticleCount(), 0);

  // Smoke builds up again once a drawn frame is near, and whether it is made or left out, the
  // race's generator draws the same numbers as if the emitter were not there.
  Random::Seed(21);
  Random::Value();
  const float expected = Random::Value();
  Random::Seed(21);
  Random::Value();
  w.SetDrawnSoon(true);
  Step(w, 10);
  EXPECT_GT(e->ParticleCount(), 0);
  EXPECT_EQ(Random::Value(), expected);
}

TEST(Particles, RateSetEveryFrameAndStopLetsParticlesFinish) {
  World w;
  auto* e = w.CreateNode("Smoke")->Add<ParticleEmitter>();
  e->playOnStart = false;
  e->startLifetime = FloatRange(0.5f);
  e->rateOverTime = 60;
  Step(w, 30);
  EXPECT_EQ(e->ParticleCount(), 0) << "not playing until Play()";
  e->Play();
  Step(w, 30);  // half a second at 60 per second
  EXPECT_NEAR(e->ParticleCount(), 30, 1);
  e->rateOverTime = 0;
  Step(w, 12);
  EXPECT_LT(e->ParticleCount(), 30);
  e->rateOverTime = 60;
  e->Stop();
  EXPECT_FALSE(e->IsPlaying());
  int before = e->ParticleCount();
  Step(w, 1);
  EXPECT_LE(e->ParticleCount(), before);
  Step(w, 40);
  EXPECT_EQ(e->ParticleCount(), 0);
}

TEST(Particles, SimulationSpaceGravityAndLifetimeCurves) {
  World w;
  Node* n = w.CreateNode("E");
  auto* local = n->Add<ParticleEmitter>();
  local->rateOverTime = 0;
  local->startSpeed = FloatRange(0);
  local->coneRadius = 0;
  local->startLifetime = FloatRange(2.0f);
  local->sizeOverLifetimeEnabled = true;
  local->sizeOverLifetime = Curve::Linear({{0, 1}, {1, 3}});
  local->colorOverLifetimeEnabled = true;
  local->colorOverLifetime.alphaKeys = {{0, 0}, {0.5f, 1}, {1, 0}};
  Step(w, 1);
  local->Emit(1);
  Step(w, 60);  // one second: halfway through its life
  ASSERT_EQ(local->ParticleCount(), 1);
  const auto& p = local->Particles()[0];
  EXPECT_NEAR(local->SizeOf(p), 2.0f, 0.05f);
  EXPECT_NEAR(local->ColorOf(p).a, 1.0f, 0.05f);
  // Local space: moving the emitter carries its particles along.
  n->SetPosition(vec3(10, 0, 0));
  EXPECT_NEAR(local->WorldPosition(local->Particles()[0]).x, 10.0f, 1e-4f);

  Node* m = w.CreateNode("Falling");
  auto* world = m->Add<ParticleEmitter>();
  world->simulationSpace = SimulationSpace::World;
  world->rateOverTime = 0;
  world->startSpeed = FloatRange(0);
  world->coneRadius = 0;
  world->gravityModifier = 1;
  Step(w, 1);
  world->Emit(1);
  m->SetPosition(vec3(0, 0, 50));
  Step(w, 60);
  vec3 at = world->WorldPosition(world->Particles()[0]);
  EXPECT_NEAR(at.z, 0.0f, 1e-4f) << "world-space particles stay where they were born";
  EXPECT_NEAR(at.y, -0.5f * 9.81f, 0.2f);
}

TEST(Particles, BoxShapeStartsInsideTheBox) {
  World w;
  Random::Seed(11);
  Node* n = w.CreateNode("Rain");
  n->SetPosition(vec3(5, 20, 0));
  auto* e = n->Add<ParticleEmitter>();
  e->shape = EmitterShape::Box;
  e->boxSize = vec3(8, 0, 8);
  e->simulationSpace = SimulationSpace::World;
  e->startSpeed = FloatRange(0);
  e->rateOverTime = 0;
  e->maxParticles = 200;
  Step(w, 1);
  e->Emit(200);
  for (auto& p : e->Particles()) {
    EXPECT_LE(std::abs(p.position.x - 5), 4.0f);
    EXPECT_NEAR(p.position.y, 20.0f, 1e-4f);
    EXPECT_LE(std::abs(p.position.z), 4.0f);
  }
}

TEST(Trails, GrowWhileEmittingAndStopGrowingWhenOff) {
  World w;
  Node* n = w.CreateNode("Wheel");
  auto* t = n->Add<TrailRenderer>();
  t->minVertexDistance = 0.3f;
  t->time = 10;
  // 0.1 per frame: less than the drop distance each frame, so the growth must still add up.
  for (int i = 0; i < 60; ++i) {
    n->SetPosition(vec3(0, 0, i * 0.1f));
    Step(w, 1);
  }
  size_t grown = t->Points().size();
  EXPECT_GE(grown, 15u);
  EXPECT_NEAR(t->Points().back().position.z, 5.9f, 1e-4f) << "the newest point follows the wheel";

  t->emitting = false;
  for (int i = 60; i < 120; ++i) {
    n->SetPosition(vec3(0, 0, i * 0.1f));
    Step(w, 1);
  }
  EXPECT_EQ(t->Points().size(), grown);
  EXPECT_NEAR(t->Points().back().position.z, 5.9f, 1e-4f);

  // Emitting again starts a separate piece instead of bridging the gap.
  t->emitting = true;
  Step(w, 1);
  ASSERT_EQ(t->Points().size(), grown + 1);
  EXPECT_TRUE(t->Points().back().startsPiece);
}

TEST(Trails, PointsFadeAndExpire) {
  World w;
  Node* n = w.CreateNode("Wheel");
  auto* t = n->Add<TrailRenderer>();
  t->time = 0.5f;
  t->startWidth = 0.4f;
  t->endWidth = 0.0f;
  for (int i = 0; i < 20; ++i) {
    n->SetPosition(vec3(i * 1.0f, 0, 0));
    Step(w, 1);
  }
  EXPECT_FLOAT_EQ(t->WidthAt(0), 0.4f);
  EXPECT_FLOAT_EQ(t->WidthAt(0.5f), 0.2f);
  EXPECT_FLOAT_EQ(t->ColorAt(1).a, t->endColor.a);
  size_t live = t->Points().size();
  EXPECT_LE(live, 32u);
  t->emitting = false;
  Step(w, 40);
  EXPECT_TRUE(t->Points().empty());
}
