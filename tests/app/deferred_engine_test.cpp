// The engine made at the first Open: nothing of it exists before, and once made it is the one
// engine of the player for the rest of the run.
#include <gtest/gtest.h>

#include <memory>

#include "platform/DeferredEngine.h"
#include "platform/fake/FakeBackend.h"

namespace brellow::plat {
namespace {

using fake::FakeBackend;
using fake::FakeMediaEngine;

struct Deferred {
  FakeBackend backend;
  int made = 0;
  FakeMediaEngine* engine = nullptr;  // the one made, once it is
  DeferredEngine deferred{[this]() -> std::unique_ptr<IMediaEngine> {
    ++made;
    auto e = std::make_unique<FakeMediaEngine>(backend);
    engine = e.get();
    return e;
  }};
};

TEST(DeferredEngine, BeforeTheFirstOpenNothingIsMadeAndNothingIsOpen) {
  Deferred d;
  // Every call the player can make before its first song, as the program's start-up does.
  d.deferred.SetWindow(7);
  d.deferred.SetRenderRect(0, 0, 400, 300);
  d.deferred.Play();
  d.deferred.Pause();
  d.deferred.Resume();
  d.deferred.Stop();
  d.deferred.Seek(0);
  d.deferred.Close();
  EXPECT_EQ(d.made, 0);
  EXPECT_FALSE(d.deferred.IsOpen());
  EXPECT_FALSE(d.deferred.HasVideo());
  EXPECT_EQ(d.deferred.Mode(), TMPModes::mpNotReady);
  EXPECT_EQ(d.deferred.Position(), 0);
  EXPECT_EQ(d.deferred.Length(), 0);
}

TEST(DeferredEngine, TheFirstOpenMakesTheEngineAndLaterCallsReachIt) {
  Deferred d;
  d.backend.media.lengths["/m/a.wav"] = 5000;
  d.deferred.Open("/m/a.wav", 42);
  ASSERT_EQ(d.made, 1);
  EXPECT_EQ(d.engine->path, "/m/a.wav");
  EXPECT_EQ(d.engine->window(), 42u);
  EXPECT_TRUE(d.deferred.IsOpen());
  EXPECT_EQ(d.deferred.Length(), 5000);

  d.deferred.Play();
  EXPECT_EQ(d.deferred.Mode(), TMPModes::mpPlaying);
  d.deferred.Seek(1200);
  EXPECT_EQ(d.deferred.Position(), 1200);
  d.deferred.SetWindow(9);
  EXPECT_EQ(d.engine->window(), 9u);

  d.deferred.Open("/m/b.wav", 0);
  EXPECT_EQ(d.made, 1) << "a second engine was made";
  EXPECT_EQ(d.engine->openCount, 2);
  d.deferred.Close();
  EXPECT_FALSE(d.deferred.IsOpen());
}

TEST(DeferredEngine, AFailedFirstOpenKeepsTheEngineForTheNext) {
  Deferred d;
  d.backend.media.failures["/m/bad.mid"] = "The file is damaged";
  EXPECT_THROW(d.deferred.Open("/m/bad.mid", 0), EMCIDeviceError);
  EXPECT_FALSE(d.deferred.IsOpen());
  d.deferred.Open("/m/good.wav", 0);
  EXPECT_TRUE(d.deferred.IsOpen());
  EXPECT_EQ(d.made, 1);
}

TEST(DeferredEngine, AFactoryWithoutAnEngineFailsEachOpenAsTheDeviceWould) {
  DeferredEngine none([] { return std::unique_ptr<IMediaEngine>(); });
  EXPECT_THROW(none.Open("/m/a.wav", 0), EMCIDeviceError);
  EXPECT_FALSE(none.IsOpen());
  EXPECT_EQ(none.Mode(), TMPModes::mpNotReady);
}

}  // namespace
}  // namespace brellow::plat
