// The behaviour lifecycle and the frame order, as game code relies on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/HeadlessWorld.h"

namespace km {
namespace {

// Checks when a world calls its behaviours' hooks by having each call write "tag.Hook" into a
// journal and comparing that with the expected order. Recorder behaviours reach the running test's
// journal through a global pointer, which the fixture sets once the base world is up and clears
// after it is torn down. Frame() drives the hooks. Tests clear the journal between steps, so a
// comparison covers only the calls made since then.
std::vector<std::string>* g_journal = nullptr;
// Drops the entry while no journal is installed, so a hook that fires outside that window does not
// write through a null pointer.
void Note(const std::string& s) {
  if (g_journal) g_journal->push_back(s);
}

class Recorder : public Behaviour {
 public:
  // The tag keeps recorders apart in the shared journal, as "P" and "C" do in the destruction
  // test.
  explicit Recorder(std::string tag = "R") : tag_(std::move(tag)) {}
  void OnCreate() override { Note(tag_ + ".OnCreate"); }
  void OnEnable() override { Note(tag_ + ".OnEnable"); }
  void OnDisable() override { Note(tag_ + ".OnDisable"); }
  void OnStart() override { Note(tag_ + ".OnStart"); }
  void PhysicsTick() override { Note(tag_ + ".PhysicsTick"); }
  void Tick() override { Note(tag_ + ".Tick"); }
  void LateTick() override { Note(tag_ + ".LateTick"); }
  void OnDestroy() override { Note(tag_ + ".OnDestroy"); }
  std::string tag_;
};

class Lifecycle : public test::HeadlessWorld {
 protected:
  void SetUp() override {
    HeadlessWorld::SetUp();
    g_journal = &journal;
  }
  // The base tears down first, while the pointer still leads to a live journal, so hooks fired by
  // the teardown can write to it. Clearing it afterwards keeps the global from outliving the
  // fixture's member.
  void TearDown() override {
    HeadlessWorld::TearDown();
    g_journal = nullptr;
  }
  int CountOf(const std::string& s) const { return static_cast<int>(std::count(journal.begin(), journal.end(), s)); }
  std::vector<std::string> journal;
};

TEST_F(Lifecycle, HooksRunInFrameOrder) {
  Node* n = world->CreateNode("n");
  n->Add<Recorder>();
  // Add runs OnCreate and OnEnable before it returns; OnStart waits for the frame.
  EXPECT_EQ(journal, (std::vector<std::string>{"R.OnCreate", "R.OnEnable"}));
  journal.clear();
  Frame(0.02);  // exactly one physics step
  EXPECT_EQ(journal, (std::vector<std::string>{"R.OnStart", "R.PhysicsTick", "R.Tick", "R.LateTick"}));
}

TEST_F(Lifecycle, RoutinesResumeBetweenTickAndLateTick) {
  class WithRoutine : public Recorder {
   public:
    // Replaces the recorder's OnStart, so this class writes no "R.OnStart".
    void OnStart() override { StartRoutine(Run()); }
    Routine Run() {
      co_await NextFrame{};
      Note("routine");
    }
  };
  world->CreateNode("n")->Add<WithRoutine>();
  Frame(0.001);
  journal.clear();
  // The two frames add up to 2 ms, well below the 20 ms physics step, so no PhysicsTick appears in
  // the expected list.
  Frame(0.001);
  EXPECT_EQ(journal, (std::vector<std::string>{"R.Tick", "routine", "R.LateTick"}));
}

TEST_F(Lifecycle, BehaviourAddedDuringATickStartsBeforeItsFirstTick) {
  class Spawner : public Behaviour {
   public:
    bool done = false;
    void Tick() override {
      // Without the flag each tick would add another recorder and the count of "Late.OnStart"
      // would pass one.
      if (done) return;
      done = true;
      GetNode().Add<Recorder>("Late");
    }
  };
  world->CreateNode("n")->Add<Spawner>();
  Frame();
  ASSERT_FALSE(journal.empty());
  Frame();
  auto start = std::find(journal.begin(), journal.end(), "Late.OnStart");
  auto tick = std::find(journal.begin(), journal.end(), "Late.Tick");
  ASSERT_NE(start, journal.end());
  ASSERT_NE(tick, journal.end());
  // The journal is not cleared between the two frames, so the positions compare across both,
  // whichever frame the start falls in.
  EXPECT_LT(start - journal.begin(), tick - journal.begin());
  EXPECT_EQ(CountOf("Late.OnStart"), 1);
}

TEST_F(Lifecycle, DisablingANodeCascadesToEverythingBelowIt) {
  Node* parent = world->CreateNode("parent");
  Node* child = parent->CreateChild("child");
  Node* offChild = parent->CreateChild("off");
  child->Add<Recorder>("C");
  // Switched off before the recorder is added, which holds back even OnCreate until the activation
  // at the end of the test.
  offChild->SetActive(false);
  offChild->Add<Recorder>("Off");
  Frame();
  journal.clear();

  parent->SetActive(false);
  // The exact list also shows that "Off", already asleep, gets no second OnDisable.
  EXPECT_EQ(journal, (std::vector<std::string>{"C.OnDisable"}));
  EXPECT_FALSE(child->ActiveInHierarchy());
  // ActiveSelf is the node's own switch, which the parent's change leaves alone; only the
  // hierarchy's answer turns false.
  EXPECT_TRUE(child->ActiveSelf());
  Frame();
  EXPECT_EQ(CountOf("C.Tick"), 0);

  journal.clear();
  parent->SetActive(true);
  EXPECT_EQ(journal, (std::vector<std::string>{"C.OnEnable"}));  // the inactive child stays asleep
  EXPECT_FALSE(offChild->ActiveInHierarchy());

  journal.clear();
  offChild->SetActive(true);  // first activation creates it
  EXPECT_EQ(journal, (std::vector<std::string>{"Off.OnCreate", "Off.OnEnable"}));
}

TEST_F(Lifecycle, DisabledBehaviourGetsNoTicksAndReEnablingDoesNotStartTwice) {
  auto* r = world->CreateNode("n")->Add<Recorder>();
  Frame();
  r->SetEnabled(false);
  journal.clear();
  Frame();
  EXPECT_TRUE(journal.empty());
  r->SetEnabled(true);
  Frame();
  EXPECT_EQ(CountOf("R.OnEnable"), 1);
  // OnStart ran in the first frame, before the journal was cleared, so any entry here would be a
  // second start.
  EXPECT_EQ(CountOf("R.OnStart"), 0);
  EXPECT_EQ(CountOf("R.Tick"), 1);
}

TEST_F(Lifecycle, DestroyedObjectsDisableAndDestroyExactlyOnce) {
  Node* parent = world->CreateNode("parent");
  parent->Add<Recorder>("P");
  parent->CreateChild("child")->Add<Recorder>("C");
  Frame();
  journal.clear();
  world->Destroy(parent);
  world->Destroy(parent);  // a second request changes nothing
  // The child can still be found because destruction waits for the frame. It is now asked for both
  // directly and through its parent, yet its hooks may run only once.
  world->Destroy(parent->FindChild("child"));
  Frame();
  EXPECT_EQ(CountOf("P.OnDisable"), 1);
  EXPECT_EQ(CountOf("P.OnDestroy"), 1);
  EXPECT_EQ(CountOf("C.OnDisable"), 1);
  EXPECT_EQ(CountOf("C.OnDestroy"), 1);
  EXPECT_EQ(CountOf("P.Tick"), 0);  // waiting for destruction: no more ticks
  EXPECT_EQ(world->NodeCount(), 0u);
}

TEST_F(Lifecycle, DeferredDestructionLandsAtTheEndOfTheFrame) {
  class Killer : public Behaviour {
   public:
    Ref<Node> victim;
    bool aliveAfterRequest = false;
    void Tick() override {
      if (!victim) return;
      GetWorld().Destroy(victim.Get());
      // Read in the same Tick as the request, to show that the reference still holds until the
      // frame ends.
      aliveAfterRequest = static_cast<bool>(victim);
    }
  };
  Node* victim = world->CreateNode("victim");
  auto* rec = victim->Add<Recorder>("V");
  Ref<Recorder> recRef(rec);
  auto* killer = world->CreateNode("killer")->Add<Killer>();
  killer->victim = victim;
  Frame();
  EXPECT_TRUE(killer->aliveAfterRequest);
  EXPECT_FALSE(killer->victim);
  EXPECT_FALSE(recRef);
  // OnDestroy ran after every LateTick of the frame.
  auto destroyAt = std::find(journal.begin(), journal.end(), "V.OnDestroy");
  ASSERT_NE(destroyAt, journal.end());
  EXPECT_EQ(destroyAt + 1, journal.end());
}

TEST_F(Lifecycle, RefsReadEmptyAfterDestructionEvenWhenTheSlotIsReused) {
  Node* a = world->CreateNode("a");
  Ref<Node> ref(a);
  // No Frame() follows: the reference must read empty as soon as this returns.
  world->DestroyImmediate(a);
  EXPECT_FALSE(ref);
  EXPECT_EQ(ref.Get(), nullptr);
  Node* b = world->CreateNode("b");  // likely takes the freed slot
  EXPECT_FALSE(ref);
  EXPECT_TRUE(Ref<Node>(b));
}

TEST_F(Lifecycle, BehaviourDestroyedAloneLeavesItsNode) {
  Node* n = world->CreateNode("n");
  auto* r = n->Add<Recorder>();
  Frame();
  journal.clear();
  world->Destroy(r);
  Frame();
  // Destruction was asked for before the frame: no more ticks, then disable and destroy.
  EXPECT_EQ(journal, (std::vector<std::string>{"R.OnDisable", "R.OnDestroy"}));
  EXPECT_EQ(n->Get<Recorder>(), nullptr);
  EXPECT_EQ(world->FindNode("n"), n);
}

}  // namespace
}  // namespace km
