/*
 * Builds shapes as a plain list of triangles, three vertices each with none shared. The add_
 * functions append, so many shapes can collect in one mesh. All but add_disc go through
 * Mesh::triangle, which takes the normal from the order of the corners; that order therefore
 * decides which side is outside. bake_light later scales the stored colours, and signed_volume
 * reads the corner order back.
 */
#include "render/mesh.h"

#include <algorithm>
#include <cmath>

#include "model/angles.h"

namespace rcheli {
namespace {

Point operator-(Point a, Point b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Point operator+(Point a, Point b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Point operator*(double s, Point a) {
  return {s * a.x, s * a.y, s * a.z};
}
double dot(Point a, Point b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Point cross(Point a, Point b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Point unit(Point a) {
  const double length = std::sqrt(dot(a, a));
  return length > 0.0 ? (1.0 / length) * a : Point{0.0, 1.0, 0.0};
}

// Clamping first keeps the cast in range: 0.22 becomes 56, and 1.3 becomes 255 instead of
// wrapping.
std::uint8_t byte(float value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

Vertex vertex(Point p, Point n, Rgba c) {
  return {{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)},
          {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)},
          {byte(c.r), byte(c.g), byte(c.b), byte(c.a)}};
}

// The k-th of `count` equal steps round a circle; the count-th is the 0th
// exactly, so that every loop closes.
double turn(int k, int count) {
  return 2.0 * kPi * (k % count) / count;
}

}  // namespace

// The cross product is twice the area long and points to the side from which a, b, c run
// counter-clockwise. Triangles where it is shorter than 1e-12 are dropped, so callers may let
// corners coincide.
void Mesh::triangle(Point a, Point b, Point c, Rgba colour) {
  const Point n = cross(b - a, c - a);
  if (dot(n, n) < 1e-24) return;  // a corner of a pole or a point station: nothing to draw
  const Point normal = unit(n);
  vertices.push_back(vertex(a, normal, colour));
  vertices.push_back(vertex(b, normal, colour));
  vertices.push_back(vertex(c, normal, colour));
}

// Split along a to c. When a and b coincide, or c and d, one half is dropped and the other still
// drawn, as at the poles of add_blob.
void Mesh::quad(Point a, Point b, Point c, Point d, Rgba colour) {
  triangle(a, b, c, colour);
  triangle(a, c, d, colour);
}

void Mesh::append(const Mesh& other) {
  vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
}

// Needs at least two stations, in order of falling x: only then do the walls and both caps face
// outward. Corner 0 is at the top, and a quarter turn leads to +z. Each cap takes the colour of
// side 0 at its end.
void add_loft(Mesh& mesh, const std::vector<Station>& stations, int sides, LoftColour colour) {
  auto corner = [&](const Station& s, int k) {
    const double a = turn(k, sides);
    return Point{s.x, s.centre_y + s.half_height * std::cos(a), s.half_width * std::sin(a)};
  };
  const int last = static_cast<int>(stations.size()) - 1;
  for (int i = 0; i < last; ++i) {
    for (int k = 0; k < sides; ++k) {
      mesh.quad(corner(stations[i], k), corner(stations[i + 1], k), corner(stations[i + 1], k + 1),
                corner(stations[i], k + 1), colour(i, k));
    }
  }
  const Station& front = stations.front();
  const Station& back = stations.back();
  const Point front_centre{front.x, front.centre_y, 0.0};
  const Point back_centre{back.x, back.centre_y, 0.0};
  for (int k = 0; k < sides; ++k) {
    mesh.triangle(front_centre, corner(front, k), corner(front, k + 1), colour(0, 0));
    mesh.triangle(back_centre, corner(back, k + 1), corner(back, k), colour(last - 1, 0));
  }
}

// Each index picks the near (0) or far (1) end of one direction. The faces look outward when the
// three directions are right-handed in that order; swapping the ends of one turns all six inward.
void add_hexahedron(Mesh& mesh, const Point (&c)[2][2][2], Rgba colour) {
  mesh.quad(c[1][0][0], c[1][1][0], c[1][1][1], c[1][0][1], colour);  // +first
  mesh.quad(c[0][0][0], c[0][0][1], c[0][1][1], c[0][1][0], colour);  // -first
  mesh.quad(c[0][1][0], c[0][1][1], c[1][1][1], c[1][1][0], colour);  // +second
  mesh.quad(c[0][0][0], c[1][0][0], c[1][0][1], c[0][0][1], colour);  // -second
  mesh.quad(c[0][0][1], c[1][0][1], c[1][1][1], c[0][1][1], colour);  // +third
  mesh.quad(c[0][0][0], c[0][1][0], c[1][1][0], c[1][0][0], colour);  // -third
}

void add_box(Mesh& mesh, Point low, Point high, Rgba colour) {
  Point c[2][2][2];
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      for (int k = 0; k < 2; ++k) {
        c[i][j][k] = {i ? high.x : low.x, j ? high.y : low.y, k ? high.z : low.z};
      }
    }
  }
  add_hexahedron(mesh, c, colour);
}

// Takes the part along the beam out of `across`, then completes a right-handed frame for
// add_hexahedron. `across` must not be parallel to the beam, or no side direction is left. A
// thickness of 0.08 puts the sides 0.04 either way of the line.
void add_beam(Mesh& mesh, Point a, Point b, double thickness, Point across, Rgba colour) {
  const Point u = unit(b - a);
  const Point v = unit(across - dot(across, u) * u);
  const Point w = cross(u, v);
  Point c[2][2][2];
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      for (int k = 0; k < 2; ++k) {
        c[i][j][k] = (i ? b : a) + ((j - 0.5) * thickness) * v + ((k - 0.5) * thickness) * w;
      }
    }
  }
  add_hexahedron(mesh, c, colour);
}

// No bottom face is made, so even a capped post is open underneath.
void add_post(Mesh& mesh, Point base, double radius, double height, int sides, bool cap,
              Rgba colour) {
  auto at = [&](int k, double y) {
    const double a = turn(k, sides);
    return Point{base.x + radius * std::cos(a), y, base.z + radius * std::sin(a)};
  };
  const double top = base.y + height;
  const Point centre{base.x, top, base.z};
  for (int k = 0; k < sides; ++k) {
    mesh.quad(at(k, base.y), at(k, top), at(k + 1, top), at(k + 1, base.y), colour);
    if (cap) mesh.triangle(centre, at(k + 1, top), at(k, top), colour);
  }
}

// Rows run from the top pole to the bottom one, and the pole rows keep one triangle per column: 4
// rows and 8 columns give 8 + 16 + 16 + 8 = 48.
void add_blob(Mesh& mesh, Point centre, Point radii, int rows, int columns, Rgba colour) {
  auto at = [&](int i, int j) {
    // The poles exactly on the axis (the sine of the stored pi is not 0).
    const double polar = kPi * i / rows, around = turn(j, columns);
    const double ring = i == 0 || i == rows ? 0.0 : std::sin(polar);
    const double up = i == 0 ? 1.0 : i == rows ? -1.0 : std::cos(polar);
    return Point{centre.x + radii.x * ring * std::cos(around), centre.y + radii.y * up,
                 centre.z + radii.z * ring * std::sin(around)};
  };
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      mesh.quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j), colour);
    }
  }
}

// Pushes its vertices directly because centre and rim may differ in colour, while Mesh::triangle
// takes only one. This also skips the area test, so a zero radius still adds vertices.
void add_disc(Mesh& mesh, Point centre, double radius, int segments, bool facing_z, Rgba colour,
              Rgba rim) {
  auto at = [&](int k) {
    const double a = turn(k, segments);
    return facing_z
               ? Point{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), centre.z}
               : Point{centre.x + radius * std::cos(a), centre.y, centre.z + radius * std::sin(a)};
  };
  const Point normal = facing_z ? Point{0.0, 0.0, 1.0} : Point{0.0, 1.0, 0.0};
  for (int k = 0; k < segments; ++k) {
    // Counter-clockwise seen from the side the normal points to.
    const Point b = facing_z ? at(k) : at(k + 1), c = facing_z ? at(k + 1) : at(k);
    mesh.vertices.push_back(vertex(centre, normal, colour));
    mesh.vertices.push_back(vertex(b, normal, rim));
    mesh.vertices.push_back(vertex(c, normal, rim));
  }
}

void add_disc(Mesh& mesh, Point centre, double radius, int segments, bool facing_z, Rgba colour) {
  add_disc(mesh, centre, radius, segments, facing_z, colour, colour);
}

void add_ring(Mesh& mesh, Point centre, double inner, double outer, int segments, Rgba colour) {
  auto at = [&](int k, double r) {
    const double a = turn(k, segments);
    return Point{centre.x + r * std::cos(a), centre.y, centre.z + r * std::sin(a)};
  };
  for (int k = 0; k < segments; ++k) {
    mesh.quad(at(k, inner), at(k + 1, inner), at(k + 1, outer), at(k, outer), colour);
  }
}

void bake_light(Mesh& mesh, Point sun, float ambient, float diffuse) {
  for (Vertex& v : mesh.vertices) {
    const Point n{v.normal[0], v.normal[1], v.normal[2]};
    const float light =
        std::min(1.0f, ambient + diffuse * static_cast<float>(std::max(0.0, dot(n, sun))));
    for (int c = 0; c < 3; ++c) {
      v.colour[c] = static_cast<std::uint8_t>(std::lround(v.colour[c] * light));
    }
  }
}

// Sums the signed tetrahedra between the origin and each triangle. In a closed mesh the parts
// outside it cancel, so the result does not depend on where the mesh stands, and it is positive
// when the faces look outward.
double signed_volume(const Mesh& mesh) {
  double volume = 0.0;
  for (std::size_t i = 0; i + 2 < mesh.vertices.size(); i += 3) {
    auto p = [&](std::size_t k) {
      const float* q = mesh.vertices[i + k].position;
      return Point{q[0], q[1], q[2]};
    };
    volume += dot(p(0), cross(p(1), p(2))) / 6.0;
  }
  return volume;
}

}  // namespace rcheli
