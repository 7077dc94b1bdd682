#include "render/hud.h"

#include <imgui.h>
#include <imgui_impl_glut.h>
#include <imgui_impl_opengl2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "model/angles.h"

namespace rcheli {
namespace {

constexpr ImGuiWindowFlags kOverlay = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                      ImGuiWindowFlags_NoNav | ImGuiWindowFlags_AlwaysAutoResize |
                                      ImGuiWindowFlags_NoSavedSettings |
                                      ImGuiWindowFlags_NoFocusOnAppearing;

float deflection(const HudView& v, int channel) {
  return static_cast<float>(std::clamp(v.stick[channel], -1.0, 1.0));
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

// A small artificial horizon: the horizon tilts against the bank and moves
// down as the nose comes up; the helicopter's symbol stays fixed.
void attitude_indicator(const HudView& v, float size) {
  constexpr float kDegreesShown = 30.0f;  // pitch from the centre to the edge
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 corner = ImGui::GetCursorScreenPos();
  const ImVec2 far(corner.x + size, corner.y + size);
  const ImVec2 c(corner.x + size / 2, corner.y + size / 2);
  const float bank = static_cast<float>(deg_to_rad(std::isfinite(v.bank) ? v.bank : 0.0));
  const float pitch = std::clamp(static_cast<float>(std::isfinite(v.pitch) ? v.pitch : 0.0),
                                 -2.0f * kDegreesShown, 2.0f * kDegreesShown);
  // Along the horizon (its right end rises in a right bank) and down from it.
  const ImVec2 along(std::cos(bank), -std::sin(bank));
  const ImVec2 down(std::sin(bank), std::cos(bank));
  const float shift = pitch / kDegreesShown * (size / 2);
  const ImVec2 h(c.x + down.x * shift, c.y + down.y * shift);
  const float reach = size * 2;
  draw->PushClipRect(corner, far, true);
  draw->AddRectFilled(corner, far, IM_COL32(70, 120, 200, 220));  // sky
  const ImVec2 ground[4] = {
      ImVec2(h.x - along.x * reach, h.y - along.y * reach),
      ImVec2(h.x + along.x * reach, h.y + along.y * reach),
      ImVec2(h.x + along.x * reach + down.x * reach, h.y + along.y * reach + down.y * reach),
      ImVec2(h.x - along.x * reach + down.x * reach, h.y - along.y * reach + down.y * reach)};
  draw->AddConvexPolyFilled(ground, 4, IM_COL32(130, 90, 50, 220));
  draw->AddLine(ground[0], ground[1], IM_COL32(255, 255, 255, 255), 1.5f);
  draw->PopClipRect();
  const float wing = size * 0.3f;
  draw->AddLine(ImVec2(c.x - wing, c.y), ImVec2(c.x - wing / 3, c.y), IM_COL32(255, 220, 60, 255),
                2.0f);
  draw->AddLine(ImVec2(c.x + wing / 3, c.y), ImVec2(c.x + wing, c.y), IM_COL32(255, 220, 60, 255),
                2.0f);
  draw->AddCircleFilled(c, 2.5f, IM_COL32(255, 220, 60, 255));
  draw->AddRect(corner, far, IM_COL32(255, 255, 255, 200));
  ImGui::Dummy(ImVec2(size, size));
}

// One aid's line: its name and its state, bright when it flies.
void aid_line(const char* name, const char* state, bool on) {
  ImGui::TextUnformatted(name);
  ImGui::SameLine(48.0f);
  ImGui::TextColored(on ? ImVec4(0.4f, 1.0f, 0.4f, 1.0f) : ImVec4(0.6f, 0.6f, 0.6f, 1.0f), "%s",
                     state);
}

// Draws the panel at the left edge with its bottom at `bottom`.
void aids_panel(const HudView& v, float box, float bottom) {
  ImGui::SetNextWindowPos(ImVec2(6, bottom), ImGuiCond_Always, ImVec2(0.0f, 1.0f));
  ImGui::SetNextWindowBgAlpha(0.5f);
  ImGui::Begin("aids", nullptr, kOverlay);
  ImGui::BeginGroup();
  aid_line("Gyro", v.gyro, std::string_view(v.gyro) != "off");
  aid_line("Level", v.self_level ? "on" : "off", v.self_level);
  aid_line("Alt", v.altitude_hold ? "hold" : "off", v.altitude_hold);
  char zoom[48];
  if (v.auto_zoom) {
    std::snprintf(zoom, sizeof zoom, "x%.1f auto x%.1f", v.chosen_zoom, v.automatic_zoom);
  } else {
    std::snprintf(zoom, sizeof zoom, "x%.1f", v.chosen_zoom);
  }
  aid_line("Zoom", zoom, v.chosen_zoom * v.automatic_zoom > 1.0);
  if (v.keyboard_sticks) aid_line("Keys", "sticks", true);
  ImGui::EndGroup();
  ImGui::SameLine();
  ImGui::BeginGroup();
  attitude_indicator(v, box);
  ImGui::Text("%+4.0f %+4.0f", v.bank, v.pitch);
  ImGui::EndGroup();
  ImGui::End();
}

// The banner between `left` and `right`, from `top` down, window pixels.
void status_banner(const HudView& v, float left, float right, float top) {
  char line[160];
  ImVec4 colour(1.0f, 1.0f, 1.0f, 1.0f);
  if (v.replay) {
    std::snprintf(line, sizeof line, "%s", v.replay_status.c_str());
    if (v.crashed) colour = ImVec4(1.0f, 0.35f, 0.3f, 1.0f);
  } else if (v.waiting) {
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
  const float width = std::max(right - left, 40.0f);
  ImGui::SetNextWindowPos(ImVec2((left + right) / 2, top), ImGuiCond_Always, ImVec2(0.5f, 0.0f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(width, 400));
  ImGui::SetNextWindowBgAlpha(0.6f);
  ImGui::Begin("status", nullptr, kOverlay);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::PushTextWrapPos(width - 12);
  ImGui::TextUnformatted(line);
  if (v.paused && !v.replay && (v.waiting || v.crashed || v.no_signal)) {
    ImGui::TextUnformatted("PAUSED");
  }
  if (v.replay && v.crashed) ImGui::Text("CRASHED: %s", v.crash_reason.c_str());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  ImGui::End();
}

void help_overlay(const HudView& v, float width, float height) {
  ImGui::SetNextWindowPos(ImVec2(width / 2, height / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowBgAlpha(0.8f);
  ImGui::Begin("keys", nullptr, kOverlay);
  ImGui::TextUnformatted(v.replay ? "Replay keys" : "Keys");
  ImGui::Separator();
  // The font is fixed-width: the keys padded to the longest make a column.
  int column = 0;
  for (std::size_t i = 0; i < v.help_count; ++i) {
    column = std::max(column, static_cast<int>(std::strlen(v.help_lines[i].keys)));
  }
  for (std::size_t i = 0; i < v.help_count; ++i) {
    const HelpLine& line = v.help_lines[i];
    if (*line.keys == '\0') {
      ImGui::Separator();
      if (*line.what != '\0') ImGui::TextUnformatted(line.what);
    } else {
      ImGui::Text("%-*s %s", column, line.keys, line.what);
    }
  }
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
  const float flight_top = ImGui::GetWindowPos().y;
  ImGui::End();
  aids_panel(v, box, flight_top - 4);

  // Mode 2: tail and collective on the left stick, cyclic on the right.
  ImGui::SetNextWindowPos(ImVec2(size.x - 6, size.y - 6), ImGuiCond_Always, ImVec2(1.0f, 1.0f));
  ImGui::SetNextWindowBgAlpha(0.5f);
  ImGui::Begin("sticks", nullptr, kOverlay);
  ImGui::BeginGroup();
  stick_box(small ? nullptr : "tail/coll", deflection(v, 3), deflection(v, 2), v.have_sticks, box);
  ImGui::EndGroup();
  ImGui::SameLine();
  ImGui::BeginGroup();
  stick_box(small ? nullptr : "cyclic", deflection(v, 0), deflection(v, 1), v.have_sticks, box);
  ImGui::EndGroup();
  ImGui::End();

  // The banner keeps to the top edge left of the inset.
  status_banner(v, 6, (v.inset_width > 0 ? static_cast<float>(v.inset_left) : size.x) - 6, 6);
  if (v.help) help_overlay(v, size.x, size.y);
  ImGui::Render();
  ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace rcheli
