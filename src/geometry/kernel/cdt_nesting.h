// The nesting depth of the faces of a constrained Delaunay triangulation,
// shared by the kernel's face triangulation and the face engraving. Faces at
// odd depth (constraints crossed from outside) are inside the shape.
#pragma once

#include <deque>
#include <utility>

namespace kantholz::geo::kernel {

// Sets `info().nesting` of every face: the infinite face's region is 0, and
// crossing a constraint adds one. The face info needs an int `nesting`.
template <class Cdt>
void markNesting(Cdt& cdt) {
  for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f) f->info().nesting = -1;
  using Face = typename Cdt::Face_handle;
  std::deque<Face> border{cdt.infinite_face()};
  int level = 0;
  while (!border.empty()) {
    std::deque<Face> next;
    while (!border.empty()) {
      Face start = border.front();
      border.pop_front();
      if (start->info().nesting != -1) continue;
      std::deque<Face> queue{start};
      start->info().nesting = level;
      while (!queue.empty()) {
        Face f = queue.front();
        queue.pop_front();
        for (int i = 0; i < 3; ++i) {
          Face neighbour = f->neighbor(i);
          if (neighbour->info().nesting != -1) continue;
          if (cdt.is_constrained(typename Cdt::Edge(f, i))) {
            next.push_back(neighbour);
          } else {
            neighbour->info().nesting = level;
            queue.push_back(neighbour);
          }
        }
      }
    }
    border = std::move(next);
    ++level;
  }
}

}  // namespace kantholz::geo::kernel
