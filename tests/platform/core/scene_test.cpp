// Scene graph: transforms, hierarchy, queries and scene loading.
#include <gtest/gtest.h>

#include "platform/core/Scenes.h"
#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

// Builds small node trees in a headless world and checks what the world and its nodes report
// afterwards. Poses are compared within a float tolerance, because turning and scaling round off.
// Queries are checked with empty behaviour types whose only use is to be found. The loading tests
// register builder functions under a name, ask for that scene either at once or through a request
// that a later frame carries out, then look at which nodes are left and how far the scene clock
// has run.
constexpr float kEps = 1e-4f;

// Compares axis by axis, so a failure shows which component is off.
void ExpectNear(const vec3& a, const vec3& b) {
  EXPECT_NEAR(a.x, b.x, kEps);
  EXPECT_NEAR(a.y, b.y, kEps);
  EXPECT_NEAR(a.z, b.z, kEps);
}

// Two types with nothing in them: one is added to nodes, the other never is, so a query for it has
// to come back empty.
class Marker : public Behaviour {};
class OtherMarker : public Behaviour {};

using SceneGraph = test::HeadlessWorld;

TEST_F(SceneGraph, WorldPoseComposesThroughParents) {
  Node* parent = world->CreateNode("parent");
  parent->SetLocalPosition({10, 0, 0});
  parent->SetLocalRotation(AngleAxis(90, kUp));  // +z now points along +x
  parent->SetLocalScale(vec3(2));
  Node* child = parent->CreateChild("child");
  child->SetLocalPosition({0, 0, 1});
  // The local (0, 0, 1) is scaled to (0, 0, 2), turned to (2, 0, 0), then moved by the parent's
  // (10, 0, 0).
  ExpectNear(child->Position(), {12, 0, 0});
  ExpectNear(child->Forward(), {1, 0, 0});
  ExpectNear(parent->InverseTransformPoint(child->Position()), {0, 0, 1});

  child->SetPosition({10, 0, -4});  // world → local goes through the parent's scale and turn
  // The offset from the parent is (0, 0, -4). Undoing the quarter turn gives (4, 0, 0), and
  // undoing the scale of 2 gives (2, 0, 0).
  ExpectNear(child->LocalPosition(), {2, 0, 0});
  parent->SetLocalPosition({0, 0, 0});  // moving the parent moves the child
  ExpectNear(child->Position(), {0, 0, -4});
}

TEST_F(SceneGraph, ReparentingKeepsTheWorldPoseWhenAsked) {
  Node* a = world->CreateNode("a");
  a->SetLocalPosition({5, 0, 0});
  a->SetLocalRotation(AngleAxis(45, kUp));
  Node* b = world->CreateNode("b");
  b->SetLocalPosition({1, 2, 3});
  // Keeping the world pose means b's local position has to be worked out anew against a's offset
  // and 45 degree turn.
  b->SetParent(a, true);
  ExpectNear(b->Position(), {1, 2, 3});
  EXPECT_EQ(b->Parent(), a);
  b->SetParent(nullptr, false);
  EXPECT_EQ(b->Parent(), nullptr);
  // A node that loses its parent joins the roots at the end, behind a.
  EXPECT_EQ(world->Roots().back(), b);
}

TEST_F(SceneGraph, ChildOrderCanBeChanged) {
  Node* p = world->CreateNode("p");
  Node* c0 = p->CreateChild("c0");
  Node* c1 = p->CreateChild("c1");
  Node* c2 = p->CreateChild("c2");
  c2->SetAsFirstSibling();
  EXPECT_EQ(p->Children(), (std::vector<Node*>{c2, c0, c1}));
  // The index is the place the node ends up in: with c2 taken out the list is c0, c1, and c2 goes
  // in at 1.
  c2->SetSiblingIndex(1);
  EXPECT_EQ(p->Children(), (std::vector<Node*>{c0, c2, c1}));
  EXPECT_EQ(c1->SiblingIndex(), 2);
  EXPECT_EQ(p->FindChild("c2"), c2);
}

TEST_F(SceneGraph, QueriesByTypeNameChildrenAndParents) {
  Node* root = world->CreateNode("root");
  Node* mid = root->CreateChild("mid");
  Node* leaf = mid->CreateChild("leaf");
  Node* hidden = root->CreateChild("hidden");
  auto* rootMarker = root->Add<Marker>();
  auto* leafMarker = leaf->Add<Marker>();
  auto* hiddenMarker = hidden->Add<Marker>();
  // Switched off only after its marker was added, so the marker exists but plain queries pass over
  // it.
  hidden->SetActive(false);

  EXPECT_EQ(world->FindAll<Marker>().size(), 2u);
  EXPECT_EQ(world->FindAll<Marker>(true).size(), 3u);
  EXPECT_EQ(world->FindFirst<OtherMarker>(), nullptr);
  EXPECT_EQ(world->FindNode("leaf"), leaf);
  EXPECT_EQ(world->FindNode("hidden"), nullptr);
  EXPECT_EQ(world->FindNode("hidden", true), hidden);
  EXPECT_EQ(leaf->Get<Marker>(), leafMarker);
  EXPECT_EQ(mid->Get<Marker>(), nullptr);
  // mid has no marker of its own, so the search has to go down to leaf here and up to root on the
  // next line.
  EXPECT_EQ(mid->GetInChildren<Marker>(), leafMarker);
  EXPECT_EQ(mid->GetInParent<Marker>(), rootMarker);
  EXPECT_EQ(root->GetAllInChildren<Marker>().size(), 2u);
  EXPECT_EQ(root->GetAllInChildren<Marker>(true).size(), 3u);
  // hidden was created after mid, so its marker follows everything in mid's subtree.
  EXPECT_EQ(root->GetAllInChildren<Marker>(true).back(), hiddenMarker);
}

// An empty type. What keeps the node through a load is the KeepAcrossLoads call, not this
// behaviour.
class Survivor : public Behaviour {};

// Only this scene adds a Marker, so a count of zero after the switch to the other scene shows that
// its contents went.
void BuildAlpha(World& w) {
  w.CreateNode("alpha-thing")->Add<Marker>();
}
void BuildBeta(World& w) { w.CreateNode("beta-thing"); }

TEST_F(SceneGraph, LoadingASceneReplacesAllButSurvivorsAndTellsItsName) {
  Scenes::Register("TestAlpha", BuildAlpha);
  Scenes::Register("TestBeta", BuildBeta);
  std::vector<std::string> loaded;
  // Added before the first load, so that both names are recorded, in load order.
  world->AddSceneLoadedHandler([&](const std::string& name) { loaded.push_back(name); });

  ASSERT_TRUE(world->LoadSceneNow("TestAlpha"));
  Node* keeper = world->CreateNode("keeper");
  keeper->Add<Survivor>();
  world->KeepAcrossLoads(keeper);
  Frames(3);
  EXPECT_NEAR(Time::SinceSceneLoad(), 3.0f / 60.0f, 1e-4f);

  world->LoadScene("TestBeta");  // asked between frames: lands before the next one
  EXPECT_EQ(world->ActiveSceneName(), "TestAlpha");
  Frame();
  EXPECT_EQ(world->ActiveSceneName(), "TestBeta");
  EXPECT_EQ(world->FindNode("alpha-thing"), nullptr);
  EXPECT_NE(world->FindNode("beta-thing"), nullptr);
  EXPECT_EQ(world->FindNode("keeper"), keeper);
  EXPECT_EQ(world->FindAll<Marker>().size(), 0u);
  EXPECT_EQ(loaded, (std::vector<std::string>{"TestAlpha", "TestBeta"}));
  // The load landed before the frame ran, so that frame's 1/60 s already counts for the new scene.
  EXPECT_NEAR(Time::SinceSceneLoad(), 1.0f / 60.0f, 1e-6f);
}

class SceneSwitcher : public Behaviour {
 public:
  void Tick() override { GetWorld().LoadScene("TestBeta"); }
};

TEST_F(SceneGraph, LoadAskedDuringAFrameLandsAtItsEnd) {
  Scenes::Register("TestBeta", BuildBeta);
  world->CreateNode("switcher")->Add<SceneSwitcher>();
  Frame();
  EXPECT_EQ(world->ActiveSceneName(), "TestBeta");
  EXPECT_EQ(world->FindNode("switcher"), nullptr);
  // The load came after the frame's ticks, so no time has yet passed in the new scene, unlike a
  // load asked between frames.
  EXPECT_NEAR(Time::SinceSceneLoad(), 0.0f, 1e-6f);
}

TEST_F(SceneGraph, UnknownSceneKeepsTheCurrentOne) {
  Scenes::Register("TestAlpha", BuildAlpha);
  ASSERT_TRUE(world->LoadSceneNow("TestAlpha"));
  // Has to exist before the failing load, or the warning would not be captured.
  LogCapture log;
  EXPECT_FALSE(world->LoadSceneNow("NoSuchScene"));
  EXPECT_EQ(world->ActiveSceneName(), "TestAlpha");
  EXPECT_NE(world->FindNode("alpha-thing"), nullptr);
  EXPECT_TRUE(log.ContainsWarning("NoSuchScene"));
}

}  // namespace
}  // namespace km
