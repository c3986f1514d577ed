// A big mesh that keeps its built shape in the data directory: the next load of the same mesh
// reads it back and rides exactly as the build did; a damaged or foreign file is built anew.
#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/core/Log.h"
#include "tests/platform/physics/PhysicsFixture.h"

namespace km::test {
namespace {

class KeptShapes : public PhysicsTest {
 protected:
  // A bumpy 30 × 30 grid of squares, stretched along x: big enough for a tree worth keeping.
  MeshCollider* Bumps(float height = 0) {
    std::vector<vec3> vertices;
    std::vector<uint32_t> indices;
    constexpr int kSide = 30;
    for (int z = 0; z <= kSide; ++z)
      for (int x = 0; x <= kSide; ++x)
        vertices.push_back({x * 2.0f, height + std::sin(x * 0.9f) * 0.5f + std::cos(z * 0.6f) * 0.4f, z * 2.0f});
    for (int z = 0; z < kSide; ++z)
      for (int x = 0; x < kSide; ++x) {
        const uint32_t a = z * (kSide + 1) + x, b = a + 1, c = a + kSide + 1, d = c + 1;
        indices.insert(indices.end(), {a, c, b, b, c, d});
      }
    Node* n = world->CreateNode("Bumps");
    n->SetLocalScale(vec3(1.2f, 1, 1));
    auto* mesh = n->Add<MeshCollider>();
    mesh->keepBuiltShape = true;
    mesh->SetMesh(std::move(vertices), std::move(indices));
    return mesh;
  }
  std::vector<std::filesystem::path> KeptFiles() const {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dataDir / "shape-cache", ec)) files.push_back(e.path());
    return files;
  }
  // A ball dropped and pushed across the bumps, where it is step after step; then the mesh and
  // the ball go.
  std::vector<vec3> Ride(MeshCollider* mesh) {
    RigidBody* ball = Ball(vec3(7.3f, 3, 9.1f), 0.5f);
    Step();
    ball->SetVelocity(vec3(6, 0, 2.5f));
    std::vector<vec3> track;
    for (int i = 0; i < 150; ++i) {
      Step();
      track.push_back(ball->Position());
    }
    world->DestroyImmediate(&ball->GetNode());
    world->DestroyImmediate(&mesh->GetNode());
    return track;
  }
};

TEST_F(KeptShapes, TheNextLoadReadsTheShapeBackAndRidesAsTheBuildDid) {
  MeshCollider* built = Bumps();
  const std::vector<vec3> expected = Ride(built);
  ASSERT_EQ(KeptFiles().size(), 1u);
  const auto keptAt = std::filesystem::last_write_time(KeptFiles()[0]);
  EXPECT_GT(expected.back().x, 12.0f);  // it rode over the bumps, not through them
  EXPECT_GT(expected.back().y, -1.0f);

  LogCapture log;
  MeshCollider* read = Bumps();
  EXPECT_EQ(Ride(read), expected);
  EXPECT_FALSE(log.ContainsWarning("[physics]"));
  EXPECT_EQ(std::filesystem::last_write_time(KeptFiles()[0]), keptAt);  // read, not written again

  // Another mesh is kept beside it, under its own name.
  Ride(Bumps(0.5f));
  EXPECT_EQ(KeptFiles().size(), 2u);
}

TEST_F(KeptShapes, ADamagedOrForeignFileIsLoggedAndTheShapeBuiltAnew) {
  const std::vector<vec3> expected = Ride(Bumps());
  ASSERT_EQ(KeptFiles().size(), 1u);
  const std::filesystem::path file = KeptFiles()[0];
  std::string good;
  {
    std::ifstream in(file, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(good.size(), 200u);
  std::string flipped = good;
  flipped[good.size() / 2] ^= 0x5a;
  std::string foreign = good;
  foreign[8] ^= 1;  // the key it was kept under
  struct Case {
    const char* name;
    std::string bytes;
    const char* warning;
  } cases[] = {
      {"a flipped byte", flipped, "fails its checksum"},
      {"cut short", good.substr(0, good.size() / 3), "cut short"},
      {"another mesh's", foreign, "holds another mesh"},
      {"not a shape file", "KMNV and then some bytes that are no shape at all", "not a shape file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << c.bytes;
    }
    LogCapture log;
    EXPECT_EQ(Ride(Bumps()), expected);
    EXPECT_TRUE(log.ContainsWarning(c.warning));
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), good);  // kept anew
  }
}

}  // namespace
}  // namespace km::test
