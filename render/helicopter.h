// Immediate-mode drawing of the helicopter in its own model frame: x forward
// (nose), y up (mast), z to the right (tail-rotor side), in scene units, with
// the origin at the centre of the cabin's rear face. The caller sets the
// model-view matrix; these routines only emit geometry and material state.
#pragma once

#include <GL/gl.h>

namespace rcheli {

// Places a model frame (x nose, y mast, z right) at a scene position with
// an attitude: heading about the vertical (psi toward +z), then pitch (theta,
// nose up), then roll (phi, right side down); angles in rad. Multiplies the
// current matrix.
void place_helicopter(float sx, float sy, float sz, float phi, float theta, float psi);

// Flattens the scene onto the ground plane y = 0, straight down: y becomes
// 0, x, z and w are kept. Column-major.
inline constexpr GLfloat kShadowMatrix[16] = {
    1, 0, 0, 0,  //
    0, 0, 0, 0,  //
    0, 0, 1, 0,  //
    0, 0, 0, 1,  //
};

// The lit, coloured model. Leaves lighting and GL_NORMALIZE on.
void draw_helicopter();

// The same primitives with every material black and lighting kept on for the
// lines too, so that everything comes out black: the ground shadow once the
// caller has flattened the model-view matrix. Leaves lighting and
// GL_NORMALIZE on.
void draw_helicopter_shadow();

}  // namespace rcheli
