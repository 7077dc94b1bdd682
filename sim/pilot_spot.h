// Where the pilot stands to fly: a spot on the ground near the take-off
// spot and the height of the eye above it. The take-off spot stays the
// model's earth origin; only the eye moves. Free flight and the replay look
// from here; the exact mode keeps its own camera.
#pragma once

namespace rcheli {

struct PilotSpot {
  double x = -25.0;  // ft from the take-off spot along the starting heading (behind: negative)
  double y = 0.0;    // ft from the take-off spot to the right of the starting heading
  double eye_height = 5.5;  // ft of the pilot's eye above the ground

  bool operator==(const PilotSpot&) const = default;
};

}  // namespace rcheli
