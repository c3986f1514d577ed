/*
 * Gives each physics test a fresh start: default layer collisions, queries that hit triggers, and
 * a clock whose fixed step equals the frame time that `Step` and `Simulate` pass on. Scenery
 * helpers add nodes to that world, and tests then step it.
 */
#pragma once
// A headless world stepped at the fixed physics step, with helpers for simple scenery.
#include <gtest/gtest.h>

#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "tests/support/HeadlessWorld.h"

namespace km::test {

class PhysicsTest : public HeadlessWorld {
 protected:
  static constexpr double kStep = 0.02;
  void SetUp() override {
    HeadlessWorld::SetUp();
    Physics::ResetLayerCollisions();
    Physics::SetQueriesHitTriggers(true);
    world->GetClock().fixedStep = static_cast<float>(kStep);
  }
  void TearDown() override {
    // Layer settings are static, not part of the world, so they are reset here too.
    Physics::ResetLayerCollisions();
    HeadlessWorld::TearDown();
  }
  void Step(int n = 1) { Frames(n, kStep); }
  // Rounds to whole steps: 0.5 s gives 25.
  void Simulate(double seconds) { Frames(static_cast<int>(std::lround(seconds / kStep)), kStep); }

  // A static box with its top face at y = top.
  BoxCollider* Floor(float top = 0, float size = 200, int layer = 0) {
    Node* n = world->CreateNode("Floor");
    n->SetLayer(layer);
    // The box is 1 high and centred on its node, so top 0 puts the node at -0.5.
    n->SetPosition(vec3(0, top - 0.5f, 0));
    auto* box = n->Add<BoxCollider>();
    box->size = vec3(size, 1, size);
    return box;
  }
  RigidBody* Ball(const vec3& at, float radius = 0.5f, int layer = 0, float mass = 1) {
    Node* n = world->CreateNode("Ball");
    n->SetLayer(layer);
    n->SetPosition(at);
    auto* body = n->Add<RigidBody>();
    body->mass = mass;
    n->Add<SphereCollider>()->radius = radius;
    return body;
  }
};

}  // namespace km::test
