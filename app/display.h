// Whether the window can open: freeglut ends the program with "failed to
// open display ''" when there is no X display, so it is looked for first.
#pragma once

#include <string>

namespace rcheli {

// Empty when the X display the window will open on (GLUT's -display NAME
// in argv, else DISPLAY) answers; else one line saying why not and what to
// do about it.
std::string display_problem(int argc, char** argv);

}  // namespace rcheli
