// Pictures of the toolkit for a person to look at: a dialog holding every
// widget kind, the message box, the query dialog over a dimmed picture, the
// on-screen keyboard, the file picker and the colour picker, each at 640 x 480
// and at 1440 x 900. They are written to the build folder as gui-*.png. The
// modal dialogs are photographed from inside their own frame loops (a
// FrameScript) and then closed with a real click.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "game/ui/dialogs.h"
#include "game/ui/pointer.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/core/array_value.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/font.h"
#include "runtime/gfx/renderer.h"
#include "runtime/gfx/sprite.h"
#include "tests/support/window_environment.h"
#include "tests/support/window_png.h"
#include "tests/unit/core/temp_folder.h"
#include "tests/unit/gui/frame_script.h"

namespace {

using quarx_test::FrameScript;
using vxl::StringValue;

const auto* const g_env = quarx_test::AddWindowEnvironment();

// A sprite of w x h: soft colour bands with a grid, something to recognise
// under the dimming and inside a sprite button.
int MakePicture(int w, int h) {
  const int slot = vxl::FreeSpriteSlot();
  vxl::ArrayValue<int> px;
  px.Dimension(w * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool grid = x % 40 == 0 || y % 40 == 0;
      const int r = grid ? 255 : (x * 255) / (w > 1 ? w - 1 : 1);
      const int g = grid ? 255 : (y * 255) / (h > 1 ? h - 1 : 1);
      const int b = grid ? 255 : 160;
      px[y * w + x] = static_cast<int>(0xff000000u | static_cast<unsigned>(r) << 16 |
                                       static_cast<unsigned>(g) << 8 | static_cast<unsigned>(b));
    }
  }
  vxl::MemoryToSprite(px, slot, w, h);
  return slot;
}

void DrawUserWidget(const StringValue&, const StringValue& message, StringValue&) {
  if (message != "DRAW") return;
  vxl::DrawRectangle(2, 2, 40, 20, 0x40a040);
  vxl::DrawLine(2, 2, 42, 22, 0xffffff);
}

class ScreensTest : public quarx_test::TempFolderTest,
                    public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    vxl::SetFrameRate(-1);
    vxl::SetAutoPauseFlag(0);
    pebbl_set_control_height(24);
    sw_ = GetParam().first;
    sh_ = GetParam().second;
    vxl::SetScreen(sw_, sh_, 0);
    // The game's own dialog font, as the game shows these dialogs.
    vxl::LoadFont(QUARX_BINARY_DIR "/Media/smalfont.png", 0);
    // The pictures are read from the back buffer after each frame is shown:
    // the script clears it itself once it has had its look.
    vxl::SetClearColour(0);
    vxl::SetClearColour(-1);
  }
  void TearDown() override {
    while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
    vxl::SetClearColour(0);
    vxl::SetScreen(640, 480, 0);
    vxl::LoadBuiltinFont(0);
    TempFolderTest::TearDown();
  }
  std::string Png(const char* what) const {
    return std::string(QUARX_BINARY_DIR) + "/gui-" + what + "-" + std::to_string(sw_) + "x" +
           std::to_string(sh_) + ".png";
  }
  // Runs a modal dialog, photographs it after a few frames and closes it with
  // a click on `close`.
  template <class Call>
  void Photograph(const char* what, const char* close, Call call) {
    FrameScript s;
    s.ClearBetweenFrames(true);
    s.Frames(4).Shot(Png(what)).Click(close);
    s.Attach();
    call();
    s.Detach();
    EXPECT_TRUE(s.Finished()) << s.Pending();
    struct stat st;
    EXPECT_EQ(stat(Png(what).c_str(), &st), 0) << Png(what);
  }

  int sw_ = 0, sh_ = 0;
};

TEST_P(ScreensTest, EveryWidgetKind) {
  const int sprite = MakePicture(48, 32);
  const int w = sw_ - 40, h = sh_ - 60;
  pebbl_push_dialog(0, 0, w, h, 1);
  pebbl_set("", "TEXT", "Every widget kind");
  pebbl_set("", "MOVEABLE", "1");
  pebbl_set("", "SCALEABLE", "1");
  pebbl_tab("tabs", "Sound,fA|Video,fB", 0);
  pebbl_spacer(10000, 0);
  pebbl_frame("fA", "Frame with caption", 0);
  pebbl_widget("static", "A static text that is long enough to wrap onto a second line here.", 200,
               0);
  pebbl_button("button", "Button", 0, 0);
  pebbl_button("sprite", StringValue("SPR_B") + sprite, 0, 0);
  pebbl_button("colour", "SPR_C16744576", 0, 0);
  pebbl_button("pressed", "Pressed", 0, 0);
  pebbl_set("pressed", "SELECT", "1");
  pebbl_spacer(10000, 0);
  pebbl_slider("slider", 0.3, 0, 0);
  pebbl_checkbox("check", "Checkbox", 0, 0);
  pebbl_set("check", "SELECT", "1");
  pebbl_radio("radio", "One|Two|Three", 0);
  pebbl_set("radio", "SELECT", "1");
  pebbl_unframe();
  pebbl_frame("fB", "", 0);
  pebbl_widget("", "Second page", 0, 0);
  pebbl_unframe();
  pebbl_spacer(10000, 0);
  pebbl_list("list", "alpha|beta|gamma|delta|epsilon|zeta|eta", 150, 0);
  pebbl_set("list", "SELECT", "2");
  pebbl_combo("combo", "red|green|blue", 120, 0);
  pebbl_set("combo", "SELECT", "1");
  pebbl_text("text", "Multi-line text\nwith a second line\nand a third", 200, 70);
  pebbl_spacer(10000, 0);
  pebbl_single_text("single", "Single line, focused", 220);
  pebbl_number_text("number", "1e5", 80);
  pebbl_file("file", "/home/someone/notes.txt", "*.txt", 0, 0);
  pebbl_user_widget("user", "SKETCH", DrawUserWidget, 48, 24);
  pebbl_widget("right", "Right-aligned", 0, 0);
  pebbl_set("right", "ALIGN", "1");
  pebbl_set_focus("single");
  pebbl_set("single", "SELSTART", "0");
  pebbl_set("single", "SELEND", "6");
  // The first frames measure the frames and the static text.
  for (int i = 0; i < 3; ++i) {
    pebbl_show(1);
    vxl::ShowScreen();
  }
  vxl::ClearScreen(0);
  vxl::SetClearColour(-1);
  pebbl_show(1);
  EXPECT_TRUE(quarx_test::WriteWindowPng(Png("widgets"), sw_, sh_));
  vxl::ShowScreen();
  pebbl_pop_dialog();
  vxl::EmptySlot(sprite);
}

TEST_P(ScreensTest, MessageBox) {
  Photograph("msgbox", "bt_no",
             [] { return pebbl_msgbox("Do you really want to leave the game?", 1, "Question"); });
}

TEST_P(ScreensTest, QueryOverADimmedPicture) {
  const int picture = MakePicture(sw_, sh_);
  quarx::TPointer pointer;
  pointer.screenWidth = sw_;
  pointer.screenHeight = sh_;
  pointer.useSystemPointer = 1;
  quarx::TQuery query;
  query.yesText = "Yes";
  query.noText = "No";
  query.okayText = "OK";
  query.queryTitle = "Question";
  Photograph("query", "yesB", [&] {
    return quarx::AskQuery(pointer, query, "Do you really want to quit?", picture, -0.2, 2);
  });
  vxl::EmptySlot(picture);
}

TEST_P(ScreensTest, OnScreenKeyboard) {
  Photograph("keyboard", "btCancel", [] { return pebbl_keyboard("Hello,\nworld", 1, 0, 0, 0); });
}

TEST_P(ScreensTest, FilePicker) {
  ASSERT_EQ(mkdir("folder one", 0755), 0);
  ASSERT_EQ(mkdir("folder two", 0755), 0);
  for (const char* name : {"readme.txt", "notes.txt", "picture.png", "SPR_B3.txt"})
    quarx_test::WriteBytes(name, "x");
  Photograph("filepicker", "bt_cancel", [] { return pebbl_file_dialog(1, "*.*", 0); });
}

TEST_P(ScreensTest, ColourPicker) {
  Photograph("colour", "bt_cancel", [] { return pebbl_colour_dialog(0x3080FF); });
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreensTest,
                         ::testing::Values(std::make_pair(640, 480), std::make_pair(1440, 900)),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

}  // namespace
