// The sticks at rest, where the tick's stick mapping gives no stick term:
// the neutral counts of sim/stick_range.h, found from the mapping's own
// constants (the model's defaults), never restated.
#pragma once

#include "link/stick_frame.h"
#include "sim/stick_range.h"

namespace rcheli::tx {

// Zero cyclic, zero tail stick term, and a collective of just its fixed bias.
inline constexpr TxSticks kNeutralSticks{{static_cast<std::uint16_t>(kChannelSpans[0].centre),
                                          static_cast<std::uint16_t>(kChannelSpans[1].centre),
                                          static_cast<std::uint16_t>(kChannelSpans[2].centre),
                                          static_cast<std::uint16_t>(kChannelSpans[3].centre)},
                                         0};

}  // namespace rcheli::tx
