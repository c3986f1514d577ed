// Frames handed to the driver without waiting for each: never more than the allowed number still
// unfinished, the picture read back is the last frame's whole, and fences of a lost context are
// dropped rather than waited on in the new one.
#include <gtest/gtest.h>

#include "app/FrameFences.h"
#include "platform/render/Gl.h"
#include "tests/platform/render/RenderFixture.h"

namespace km {
namespace {

class FrameFencesTest : public test::RenderTest {
 protected:
  // A frame of real fill: the whole target cleared and painted a shade, `layers` times over.
  void IssueFrame(float shade, int layers = 8) {
    glViewport(0, 0, Screen::Width(), Screen::Height());
    glEnable(GL_SCISSOR_TEST);
    for (int i = 0; i < layers; ++i) {
      glScissor(0, 0, Screen::Width(), Screen::Height() - i);
      glClearColor(shade, shade, shade, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
  }
  unsigned char CentreRed() {
    unsigned char px[4] = {};
    glReadPixels(Screen::Width() / 2, Screen::Height() / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    return px[0];
  }
};

TEST_F(FrameFencesTest, NoMoreFramesUnfinishedThanAllowedAndTheLastPictureIsWhole) {
  for (int inFlight : {0, 1, 2}) {
    SCOPED_TRACE(inFlight);
    app::FrameFences fences(inFlight);
    for (int frame = 0; frame < 6; ++frame) {
      IssueFrame(frame / 10.0f);
      fences.EndFrame();
      EXPECT_LE(fences.Pending(), inFlight);
    }
    fences.WaitAll();
    EXPECT_EQ(fences.Pending(), 0);
    EXPECT_NEAR(CentreRed(), 0.5f * 255, 1.5f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

TEST_F(FrameFencesTest, FencesOfALostContextAreForgottenNotWaitedOn) {
  app::FrameFences fences(2);
  IssueFrame(0.2f);
  fences.EndFrame();
  IssueFrame(0.3f);
  fences.EndFrame();
  ASSERT_GE(fences.Pending(), 1);
  gl_.DropContext();
  EXPECT_EQ(fences.EndFrame(), 0.0);  // no context: nothing to hand over, nothing called
  ASSERT_TRUE(gl_.RestoreContext());
  IssueFrame(0.4f);
  fences.EndFrame();
  EXPECT_EQ(fences.Pending(), 1);  // only the new context's frame
  fences.WaitAll();
  EXPECT_NEAR(CentreRed(), 0.4f * 255, 1.5f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace km
