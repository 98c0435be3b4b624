/*
 * Checks that emit_launch_progress sends one "launch-progress" event whose compact JSON puts the
 * step text before the percent and keeps non-ASCII text unescaped. It also checks that an emit
 * refused by the app does not stop the caller.
 */
#include "launch/progress.hpp"

#include <gtest/gtest.h>

#include "fakes/recording_app.hpp"

namespace vexo::launch {
namespace {

TEST(LaunchProgress, PayloadHasStepThenPercentAndKeepsRussianText) {
  fakes::RecordingApp app;
  emit_launch_progress(app, "Проверка библиотек...", 48);
  auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "launch-progress");
  EXPECT_EQ(dump_compact(events[0].payload), R"({"step":"Проверка библиотек...","percent":48})");
}

TEST(LaunchProgress, AFailedEmissionIsIgnored) {
  struct Refusing : fakes::RecordingApp {
    Status emit(std::string_view, const json&) override { return fail("no page"); }
  } app;
  emit_launch_progress(app, "Запуск Minecraft...", 98);  // returns normally
  // to_json of a LaunchProgress gives the same two-field object, compared here by value.
  EXPECT_EQ(to_json(LaunchProgress{"x", 100}), json::parse(R"({"step":"x","percent":100})"));
}

}  // namespace
}  // namespace vexo::launch
