// Cameras, culling, virtual cameras and the director, headless.
#include <gtest/gtest.h>

#include "platform/camera/CameraDirector.h"
#include "platform/camera/VirtualCamera.h"
#include "platform/core/Device.h"
#include "platform/core/Node.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/Primitives.h"
#include "platform/render/Renderer.h"

using namespace km;

namespace {
// A fixed step makes the frame counts below readable as time: 15 frames are 0.25 s and 60 are one
// second.
constexpr double kDt = 1.0 / 60.0;
void Step(World& w, int frames) {
  for (int i = 0; i < frames; ++i) w.RunFrame(kDt);
}
// Compares by distance, so the tolerance covers the whole vector and not each axis; a NaN in
// either vector fails the check too.
void ExpectNear(const vec3& a, const vec3& b, float tol, const char* what = "") {
  EXPECT_NEAR(glm::distance(a, b), 0.0f, tol) << what << " (" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                               << b.x << ", " << b.y << ", " << b.z << ")";
}
}  // namespace

TEST(Cameras, MainCameraAndDrawOrder) {
  World w;
  // Main() takes no world as an argument, so this also needs cameras from worlds destroyed by
  // earlier tests to be gone.
  EXPECT_EQ(Camera::Main(), nullptr);
  auto* a = w.CreateNode("A")->Add<Camera>();
  auto* b = w.CreateNode("B")->Add<Camera>();
  a->depth = 5;
  b->depth = -1;
  EXPECT_EQ(Camera::Main(), b) << "no camera marked main: the lowest depth";
  a->isMain = true;
  EXPECT_EQ(Camera::Main(), a);
  auto order = Camera::AllInDrawOrder();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], b);
  a->SetEnabled(false);
  EXPECT_EQ(Camera::Main(), b) << "a switched-off camera is not the main camera";
  EXPECT_EQ(Camera::AllInDrawOrder().size(), 1u);
}

TEST(Cameras, ProjectionAndRaysAgree) {
  World w;
  // Set before any projection, because the expected pixels come from it: 1280 / 2 = 640 and 720 /
  // 2 = 360.
  Screen::SetSize(1280, 720);
  Node* n = w.CreateNode("Cam");
  n->SetPosition(vec3(0, 2, -10));
  auto* cam = n->Add<Camera>();
  vec3 centre = cam->WorldToScreenPoint(vec3(0, 2, 0));
  EXPECT_NEAR(centre.x, 640, 0.5f);
  EXPECT_NEAR(centre.y, 360, 0.5f);
  // z carries the distance in front of the camera in world units: from z = -10 to z = 0 is 10.
  EXPECT_NEAR(centre.z, 10, 1e-4f);
  vec3 right = cam->WorldToScreenPoint(vec3(3, 2, 0));
  EXPECT_GT(right.x, 640) << "+x is to the right on screen";
  Ray r = cam->ScreenPointToRay(vec2(right.x, right.y));
  // Cuts the ray with the plane z = 0. Dividing by direction.z makes the result independent of the
  // direction's length and of where along the ray the origin lies, so only the line itself is
  // tested.
  vec3 hit = r.origin + r.direction * ((0 - r.origin.z) / r.direction.z);
  ExpectNear(hit, vec3(3, 2, 0), 1e-3f);
}

TEST(Cameras, RenderersOutsideEveryViewAreNotVisible) {
  World w;
  Screen::SetSize(640, 360);
  Node* cn = w.CreateNode("Cam");
  auto* cam = cn->Add<Camera>();
  cam->farClip = 100;
  auto box = Primitives::Box();
  auto place = [&](const char* name, vec3 at) {
    Node* n = w.CreateNode(name);
    n->SetPosition(at);
    auto* r = n->Add<MeshRenderer>();
    r->mesh = box;
    return r;
  };
  auto* ahead = place("Ahead", vec3(0, 0, 10));
  auto* behind = place("Behind", vec3(0, 0, -10));
  auto* beyondFar = place("Far", vec3(0, 0, 150));
  // The centre is 0.3 past the far clip of 100, so a cull that tested only centres would drop this
  // box.
  auto* edge = place("Edge", vec3(0, 0, 100.3f));  // its near face is just inside the far plane
  // Visibility is worked out while a frame runs, so each change of cameras below needs a step
  // before IsVisible() is read.
  Step(w, 1);
  EXPECT_TRUE(ahead->IsVisible());
  EXPECT_FALSE(behind->IsVisible());
  EXPECT_FALSE(beyondFar->IsVisible());
  EXPECT_TRUE(edge->IsVisible());
  // A second camera that looks back sees what the first cannot.
  Node* back = w.CreateNode("Back");
  // Half a turn about y points this camera along -z, towards the box at z = -10.
  back->SetEuler(vec3(0, 180, 0));
  back->Add<Camera>();
  Step(w, 1);
  EXPECT_TRUE(behind->IsVisible());
  // Only the camera looking back remains, so the box ahead must lose the visible state it had two
  // frames ago.
  cam->SetEnabled(false);
  Step(w, 1);
  EXPECT_FALSE(ahead->IsVisible());
}

// A camera painted over by a later one that clears the whole screen is neither drawn nor counts
// for visibility; one that leaves some of the screen (a corner, or only its depth) keeps it.
TEST(Cameras, ACameraHiddenByAWholeScreenCameraAboveItSeesNothing) {
  struct Case {
    const char* name;
    CameraClear clear;
    vec4 viewport;
    bool lowerStillSees;
  };
  const Case cases[] = {
      {"sky, whole screen", CameraClear::Sky, vec4(0, 0, 1, 1), false},
      {"colour, whole screen", CameraClear::SolidColor, vec4(0, 0, 1, 1), false},
      {"depth only", CameraClear::DepthOnly, vec4(0, 0, 1, 1), true},
      {"nothing cleared", CameraClear::Nothing, vec4(0, 0, 1, 1), true},
      {"a corner", CameraClear::Sky, vec4(0.5f, 0.5f, 0.5f, 0.5f), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world for each case, so that no camera of the previous one can see the box or cover
    // the lower view.
    World w;
    Screen::SetSize(640, 360);
    w.CreateNode("Low")->Add<Camera>();
    Node* upper = w.CreateNode("Upper");
    upper->SetEuler(vec3(0, 180, 0));  // looks the other way: sees nothing the lower one sees
    auto* top = upper->Add<Camera>();
    // Higher depth draws later, which puts this camera on top of the lower one, left at its
    // default depth.
    top->depth = 5;
    top->clearFlags = c.clear;
    top->viewport = c.viewport;
    Node* n = w.CreateNode("Ahead");
    n->SetPosition(vec3(0, 0, 10));
    auto* ahead = n->Add<MeshRenderer>();
    ahead->mesh = Primitives::Box();
    Step(w, 1);
    // Only the lower camera faces the box, so the box's visibility tells whether that camera was
    // counted.
    EXPECT_EQ(ahead->IsVisible(), c.lowerStillSees);
    // The control for each case: with the upper camera off the box must show, so a false above
    // came from the covering and not from where the box stands.
    top->SetEnabled(false);
    Step(w, 1);
    EXPECT_TRUE(ahead->IsVisible());
  }
}

TEST(VirtualCameras, DirectorTakesTheHighestPriorityPoseAfterLateTicks) {
  World w;
  Node* camNode = w.CreateNode("Main Camera");
  camNode->Add<Camera>();
  auto* director = camNode->Add<CameraDirector>();
  auto* low = w.CreateNode("Low")->Add<VirtualCamera>();
  auto* high = w.CreateNode("High")->Add<VirtualCamera>();
  low->priority = 5;
  high->priority = 20;
  low->GetNode().SetPosition(vec3(1, 0, 0));
  high->GetNode().SetPosition(vec3(0, 7, 0));
  high->fieldOfView = 40;
  Step(w, 1);
  EXPECT_EQ(CameraDirector::ActiveVirtualCamera(), high);
  EXPECT_EQ(CameraDirector::FirstActive(), director);
  EXPECT_EQ(director->OutputCamera(), camNode->Get<Camera>());
  ExpectNear(camNode->Position(), vec3(0, 7, 0), 1e-5f, "the first camera is taken as it is, no glide");
  // The lens travels with the pose: the winner's field of view reaches the real camera.
  EXPECT_FLOAT_EQ(camNode->Get<Camera>()->fieldOfView, 40);

  // Set before the switch, so that a single frame is enough to reach the remaining camera at x =
  // 1.
  director->blendTime = 0;
  high->SetEnabled(false);
  Step(w, 1);
  ExpectNear(camNode->Position(), vec3(1, 0, 0), 1e-5f, "blend time 0 cuts");
  // Checked without a step: switching the director off must take effect at once.
  director->SetEnabled(false);
  EXPECT_EQ(CameraDirector::FirstActive(), nullptr);
}

TEST(VirtualCameras, SwitchingGlidesOverTheBlendTime) {
  World w;
  Node* camNode = w.CreateNode("Main Camera");
  camNode->Add<Camera>();
  auto* director = camNode->Add<CameraDirector>();
  // 0.5 s is 30 frames of kDt.
  director->blendTime = 0.5f;
  auto* intro = w.CreateNode("Intro")->Add<VirtualCamera>();
  intro->priority = 50;
  auto* race = w.CreateNode("Race")->Add<VirtualCamera>();
  race->GetNode().SetPosition(vec3(10, 0, 0));
  Step(w, 1);
  // The intro stands at the origin and the race camera at x = 10, so this shows that priority 50
  // won.
  ExpectNear(camNode->Position(), vec3(0), 1e-5f);
  intro->SetEnabled(false);  // "GO!": the race camera takes over
  Step(w, 15);               // a quarter second: halfway through the blend, eased
  EXPECT_TRUE(director->IsBlending());
  // Halfway from 0 to 10 is 5. A linear glide covers 0.33 a frame and an eased one moves faster in
  // the middle, so 0.6 leaves room for about a frame either way.
  EXPECT_NEAR(camNode->Position().x, 5.0f, 0.6f);
  // 31 frames in all, one more than the blend's 30, so rounding in the summed steps cannot leave
  // it unfinished.
  Step(w, 16);
  EXPECT_FALSE(director->IsBlending());
  ExpectNear(camNode->Position(), vec3(10, 0, 0), 1e-4f);
}

TEST(VirtualCameras, FollowWithDampingAndSnap) {
  World w;
  Node* bike = w.CreateNode("Bike");
  bike->SetEuler(vec3(0, 90, 0));  // heading +x
  Node* vcNode = w.CreateNode("RaceCam");
  auto* vc = vcNode->Add<VirtualCamera>();
  vc->follow = bike;
  vc->lookAt = bike;
  // The offset is in the bike's own axes: with its +z turned to world +x, (0, 2, -5) lands at (-5,
  // 2, 0).
  vc->followOffset = vec3(0, 2, -5);
  vc->lookAtOffset = vec3(0);
  vc->positionDamping = 0.2f;
  // Despite the damping, the first frame must land exactly on the offset and not drift there from
  // the origin.
  Step(w, 1);
  ExpectNear(vcNode->Position(), vec3(-5, 2, 0), 1e-4f, "behind the bike along its heading");
  ExpectNear(vcNode->Forward(), glm::normalize(vec3(5, -2, 0)), 1e-3f, "looking at the bike");

  // Moves the wanted position 20 units, from x = -5 to 20 - 5 = 15.
  bike->SetPosition(vec3(20, 0, 0));
  Step(w, 1);
  float lag = glm::distance(vcNode->Position(), vec3(15, 2, 0));
  EXPECT_GT(lag, 1.0f) << "damped: not there in one frame";
  // One second is five times the damping of 0.2, enough to close the 20 units to within 0.01.
  Step(w, 60);
  ExpectNear(vcNode->Position(), vec3(15, 2, 0), 0.01f, "settles on the offset");

  // The follow target stays set, so the exact match after the next frame shows that following is
  // held off for that frame.
  vc->Snap(vec3(100, 50, 0), AngleAxis(30, kUp));
  Step(w, 1);
  ExpectNear(vcNode->Position(), vec3(100, 50, 0), 1e-4f, "a snapped pose holds for its frame");
  Step(w, 1);
  // Asks only that the camera has started back from about 97.6 units away, not how far one frame
  // takes it.
  EXPECT_LT(glm::distance(vcNode->Position(), vec3(15, 2, 0)), glm::distance(vec3(100, 50, 0), vec3(15, 2, 0)))
      << "and damping resumes from it";
}
