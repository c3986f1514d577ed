// Queries by type, answered from the world's per-type registries: what they return while the
// scene changes under them, in what order, and across subtrees switched off and on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

class Tagged : public Behaviour {
 public:
  explicit Tagged(std::string t = "") : tag(std::move(t)) {}
  std::string tag;
};
class Fast : public Tagged {
 public:
  using Tagged::Tagged;
  void Tick() override {}
};
class Slow : public Tagged {
 public:
  using Tagged::Tagged;
};
class Unrelated : public Behaviour {};

template <class T>
std::vector<std::string> Tags(World& w, bool includeInactive = false) {
  std::vector<std::string> out;
  for (T* t : w.FindAll<T>(includeInactive)) out.push_back(t->tag);
  return out;
}
using Names = std::vector<std::string>;

class Registry : public test::HeadlessWorld {};

TEST_F(Registry, OrderIsTheOrderAddedAcrossDerivedTypesWhetherQueriedBeforeOrAfter) {
  // One query before anything exists, so that registry follows additions; the others are
  // built from the scene as it stands at their first query. Both must agree.
  EXPECT_TRUE(world->FindAll<Tagged>().empty());
  Node* a = world->CreateNode("a");
  Node* b = world->CreateNode("b");
  a->Add<Fast>("f1");
  b->Add<Slow>("s1");
  a->CreateChild("deep")->Add<Fast>("f2");
  b->Add<Unrelated>();
  b->Add<Slow>("s2");
  EXPECT_EQ(Tags<Tagged>(*world), (Names{"f1", "s1", "f2", "s2"}));
  EXPECT_EQ(Tags<Fast>(*world), (Names{"f1", "f2"}));
  EXPECT_EQ(Tags<Slow>(*world), (Names{"s1", "s2"}));

  // Taking one from the middle keeps the others in place; a newcomer goes last, even when it
  // sits earlier in the hierarchy.
  world->DestroyImmediate(b->Get<Slow>());
  Node* first = world->CreateNode("first");
  first->SetAsFirstSibling();
  first->Add<Slow>("s3");
  EXPECT_EQ(Tags<Tagged>(*world), (Names{"f1", "f2", "s2", "s3"}));
  EXPECT_EQ(Tags<Slow>(*world), (Names{"s2", "s3"}));
  EXPECT_EQ(world->FindFirst<Slow>()->tag, "s2");
  EXPECT_EQ(world->FindAll<Unrelated>().size(), 1u);
}

TEST_F(Registry, CreatedDisabledReEnabledAndDestroyedInsideATick) {
  // One tick does all of it and records what the query says after each step.
  class Juggler : public Behaviour {
   public:
    std::vector<Names> seen;
    int frame = 0;
    void Tick() override {
      World& w = GetWorld();
      if (frame++ > 0) {
        seen.push_back(Tags<Tagged>(w));
        return;
      }
      Node* n = w.CreateNode("made in a tick");
      auto* made = n->Add<Slow>("made");
      seen.push_back(Tags<Tagged>(w));
      made->SetEnabled(false);  // disabled behaviours on active nodes are still found
      seen.push_back(Tags<Tagged>(w));
      n->SetActive(false);
      seen.push_back(Tags<Tagged>(w));
      n->SetActive(true);
      made->SetEnabled(true);
      seen.push_back(Tags<Tagged>(w));
      w.Destroy(w.FindNode("doomed"));  // deferred: found until the end of the frame
      seen.push_back(Tags<Tagged>(w));
      w.DestroyImmediate(w.FindNode("gone"));
      seen.push_back(Tags<Tagged>(w));
      // Destroying while walking the query's answer: the rest of the walk is unaffected.
      for (Tagged* t : w.FindAll<Tagged>())
        if (t->tag == "made") w.DestroyImmediate(t);
      seen.push_back(Tags<Tagged>(w));
    }
  };
  world->CreateNode("doomed")->Add<Fast>("doomed");
  world->CreateNode("gone")->Add<Fast>("gone");
  auto* juggler = world->CreateNode("juggler")->Add<Juggler>();
  Frame();
  Frame();
  ASSERT_EQ(juggler->seen.size(), 8u);
  EXPECT_EQ(juggler->seen[0], (Names{"doomed", "gone", "made"}));
  EXPECT_EQ(juggler->seen[1], (Names{"doomed", "gone", "made"}));
  EXPECT_EQ(juggler->seen[2], (Names{"doomed", "gone"}));
  EXPECT_EQ(juggler->seen[3], (Names{"doomed", "gone", "made"}));
  EXPECT_EQ(juggler->seen[4], (Names{"doomed", "gone", "made"}));
  EXPECT_EQ(juggler->seen[5], (Names{"doomed", "made"}));
  EXPECT_EQ(juggler->seen[6], (Names{"doomed"}));
  EXPECT_EQ(juggler->seen[7], (Names{}));  // the next frame: the deferred one went at its end
}

TEST_F(Registry, SubtreeSwitchedOffAndOnAgain) {
  Node* root = world->CreateNode("root");
  Node* mid = root->CreateChild("mid");
  Node* leaf = mid->CreateChild("leaf");
  Node* asleep = mid->CreateChild("asleep");
  root->Add<Slow>("root");
  leaf->Add<Slow>("leaf");
  asleep->Add<Slow>("asleep");
  asleep->SetActive(false);
  EXPECT_EQ(Tags<Slow>(*world), (Names{"root", "leaf"}));

  mid->SetActive(false);
  EXPECT_EQ(Tags<Slow>(*world), (Names{"root"}));
  EXPECT_EQ(Tags<Slow>(*world, true), (Names{"root", "leaf", "asleep"}));
  EXPECT_FALSE(leaf->ActiveInHierarchy());

  // Moving a node under a switched-off parent puts it out of sight, and back again.
  Node* wanderer = world->CreateNode("wanderer");
  wanderer->Add<Slow>("wanderer");
  wanderer->SetParent(mid);
  EXPECT_EQ(Tags<Slow>(*world), (Names{"root"}));
  EXPECT_FALSE(wanderer->ActiveInHierarchy());
  Node* bornAsleep = mid->CreateChild("born asleep");  // a new child takes its parent's state
  EXPECT_FALSE(bornAsleep->ActiveInHierarchy());

  // The whole subtree reads active again before any of its OnEnable runs.
  class Watcher : public Behaviour {
   public:
    Ref<Node> below;
    bool sawBelowActive = false;
    void OnEnable() override { sawBelowActive = below && below->ActiveInHierarchy(); }
  };
  auto* watcher = mid->Add<Watcher>();
  watcher->below = leaf;
  mid->SetActive(true);
  EXPECT_TRUE(watcher->sawBelowActive);
  EXPECT_EQ(Tags<Slow>(*world), (Names{"root", "leaf", "wanderer"}));
  EXPECT_FALSE(asleep->ActiveInHierarchy());  // its own flag still holds it off
  wanderer->SetParent(nullptr);
  root->SetActive(false);
  EXPECT_EQ(Tags<Slow>(*world), (Names{"wanderer"}));
}

}  // namespace
}  // namespace km
