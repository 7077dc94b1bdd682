#include "sim/air.h"

#include "model/records.h"

namespace rcheli {

void air_for_tick(const SteadyWind& wind, GustLevel level, GustState* gusts, double height,
                  double air_velocity[3]) {
  steady_wind_velocity(wind, height, air_velocity);
  // A calm wind's components may be -0.0 (-0 times a cosine): still air is +0.
  for (int i = 0; i < 3; ++i) air_velocity[i] += 0.0;
  if (level == GustLevel::off) return;

  const GustScales scales = gust_scales(level, wind.speed_20ft, height);
  gust_advance(gusts, scales, model_constants.dt);
  const GustVelocity gust = gust_velocity(*gusts, scales);
  const Downwind along = downwind(wind);
  // Across is along turned a quarter turn clockwise seen from above.
  air_velocity[0] += gust.along * along.x - gust.across * along.y;
  air_velocity[1] += gust.along * along.y + gust.across * along.x;
  air_velocity[2] += gust.down;
}

}  // namespace rcheli
