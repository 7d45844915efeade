#pragma once
// Which of two window values is kept as the best: NaN never replaces the kept one, and
// of two equal values the later one is kept, as a scan from the oldest element with
// "not below" (or "not above") would.

namespace quorvel::indicators {

// A value that is NaN never replaces the kept one.
struct KeepHighest {
  static bool replaces(double x, double kept) { return x >= kept; }
  static bool strictly_better(double x, double kept) { return x > kept; }
};
struct KeepLowest {
  static bool replaces(double x, double kept) { return x <= kept; }
  static bool strictly_better(double x, double kept) { return x < kept; }
};

}  // namespace quorvel::indicators
