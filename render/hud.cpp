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

constexpr ImU32 kPilotColour = IM_COL32(255, 220, 60, 255);       // the pilot's sticks
constexpr ImU32 kInstructorColour = IM_COL32(90, 200, 255, 255);  // the instructor's
const ImVec4 kDim(0.7f, 0.7f, 0.7f, 1.0f);
const ImVec4 kOn(0.4f, 1.0f, 0.4f, 1.0f);
const ImVec4 kWarning(1.0f, 0.35f, 0.3f, 1.0f);

// The default font at the sizes the HUD grows through, pixels: 13 (its
// design size, 9-px capitals) in an 800 x 600 window, then half again,
// twice and three times for larger windows and full screen.
constexpr float kFontSizes[] = {13.0f, 20.0f, 26.0f, 39.0f};
constexpr float kBaseHeight = 600.0f;  // window height the smallest size is for
constexpr float kBaseWidth = 800.0f;
ImFont* fonts[std::size(kFontSizes)] = {};
ImGuiStyle base_style;  // unscaled
float styled_for = 0.0f;

// The largest size that fits the window's scale of 800 x 600, rounded
// up by a pixel so that 1200 x 900 gets its 20.
std::size_t font_for(ImVec2 size) {
  const float wanted = kFontSizes[0] * std::min(size.x / kBaseWidth, size.y / kBaseHeight) + 1.0f;
  std::size_t chosen = 0;
  for (std::size_t i = 0; i < std::size(kFontSizes); ++i) {
    if (kFontSizes[i] <= wanted) chosen = i;
  }
  return chosen;
}

ImVec4 colour_of(ImU32 c) {
  return ImGui::ColorConvertU32ToFloat4(c);
}

float deflection(const HudView& v, int channel) {
  return static_cast<float>(std::clamp(v.stick[channel], -1.0, 1.0));
}

// One stick as a transmitter shows it: a box and the stick's dot, of
// channels `cx` (across) and `cy` (up). An axis the instructor flies shows
// as a line across the box in its colour; a stick it flies on both axes
// is its dot.
void stick_box(const HudView& v, const char* label, int cx, int cy, float size) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 corner = ImGui::GetCursorScreenPos();
  const ImVec2 far(corner.x + size, corner.y + size);
  draw->AddRect(corner, far, IM_COL32(255, 255, 255, 200));
  const ImVec2 centre(corner.x + size / 2, corner.y + size / 2);
  draw->AddLine(ImVec2(centre.x, corner.y), ImVec2(centre.x, far.y), IM_COL32(255, 255, 255, 60));
  draw->AddLine(ImVec2(corner.x, centre.y), ImVec2(far.x, centre.y), IM_COL32(255, 255, 255, 60));
  if (v.have_sticks) {
    const float reach = size / 2 - 3;
    const ImVec2 dot(centre.x + deflection(v, cx) * reach, centre.y - deflection(v, cy) * reach);
    const bool both = v.instructor[cx] && v.instructor[cy];
    if (!both && v.instructor[cx]) {
      draw->AddLine(ImVec2(dot.x, corner.y + 1), ImVec2(dot.x, far.y - 1), kInstructorColour, 2.0f);
    }
    if (!both && v.instructor[cy]) {
      draw->AddLine(ImVec2(corner.x + 1, dot.y), ImVec2(far.x - 1, dot.y), kInstructorColour, 2.0f);
    }
    draw->AddCircleFilled(dot, std::max(3.5f, size / 16), both ? kInstructorColour : kPilotColour);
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
  draw->AddLine(ImVec2(c.x - wing, c.y), ImVec2(c.x - wing / 3, c.y), kPilotColour, 2.0f);
  draw->AddLine(ImVec2(c.x + wing / 3, c.y), ImVec2(c.x + wing, c.y), kPilotColour, 2.0f);
  draw->AddCircleFilled(c, 2.5f, kPilotColour);
  draw->AddRect(corner, far, IM_COL32(255, 255, 255, 200));
  ImGui::Dummy(ImVec2(size, size));
}

// One aid's line: its name and its state, bright when it flies.
void aid_line(const char* name, const char* state, bool on) {
  ImGui::TextUnformatted(name);
  ImGui::SameLine(ImGui::GetFontSize() * 3.7f);
  ImGui::TextColored(on ? kOn : ImVec4(0.6f, 0.6f, 0.6f, 1.0f), "%s", state);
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
  attitude_indicator(v, box);
  ImGui::SameLine();
  ImGui::BeginGroup();
  ImGui::Text("bank  %+4.0f", v.bank);
  ImGui::Text("pitch %+4.0f", v.pitch);
  // Self-level holds the hover's trim, not zero: say so where it shows.
  if (v.self_level) {
    ImGui::TextColored(kDim, "level at");
    ImGui::TextColored(kDim, "%+.1f bank", v.level_bank);
  }
  ImGui::EndGroup();
  ImGui::End();
}

// The collective's line: per cent of its throw, a bar, and with altitude
// help the hold point marked on it.
void collective_line(const HudView& v) {
  ImGui::Text("Coll %4.0f%%", std::clamp(v.collective, 0.0, 100.0));
  ImGui::SameLine();
  const float font = ImGui::GetFontSize();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 corner(at.x, at.y + font * 0.2f);
  const ImVec2 far(at.x + font * 5.0f, at.y + font * 0.8f);
  const auto x_of = [&](double percent) {
    return corner.x +
           static_cast<float>(std::clamp(percent, 0.0, 100.0) / 100.0) * (far.x - corner.x);
  };
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRect(corner, far, IM_COL32(255, 255, 255, 160));
  if (v.have_sticks) {
    draw->AddRectFilled(corner, ImVec2(x_of(v.collective), far.y),
                        v.instructor[2] ? kInstructorColour : kPilotColour);
  }
  if (v.altitude_hold) {
    const float x = x_of(v.hold_point);
    draw->AddLine(ImVec2(x, corner.y - font * 0.2f), ImVec2(x, far.y + font * 0.2f),
                  ImGui::ColorConvertFloat4ToU32(kOn), 2.0f);
  }
  ImGui::Dummy(ImVec2(far.x - corner.x, font));
  if (v.altitude_hold) {
    ImGui::SameLine();
    ImGui::TextColored(kOn, "hold");
  }
}

// Returns the panel's top. Two columns, so that it stays as low as it was.
float flight_panel(const HudView& v, ImVec2 size) {
  ImGui::SetNextWindowPos(ImVec2(6, size.y - 6), ImGuiCond_Always, ImVec2(0.0f, 1.0f));
  ImGui::SetNextWindowBgAlpha(0.5f);
  ImGui::Begin("flight", nullptr, kOverlay);
  const float column = ImGui::CalcTextSize("Height 0000.0 ft/s ").x;
  ImGui::Text("Height %5.1f ft", v.height);
  ImGui::SameLine(column);
  ImGui::Text("Climb %+5.1f ft/s", v.climb);
  ImGui::Text("Speed  %5.1f ft/s", v.ground_speed);
  ImGui::SameLine(column);
  ImGui::Text("Head  %5.0f deg", v.heading);
  const long seconds =
      std::isfinite(v.flight_time) && v.flight_time > 0.0 ? static_cast<long>(v.flight_time) : 0;
  ImGui::Text("Time   %02ld:%02ld", seconds / 60, seconds % 60);
  ImGui::SameLine(column);
  collective_line(v);
  if (v.slow_motion > 1) ImGui::Text("Slow motion 1/%d", v.slow_motion);
  const float top = ImGui::GetWindowPos().y;
  ImGui::End();
  return top;
}

void sticks_panel(const HudView& v, ImVec2 size, float box) {
  const bool small = size.x < 400.0f;  // no room for the stick labels beside the numbers
  // Mode 2: tail and collective on the left stick, cyclic on the right.
  ImGui::SetNextWindowPos(ImVec2(size.x - 6, size.y - 6), ImGuiCond_Always, ImVec2(1.0f, 1.0f));
  ImGui::SetNextWindowBgAlpha(0.5f);
  ImGui::Begin("sticks", nullptr, kOverlay);
  // The help's keys for the first seconds, then the air beside the sticks
  // that fly in it.
  if (!v.keys_hint.empty() && !v.help) ImGui::TextUnformatted(v.keys_hint.c_str());
  if (!v.wind.empty()) ImGui::Text("Wind %s", v.wind.c_str());
  if (!v.gusts.empty()) ImGui::Text("Gusts %s", v.gusts.c_str());
  ImGui::BeginGroup();
  stick_box(v, small ? nullptr : "tail/coll", 3, 2, box);
  ImGui::EndGroup();
  ImGui::SameLine();
  ImGui::BeginGroup();
  stick_box(v, small ? nullptr : "cyclic", 0, 1, box);
  ImGui::EndGroup();
  const bool instructed =
      std::find(std::begin(v.instructor), std::end(v.instructor), true) != std::end(v.instructor);
  if (instructed && !small) {
    ImGui::TextColored(colour_of(kPilotColour), "you");
    ImGui::SameLine();
    ImGui::TextColored(colour_of(kInstructorColour), "instructor");
  }
  ImGui::End();
}

// The banner between `left` and `right`, from `top` down, window pixels.
// Returns its bottom (`top` when there is none).
float status_banner(const HudView& v, float left, float right, float top) {
  char line[160];
  ImVec4 colour(1.0f, 1.0f, 1.0f, 1.0f);
  if (v.replay) {
    std::snprintf(line, sizeof line, "%s", v.replay_status.c_str());
    if (v.crashed) colour = kWarning;
  } else if (v.waiting) {
    std::snprintf(line, sizeof line, "Waiting for the transmitter on COM%d", v.com);
  } else if (v.crashed) {
    std::snprintf(line, sizeof line, "CRASHED: %s. Reset: r or the reset switch",
                  v.crash_reason.c_str());
    colour = kWarning;
  } else if (v.no_signal) {
    std::snprintf(line, sizeof line, "NO SIGNAL on COM%d", v.com);
    colour = ImVec4(1.0f, 0.8f, 0.2f, 1.0f);
  } else if (v.paused) {
    std::snprintf(line, sizeof line, "PAUSED");
  } else {
    return top;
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
  const float bottom = ImGui::GetWindowPos().y + ImGui::GetWindowSize().y;
  ImGui::End();
  return bottom;
}

// The lesson's panel at the left edge from `top` down, at most `width` wide.
void lesson_panel(const HudLesson& l, float top, float width) {
  const float font = ImGui::GetFontSize();
  const float wrap = std::clamp(width - 12, 10 * font, 26 * font);
  ImGui::SetNextWindowPos(ImVec2(6, top), ImGuiCond_Always);
  ImGui::SetNextWindowBgAlpha(0.6f);
  ImGui::Begin("lesson", nullptr, kOverlay);
  ImGui::PushTextWrapPos(wrap);
  ImGui::Text("Lesson %d: %s", l.number, l.title.c_str());
  ImGui::TextColored(kDim, "%s", l.task.c_str());
  ImGui::TextColored(colour_of(kPilotColour), "Yours: %s", l.yours.c_str());
  if (!l.instructor.empty()) {
    ImGui::TextColored(colour_of(kInstructorColour), "Instructor: %s", l.instructor.c_str());
  }
  ImGui::PopTextWrapPos();
  ImGui::Separator();
  const long seconds = std::isfinite(l.time) && l.time > 0.0 ? static_cast<long>(l.time) : 0;
  ImGui::Text("Time   %02ld:%02ld   attempt %u", seconds / 60, seconds % 60, l.attempts);
  ImGui::Text("Inside %5.1f s", l.inside);
  ImGui::Text("Held   %5.1f of %.0f s", l.stretch, l.needed);
  ImGui::SameLine();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 corner(at.x, at.y + font * 0.2f);
  const ImVec2 far(at.x + font * 4.0f, at.y + font * 0.8f);
  const float share =
      l.needed > 0.0 ? static_cast<float>(std::clamp(l.stretch / l.needed, 0.0, 1.0)) : 0.0f;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRect(corner, far, IM_COL32(255, 255, 255, 160));
  draw->AddRectFilled(corner, ImVec2(corner.x + share * (far.x - corner.x), far.y),
                      ImGui::ColorConvertFloat4ToU32(kOn));
  ImGui::Dummy(ImVec2(far.x - corner.x, font));
  ImGui::Text("Best   %5.1f s", l.longest);
  if (l.heading) {
    ImGui::Text("Off    %5.1f ft, %.0f deg (mean)", l.mean_distance, l.mean_heading);
  } else {
    ImGui::Text("Off    %5.1f ft (mean)", l.mean_distance);
  }
  if (l.ended) {
    ImGui::Separator();
    if (l.result == HudLesson::Result::passed) {
      ImGui::TextColored(kOn, "PASSED: %.1f s held in %02ld:%02ld", l.longest, seconds / 60,
                         seconds % 60);
    } else {
      ImGui::TextColored(kWarning, "not yet%s: best %.1f of %.0f s held",
                         l.result == HudLesson::Result::crashed ? " (crashed)" : "", l.longest,
                         l.needed);
      if (l.result == HudLesson::Result::crashed) ImGui::TextColored(kDim, "Reset to try again");
    }
  }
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
  ImGui::Separator();
  ImGui::TextColored(kDim, "Self-level holds %+.1f deg of bank, not 0: the hover's trim",
                     v.level_bank);
  ImGui::TextColored(kDim, "against the tail rotor's sideways push, so %+.1f is level.",
                     v.level_bank);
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
  base_style = style;
  styled_for = 1.0f;
  for (std::size_t i = 0; i < std::size(kFontSizes); ++i) {
    ImFontConfig config;
    config.SizePixels = kFontSizes[i];
    config.PixelSnapH = true;
    fonts[i] = io.Fonts->AddFontDefault(&config);
  }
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
  const std::size_t font = font_for(size);
  const float scale = kFontSizes[font] / kFontSizes[0];
  if (scale != styled_for) {
    ImGui::GetStyle() = base_style;
    ImGui::GetStyle().ScaleAllSizes(scale);
    styled_for = scale;
  }
  ImGui::PushFont(fonts[font]);
  // Boxes shrink with small windows so that the HUD keeps to a corner, and
  // grow with the font.
  const float box = std::clamp(std::min(size.x, size.y) / 8.0f, 28.0f, 60.0f * scale);

  const float flight_top = flight_panel(v, size);
  aids_panel(v, box, flight_top - 4);
  sticks_panel(v, size, box);

  // The banner keeps to the top edge left of the inset, the lesson's panel
  // below it at the left.
  const float right = (v.inset_width > 0 ? static_cast<float>(v.inset_left) : size.x) - 6;
  const float banner_bottom = status_banner(v, 6, right, 6);
  if (v.in_lesson) lesson_panel(v.lesson, banner_bottom + 4, std::min(right, size.x * 0.45f));
  if (v.help) help_overlay(v, size.x, size.y);
  ImGui::PopFont();
  ImGui::Render();
  ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace rcheli
