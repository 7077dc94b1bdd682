#include "render/hud.h"

#include <imgui.h>
#include <imgui_impl_glut.h>
#include <imgui_impl_opengl2.h>

#include <algorithm>
#include <cstdio>

namespace rcheli {
namespace {

// Counts at the centre of each stick's travel and from there to full
// deflection, for the stick boxes only.
constexpr int kStickCentre[4] = {550, 500, 550, 500};
constexpr float kStickHalfTravel = 250.0f;

constexpr ImGuiWindowFlags kOverlay = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                      ImGuiWindowFlags_NoNav | ImGuiWindowFlags_AlwaysAutoResize |
                                      ImGuiWindowFlags_NoSavedSettings |
                                      ImGuiWindowFlags_NoFocusOnAppearing;

float deflection(const HudView& v, int channel) {
  return std::clamp((v.channel[channel] - kStickCentre[channel]) / kStickHalfTravel, -1.0f, 1.0f);
}

// One stick as a transmitter shows it: a box and the stick's dot.
// `x` and `y` in -1..1, y up.
void stick_box(const char* label, float x, float y, bool valid, float size) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 corner = ImGui::GetCursorScreenPos();
  const ImVec2 far(corner.x + size, corner.y + size);
  draw->AddRect(corner, far, IM_COL32(255, 255, 255, 200));
  const ImVec2 centre(corner.x + size / 2, corner.y + size / 2);
  draw->AddLine(ImVec2(centre.x, corner.y), ImVec2(centre.x, far.y), IM_COL32(255, 255, 255, 60));
  draw->AddLine(ImVec2(corner.x, centre.y), ImVec2(far.x, centre.y), IM_COL32(255, 255, 255, 60));
  if (valid) {
    const ImVec2 dot(centre.x + x * (size / 2 - 3), centre.y - y * (size / 2 - 3));
    draw->AddCircleFilled(dot, 3.5f, IM_COL32(255, 220, 60, 255));
  }
  ImGui::Dummy(ImVec2(size, size));
  if (label != nullptr) ImGui::TextUnformatted(label);
}

void status_banner(const HudView& v, float width) {
  char line[160];
  ImVec4 colour(1.0f, 1.0f, 1.0f, 1.0f);
  if (v.waiting) {
    std::snprintf(line, sizeof line, "Waiting for the transmitter on COM%d", v.com);
  } else if (v.crashed) {
    std::snprintf(line, sizeof line, "CRASHED: %s. Reset: r or the reset switch",
                  v.crash_reason.c_str());
    colour = ImVec4(1.0f, 0.35f, 0.3f, 1.0f);
  } else if (v.no_signal) {
    std::snprintf(line, sizeof line, "NO SIGNAL on COM%d", v.com);
    colour = ImVec4(1.0f, 0.8f, 0.2f, 1.0f);
  } else if (v.paused) {
    std::snprintf(line, sizeof line, "PAUSED");
  } else {
    return;
  }
  ImGui::SetNextWindowPos(ImVec2(width / 2, 6), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(width - 12, 400));
  ImGui::SetNextWindowBgAlpha(0.6f);
  ImGui::Begin("status", nullptr, kOverlay);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::PushTextWrapPos(width - 24);
  ImGui::TextUnformatted(line);
  if (v.paused && (v.waiting || v.crashed || v.no_signal)) ImGui::TextUnformatted("PAUSED");
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::End();
}

void help_overlay(float width, float height) {
  ImGui::SetNextWindowPos(ImVec2(width / 2, height / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowBgAlpha(0.8f);
  ImGui::Begin("keys", nullptr, kOverlay);
  ImGui::TextUnformatted("Keys");
  ImGui::Separator();
  ImGui::TextUnformatted("r       reset (as the switch)");
  ImGui::TextUnformatted("p/space pause");
  ImGui::TextUnformatted("1 2 4   slow motion 1, 1/2, 1/4");
  ImGui::TextUnformatted("f       full screen");
  ImGui::TextUnformatted("h/?     this help");
  ImGui::TextUnformatted("q/Esc   quit");
  ImGui::End();
}

}  // namespace

void hud_start() {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no imgui.ini left in the working folder
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowPadding = ImVec2(5, 4);
  style.ItemSpacing = ImVec2(4, 2);
  style.WindowRounding = 3.0f;
  ImGui_ImplGLUT_Init();
  ImGui_ImplOpenGL2_Init();
}

void hud_reshape(int width, int height) {
  ImGui_ImplGLUT_ReshapeFunc(width, height);
}

void hud_draw(const HudView& v) {
  ImGui_ImplOpenGL2_NewFrame();
  ImGui_ImplGLUT_NewFrame();
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  // Boxes shrink with small windows so that the HUD keeps to a corner.
  const float box = std::clamp(std::min(size.x, size.y) / 8.0f, 28.0f, 60.0f);
  const bool small = size.x < 400.0f;  // no room for the stick labels beside the numbers

  ImGui::SetNextWindowPos(ImVec2(6, size.y - 6), ImGuiCond_Always, ImVec2(0.0f, 1.0f));
  ImGui::SetNextWindowBgAlpha(0.5f);
  ImGui::Begin("flight", nullptr, kOverlay);
  ImGui::Text("Height %5.1f ft", v.height);
  ImGui::Text("Speed  %5.1f ft/s", v.ground_speed);
  ImGui::Text("Head   %5.0f deg", v.heading);
  if (v.slow_motion > 1) ImGui::Text("Slow motion 1/%d", v.slow_motion);
  ImGui::End();

  // Mode 2: tail and collective on the left stick, cyclic on the right.
  ImGui::SetNextWindowPos(ImVec2(size.x - 6, size.y - 6), ImGuiCond_Always, ImVec2(1.0f, 1.0f));
  ImGui::SetNextWindowBgAlpha(0.5f);
  ImGui::Begin("sticks", nullptr, kOverlay);
  ImGui::BeginGroup();
  stick_box(small ? nullptr : "tail/coll", -deflection(v, 3), deflection(v, 2), v.have_sticks, box);
  ImGui::EndGroup();
  ImGui::SameLine();
  ImGui::BeginGroup();
  stick_box(small ? nullptr : "cyclic", -deflection(v, 0), deflection(v, 1), v.have_sticks, box);
  ImGui::EndGroup();
  ImGui::End();

  status_banner(v, size.x);
  if (v.help) help_overlay(size.x, size.y);
  ImGui::Render();
  ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace rcheli
