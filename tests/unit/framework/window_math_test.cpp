// The resize ring's geometry, the zoom ladder and wheel steps, the permission prompt's words and
// the launcher entry's names.
#include <gtest/gtest.h>

#include <vector>

#include "framework/gtk/launcher_entry.h"
#include "framework/gtk/permission_text.h"
#include "framework/gtk/ring_geometry.h"
#include "framework/gtk/zoom_steps.h"

namespace fw = kelvaro::framework;
namespace gtk = kelvaro::framework::gtk;
using gtk::RingEdge;

TEST(ResizeRing, StripsRunAlongTheEdgesWithTheSidesBetweenTopAndBottom) {
  const auto strips = gtk::ring_strips(400, 300, 5);
  EXPECT_EQ(strips[0], (gtk::RingRect{0, 0, 400, 5}));
  EXPECT_EQ(strips[1], (gtk::RingRect{0, 295, 400, 5}));
  EXPECT_EQ(strips[2], (gtk::RingRect{0, 5, 5, 290}));
  EXPECT_EQ(strips[3], (gtk::RingRect{395, 5, 5, 290}));
  for (const auto& strip : gtk::ring_strips(6, 3, 5)) {
    EXPECT_GE(strip.width, 0);
    EXPECT_GE(strip.height, 0);
    EXPECT_LE(strip.x + strip.width, 6);
    EXPECT_LE(strip.y + strip.height, 3);
  }
}

TEST(ResizeRing, EdgeAtAPoint) {
  struct Case {
    int x, y;
    std::optional<RingEdge> edge;
  };
  // 400 x 300, 5 thick, corners reaching 16 along each edge.
  const Case cases[] = {
      {0, 0, RingEdge::NorthWest},   {15, 4, RingEdge::NorthWest},    {16, 4, RingEdge::North},
      {200, 0, RingEdge::North},     {383, 4, RingEdge::North},       {384, 4, RingEdge::NorthEast},
      {399, 0, RingEdge::NorthEast}, {0, 15, RingEdge::NorthWest},    {4, 16, RingEdge::West},
      {4, 283, RingEdge::West},      {4, 284, RingEdge::SouthWest},   {200, 295, RingEdge::South},
      {200, 299, RingEdge::South},   {399, 299, RingEdge::SouthEast}, {395, 150, RingEdge::East},
      {399, 16, RingEdge::East},     {399, 15, RingEdge::NorthEast},  {5, 150, std::nullopt},
      {394, 150, std::nullopt},      {200, 5, std::nullopt},          {200, 294, std::nullopt},
      {-1, 0, std::nullopt},         {400, 150, std::nullopt},        {200, 300, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(gtk::ring_edge_at(400, 300, 5, 16, c.x, c.y), c.edge) << c.x << "," << c.y;
  }
}

TEST(Zoom, StepsThroughTheLadderAndStopsAtItsEnds) {
  std::vector<double> up{1.0}, down{1.0};
  for (int i = 0; i < 10; ++i) up.push_back(gtk::zoom_in(up.back()));
  for (int i = 0; i < 8; ++i) down.push_back(gtk::zoom_out(down.back()));
  EXPECT_EQ(up, (std::vector<double>{1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0, 5.0}));
  EXPECT_EQ(down, (std::vector<double>{1.0, 0.9, 0.8, 0.75, 2.0 / 3, 0.5, 1.0 / 3, 0.25, 0.25}));
}

TEST(Zoom, LevelsOffTheLadderGoToTheNearestStepThatWay) {
  EXPECT_EQ(gtk::zoom_in(1.05), 1.1);
  EXPECT_EQ(gtk::zoom_out(1.05), 1.0);
  EXPECT_EQ(gtk::zoom_in(0.1), 0.25);
  EXPECT_EQ(gtk::zoom_out(0.1), 0.25);
  EXPECT_EQ(gtk::zoom_out(9.0), 5.0);
  EXPECT_EQ(gtk::zoom_in(1.0 + 1e-9), 1.1);  // rounding noise does not skip a step
  EXPECT_EQ(gtk::zoom_out(1.1 - 1e-9), 1.0);
}

TEST(Zoom, SmoothWheelDeltasAddUpToWholeSteps) {
  gtk::WheelSteps wheel;
  EXPECT_EQ(wheel.add(0.5), 0);
  EXPECT_EQ(wheel.add(0.5), 1);
  EXPECT_EQ(wheel.add(2.25), 2);
  EXPECT_EQ(wheel.add(-0.5), 0);  // turning back drops the quarter left over
  EXPECT_EQ(wheel.add(-0.5), -1);
  EXPECT_EQ(wheel.add(-1.0), -1);
}

TEST(PermissionPrompt, NamesTheSiteAndWhatItAsksFor) {
  EXPECT_EQ(
      gtk::permission_question("https://a.example", fw::PermissionKind::Camera),
      "\u200F\u2066https://a.example\u2069 می‌خواهد به دوربین شما دسترسی داشته باشد.");
  EXPECT_EQ(
      gtk::permission_question("", fw::PermissionKind::Microphone),
      "\u200Fاین صفحه می‌خواهد به میکروفون شما دسترسی داشته باشد.");
  EXPECT_EQ(gtk::permission_question("https://a.example", fw::PermissionKind::Notifications),
            "\u200F\u2066https://a.example\u2069 می\u200Cخواهد برای شما اعلان بفرستد.");
  std::vector<std::string> texts;
  for (auto kind : {fw::PermissionKind::Camera, fw::PermissionKind::Microphone,
                    fw::PermissionKind::CameraAndMicrophone, fw::PermissionKind::Geolocation,
                    fw::PermissionKind::DisplayCapture, fw::PermissionKind::Notifications,
                    fw::PermissionKind::Other}) {
    const auto text = gtk::permission_question("http://localhost:8080", kind);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\u2066http://localhost:8080\u2069 "), std::string::npos);
    for (const auto& other : texts) EXPECT_NE(*text, other);
    texts.push_back(*text);
  }
}

TEST(LauncherEntry, KeyAndPathComeFromTheIdentifier) {
  EXPECT_EQ(gtk::launcher_app_uri("com.kelvaro.desktop"),
            "application://com.kelvaro.desktop.desktop");
  EXPECT_EQ(gtk::launcher_object_path("com.kelvaro.desktop"), "/com/kelvaro/desktop/LauncherEntry");
  EXPECT_EQ(gtk::launcher_object_path("org.my-app..x"), "/org/my_app/x/LauncherEntry");
  EXPECT_EQ(gtk::launcher_object_path(""), "/LauncherEntry");
}
