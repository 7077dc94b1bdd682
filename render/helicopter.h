// Immediate-mode drawing of the helicopter in its own model frame: x forward
// (nose), y up (mast), z to the right (tail-rotor side), in scene units, with
// the origin at the centre of the cabin's rear face. The caller sets the
// model-view matrix; these routines only emit geometry and material state.
#pragma once

namespace rcheli {

// The lit, coloured model. Leaves lighting and GL_NORMALIZE on.
void draw_helicopter();

// The same primitives with every material black and lighting kept on for the
// lines too, so that everything comes out black: the ground shadow once the
// caller has flattened the model-view matrix. Leaves lighting and
// GL_NORMALIZE on.
void draw_helicopter_shadow();

}  // namespace rcheli
