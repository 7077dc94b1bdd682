// Geometry built once by plain code and drawn many times: triangles with a
// normal and a colour at each vertex. No OpenGL here, so that shapes can be
// checked headless; the free view hands each mesh to the driver once, as a
// display list of one vertex array.
#pragma once

#include <cstdint>
#include <vector>

#include "render/point.h"

namespace rcheli {

struct Rgba {
  float r, g, b, a = 1.0f;  // 0..1
};

struct Vertex {
  float position[3];
  float normal[3];         // unit length
  std::uint8_t colour[4];  // RGBA
};

// Triangles, three vertices each, counter-clockwise seen from the side the
// normal points to (outside, for a closed shape).
struct Mesh {
  std::vector<Vertex> vertices;

  // A flat-shaded triangle: its face normal at all three corners.
  void triangle(Point a, Point b, Point c, Rgba colour);
  // A flat quadrilateral a-b-c-d as two triangles.
  void quad(Point a, Point b, Point c, Point d, Rgba colour);
  void append(const Mesh& other);
  std::size_t triangles() const { return vertices.size() / 3; }
};

// One cross-section of a loft: an ellipse in the plane x = `x` about
// (x, centre_y, 0).
struct Station {
  double x, centre_y, half_height, half_width;
};

// The colour of a loft's face between stations `segment` and `segment + 1`
// on side `side` (0 .. sides-1, side 0 at the top, counted toward +z).
using LoftColour = Rgba (*)(int segment, int side);

// A closed body through the stations (ordered by falling x), each an
// ellipse of `sides` corners, capped at both ends; the caps take the colour
// of the segment next to them, side 0.
void add_loft(Mesh& mesh, const std::vector<Station>& stations, int sides, LoftColour colour);

// A closed hexahedron from its eight corners: c[i][j][k] is the corner at
// the low (0) or high (1) end of its first, second and third axis, which
// are right-handed like x, y, z (a box, or a box skewed into a fin).
void add_hexahedron(Mesh& mesh, const Point (&c)[2][2][2], Rgba colour);

// A closed box between two opposite corners.
void add_box(Mesh& mesh, Point low, Point high, Rgba colour);

// A closed square beam of side `thickness` from a to b, its faces turned so
// that one pair is parallel to `across` (any vector not along the beam).
void add_beam(Mesh& mesh, Point a, Point b, double thickness, Point across, Rgba colour);

// A prism of `sides` sides standing on (x, base, z), `radius` round and
// `height` tall, open below (it stands on the ground) and capped on top if
// asked (a trunk's top is inside its crown).
void add_post(Mesh& mesh, Point base, double radius, double height, int sides, bool cap,
              Rgba colour);

// A closed low-poly ellipsoid about `centre` with semi-axes rx, ry, rz:
// `rows` bands from pole to pole, `columns` around.
void add_blob(Mesh& mesh, Point centre, Point radii, int rows, int columns, Rgba colour);

// A flat disc facing up (+y) at height `centre.y`, or facing +z when
// `facing_z`, drawn as a fan of `segments` triangles; its colour goes from
// `colour` at the centre to `rim` at the edge.
void add_disc(Mesh& mesh, Point centre, double radius, int segments, bool facing_z, Rgba colour,
              Rgba rim);
void add_disc(Mesh& mesh, Point centre, double radius, int segments, bool facing_z, Rgba colour);

// A flat ring on the plane y = centre.y, facing up, from `inner` to `outer`.
void add_ring(Mesh& mesh, Point centre, double inner, double outer, int segments, Rgba colour);

// Sunlight baked into the colours of a mesh that never moves: each vertex's
// colour times ambient + diffuse * max(0, normal . sun), sun a unit vector
// toward the sun.
void bake_light(Mesh& mesh, Point sun, float ambient, float diffuse);

// Volume enclosed by the mesh's triangles, positive when they face outward
// (for closed meshes: a face turned inward would vanish with back faces culled).
double signed_volume(const Mesh& mesh);

}  // namespace rcheli
