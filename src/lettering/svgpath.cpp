#include "lettering/svgpath.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>

namespace kantholz::lettering {
namespace {

using geo::Vec2;

bool isWsp(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Tokens of the path grammar over one string. Every read either consumes
// input or reports failure, so the command loop always makes progress.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  bool atEnd() const { return pos_ >= s_.size(); }
  char peek() const { return s_[pos_]; }
  void advance() { ++pos_; }

  void skipWsp() {
    while (!atEnd() && isWsp(s_[pos_])) ++pos_;
  }
  void skipCommaWsp() {
    skipWsp();
    if (!atEnd() && s_[pos_] == ',') {
      ++pos_;
      skipWsp();
    }
  }

  // sign? (digits ('.' digits*)? | '.' digits) (('e'|'E') sign? digits)?
  // The longest match wins, so "1.5.5" reads as 1.5 then .5 and "-.61" as
  // -0.61. Non-finite values (an exponent far out of range) are refused.
  std::optional<double> number() {
    skipWsp();
    std::size_t p = pos_;
    const std::size_t n = s_.size();
    bool negative = false;
    if (p < n && (s_[p] == '+' || s_[p] == '-')) {
      negative = s_[p] == '-';
      ++p;
    }
    const std::size_t mantissa = p;
    std::size_t intDigits = 0;
    while (p < n && isDigit(s_[p])) ++p, ++intDigits;
    std::size_t fracDigits = 0;
    if (p < n && s_[p] == '.') {
      std::size_t q = p + 1;
      while (q < n && isDigit(s_[q])) ++q, ++fracDigits;
      if (intDigits > 0 || fracDigits > 0) p = q;
    }
    if (intDigits == 0 && fracDigits == 0) return std::nullopt;
    if (p < n && (s_[p] == 'e' || s_[p] == 'E')) {
      std::size_t q = p + 1;
      if (q < n && (s_[q] == '+' || s_[q] == '-')) ++q;
      if (q < n && isDigit(s_[q])) {
        while (q < n && isDigit(s_[q])) ++q;
        p = q;
      }
    }
    double value = 0;
    const auto result = std::from_chars(s_.data() + mantissa, s_.data() + p, value);
    if (result.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    pos_ = p;
    return negative ? -value : value;
  }

  // Arc flags are single characters and may touch what follows ("a1 1 0 01.5 2").
  std::optional<bool> flag() {
    skipWsp();
    if (atEnd() || (s_[pos_] != '0' && s_[pos_] != '1')) return std::nullopt;
    return s_[pos_++] == '1';
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

bool isCommand(char c) {
  switch (c) {
    case 'M':
    case 'm':
    case 'L':
    case 'l':
    case 'H':
    case 'h':
    case 'V':
    case 'v':
    case 'C':
    case 'c':
    case 'S':
    case 's':
    case 'Q':
    case 'q':
    case 'T':
    case 't':
    case 'A':
    case 'a':
    case 'Z':
    case 'z':
      return true;
    default:
      return false;
  }
}

// Number of values one repetition of a command takes.
int argumentCount(char upper) {
  switch (upper) {
    case 'M':
    case 'L':
    case 'T':
      return 2;
    case 'H':
    case 'V':
      return 1;
    case 'C':
      return 6;
    case 'S':
    case 'Q':
      return 4;
    case 'A':
      return 7;
    default:
      return 0;
  }
}

class Walker {
 public:
  explicit Walker(int steps) : steps_(steps) {}

  geo::Polygons finish() {
    closeRing();
    return std::move(result_);
  }

  void moveTo(Vec2 p) {
    closeRing();
    current_ = start_ = p;
    store(p);
    forgetControls();
  }

  void lineTo(Vec2 p) {
    beginIfClosed();
    current_ = p;
    store(p);
    forgetControls();
  }

  void cubicTo(Vec2 c1, Vec2 c2, Vec2 end) {
    beginIfClosed();
    flattenCubic(current_, c1, c2, end);
    current_ = end;
    forgetControls();
    lastCubic_ = c2;
  }

  // S: the first control point mirrors the previous C/S curve's last one.
  void smoothCubicTo(Vec2 c2, Vec2 end) {
    const Vec2 c1 = lastCubic_ ? current_ * 2 - *lastCubic_ : current_;
    cubicTo(c1, c2, end);
  }

  void quadTo(Vec2 c, Vec2 end) {
    beginIfClosed();
    const Vec2 p0 = current_;
    for (int k = 1; k <= steps_; ++k) {
      const double t = static_cast<double>(k) / steps_;
      const double u = 1 - t;
      store(p0 * (u * u) + c * (2 * u * t) + end * (t * t));
    }
    current_ = end;
    forgetControls();
    lastQuad_ = c;
  }

  void smoothQuadTo(Vec2 end) {
    const Vec2 c = lastQuad_ ? current_ * 2 - *lastQuad_ : current_;
    quadTo(c, end);
  }

  void arcTo(double rx, double ry, double rotationDeg, bool largeArc, bool sweep, Vec2 end) {
    const Vec2 p1 = current_;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0 || (p1.x == end.x && p1.y == end.y)) {
      lineTo(end);
      return;
    }
    beginIfClosed();
    const double phi = rotationDeg * std::numbers::pi / 180;
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    // Endpoint to centre parameterisation.
    const double dx = (p1.x - end.x) / 2;
    const double dy = (p1.y - end.y) / 2;
    const double x1p = cosPhi * dx + sinPhi * dy;
    const double y1p = -sinPhi * dx + cosPhi * dy;
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    if (lambda > 1) {
      const double s = std::sqrt(lambda);
      rx *= s;
      ry *= s;
    }
    const double rx2 = rx * rx;
    const double ry2 = ry * ry;
    const double denominator = rx2 * y1p * y1p + ry2 * x1p * x1p;
    double radicand = denominator > 0 ? (rx2 * ry2 - denominator) / denominator : 0;
    if (radicand < 0) radicand = 0;
    const double coef = (largeArc == sweep ? -1.0 : 1.0) * std::sqrt(radicand);
    const double cxp = coef * rx * y1p / ry;
    const double cyp = -coef * ry * x1p / rx;
    const Vec2 center{cosPhi * cxp - sinPhi * cyp + (p1.x + end.x) / 2,
                      sinPhi * cxp + cosPhi * cyp + (p1.y + end.y) / 2};
    const double theta1 = std::atan2((y1p - cyp) / ry, (x1p - cxp) / rx);
    const double theta2 = std::atan2((-y1p - cyp) / ry, (-x1p - cxp) / rx);
    double delta = theta2 - theta1;
    if (sweep && delta < 0) delta += 2 * std::numbers::pi;
    if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
    if (!std::isfinite(delta)) {
      // Radii whose squares overflow leave the centre undefined: the arc has
      // no usable points, and its ring is dropped like any that overflowed.
      overflowed_ = true;
      current_ = end;
      forgetControls();
      return;
    }

    // One cubic per piece of at most a quarter turn; the small tolerance keeps
    // an exact half circle at two pieces despite rounding.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
    const double piece = delta / pieces;
    const double handle = 4.0 / 3.0 * std::tan(piece / 4);
    auto pointAt = [&](double t) {
      const double x = rx * std::cos(t);
      const double y = ry * std::sin(t);
      return Vec2{center.x + cosPhi * x - sinPhi * y, center.y + sinPhi * x + cosPhi * y};
    };
    auto tangentAt = [&](double t) {
      const double x = -rx * std::sin(t);
      const double y = ry * std::cos(t);
      return Vec2{cosPhi * x - sinPhi * y, sinPhi * x + cosPhi * y};
    };
    Vec2 from = p1;
    for (int i = 0; i < pieces; ++i) {
      const double a = theta1 + piece * i;
      const double b = a + piece;
      const Vec2 to = i + 1 == pieces ? end : pointAt(b);
      flattenCubic(from, from + tangentAt(a) * handle, to - tangentAt(b) * handle, to);
      from = to;
    }
    current_ = end;
    forgetControls();
  }

  void closePath() {
    current_ = start_;
    closeRing();
    forgetControls();
  }

  Vec2 current() const { return current_; }

 private:
  void store(Vec2 p) { ring_.push_back({p.x, -p.y}); }

  // A drawing command right after a closepath starts its subpath at the
  // point the closed one started from.
  void beginIfClosed() {
    if (ring_.empty()) store(current_);
  }

  // Rings with a point that overflowed (numbers near the largest double)
  // are dropped rather than handed to the kernel.
  void closeRing() {
    const bool finite =
        std::all_of(ring_.begin(), ring_.end(), [](Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); });
    if (ring_.size() > 2 && finite && !overflowed_) result_.push_back(std::move(ring_));
    ring_.clear();
    overflowed_ = false;
  }

  void forgetControls() {
    lastCubic_.reset();
    lastQuad_.reset();
  }

  void flattenCubic(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3) {
    for (int k = 1; k <= steps_; ++k) {
      const double t = static_cast<double>(k) / steps_;
      const double u = 1 - t;
      store(p0 * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + p3 * (t * t * t));
    }
  }

  int steps_;
  geo::Polygons result_;
  geo::SimplePolygon ring_;
  Vec2 current_{};
  Vec2 start_{};
  std::optional<Vec2> lastCubic_;
  std::optional<Vec2> lastQuad_;
  bool overflowed_ = false;  // the current ring lost a segment to overflow
};

}  // namespace

geo::Polygons pathDataToPolygons(std::string_view d, int steps) {
  steps = std::clamp(steps, 1, 1000);
  Scanner in(d);
  Walker walk(steps);
  char command = 0;
  bool started = false;

  for (;;) {
    in.skipWsp();
    if (in.atEnd()) break;
    const char c = in.peek();
    if (isCommand(c)) {
      in.advance();
      command = c;
    } else if (command == 0 || command == 'Z' || command == 'z') {
      break;  // numbers without a command to repeat: the rest is unreadable
    } else if (command == 'M') {
      command = 'L';  // pairs after a moveto are implicit linetos
    } else if (command == 'm') {
      command = 'l';
    }
    const bool relative = command >= 'a' && command <= 'z';
    const char upper = relative ? static_cast<char>(command - 'a' + 'A') : command;
    if (!started && upper != 'M') break;  // a path must begin with a moveto
    started = true;
    if (upper == 'Z') {
      walk.closePath();
      continue;
    }

    double v[7] = {};
    bool complete = true;
    const int count = argumentCount(upper);
    for (int i = 0; i < count && complete; ++i) {
      if (i > 0) in.skipCommaWsp();
      if (upper == 'A' && (i == 3 || i == 4)) {
        const auto f = in.flag();
        if (!f)
          complete = false;
        else
          v[i] = *f ? 1 : 0;
      } else {
        const auto x = in.number();
        if (!x)
          complete = false;
        else
          v[i] = *x;
      }
    }
    if (!complete) break;
    in.skipCommaWsp();

    const Vec2 base = relative ? walk.current() : Vec2{};
    auto point = [&](int i) { return Vec2{v[i], v[i + 1]} + base; };
    switch (upper) {
      case 'M':
        walk.moveTo(point(0));
        break;
      case 'L':
        walk.lineTo(point(0));
        break;
      case 'H':
        walk.lineTo({v[0] + base.x, walk.current().y});
        break;
      case 'V':
        walk.lineTo({walk.current().x, v[0] + base.y});
        break;
      case 'C':
        walk.cubicTo(point(0), point(2), point(4));
        break;
      case 'S':
        walk.smoothCubicTo(point(0), point(2));
        break;
      case 'Q':
        walk.quadTo(point(0), point(2));
        break;
      case 'T':
        walk.smoothQuadTo(point(0));
        break;
      case 'A':
        walk.arcTo(v[0], v[1], v[2], v[3] != 0, v[4] != 0, point(5));
        break;
      default:
        break;
    }
  }
  return walk.finish();
}

}  // namespace kantholz::lettering
